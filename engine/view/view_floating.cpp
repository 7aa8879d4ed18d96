// Lifting the selected layers into floating images, putting them back, and the operation's lifecycle and
// private undo stack of parameter snapshots.
#include "engine/view/view_floating.h"

#include "engine/layer/layer.h"

namespace vesk {

CDovidViewFloating::LayerData::LayerData() = default;
CDovidViewFloating::LayerData::~LayerData() = default;
CDovidViewFloating::LayerData::LayerData(LayerData&&) noexcept = default;
CDovidViewFloating::LayerData& CDovidViewFloating::LayerData::operator=(LayerData&&) noexcept = default;

namespace {

template <class TImage, class TMipmap>
const TImage* LevelOf(const TImage* image, const TMipmap* mipmap, int level)
{
    if (level == 0) return image;
    if (!mipmap || level < 1 || level > 10) return nullptr;
    return mipmap->levels[level - 1];
}

} // namespace

const CImageTile64* CDovidViewFloating::LayerData::Level64(int level) const
{
    return LevelOf(float64.get(), mipmap64.get(), level);
}
const CImageTile32* CDovidViewFloating::LayerData::Level32(int level) const
{
    return LevelOf(float32.get(), mipmap32.get(), level);
}
const CImageTile16* CDovidViewFloating::LayerData::Level16(int level) const
{
    return LevelOf(float16.get(), mipmap16.get(), level);
}
const CImageTile8* CDovidViewFloating::LayerData::Level8(int level) const
{
    return LevelOf(float8.get(), mipmap8.get(), level);
}
const CImageTile1* CDovidViewFloating::LayerData::Level1(int level) const
{
    return level == 0 ? float1.get() : nullptr;
}
const CImageTile8* CDovidViewFloating::LayerData::Level1Reduced(int level) const
{
    if (!mipmap1 || level < 1 || level > 10) return nullptr;
    return mipmap1->levels[level - 1];
}
const CImageTile16* CDovidViewFloating::LayerData::LevelMask(int level) const
{
    return LevelOf(floatMask.get(), mipmapMask.get(), level);
}

CDovidViewFloating::CDovidViewFloating(CDovidView* v) : view(v) {}

CDovidViewFloating::~CDovidViewFloating() = default;

void CDovidViewFloating::BeginTransform()
{
    transformMode = 1;
    CreateFloating(true);
    undoStack.clear();
    PushUndo();
}

void CDovidViewFloating::BeginTransformFree()
{
    BeginTransform();
    state.type = 1;
    StoreVertexFree();
}

void CDovidViewFloating::BeginTransformMesh()
{
    BeginTransform();
    state.type = 2;
    StoreVertexMesh();
}

void CDovidViewFloating::BeginMovePart(bool cutPart)
{
    transformMode = 1;
    CreateFloating(cutPart);
    movePart = true;
    undoStack.clear();
    PushUndo();
}

void CDovidViewFloating::CancelMovePart()
{
    RestoreFloating();
    ClearFloatingData();
}

void CDovidViewFloating::EndTransform()
{
    ClearFloatingData();
}

void CDovidViewFloating::CreateFloating(bool cutPart)
{
    cut = cutPart;
    state.Init();
}

void CDovidViewFloating::RestoreFloating() {}

void CDovidViewFloating::ClearFloatingData()
{
    layers.clear();
    transformMode = 0;
    movePart = false;
}

void CDovidViewFloating::PushUndo()
{
    undoStack.push_back(state);
}

void CDovidViewFloating::Undo(bool& exhausted)
{
    exhausted = false;
    if (undoStack.size() <= 1) {
        exhausted = true;
        return;
    }
    state = std::move(undoStack.back());
    undoStack.pop_back();
}

int CDovidViewFloating::IndexByLayerIndex(int layer) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].layerIndex == layer) return int(i);
    return -1;
}

} // namespace vesk
