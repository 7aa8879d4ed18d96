/*
 * Maps layers to animation frames and keeps the onion-skin images of the frames around the current
 * one. A frame is a run of layer-table entries ending at a layer without a parent, so frame
 * numbers come from counting such layers. AfterSetActive rebuilds the frame list and then redraws
 * the onion slots, each a 32-bit and an 8-bit image with a mipmap. CAnimeFrameTest gathers the
 * same frame and root data up front, so per-layer questions are answered from arrays; it has to be
 * built anew once the layers change.
 */
#include "engine/document/engine_animation.h"

#include <algorithm>
#include <cstdint>

#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

namespace {

// The mipmap keeps a pointer to the image, so the image must outlive it. Resize comes second
// because it works from the source just set.
void Bind(CMipmapTile8& mm, CImageTile8& image)
{
    mm.source = &image;
    mm.Resize();
}

void Bind(CMipmapTile32& mm, CImageTile32& image)
{
    mm.source = &image;
    mm.Resize();
}

} // namespace

CDovidEngineAnimation::CDovidEngineAnimation(CDovidEngine* e) : engine(e)
{
    for (int k = 0; k < kOnionSlots; ++k) {
        Bind(prev8Mipmap[k], prev8[k]);
        Bind(next8Mipmap[k], next8[k]);
        Bind(prev32Mipmap[k], prev32[k]);
        Bind(next32Mipmap[k], next32[k]);
    }
}

CDovidEngineAnimation::~CDovidEngineAnimation() = default;

void CDovidEngineAnimation::SetFps(int value)
{
    fps = std::clamp(value, 1, 120);
}

void CDovidEngineAnimation::SetOnionNum(int n)
{
    // UpdateOnion indexes the slot arrays with values up to onionNum - 1, so the upper bound keeps
    // it inside them.
    onionNum = std::clamp(n, 1, kOnionSlots);
}

// Counts the parentless layers below the given index. The root itself is not counted, so it shares
// the number of its contents: with NoParent values 0,0,1,0,1, layers 0 to 2 give frame 0 and
// layers 3 and 4 give frame 1. Returns -1 for an empty table or an index out of range.
int CDovidEngineAnimation::FrameIndex(int layer) const
{
    const CDovidLayerTable& table = engine->LayerTable();
    const int n = table.Count();
    if (n == 0 || layer < 0 || layer >= n) return -1;
    int frame = 0;
    for (int i = 0; i < layer; ++i)
        frame += table.LayerAt(i)->NoParent();
    return frame;
}

// Inverse of FrameIndex: finds the parentless layer that closes the frame. With NoParent values
// 0,0,1,0,1, frame 1 gives layer 4. A frame past the last gives -1, which UpdateOnion relies on
// for neighbours that do not exist.
int CDovidEngineAnimation::RootLayerIndex(int frame) const
{
    const CDovidLayerTable& table = engine->LayerTable();
    if (frame < 0) return -1;
    for (int i = 0, seen = 0; i < table.Count(); ++i) {
        if (!table.LayerAt(i)->NoParent()) continue;
        if (seen++ == frame) return i;
    }
    return -1;
}

bool CDovidEngineAnimation::LayerVisible(int layer) const
{
    const int f = FrameIndex(layer);
    if (firstFrameAlways && f == 0) return true;
    return f == activeFrame;
}

std::vector<int> CDovidEngineAnimation::GetFrameLayerIndex() const
{
    const CDovidLayerTable& table = engine->LayerTable();
    std::vector<int> out;
    for (int i = 0; i < table.Count(); ++i) {
        // A layer whose folder climb breaks belongs to no frame.
        const int root = table.RootLayerIndex(i);
        // Layers of one frame are adjacent, so comparing with the last entry is enough to list
        // each root once, in table order.
        if (root >= 0 && (out.empty() || out.back() != root)) out.push_back(root);
    }
    return out;
}

// Splits the background off the frame list, but only if at least one other frame remains.
// Otherwise the list stays whole and bgIndex receives 0, which can also be a real layer index.
std::vector<int> CDovidEngineAnimation::GetFrameLayerIndex_Raster(int* bgIndex) const
{
    std::vector<int> out = GetFrameLayerIndex();
    int bg = 0;
    if (firstFrameAlways && out.size() >= 2) {
        bg = out.front();
        out.erase(out.begin());
    }
    if (bgIndex) *bgIndex = bg;
    return out;
}

int CDovidEngineAnimation::NextIndex() const
{
    const std::vector<int> list = GetFrameLayerIndex();
    if (list.size() < 2) return -1;
    const CDovidLayerTable& table = engine->LayerTable();
    // An empty table looks up -1. The list holds no negative roots, so a failed lookup is not
    // found and ends in -1.
    const int r = table.RootLayerIndex(table.Empty() ? -1 : table.ActiveIndex());
    const auto it = std::find(list.begin(), list.end(), r);
    if (it == list.end() || it + 1 == list.end()) return -1;
    return *(it + 1);
}

