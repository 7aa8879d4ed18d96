/*
 * Keeps a tiled composite of the document up to date and holds the overlay images drawn over it. A
 * change reaches AddDirty, which grows the dirty rectangle and clears the built bits of the
 * touched tiles; BuildMerged then composites a tile whose bit is clear, stores it and refreshes
 * the reduced levels over it. The bits, the tile grid and the levels share one geometry, so
 * OnResize has to set all three together. The overlays keep pixels and levels of their own, and
 * those levels are rebuilt whenever the pixels are replaced.
 */
#include <cstddef>

#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/document/engine_overlay.h"
#include "engine/document/engine_raster.h"
#include "vesk/blend/blt_info.h"
#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;

} // namespace

CDovidEngineMerged::CDovidEngineMerged(CDovidEngine* e) : engine(e)
{
    dirtyRect.SetNull();
    mergedMipmap.source = &merged;
    mergedMipmap.Resize();
}

bool CDovidEngineMerged::MergedReady() const
{
    if (!enabled) return false;
    for (const bool built : tileBuilt)
        if (!built) return false;
    return true;
}

bool CDovidEngineMerged::TileBuilt(int col, int row) const
{
    if (col < 0 || col >= merged.cols || row < 0) return false;
    const size_t i = size_t(col) + size_t(merged.cols) * size_t(row);
    return i < tileBuilt.size() && tileBuilt[i];
}

void CDovidEngineMerged::BuildMerged(int col, int row)
{
    const int64_t i = int64_t(col) + int64_t(merged.cols) * row;
    if (i < 0 || i >= int64_t(tileBuilt.size())) return;
    // Set before compositing and whatever its outcome: the step-by-step build and BuildDirty both
    // look for clear bits, so a tile that cannot be stored still counts as done and cannot stall
    // them.
    tileBuilt[size_t(i)] = true;

    // The cache serves the canvas view: transparent under the checker, guides drawn, drafts shown.
    CRasterizeOption opt;
    opt.BGColor = TBpp32::FromWord(0);
    opt.Draft = 1;
    opt.GuideObjects = 1;
    opt.Solo = engine && engine->SoloMode() ? 1 : 0;

    CImage32 image(kTile, kTile);
    image.Fill(TBpp32::FromWord(0));
    const bool inGrid = merged.InGrid(col, row);
    // The old pixels go first, because the new ones are ORed in below and would otherwise mix with
    // what the tile held.
    if (inGrid) merged.SetTileColor(col, row, TBpp32::FromWord(0));
    if (engine && engine->Raster()) engine->Raster()->RasterizeTile(&image, opt, col, row);
    // A transparent composite stays the uniform fill value, so empty areas cost no tile memory.
    if (inGrid && !image.IsFlat(TBpp32::FromWord(0))) {
        if (CImage32* tile = merged.AllocTile(col, row)) {
            CBltInfo<TBpp32> info(kBltOr);
            tile->Blt(&info, 0, 0, &image);
        }
    }
    CMipmapBoost::Update(mergedMipmap, col * kTile, row * kTile, kTile, kTile);
}

// Callers repeat this until it answers true. The call that builds the last tile still answers
// false. With 8 tiles in 4 columns and tile 5 the first unbuilt, it builds column 1, row 1 and
// reports 62.
bool CDovidEngineMerged::BuildMerged(int* percent)
{
    *percent = 100;
    if (!enabled || tileBuilt.empty()) return true;
    for (size_t i = 0; i < tileBuilt.size(); ++i) {
        if (tileBuilt[i]) continue;
        const int cols = merged.cols;
        BuildMerged(int(i % size_t(cols)), int(i / size_t(cols)));
        *percent = int(float(i) / float(tileBuilt.size()) * 100.0f);
        return false;
    }
    return true;
}

void CDovidEngineMerged::BuildDirty()
{
    // Each build sets its tile's bit, so the scan resumes where it stopped.
    const int cols = merged.cols;
    for (size_t i = 0; i < tileBuilt.size() && enabled; ++i)
        if (!tileBuilt[i]) BuildMerged(int(i % size_t(cols)), int(i / size_t(cols)));
}

