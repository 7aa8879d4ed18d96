/*
 * Turns each kind of edit into one undo record. A push hands Record a small lambda that fills the
 * record; Record opens the step, runs the lambda and closes the step, while RectPush and DirtyPush
 * stand in between for tile captures and may return before any step is opened. Some records hold
 * tiles or whole layer snapshots, others only the numbers of the edit, and some add the places of
 * layers and objects. The fields num0 to num3, real0 to real4, list and rect mean something
 * different for each step type, so the layout a push writes must stay in agreement with the code
 * that reads that type back.
 */
#include "engine/undo/undo_push.h"

#include <exception>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"

namespace vesk {

namespace undo_capture {

// Entry i belongs to the layer at index i. A missing layer gives -1 instead of being left out, so
// later entries do not shift.
std::vector<int32_t> ParentIDs(const CDovidEngine& e)
{
    std::vector<int32_t> out;
    // A negative count cast to size_t would become a huge number and make reserve throw, hence the
    // lower bound of 0.
    out.reserve(size_t(std::max(e.LayerCount(), 0)));
    for (int i = 0; i < e.LayerCount(); ++i)
        out.push_back(e.LayerAt(i) ? e.LayerAt(i)->ParentID() : -1);
    return out;
}

// With no layers there is no meaningful active index, so -1 is kept instead of whatever
// ActiveIndex returns.
int32_t ActiveOrNone(const CDovidEngine& e)
{
    return e.LayerCount() > 0 ? e.ActiveIndex() : -1;
}

// A null indices takes every layer; otherwise the listed ones are taken in the given order.
// Missing layers are skipped, so the result can be shorter than the list and a place must be
// matched by its own index, not by its position. For indices 2, 5, 7 with no layer at 5, the
// result has two places, and the second carries index 7.
std::vector<TUndoLayerPlace> LayerPlaces(const CDovidEngine& e, const std::vector<int32_t>* indices)
{
    std::vector<TUndoLayerPlace> out;
    auto keep = [&](int i) {
        const CDovidLayer* l = e.LayerAt(i);
        if (!l) return;
        TUndoLayerPlace p;
        p.index = i;
        p.image = NRECT(l->OfsX(), l->OfsY(), l->Width(), l->Height());
        // The mask rectangle is written only together with hasMask, so a reader has to test
        // hasMask before using it.
        if (const CDovidLayerMask* m = l->Mask()) {
            p.hasMask = true;
            p.mask = NRECT(m->OfsX(), m->OfsY(), m->Width(), m->Height());
        }
        // Vector() is asked for only after the kind test; for other layers objects stays empty.
        if (l->IsVector()) {
            const CDovidVectorList& list = l->Vector().List();
            for (int k = 0; k < list.Count(); ++k) {
                // An entry is pushed even when the list has no object at k, so objects[k] always
                // describes object k and object indexes kept elsewhere in the record can be used
                // on it directly.
                TUndoLayerPlace::TObject o;
                if (const CDovidVector* v = list.Get(k)) {
                    o.rect = v->rect;
                    o.zoomX = v->prop.zoomX;
                    o.zoomY = v->prop.zoomY;
                    o.points = v->points;
                    o.strokePoints.reserve(v->strokePoints.size());
                    // Only the coordinates of a stroke point are kept. Its other values are not
                    // part of a place and cannot be restored from one.
                    for (const CVectorStrokePoint& sp : v->strokePoints)
                        o.strokePoints.emplace_back(sp.x, sp.y);
                }
                p.objects.push_back(std::move(o));
            }
        }
        out.push_back(std::move(p));
    };
    if (indices) {
        for (const int32_t i : *indices)
            keep(i);
    } else {
        for (int i = 0; i < e.LayerCount(); ++i)
            keep(i);
    }
    return out;
}

// The same real fields carry different values for each kind: real0 is x for an image, x0 for a
// rectangular frame and the frame width fw for a polygon frame. The record can therefore be read
// back only together with the kind, which KeepActiveMaterial stores in num2.
void KeepPlacement(CUndoData& d, int kind, const CDovidLayerOverlayProp& p)
{
    switch (kind) {
    case CDovidLayerOverlayData::kImage:
        d.real0 = p.x;
        d.real1 = p.y;
        d.real2 = p.mulx;
        d.real3 = p.muly;
        d.real4 = p.rot;
        break;
    case CDovidLayerOverlayData::kFrameRect:
        d.real0 = p.x0;
        d.real1 = p.y0;
        d.real2 = p.x1;
        d.real3 = p.y1;
        d.real4 = p.fw;
        break;
    case CDovidLayerOverlayData::kFramePoly:
        d.points = p.Points;
        d.real0 = p.fw;
        break;
    default:
        break;
    }
    // The colour is stored after the switch, so it is kept for every kind, including one that has
    // no case above.
    d.frameColor = int32_t(p.Color.Word());
}

} // namespace undo_capture

namespace {

using undo_capture::ActiveOrNone;
using undo_capture::Pack;
using undo_capture::ParentIDs;

// One step: opens the push, lets fill complete the record and closes the push. A record that could not
// be completed (fill said false or threw, in practice refused memory) is emptied before the step is
// closed, so the slot holds an empty step that undo and redo pass over rather than half a snapshot.
template <class F> bool Record(CDovidUndo& h, int32_t type, const std::string& label, F&& fill)
{
    // This comes first because it empties the slot and drops the undone steps. The redo steps are
    // therefore gone even if the capture then fails.
    CUndoData* d = h.BeforePush();
    bool ok = false;
    // The label assignment is inside the try as well, since copying a string can itself run out of
    // memory. A fill function should throw only types derived from std::exception: anything else
    // would leave without reaching AfterPush, and the push would stay open.
    try {
        d->type = type;
        d->label = label;
        ok = fill(*d);
    } catch (const std::exception&) {
        ok = false;
    }
    // Emptying comes before AfterPush so that the size limit enforced there counts what the slot
    // finally holds, not a partial snapshot that is about to go. It also removes the type and
    // label set above.
    if (!ok) d->Init();
    h.AfterPush();
    return ok;
}

// Layer snapshots are always compressed: they are large and kept for a long time.
bool SnapLayer(std::unique_ptr<CDovidLayerPacked>& out, const CDovidLayer* layer)
{
    out = std::make_unique<CDovidLayerPacked>();
    out->storageMode = kPackedStoreSnappy;
    // A null layer counts as a failed capture, so Record turns the step into an empty one instead
    // of keeping a record without its snapshot.
    return layer && out->Encode(layer, layer->Core());
}

// The new snapshot is owned by the record before anything is encoded into it, so a failed or
// throwing encode leaves nothing to free here: emptying the record does it. Its storage mode is
// fixed and does not follow Compress().
CDovidEnginePacked& NewEngineSnapshot(CUndoData& d)
{
    d.enginePacked = std::make_unique<CDovidEnginePacked>();
    d.enginePacked->storageMode = kPackedStoreSnappy;
    return *d.enginePacked;
}

// The layer indices of (index, dx, dy) triples.
std::vector<int32_t> MovedOfTriples(const std::vector<int32_t>& triples)
{
    std::vector<int32_t> out;
    // Testing k + 2 against the size leaves out an incomplete last triple and avoids an unsigned
    // subtraction that would wrap for an empty list. Seven values give k = 0 and 3, thus two
    // indices; k = 6 fails because 8 is not below 7.
    for (size_t k = 0; k + 2 < triples.size(); k += 3)
        out.push_back(triples[k]);
    return out;
}

// Copies the indices into the element type of the record's list; order and duplicates stay as
// given.
std::vector<int32_t> List(const std::vector<int>& indices)
{
    return std::vector<int32_t>(indices.begin(), indices.end());
}

// The member pointer slot chooses which packed field of the record receives the tiles, so one body
// serves every pixel format. It must fit the step type, because the type is what tells a reader
// which field to open.
template <class TPacked, class TImage>
bool RectPush(CDovidUndo& h, int32_t type, std::unique_ptr<TPacked> CUndoData::*slot, const TImage& image,
              const NRECT* rect, int index, bool skipNull, const std::string& label, int32_t selectType = 0)
{
    // A null pointer is treated as a default rectangle, so the code below has one value to test
    // and store.
    const NRECT r = rect ? *rect : NRECT();
    // Nothing changes inside a null rectangle; the undone steps stay redoable.
    if (skipNull && r.IsNull()) return true;
    // The lambda refers to the arguments instead of copying them. That works because Record runs
    // it before returning; it must not be kept for later.
    return Record(h, type, label, [&](CUndoData& d) {
        d.rect = r;
        d.num0 = index;
        d.selectType = selectType;
        // Pack gets the address of the local copy, never a null pointer, even when the caller gave
        // no rectangle. The captures that pass nullptr, such as the one in PushUndoLayerSelect,
        // are the ones with no rectangle to give.
        return Pack(d.*slot, h.Compress(), image, &r);
    });
}

// The counterpart of RectPush for a dirty map. Its record has the same layout, so both can share a
// step type and a reader need not know which of them made it.
template <class TPacked, class TImage>
bool DirtyPush(CDovidUndo& h, int32_t type, std::unique_ptr<TPacked> CUndoData::*slot, const TImage& image,
               const CDirtyRect* dirty, int index, bool skipNull, const std::string& label,
               int32_t selectType = 0)
{
    // A missing map and a map without a dirty tile are treated alike.
    const bool none = !dirty || dirty->IsNull();
    if (skipNull && none) return true;
    return Record(h, type, label, [&](CUndoData& d) {
        d.rect = dirty ? dirty->GetRectMin() : NRECT();
        d.num0 = index;
        d.selectType = selectType;
        // The tile set is created even when nothing is dirty, so a selection step that changes no
        // pixel still holds an empty set instead of a null pointer.
        d.*slot = std::make_unique<TPacked>(h.Compress());
        // The test of none comes first for two reasons: it counts as success, and it keeps a null
        // dirty from being dereferenced.
        return none || (d.*slot)->EncodeDirty(image, *dirty, true);
    });
}

// The layer's objects that a move or turn of the selection takes: visible and selected, ascending.
std::vector<int32_t> SelectedVisibleObjects(const CDovidLayer* layer)
{
    // The indexes are written down at the time of the push because the selection may be different
    // by the time the step is undone. A null layer gives an empty list; the layer's kind is not
    // tested, so callers pass a vector layer.
    std::vector<int32_t> out;
    if (!layer) return out;
    const CDovidVectorList& objects = layer->Vector().List();
    for (int i = 0; i < objects.Count(); ++i) {
        const CDovidVector* v = objects.Get(i);
        if (v && v->prop.visible && objects.Selected(i)) out.push_back(i);
    }
    return out;
}

// Resizing first gives the copy its own rows and cols, which the loops then follow tile by tile. A
// failure halfway leaves a partial image in out, which is acceptable only because the caller
// reports false and Record empties the whole record.
bool CopyImage(std::unique_ptr<CImageTile32>& out, const CImageTile32& image)
{
    out = std::make_unique<CImageTile32>();
    if (!out->Resize(image.width, image.height)) return false;
    for (int r = 0; r < out->rows; ++r)
        for (int c = 0; c < out->cols; ++c)
            if (!out->CopyTile(c, r, image)) return false;
    return true;
}

// The active material of the layer: its index (-1 for an empty list), colour, kind and placement.
const CDovidLayerOverlayData* KeepActiveMaterial(CUndoData& d, const CDovidLayer* layer)
{
    const CDovidLayerOverlay& overlay = layer->Overlay();
    d.num1 = overlay.Count() > 0 ? overlay.Active() : -1;
    // Active() is used as an index only when the list has items.
    const CDovidLayerOverlayData* item = overlay.Count() > 0 ? overlay.Item(overlay.Active()) : nullptr;
    // Without an item, num2 and the placement fields stay as the emptied record had them, so a
    // reader should look at num1 before using them.
    if (!item) return nullptr;
    d.num2 = item->Kind;
    undo_capture::KeepPlacement(d, item->Kind, item->prop);
    // The pointer refers to the layer's own material and is not owned. It is meant for use within
    // the same push, as PushUndoMatDelete does to copy the image.
    return item;
}

// The record gets an object of its own, so edits to the original after the push do not reach the
// snapshot. A null object fails the capture and leaves an empty step.
bool CopyVector(std::unique_ptr<CDovidVector>& out, const CDovidVector* object)
{
    if (!object) return false;
    out = std::make_unique<CDovidVector>();
    out->Copy(*object, object->core);
    return true;
}

} // namespace

bool CDovidUndo::PushUndoCore(CDovidEngine* engine, const std::string& label, TProgressCallback progress)
{
    return Record(*this, UNDO_ALL, label,
                  [&](CUndoData& d) { return engine && NewEngineSnapshot(d).Encode(engine, progress); });
}

bool CDovidUndo::PushUndoDpi(int before, int after, const std::string& label)
{
    return Record(*this, UNDO_DPI, label, [&](CUndoData& d) {
        d.num0 = before;
        d.num1 = after;
        return true;
    });
}

// num0 is the checkerboard flag and num1 to num3 are red, green and blue. The engine is
// dereferenced without a test, so it must not be null.
bool CDovidUndo::PushUndoBG(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_BG, label, [&](CUndoData& d) {
        const TBpp32 c = engine->BackgroundColor();
        d.num0 = engine->CheckerBG() ? 1 : 0;
        d.num1 = c.r;
        d.num2 = c.g;
        d.num3 = c.b;
        return true;
    });
}