int CDovidEngineAnimation::PrevIndex() const
{
    const std::vector<int> list = GetFrameLayerIndex();
    if (list.size() < 2) return -1;
    const CDovidLayerTable& table = engine->LayerTable();
    const int r = table.RootLayerIndex(table.Empty() ? -1 : table.ActiveIndex());
    const auto it = std::find(list.begin(), list.end(), r);
    if (it == list.end() || it == list.begin()) return -1;
    return *(it - 1);
}

// The order matters: UpdateOnion takes the frame count from frameList, so the list must be fresh
// before it runs.
void CDovidEngineAnimation::AfterSetActive(int index)
{
    frameList = GetFrameLayerIndex();
    const int root = engine->LayerTable().RootLayerIndex(index);
    SetActiveFromLayer(root);
    UpdateOnion(root);
}

void CDovidEngineAnimation::UpdateOnion(int layer)
{
    const int cur = FrameIndex(layer);
    const int n = int(frameList.size());
    for (int j = 1; j <= onionNum; ++j) {
        const int k = j - 1;
        int next = -1, prev = -1;
        // While the background frame is current both neighbours stay -1, so the slots are cleared.
        if (!(firstFrameAlways && cur == 0)) {
            // With the first frame as background, frame 0 is stepped over.
            next = cur + j + (firstFrameAlways && cur + j >= n ? 1 : 0);
            prev = cur - j - (firstFrameAlways && j >= cur ? 1 : 0);
            if (loopOnion) {
                // Wraps once. With 5 frames and frame 0 as background, cur 4 and j 1 give 4 + 1 +
                // 1 = 6, which becomes 1; going back, cur 1 gives 1 - 1 - 1 = -1, which becomes 4.
                // A value still out of range after that finds no layer and clears the slot.
                if (next >= n) next -= n;
                if (prev < 0) prev += n;
            }
        }
        Update(next, &next32[k], &next32Mipmap[k], &next8[k], &next8Mipmap[k]);
        Update(prev, &prev32[k], &prev32Mipmap[k], &prev8[k], &prev8Mipmap[k]);
    }
}

void CDovidEngineAnimation::Update(int frame, CImageTile32* image32, CMipmapTile32* mipmap32,
                                   CImageTile8* image8, CMipmapTile8* mipmap8)
{
    CDovidLayer* layer = engine->LayerTable().LayerAt(RootLayerIndex(frame));
    if (layer)
        Rasterize(layer, image32, mipmap32, image8, mipmap8);
    else
        Clear(image32, mipmap32, image8, mipmap8);
}

void CDovidEngineAnimation::Rasterize(CDovidLayer* frameLayer, CImageTile32* image32, CMipmapTile32* mipmap32,
                                      CImageTile8* image8, CMipmapTile8* mipmap8)
{
    // A resize to the canvas empties the image, also at an unchanged size.
    image32->Resize(engine->Width(), engine->Height());
    // A hidden frame layer is not drawn, so its onion image stays empty.
    if (frameLayer->Visible()) RasterizeFrameFast(frameLayer, image32, engine, nullptr, frameRoad);
    image32->Optimize();

    image8->Resize(image32->width, image32->height);
    // Normal writes the inverted luminance (ink density) blended by alpha, CopyA the alpha itself.
    CBltInfo<TBpp8> info(onionMode == kOnionOpacity ? kBltCopyA : kBltNormal);
    info.opacity = 255;
    // Must run before image32 is cleared below, since the 8-bit image is derived from it.
    CImageTile8::Blt(&info, image8, 0, 0, image32, 0, 0, image32->width, image32->height);
    image8->Optimize();
    Bind(*mipmap8, *image8);
    CMipmapBoost::UpdateParallelCommon(*mipmap8, 0, 0, image8->width, image8->height, false);

    Bind(*mipmap32, *image32);
    if (onionMode == kOnionColor) {
        CMipmapBoost::UpdateParallelCommon(*mipmap32, 0, 0, image32->width, image32->height, false);
    } else {
        // Outside colour mode only the 8-bit copy is kept.
        image32->Clear();
    }
}

void CDovidEngineAnimation::Clear(CImageTile32* image32, CMipmapTile32* mipmap32, CImageTile8* image8,
                                  CMipmapTile8* mipmap8)
{
    image32->Clear();
    image8->Clear();
    Bind(*mipmap32, *image32);
    Bind(*mipmap8, *image8);
}

