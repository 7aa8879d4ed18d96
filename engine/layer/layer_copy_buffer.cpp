// The copy buffer: the content each tile had before a long tile-by-tile operation (the erase-through
// brush, liquify) first changed it, so the operation can be cancelled and its undo step taken from the old
// content. Only the copy image of the layer's own kind is ever used.
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

namespace vesk {

namespace {

// The tiles of an image that are allocated or carry a uniform value other than 0, row by row.
template <class TImage> std::vector<std::pair<int, int>> ColoredTiles(const TImage& image)
{
    using P = typename TImage::P;
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            P color{};
            if (image.GetTile(c, r, &color) || !(color == P{})) out.emplace_back(c, r);
        }
    }
    return out;
}

// Calls f(layer image, copy image) for the layer's own raster kind; nothing for the other kinds.
template <class F> void WithOwnCopy(CDovidLayer& layer, F&& f)
{
    NVisitLayerImage(layer, [&](auto& image) { f(image, NLayerCopy<decltype(image)>(layer)); });
}

} // namespace

void CDovidLayer::CopySave(const NRECT& rect)
{
    copyDirty.Add(&rect);
    std::vector<NRECT> fresh;
    copyDirty.GetRectsOnce(fresh);
    NVisitLayerImage(*this, [&](auto& image) {
        auto& copy = NLayerCopyToWrite(*this, image);
        for (const NRECT& r : fresh)
            copy.CopyTile(r.x / 128, r.y / 128, image);
    });
}

void CDovidLayer::CopyRevert()
{
    std::vector<NRECT> saved;
    copyDirty.GetRects(saved);
    WithOwnCopy(*this, [&](auto& image, auto& copy) {
        for (const NRECT& r : saved)
            image.CopyTile(r.x / 128, r.y / 128, copy);
    });
    const NRECT changed = copyDirty.GetRectMin();
    OnUpdate(&changed, true);
}

void CDovidLayer::CopyClear()
{
    copy64.Clear();
    copy32.Clear();
    copy16.Clear();
    copy8.Clear();
    copy1.Clear();
    copyDirty.Clear();
}

void CDovidLayer::SwapImgCopy()
{
    WithOwnCopy(*this, [&](auto& image, auto& copy) {
        typename std::remove_reference_t<decltype(image)>::TTile scratch;
        for (const auto& [c, r] : ColoredTiles(copy)) {
            auto* mine = image.AllocTile(c, r);
            auto* saved = copy.AllocTile(c, r);
            if (!mine || !saved) continue;
            if (!scratch.Copy(*mine)) continue;
            mine->Copy(*saved);
            saved->Copy(scratch);
        }
    });
}

void CDovidLayer::RevertFromCopy()
{
    WithOwnCopy(*this, [&](auto& image, auto& copy) {
        for (const auto& [c, r] : ColoredTiles(copy)) {
            auto* mine = image.AllocTile(c, r);
            auto* saved = copy.AllocTile(c, r);
            if (mine && saved) mine->Copy(*saved);
        }
    });
}

void CDovidLayer::SyncCopyDirty()
{
    copyDirty.Clear();
    WithOwnCopy(*this, [&](auto&, auto& copy) {
        for (const NRECT& r : GetAllocatedTileRects(copy))
            copyDirty.Add(&r);
    });
}

} // namespace vesk