void CDovidEngineMerged::BuildMergedAll()
{
    if (enabled) BuildDirty();
}

void CDovidEngineMerged::ClearBits(int x, int y, int w, int h)
{
    // From here on r counts tiles, not pixels. A changed rectangle may reach past the canvas, so
    // both loops are clamped to the grid before a bit is indexed.
    NRECT r(x, y, w, h);
    r.AlignDiv(kTile);
    const int cols = merged.cols;
    const int rows = merged.rows;
    for (int row = r.y < 0 ? 0 : r.y; row < r.y + r.height && row < rows; ++row)
        for (int col = r.x < 0 ? 0 : r.x; col < r.x + r.width && col < cols; ++col)
            tileBuilt[size_t(col) + size_t(cols) * size_t(row)] = false;
}

void CDovidEngineMerged::UpdateMerged(int x, int y, int w, int h)
{
    if (enabled) ClearBits(x, y, w, h);
}

void CDovidEngineMerged::UpdateMerged()
{
    tileBuilt.assign(tileBuilt.size(), false);
}

void CDovidEngineMerged::AddDirty()
{
    const NRECT whole(0, 0, engine ? engine->Width() : merged.width,
                      engine ? engine->Height() : merged.height);
    dirtyRect.Add(&whole);
    UpdateMerged();
    if (autoBuild && enabled) BuildDirty();
}

void CDovidEngineMerged::AddDirty(int x, int y, int w, int h, bool build)
{
    const NRECT r(x, y, w, h);
    dirtyRect.Add(&r);
    if (!enabled) return;
    ClearBits(x, y, w, h);
    if (build && autoBuild) BuildDirty();
}

void CDovidEngineMerged::OnResize(int w, int h)
{
    // The order matters: the levels are laid out from merged, and the bit count is taken from its
    // new columns and rows.
    merged.Resize(w, h);
    mergedMipmap.source = &merged;
    mergedMipmap.Resize();
    tileBuilt.assign(size_t(merged.cols) * size_t(merged.rows), false);
}

uint64_t CDovidEngineMerged::Size() const
{
    uint64_t tiles = 0;
    for (int row = 0; row < merged.rows; ++row)
        for (int col = 0; col < merged.cols; ++col) {
            TBpp32 c;
            if (merged.GetTile(col, row, &c)) ++tiles;
        }
    // Four bytes a pixel, so a tile of side 128 would count 65536. Uniform tiles give no image and
    // add nothing. Widening tiles first keeps the product out of int range limits.
    return tiles * uint64_t(kTile) * kTile * 4 + uint64_t(mergedMipmap.Size());
}

COverlayImage::COverlayImage()
{
    mipmap.source = this;
}

void COverlayImage::RebuildMipmap()
{
    mipmap.source = this;
    mipmap.Resize();
    mipmap.UpdateAll();
}

void COverlayImage::Set(const CImage32* image)
{
    if (!image) return;
    CImageTile32::Set(*image);
    RebuildMipmap();
}

void COverlayImage::Copy(const COverlayImage* other)
{
    if (!other) return;
    CImageTile32::Copy(*other);
    RebuildMipmap();
    ofsX = other->ofsX;
    ofsY = other->ofsY;
}

COverlayImage* CDovidEngineOverlay::AddOverlay()
{
    if (count >= kMaxOverlays) return nullptr;
    items[count] = std::make_unique<COverlayImage>();
    return items[count++].get();
}

COverlayImage* CDovidEngineOverlay::AddOverlay(const CImage32* image)
{
    COverlayImage* o = AddOverlay();
    if (o) o->Set(image);
    return o;
}

void CDovidEngineOverlay::ClearOverlay()
{
    for (int i = 0; i < count; ++i)
        items[i].reset();
    count = 0;
}

// The source must be a different object, since clearing comes first. Pointers handed out earlier
// by AddOverlay die here.
void CDovidEngineOverlay::Copy(const CDovidEngineOverlay& src)
{
    ClearOverlay();
    for (int i = 0; i < src.count; ++i)
        if (COverlayImage* o = AddOverlay()) o->Copy(src.items[i].get());
}

} // namespace vesk