namespace {

// Where the climb by cached parent indexes from cur ends, as CDovidEngine::FindRootFolderByIDFast climbs:
// at a layer cached without a parent in the table or as its own parent, or after one step more than the
// table has layers.
int ClimbByIndex(const CDovidLayerTable& table, int cur)
{
    // The step limit ends the climb when cached parents form a cycle.
    for (int steps = 0; steps <= table.Count(); ++steps) {
        const int up = table.LayerAt(cur)->ParentIndex();
        if (!table.Valid(up) || up == cur) break;
        cur = up;
    }
    return cur;
}

// The first table index of each layer's ID, as FindLayerIndexByID answers it: the layer's own index
// unless a broken document repeats the ID lower down. One pass through an open-addressed table.
std::vector<int> FirstIndexOfID(const CDovidLayerTable& table)
{
    const int n = table.Count();
    std::vector<int> first(static_cast<size_t>(n));
    size_t size = 16;
    // Keeps the size a power of two, which the mask below needs, and at least twice the layer
    // count, so probing always meets a free slot. Ten layers give 32 slots.
    while (size < size_t(n) * 2)
        size *= 2;
    std::vector<int> slots(size, -1);
    for (int i = 0; i < n; ++i) {
        const int id = table.LayerAt(i)->ID();
        size_t h = (uint32_t(id) * 2654435761u) & (size - 1);
        while (slots[h] >= 0 && table.LayerAt(slots[h])->ID() != id)
            h = (h + 1) & (size - 1);
        // Indexes arrive in ascending order, so the first to claim a slot is the lowest one with
        // that ID; later duplicates read it back.
        if (slots[h] < 0) slots[h] = i;
        first[size_t(i)] = slots[h];
    }
    return first;
}

} // namespace

CAnimeFrameTest::CAnimeFrameTest(const CDovidEngine& e)
    : count(e.LayerTable().Count()), table(&e.LayerTable())
{
    const CDovidEngineAnimation& anim = *e.Animation();
    firstFrameAlways = anim.FirstFrameAlways();
    activeFrame = anim.ActiveFrame();
    const int n = count;
    frame.resize(size_t(n));
    // Same numbering as FrameIndex, but with a running count instead of a recount for each layer.
    for (int i = 0, f = 0; i < n; ++i) {
        frame[size_t(i)] = f;
        f += table->LayerAt(i)->NoParent();
    }

    // Folders stand above their contents, so a climb that only goes up ends where its parent's ends; a
    // climb that turns down (a broken cache) is walked as the lookup walks it.
    std::vector<int> climb(static_cast<size_t>(n));
    std::vector<char> upward(static_cast<size_t>(n));
    // Runs from the top down so that a parent at a higher index is already resolved. If layers 0
    // and 1 have parent 2 and layer 2 has none, layer 2 ends at itself and the others copy that 2.
    for (int i = n - 1; i >= 0; --i) {
        const int up = table->LayerAt(i)->ParentIndex();
        if (!table->Valid(up) || up == i) {
            climb[size_t(i)] = i;
            upward[size_t(i)] = 1;
        } else if (up > i && upward[size_t(up)]) {
            climb[size_t(i)] = climb[size_t(up)];
            upward[size_t(i)] = 1;
        } else {
            // In a cycle the end depends on the number of steps taken, so the parent's result
            // cannot be reused here.
            climb[size_t(i)] = ClimbByIndex(*table, i);
            upward[size_t(i)] = 0;
        }
    }
    const std::vector<int> first = FirstIndexOfID(*table);
    rootFolder.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Goes through the first layer with this ID, so layers that share an ID also share a root.
        // An ID of -1 has no root.
        const int r = table->LayerAt(i)->ID() == -1 ? -1 : climb[size_t(first[size_t(i)])];
        const CDovidLayer* root = table->LayerAt(r);
        rootFolder[size_t(i)] = root && root->IsFolder() && root->NoParent() ? r : kNoFolder;
    }

    if (firstFrameAlways && !anim.FrameList().empty()) {
        if (const CDovidLayer* bg = table->LayerAt(anim.FrameList().front())) {
            background = true;
            backgroundID = bg->ID();
        }
    }
    const CDovidLayer* active = e.ActiveLayer();
    const CDovidLayer* activeRoot = active ? e.FindRootFolderByIDFast(active->ID()) : nullptr;
    if (activeRoot) {
        // Cleared only when the active layer has a root folder; from then on Visited compares
        // folder IDs.
        anyFolder = false;
        activeFolderID = activeRoot->ID();
    }
}

// Layers outside a root folder are always visited. Those inside one are visited if it is the
// background or the active folder, or if no active folder was found.
bool CAnimeFrameTest::Visited(int layer) const
{
    if (layer < 0 || layer >= count) return false;
    const int r = rootFolder[size_t(layer)];
    if (r == kNoFolder) return true;
    const int id = table->LayerAt(r)->ID();
    if (background && backgroundID == id) return true;
    return anyFolder || activeFolderID == id;
}

// Gives the answer of LayerVisible from the stored frame numbers, with out-of-range layers
// rejected first.
bool CAnimeFrameTest::Shown(int layer) const
{
    if (layer < 0 || layer >= count) return false;
    const int f = frame[size_t(layer)];
    if (firstFrameAlways && f == 0) return true;
    return f == activeFrame;
}

} // namespace vesk
