#include "engine/undo/undo_history.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_object.h"

namespace vesk {

bool CDovidUndo::PushUndoCore(CDovidEngine* engine, const std::string& label, TProgressCallback progress)
{
    (void)engine; (void)label; (void)progress;
    return false;
}

bool CDovidUndo::PushUndoDpi(int before, int after, const std::string& label)
{
    (void)before; (void)after; (void)label;
    return false;
}

bool CDovidUndo::PushUndoBG(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRotate(TUndoRotType rot, const std::string& label)
{
    (void)rot; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLC(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoGuide(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile64& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile32& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile8& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile1& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile64& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile32& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile8& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoRect(const CImageTile1& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoSelectRect(const CImageTile8& image, const NRECT* rect, int select, CDovidSelect::TType type, const std::string& label)
{
    (void)image; (void)rect; (void)select; (void)type; (void)label;
    return false;
}

bool CDovidUndo::PushUndoSelectRect(const CImageTile8& image, const CDirtyRect* dirty, int select, CDovidSelect::TType type, const std::string& label)
{
    (void)image; (void)dirty; (void)select; (void)type; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMaskRect(const CImageTile16& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMaskRect(const CImageTile16& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoPenRect(const CImageTile64& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoPenRect(const CImageTile32& image, const NRECT* rect, int layer, const std::string& label)
{
    (void)image; (void)rect; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoPenRect(const CImageTile64& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoPenRect(const CImageTile32& image, const CDirtyRect* dirty, int layer, const std::string& label)
{
    (void)image; (void)dirty; (void)layer; (void)label;
    return false;
}

bool CDovidUndo::PushUndoPenMove(int layer, double dx, double dy, const std::vector<int32_t>& objects, const std::string& label)
{
    (void)layer; (void)dx; (void)dy; (void)objects; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayer(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayer2(const CDovidLayer* layer, const CDovidLayer* second, int index, int secondIndex, const std::string& label)
{
    (void)layer; (void)second; (void)index; (void)secondIndex; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerSelect(const CDovidLayer* layer, int index, const CDovidSelect* select, const std::string& label)
{
    (void)layer; (void)index; (void)select; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerIndex(CDovidEngine* engine, const std::vector<int>& indices, bool withSelect, const std::string& label)
{
    (void)engine; (void)indices; (void)withSelect; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerIndexRect(CDovidEngine* engine, const std::vector<int>& indices, const NRECT& rect, bool withCopy, const std::string& label)
{
    (void)engine; (void)indices; (void)rect; (void)withCopy; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerLiquify(CDovidEngine* engine, const std::vector<int>& indices, const CImageTile64& buffer, const NRECT& rect, const std::string& label)
{
    (void)engine; (void)indices; (void)buffer; (void)rect; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerLiquifyDone(CDovidEngine* engine, const std::vector<int>& indices, const CImageTile64& buffer, const NRECT& rect, const std::string& label)
{
    (void)engine; (void)indices; (void)buffer; (void)rect; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerAdd(int index, int activeIndex, const std::string& label)
{
    (void)index; (void)activeIndex; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerDelete(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerCancelFolder(const CDovidEngine* engine, const CDovidLayer* folder, int index, const std::string& label)
{
    (void)engine; (void)folder; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerInsert(const CDovidEngine* engine, int dst, int src, const std::string& label)
{
    (void)engine; (void)dst; (void)src; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerInserts(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerAddLM(int index, const std::string& label)
{
    (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerRemoveLM(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerMerge(const CDovidLayer* upper, int upperIndex, const CDovidLayer* lower, int lowerIndex, int flag, const std::string& label)
{
    (void)upper; (void)upperIndex; (void)lower; (void)lowerIndex; (void)flag; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerProp(int index, CDovidLayerProp prop, CDovidLayerEffect::Property effect, const std::string& label)
{
    (void)index; (void)prop; (void)effect; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerProps(const CDovidEngine* engine, const std::vector<int>& indices, const std::string& label)
{
    (void)engine; (void)indices; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerPropLM(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerVisibles(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerCombineInFolder(const CDovidEngine* engine, const std::string& label)
{
    (void)engine; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerMove(const CDovidLayer* layer, int index, int dx, int dy, const std::string& label)
{
    (void)layer; (void)index; (void)dx; (void)dy; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerMoveMany(const std::vector<int>& indices, int dx, int dy, const std::string& label)
{
    (void)indices; (void)dx; (void)dy; (void)label;
    return false;
}

bool CDovidUndo::PushUndoLayerMoveEach(const std::vector<int32_t>& triples, const std::string& label)
{
    (void)triples; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVector(const CDovidVector* object, int layer, int index, const std::string& label)
{
    (void)object; (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorAdd(int layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorDelete(const CDovidVector* object, int layer, int index, const std::string& label)
{
    (void)object; (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorProp(const CDovidVectorProp& prop, int layer, int index, const std::string& label)
{
    (void)prop; (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorInsert(int layer, int dst, int src, const std::string& label)
{
    (void)layer; (void)dst; (void)src; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorMoves(const CDovidLayer* layer, int index, double dx, double dy, const std::string& label)
{
    (void)layer; (void)index; (void)dx; (void)dy; (void)label;
    return false;
}

bool CDovidUndo::PushUndoVectorRotates(const CDovidLayer* layer, int index, double angle, double cx, double cy, const std::string& label)
{
    (void)layer; (void)index; (void)angle; (void)cx; (void)cy; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMatAdd(const CDovidLayer* layer, int index, const CImageTile32& image, const std::string& label)
{
    (void)layer; (void)index; (void)image; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMatDelete(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMatMove(const CDovidLayer* layer, int index, const std::string& label)
{
    (void)layer; (void)index; (void)label;
    return false;
}

bool CDovidUndo::PushUndoMatInsert(const CDovidLayer* layer, int index, int src, int dst, const std::string& label)
{
    (void)layer; (void)index; (void)src; (void)dst; (void)label;
    return false;
}

} // namespace vesk
