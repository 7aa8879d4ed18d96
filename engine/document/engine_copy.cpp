// The edit copies of the active layer, the current selection and the active layer's mask, the
// document-wide operations over every layer's own copy, and the edit bookkeeping that goes with them.
#include "engine/document/edit_copy.h"
#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_visit.h"
#include "engine/stroke/brush_density.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/tile_image_ops.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesk {

namespace {

template <class TImage> bool IsWhole(const TImage& image, int x, int y, int w, int h)
{
    return x == 0 && y == 0 && w == image.width && h == image.height;
}

// Whole copies of images of this many tiles or more share their tile rows among the workers.
constexpr int kWorkerCopyTiles = 64;

// One tile row of a whole copy: rows touch disjoint tiles and counts, so they may run side by side.
template <class TImage> struct TCopyRow
{
    TImage* copy;
    const TImage* source;
    int r;
    bool ok;
    const std::vector<uint8_t>* kept;

    void Run()
    {
        const size_t first = size_t(r) * size_t(copy->cols);
        for (int c = 0; c < copy->cols; ++c)
            if (!kept || !(*kept)[first + size_t(c)]) ok = NCopyTileUnfilled(*copy, *source, c, r) && ok;
    }
    static void Task(void* task) { static_cast<TCopyRow*>(GetTaskFuncParam(task))->Run(); }
};

// A whole copy, the pixels, uniform values and counts of Copy. A copy of the source's size keeps its tile
// memory and takes the source's tiles into it, which spares allocating and faulting in fresh memory on
// every activation of a large layer; a large image is copied on the workers. kept (one entry per tile, or
// null) marks the tiles the copy already holds as the source has them; a copy of another size has none.
template <class TImage>
bool WholeCopy(TImage& copy, const TImage& source, const std::vector<uint8_t>* kept = nullptr)
{
    if (copy.width != source.width || copy.height != source.height || !copy.tiles) {
        kept = nullptr;
        if (!copy.Resize(source.width, source.height)) return false;
    }
    if (kept && kept->size() != size_t(copy.tileCount)) kept = nullptr;
    std::vector<TCopyRow<TImage>> rows;
    rows.reserve(size_t(copy.rows));
    for (int r = 0; r < copy.rows; ++r)
        rows.push_back(TCopyRow<TImage>{&copy, &source, r, true, kept});
    if (NMultiThread() && NMaxThread() >= 2 && copy.rows >= 2 && copy.tileCount >= kWorkerCopyTiles) {
        std::vector<void*> params;
        params.reserve(rows.size());
        for (auto& row : rows)
            params.push_back(&row);
        NRunInfo run(&TCopyRow<TImage>::Task);
        NRunTask(&run, params);
    } else {
        for (auto& row : rows)
            row.Run();
    }
    return std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.ok; });
}

// The copy follows the source over exactly the rectangle (a whole copy for the source's own bounds).
template <class TImage> void SyncRect(TImage& copy, const TImage& source, int x, int y, int w, int h)
{
    if (IsWhole(source, x, y, w, h)) {
        WholeCopy(copy, source);
        return;
    }
    const CBltInfo<typename TImage::P> info(kBltCopy);
    copy.Blt(&info, x, y, &source, x, y, w, h);
}

} // namespace

void CDovidEngine::UpdateCopy()
{
    NUpdateCopyKeeping(*this, nullptr);
}

void NUpdateCopyKeeping(CDovidEngine& e, const std::vector<uint8_t>* kept)
{
    CDovidLayer* layer = e.ActiveLayer();
    // The copy of the layer's depth is overwritten whole below; the other four are emptied.
    const void* overwritten = nullptr;
    if (layer) ForLayerDepth(layer, e, [&overwritten](const auto&, auto& copy) { overwritten = &copy; });
    const auto empty = [overwritten](auto& copy) {
        if (static_cast<const void*>(&copy) != overwritten) copy.Clear();
    };
    empty(e.copy64);
    empty(e.copy32);
    empty(e.copy16);
    empty(e.copy8);
    empty(e.copy1);
    if (!layer) return;
    e.copyLayerId = layer->ID();
    ForLayerDepth(layer, e, [&e, kept](const auto& image, auto& copy) {
        WholeCopy(copy, image, kept);
        // The blur brush blends against a blurred copy of the layer, so those buffers follow the copy.
        if (CDovidBrushDensity* density = e.Density()) density->ResizeGauss(copy.width, copy.height);
    });
}