bool CDovidUndo::PushUndoRotate(TUndoRotType rot, const std::string& label)
{
    return Record(*this, UNDO_ROT, label, [&](CUndoData& d) {
        d.rotType = rot;
        // The engine comes from the history itself, since this push has no such argument. With no
        // core set the step is still recorded and succeeds, only without places, so readers must
        // accept an empty list.
        if (core) d.places = undo_capture::LayerPlaces(*core, nullptr);
        return true;
    });
}

bool CDovidUndo::PushUndoLC(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_LC, label, [&](CUndoData& d) {
        d.num0 = int32_t(engine->LC());
        return true;
    });
}

// The step keeps the whole guide set instead of a single change, so it does not depend on which
// guide was edited or how.
bool CDovidUndo::PushUndoGuide(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_GUIDE, label, [&](CUndoData& d) {
        d.guides = engine->guides;
        return true;
    });
}

// The overload chosen by the image's tile type settles both the step type and the packed field. A
// new pixel format needs both of its own, here and in the dirty-map overloads.
bool CDovidUndo::PushUndoRect(const CImageTile64& image, const NRECT* rect, int layer,
                              const std::string& label)
{
    return RectPush(*this, UNDO_RECT_64, &CUndoData::packed64, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile32& image, const NRECT* rect, int layer,
                              const std::string& label)
{
    return RectPush(*this, UNDO_RECT_32, &CUndoData::packed32, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile8& image, const NRECT* rect, int layer,
                              const std::string& label)
{
    return RectPush(*this, UNDO_RECT_8, &CUndoData::packed8, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile1& image, const NRECT* rect, int layer,
                              const std::string& label)
{
    return RectPush(*this, UNDO_RECT_1, &CUndoData::packed1, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile64& image, const CDirtyRect* dirty, int layer,
                              const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_64, &CUndoData::packed64, image, dirty, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile32& image, const CDirtyRect* dirty, int layer,
                              const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_32, &CUndoData::packed32, image, dirty, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile8& image, const CDirtyRect* dirty, int layer,
                              const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_8, &CUndoData::packed8, image, dirty, layer, true, label);
}

bool CDovidUndo::PushUndoRect(const CImageTile1& image, const CDirtyRect* dirty, int layer,
                              const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_1, &CUndoData::packed1, image, dirty, layer, true, label);
}

bool CDovidUndo::PushUndoSelectRect(const CImageTile8& image, const NRECT* rect, int select,
                                    CDovidSelect::TType type, const std::string& label)
{
    // A selection step always records: the selection's type changes even where no pixel does.
    return RectPush(*this, UNDO_RECT_S, &CUndoData::packed8, image, rect, select, false, label, type);
}

// With a null or clean map this still opens a step, holding the type and an empty tile set, and so
// it also drops the undone steps.
bool CDovidUndo::PushUndoSelectRect(const CImageTile8& image, const CDirtyRect* dirty, int select,
                                    CDovidSelect::TType type, const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_S, &CUndoData::packed8, image, dirty, select, false, label, type);
}

// Mask tiles go to packed16, which PushUndoLayerRemoveLM also fills, there with the mask passed
// without a rectangle. Only the step type tells the two apart.
bool CDovidUndo::PushUndoMaskRect(const CImageTile16& image, const NRECT* rect, int layer,
                                  const std::string& label)
{
    return RectPush(*this, UNDO_RECT_LM, &CUndoData::packed16, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoMaskRect(const CImageTile16& image, const CDirtyRect* dirty, int layer,
                                  const std::string& label)
{
    return DirtyPush(*this, UNDO_RECT_LM, &CUndoData::packed16, image, dirty, layer, true, label);
}

// Pen tiles share packed64 and packed32 with the plain layer steps. The separate step type is the
// only sign of which image of the layer they came from, so using UNDO_RECT_64 here would lose
// that.
bool CDovidUndo::PushUndoPenRect(const CImageTile64& image, const NRECT* rect, int layer,
                                 const std::string& label)
{
    return RectPush(*this, UNDO_PEN_64, &CUndoData::packed64, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoPenRect(const CImageTile32& image, const NRECT* rect, int layer,
                                 const std::string& label)
{
    return RectPush(*this, UNDO_PEN_32, &CUndoData::packed32, image, rect, layer, true, label);
}

bool CDovidUndo::PushUndoPenRect(const CImageTile64& image, const CDirtyRect* dirty, int layer,
                                 const std::string& label)
{
    return DirtyPush(*this, UNDO_PEN_64, &CUndoData::packed64, image, dirty, layer, true, label);
}

bool CDovidUndo::PushUndoPenRect(const CImageTile32& image, const CDirtyRect* dirty, int layer,
                                 const std::string& label)
{
    return DirtyPush(*this, UNDO_PEN_32, &CUndoData::packed32, image, dirty, layer, true, label);
}

// Keeps only the offset and the objects it applied to, with no pixels and no places, so the record
// stays small however large the layer is.
bool CDovidUndo::PushUndoPenMove(int layer, double dx, double dy, const std::vector<int32_t>& objects,
                                 const std::string& label)
{
    return Record(*this, UNDO_PEN_MOVE, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.real0 = dx;
        d.real1 = dy;
        d.list = objects;
        return true;
    });
}

bool CDovidUndo::PushUndoLayer(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_LAYER, label, [&](CUndoData& d) {
        d.num0 = index;
        return SnapLayer(d.layerPacked, layer);
    });
}

bool CDovidUndo::PushUndoLayer2(const CDovidLayer* layer, const CDovidLayer* second, int index,
                                int secondIndex, const std::string& label)
{
    return Record(*this, UNDO_LAYER2, label, [&](CUndoData& d) {
        d.num0 = index;
        d.num1 = secondIndex;
        // The second layer is encoded only if the first succeeded. If either fails, both are
        // dropped, so a record never holds one of the two alone.
        return SnapLayer(d.layerPacked, layer) && SnapLayer(d.layerPacked2, second);
    });
}

bool CDovidUndo::PushUndoLayerSelect(const CDovidLayer* layer, int index, const CDovidSelect* select,
                                     const std::string& label)
{
    return Record(*this, UNDO_LAYER_SELECT, label, [&](CUndoData& d) {
        d.num0 = index;
        // All three conditions must hold: a missing selection empties the step even though the
        // layer itself was captured.
        return SnapLayer(d.layerPacked, layer) && select && Pack(d.packed8, compress, select->img, nullptr);
    });
}

bool CDovidUndo::PushUndoLayerIndex(CDovidEngine* engine, const std::vector<int>& indices, bool withSelect,
                                    const std::string& label)
{
    return Record(*this, UNDO_LAYER_INDEX, label, [&](CUndoData& d) {
        d.list = List(indices);
        // The flag tells a reader whether the snapshot includes the selection; the snapshot call
        // below gets the same value.
        d.num0 = withSelect ? 1 : 0;
        return NewEngineSnapshot(d).EncodeIndexed(engine, indices, withSelect);
    });
}

// withCopy only steers the encoding and is not written to the record, unlike withSelect in
// PushUndoLayerIndex.
bool CDovidUndo::PushUndoLayerIndexRect(CDovidEngine* engine, const std::vector<int>& indices,
                                        const NRECT& rect, bool withCopy, const std::string& label)
{
    return Record(*this, UNDO_LAYER_INDEX_RECT, label, [&](CUndoData& d) {
        d.list = List(indices);
        d.rect = rect;
        return NewEngineSnapshot(d).EncodeIndexedRect(engine, indices, rect, withCopy);
    });
}

// Only the displacement map inside rect is captured. The list names the layers taking part, but
// their pixels are not stored; PushUndoLayerLiquifyDone is the push that adds them.
bool CDovidUndo::PushUndoLayerLiquify(CDovidEngine* engine, const std::vector<int>& indices,
                                      const CImageTile64& buffer, const NRECT& rect, const std::string& label)
{
    return Record(*this, UNDO_LAYER_LIQUIFY, label, [&](CUndoData& d) {
        d.list = List(indices);
        d.num0 = ActiveOrNone(*engine);
        d.rect = rect;
        return Pack(d.packed64, compress, buffer, &rect);
    });
}

bool CDovidUndo::PushUndoLayerLiquifyDone(CDovidEngine* engine, const std::vector<int>& indices,
                                          const CImageTile64& buffer, const NRECT& rect,
                                          const std::string& label)
{
    return Record(*this, UNDO_LAYER_LIQUIFY_DONE, label, [&](CUndoData& d) {
        d.list = List(indices);
        d.num0 = ActiveOrNone(*engine);
        d.rect = rect;
        // The map is packed before the layers, so when it already fails the larger snapshot is not
        // attempted.
        return Pack(d.packed64, compress, buffer, &rect) &&
               NewEngineSnapshot(d).EncodeIndexedRect(engine, indices, rect, true);
    });
}

// No snapshot is needed, because taking an added layer away again requires only its index and the
// layer that was active. Redo gets its data from the document when the step is undone.
bool CDovidUndo::PushUndoLayerAdd(int index, int activeIndex, const std::string& label)
{
    return Record(*this, UNDO_LAYER_ADD, label, [&](CUndoData& d) {
        d.num0 = index;
        d.num1 = activeIndex;
        return true;
    });
}

// Call this while the layer still exists, since its content is encoded from the pointer. The
// fields are those of PushUndoLayer, and only the step type tells a deleted layer from a changed
// one.
bool CDovidUndo::PushUndoLayerDelete(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_LAYER_DELETE, label, [&](CUndoData& d) {
        d.num0 = index;
        return SnapLayer(d.layerPacked, layer);
    });
}

bool CDovidUndo::PushUndoLayerCancelFolder(const CDovidEngine* engine, const CDovidLayer* folder, int index,
                                           const std::string& label)
{
    return Record(*this, UNDO_LAYER_CANCEL_FOLDER, label, [&](CUndoData& d) {
        d.num0 = index;
        if (!SnapLayer(d.layerPacked, folder)) return false;
        // The folder's snapshot does not say which layers were inside it. The parent ids of all
        // layers do, so they must be read before the folder is dissolved.
        d.list = ParentIDs(*engine);
        return true;
    });
}

// The destination is stored before the source, here as num0 and num1 and in PushUndoVectorInsert
// as num1 and num2. PushUndoMatInsert has them the other way round, source in num1 and destination
// in num2, so code must not be copied between them unchanged.
bool CDovidUndo::PushUndoLayerInsert(const CDovidEngine* engine, int dst, int src, const std::string& label)
{
    return Record(*this, UNDO_LAYER_INSERT, label, [&](CUndoData& d) {
        d.num0 = dst;
        d.num1 = src;
        d.list = ParentIDs(*engine);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerInserts(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_LAYER_INSERT_MANY, label, [&](CUndoData& d) {
        d.list = ParentIDs(*engine);
        // list2 runs parallel to the parent ids: entry i of both belongs to the layer at index i.
        // A missing layer at index 1 of three puts -1 at position 1 in both lists, and position 2
        // still describes layer 2.
        for (int i = 0; i < engine->LayerCount(); ++i)
            d.list2.push_back(engine->LayerAt(i) ? engine->LayerAt(i)->ID() : -1);
        d.num0 = ActiveOrNone(*engine);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerAddLM(int index, const std::string& label)
{
    return Record(*this, UNDO_LAYER_ADD_LM, label, [&](CUndoData& d) {
        d.num0 = index;
        return true;
    });
}

bool CDovidUndo::PushUndoLayerRemoveLM(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_LAYER_REMOVE_LM, label, [&](CUndoData& d) {
        d.num0 = index;
        const CDovidLayerMask* mask = layer ? layer->Mask() : nullptr;
        // A layer without a mask still records a step that succeeds, with the index but no tile
        // set, so packed16 may be null for this type.
        if (!mask) return true;
        d.num1 = mask->Enabled ? 1 : 0;
        d.num2 = mask->OfsX();
        d.num3 = mask->OfsY();
        // A mask that a resize or move left reaching past the canvas comes back at its own size.
        d.rect = NRECT(mask->OfsX(), mask->OfsY(), mask->Width(), mask->Height());
        d.op = int32_t(layer->Op());
        return Pack(d.packed16, compress, mask->img, nullptr);
    });
}

// Both layers are kept whole. layerPacked is the upper and layerPacked2 the lower one, in the same
// order as num0 and num1; swapping one pair alone would restore each layer into the other's place.
bool CDovidUndo::PushUndoLayerMerge(const CDovidLayer* upper, int upperIndex, const CDovidLayer* lower,
                                    int lowerIndex, int flag, const std::string& label)
{
    return Record(*this, UNDO_LAYER_MERGE, label, [&](CUndoData& d) {
        d.num0 = upperIndex;
        d.num1 = lowerIndex;
        d.num2 = flag;
        return SnapLayer(d.layerPacked, upper) && SnapLayer(d.layerPacked2, lower);
    });
}

// The values are passed in by the caller rather than read from the layer, so they must be the ones
// from before the edit. No pixels are kept.
bool CDovidUndo::PushUndoLayerProp(int index, const CDovidLayerProp& prop,
                                   const CDovidLayerEffect::Property& effect, const std::string& label)
{
    return Record(*this, UNDO_LAYER_PROP, label, [&](CUndoData& d) {
        d.num0 = index;
        d.layerProp = std::make_unique<CDovidLayerProp>(prop);
        d.effectProp = std::make_unique<CDovidLayerEffect::Property>(effect);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerProps(const CDovidEngine* engine, const std::vector<int>& indices,
                                    const std::string& label)
{
    return Record(*this, UNDO_LAYER_PROP_MANY, label, [&](CUndoData& d) {
        d.list = List(indices);
        d.props.reserve(indices.size());
        for (const int i : indices) {
            const CDovidLayer* l = engine->LayerAt(i);
            // A missing layer fails the whole step instead of being skipped, because props[k] has
            // to belong to list[k].
            if (!l) return false;
            d.props.push_back(l->Prop());
        }
        return true;
    });
}

bool CDovidUndo::PushUndoLayerPropLM(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_LAYER_PROP_LM, label, [&](CUndoData& d) {
        d.num0 = index;
        // HasMask is tested before Mask() is dereferenced. A null layer, a layer without a mask
        // and a disabled mask all give 0.
        d.num1 = layer && layer->HasMask() && layer->Mask()->Enabled ? 1 : 0;
        // Switching the mask off also makes the pixels the edit target.
        d.op = layer ? int32_t(layer->Op()) : 0;
        return true;
    });
}

bool CDovidUndo::PushUndoLayerVisibles(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_LAYER_VISIBLES, label, [&](CUndoData& d) {
        for (int i = 0; i < engine->LayerCount(); ++i)
            d.list.push_back(engine->LayerAt(i) && engine->LayerAt(i)->Visible() ? 1 : 0);
        return true;
    });
}

// Stores layer properties and the active index, no pixels, so it covers only changes that those
// properties describe.
bool CDovidUndo::PushUndoLayerCombineInFolder(const CDovidEngine* engine, const std::string& label)
{
    return Record(*this, UNDO_LAYER_COMBINE_IN_FOLDER, label, [&](CUndoData& d) {
        for (int i = 0; i < engine->LayerCount(); ++i)
            if (const CDovidLayer* l = engine->LayerAt(i)) d.props.push_back(l->Prop());
        d.num0 = ActiveOrNone(*engine);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerMove(const CDovidLayer* /*layer*/, int index, int dx, int dy,
                                   const std::string& label)
{
    return Record(*this, UNDO_LAYER_MOVE, label, [&](CUndoData& d) {
        d.num0 = index;
        d.num1 = dx;
        d.num2 = dy;
        const std::vector<int32_t> moved{index};
        // The places must be read before the layer moves, because they record where it and its
        // mask and objects were. The history's own core is used, and without one the step holds
        // only the offsets.
        if (core) d.places = undo_capture::LayerPlaces(*core, &moved);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerMoveMany(const std::vector<int>& indices, int dx, int dy,
                                       const std::string& label)
{
    return Record(*this, UNDO_LAYER_MOVE_MANY, label, [&](CUndoData& d) {
        d.list = List(indices);
        // The offsets stay in num1 and num2 as in PushUndoLayerMove. num0 is left unset, since the
        // indices are in the list.
        d.num1 = dx;
        d.num2 = dy;
        if (core) d.places = undo_capture::LayerPlaces(*core, &d.list);
        return true;
    });
}

bool CDovidUndo::PushUndoLayerMoveEach(const std::vector<int32_t>& triples, const std::string& label,
                                       bool moveTool)
{
    return Record(*this, UNDO_LAYER_MOVE_EACH, label, [&](CUndoData& d) {
        // The list holds the triples unchanged, not plain indices as in the other steps with many
        // layers, so a reader must go through it in threes. With 4, 10, 0, 6, -5, 2, layer 4 moves
        // by (10, 0) and layer 6 by (-5, 2), and places are kept for layers 4 and 6.
        d.list = triples;
        d.num0 = moveTool ? 1 : 0;
        const std::vector<int32_t> moved = MovedOfTriples(triples);
        if (core) d.places = undo_capture::LayerPlaces(*core, &moved);
        return true;
    });
}

// num0 is the layer and num1 the object's index in it, a layout shared by the other pushes for a
// single object.
bool CDovidUndo::PushUndoVector(const CDovidVector* object, int layer, int index, const std::string& label)
{
    return Record(*this, UNDO_VECTOR, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.num1 = index;
        return CopyVector(d.vector, object);
    });
}

bool CDovidUndo::PushUndoVectorAdd(int layer, int index, const std::string& label)
{
    return Record(*this, UNDO_VECTOR_ADD, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.num1 = index;
        return true;
    });
}

// The object is copied here, so the push has to run before the object is removed from its list.
bool CDovidUndo::PushUndoVectorDelete(const CDovidVector* object, int layer, int index,
                                      const std::string& label)
{
    return Record(*this, UNDO_VECTOR_DELETE, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.num1 = index;
        return CopyVector(d.vector, object);
    });
}

// Keeps the properties alone. A command that also changes an object's points needs PushUndoVector,
// which copies the whole object.
bool CDovidUndo::PushUndoVectorProp(const CDovidVectorProp& prop, int layer, int index,
                                    const std::string& label)
{
    return Record(*this, UNDO_VECTOR_PROP, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.num1 = index;
        d.vectorProp = std::make_unique<CDovidVectorProp>(prop);
        return true;
    });
}

bool CDovidUndo::PushUndoVectorInsert(int layer, int dst, int src, const std::string& label)
{
    return Record(*this, UNDO_VECTOR_INSERT, label, [&](CUndoData& d) {
        d.num0 = layer;
        d.num1 = dst;
        d.num2 = src;
        return true;
    });
}

bool CDovidUndo::PushUndoVectorMoves(const CDovidLayer* layer, int index, double dx, double dy,
                                     const std::string& label)
{
    return Record(*this, UNDO_VECTOR_MOVES, label, [&](CUndoData& d) {
        d.num0 = index;
        d.real0 = dx;
        d.real1 = dy;
        d.list = SelectedVisibleObjects(layer);
        // A move and its reverse need not meet again on fractional points; the places do.
        const std::vector<int32_t> moved{index};
        // The place covers all objects of the layer, not just the moved ones, so the indexes in
        // the list can be used on its objects without conversion.
        if (core) d.places = undo_capture::LayerPlaces(*core, &moved);
        return true;
    });
}

// The angle is in real0 and the centre in real1 and real2. Unlike PushUndoVectorMoves, no places
// are kept, so the record offers only the angle and centre to turn the listed objects back.
bool CDovidUndo::PushUndoVectorRotates(const CDovidLayer* layer, int index, double angle, double cx,
                                       double cy, const std::string& label)
{
    return Record(*this, UNDO_VECTOR_ROTATES, label, [&](CUndoData& d) {
        d.num0 = index;
        d.real0 = angle;
        d.real1 = cx;
        d.real2 = cy;
        d.list = SelectedVisibleObjects(layer);
        return true;
    });
}

bool CDovidUndo::PushUndoMatAdd(const CDovidLayer* layer, int index, const CImageTile32& image,
                                const std::string& label)
{
    return Record(*this, UNDO_MAT_ADD, label, [&](CUndoData& d) {
        d.num0 = index;
        // The image passed in is copied before the layer's active material is read, so a refused
        // copy ends the capture early.
        if (!CopyImage(d.materialImage, image)) return false;
        KeepActiveMaterial(d, layer);
        return true;
    });
}

bool CDovidUndo::PushUndoMatDelete(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_MAT_DELETE, label, [&](CUndoData& d) {
        d.num0 = index;
        const CDovidLayerOverlayData* item = KeepActiveMaterial(d, layer);
        // An empty material list is not a failure: the step is recorded with num1 = -1 and no
        // image. Only a copy that was started and refused empties the record.
        return !item || CopyImage(d.materialImage, item->img);
    });
}

bool CDovidUndo::PushUndoMatMove(const CDovidLayer* layer, int index, const std::string& label)
{
    return Record(*this, UNDO_MAT_MOVE, label, [&](CUndoData& d) {
        d.num0 = index;
        // A move changes only the placement, so the material's image is not copied.
        KeepActiveMaterial(d, layer);
        return true;
    });
}

bool CDovidUndo::PushUndoMatInsert(const CDovidLayer* /*layer*/, int index, int src, int dst,
                                   const std::string& label)
{
    return Record(*this, UNDO_MAT_INSERT, label, [&](CUndoData& d) {
        d.num0 = index;
        d.num1 = src;
        d.num2 = dst;
        return true;
    });
}

} // namespace vesk