void CDovidEngine::UpdateCopy(int x, int y, int w, int h)
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer) return;
    copyLayerId = layer->ID();
    ForLayerDepth(layer, *this, [&](const auto& image, auto& copy) {
        if (IsWhole(image, x, y, w, h)) {
            WholeCopy(copy, image);
        } else {
            const NRECT r(x, y, w, h);
            copy.CopyTiles(image, &r);
        }
    });
}

void CDovidEngine::UpdateCopySelect()
{
    if (const CDovidSelect* select = CurrentSelect())
        WholeCopy(copySelect, select->img);
    else
        copySelect.Clear();
}

void CDovidEngine::UpdateCopySelect(int x, int y, int w, int h)
{
    if (const CDovidSelect* select = CurrentSelect()) SyncRect(copySelect, select->img, x, y, w, h);
}

void CDovidEngine::UpdateCopyLM()
{
    const CDovidLayer* layer = ActiveLayer();
    if (layer && layer->HasMask())
        WholeCopy(copyMask, layer->Mask()->img);
    else
        copyMask.Clear();
}

void CDovidEngine::UpdateCopyLM(int x, int y, int w, int h)
{
    const CDovidLayer* layer = ActiveLayer();
    if (layer && layer->HasMask()) SyncRect(copyMask, layer->Mask()->img, x, y, w, h);
}

void CDovidEngine::UnsyncCopy()
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer) return;
    if (ForLayerDepth(layer, *this, [](auto& image, const auto& copy) { image.Copy(copy); }))
        layer->OnUpdate();
}

void CDovidEngine::UnsyncCopy(const NRECT* r)
{
    CDovidLayer* layer = ActiveLayer();
    if (!layer || !r) return;
    const bool drawn = ForLayerDepth(layer, *this, [r](auto& image, const auto& copy) {
        const CBltInfo<typename std::remove_cvref_t<decltype(image)>::P> info(kBltCopy);
        image.Blt(&info, r->x, r->y, &copy, r->x, r->y, r->width, r->height);
    });
    if (drawn) layer->OnUpdate(r);
}

void CDovidEngine::UnsyncCopySelect(const NRECT* r)
{
    CDovidSelect* select = CurrentSelect();
    if (!select || !r) return;
    const CBltInfo<TBpp8> info(kBltCopy);
    select->img.Blt(&info, r->x, r->y, &copySelect, r->x, r->y, r->width, r->height);
    select->mipmap.Update(r->x, r->y, r->width, r->height, 10);
}

void CDovidEngine::SetLayerEdit(CDovidLayer* layer)
{
    // A table holds at most its own count of distinct folders above a layer; the bound stops a parent
    // cycle of a damaged file.
    for (int depth = 0; layer && depth <= layers.Count(); ++depth) {
        layer->Edit();
        if (layer->NoParent()) break;
        layer = layers.FindLayerByID(layer->ParentID());
    }
}

void CDovidEngine::ResizeWorkBuffer()
{
    // A refused size leaves the buffers 0 x 0, and strokes then refuse to draw.
    if (!density) density = std::make_shared<CDovidBrushDensity>();
    density->ResizeDensity(Width(), Height());
}

void CDovidEngine::OnLayerResize(CDovidLayer* layer)
{
    if (!layer) return;
    NVisitLayerImage(*layer, [&](auto& image) { NLayerMipmap<decltype(image)>(*layer).Resize(); });
}

void CDovidEngine::ClearBrushDensity(bool alsoLayerCopies)
{
    // The edge pair outlives the stroke (the canvas clears it on key release) and the liquify map has
    // its own clear.
    if (density) density->ClearDensity(false, false);
    if (alsoLayerCopies) LayerCopyClear();
}

void CDovidEngine::LayerCopyClear()
{
    for (int i = 0; i < layers.Count(); ++i)
        if (CDovidLayer* l = layers.LayerAt(i)) l->CopyClear();
}

void CDovidEngine::LayerCopyDirtyClear()
{
    for (int i = 0; i < layers.Count(); ++i)
        if (CDovidLayer* l = layers.LayerAt(i)) l->copyDirty.Clear();
}

void CDovidEngine::LayerCopyRevert()
{
    for (int i = 0; i < layers.Count(); ++i)
        if (CDovidLayer* l = layers.LayerAt(i)) l->CopyRevert();
}

bool CDovidEngine::LayerCopyExists() const
{
    for (int i = 0; i < layers.Count(); ++i)
        if (const CDovidLayer* l = layers.LayerAt(i); l && l->CopyExists()) return true;
    return false;
}

} // namespace vesk
