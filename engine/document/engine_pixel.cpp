// What lies at a canvas point: the eyedropper, bucket and wand colours composited one row at a time, the
// pixel and line caches the fills reuse, the direct sampler behind the 3D view and the layer pick.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/vector_render.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/image/image_blit.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Side in pixels of one pixel cache tile; PixelGet uses it both to find the tile and to place the
// composite in it.
constexpr int kPixelTile = 128;

// One worker's rows of the 3D sample.
struct CGetOverlay3DThread
{
    CImage32* image = nullptr;
    const CDovidEngine* engine = nullptr;
    const CAnimeFrameTest* frames = nullptr;
    NRECT src;
    int width = 0;
    int height = 0;
    int first = 0;
    int count = 0;
};

TBpp32 BitmapSample(const CDovidEngine& e, int x, int y, bool skipVector, const CAnimeFrameTest* frames);

// Nearest-pixel scaling of src onto the output. With src.width 100 and width 400, column 7 reads
// src.x + 1. The products are taken in 64 bits so that large sizes do not overflow. A record whose
// first row lies at or past the height does nothing, which happens when there are more workers
// than rows.
void GetOverlay3DFunc(void* task)
{
    const CGetOverlay3DThread& job = *static_cast<const CGetOverlay3DThread*>(GetTaskFuncParam(task));
    const int end = std::min(job.first + job.count, job.height);
    for (int i = job.first; i < end; ++i) {
        const int sy = job.src.y + int(int64_t(job.src.height) * i / job.height);
        for (int j = 0; j < job.width; ++j) {
            const int sx = job.src.x + int(int64_t(job.src.width) * j / job.width);
            job.image->PixelSetNC(j, i, BitmapSample(*job.engine, sx, sy, true, job.frames));
        }
    }
}

// A pixel of a tile image, its pageable memory locked for the read.
template <class TImage> typename TImage::P LockedPixel(const TImage& image, int x, int y)
{
    // The pixel is returned by value, so nothing refers to the image's memory once the lock ends.
    CPixelLock<TImage> lock(&image);
    return image.PixelGet(x, y);
}

// The visible objects of a vector layer rendered for canvas row y; whether column x is painted.
bool VectorPixel(const CDovidLayer& l, int canvasWidth, int x, int y)
{
    // One row is enough because the objects are shifted up by y: for y = 40, whatever lies on
    // canvas row 40 lands on row 0. The row is composited afresh for each call, so a hit test
    // costs a render of all visible objects.
    CImageTile32 row;
    if (!row.Resize(canvasWidth, 1)) return false;
    CRenderVectorInfo info;
    info.translateX = 0;
    info.translateY = -y;
    info.aa = l.AA();
    // Guides are not artwork and must not count as a hit, while text does.
    info.hideGuides = 1;
    info.hideText = 0;
    info.showFrameMargin = 0;
    info.activeVertex = -1;
    const CDovidVectorList& list = l.Vector().List();
    for (int k = 0; k < list.Count(); ++k) {
        const CDovidVector* object = list.Get(k);
        if (!object || !object->prop.visible) continue;
        CDovidVectorCache cache;
        object->GetVectorCache(&cache, &info);
        object->RenderObject(&row, &info, &cache, 0, -1);
    }
    return LockedPixel(row, x - l.OfsX(), 0).a > 0;
}

// Whether the layer's own image holds a pixel at canvas point (x, y).
bool OwnPixel(const CDovidLayer& l, int canvasWidth, int x, int y)
{
    const int lx = x - l.OfsX();
    const int ly = y - l.OfsY();
    switch (l.Type()) {
    case kLayer64Bpp:
        return LockedPixel(l.Img64(), lx, ly).a > 0;
    case kLayer32Bpp:
        return LockedPixel(l.Img32(), lx, ly).a > 0;
    case kLayer8Bpp:
        return LockedPixel(l.Img8(), lx, ly) != 0;
    case kLayer1Bpp:
        return LockedPixel(l.Img1(), lx, ly) != 0;
    case kLayerText:
        // Text pixels have an offset of their own inside the layer. With canvas x 120, layer
        // offset 100 and text offset 15, column 5 is read.
        return LockedPixel(l.Img32(), lx - l.Text().OfsX(), ly - l.Text().OfsY()).a > 0;
    case kLayerVector:
        return VectorPixel(l, canvasWidth, x, y);
    default:
        return false;
    }
}

} // namespace

// Frees the rows but keeps one null entry per canvas row, so CacheLine can fill them again without
// a resize. lineBytes must still be the size the rows were allocated with.
void CDovidEngine::ClearCache()
{
    for (NMemHandle*& row : lineCache) {
        NImageHFree(row, lineBytes);
        row = nullptr;
    }
    pixelCache.Clear();
}

void CDovidEngine::FreeLineCache()
{
    ClearCache();
    lineCache.clear();
    NImageHFree(fallbackRow, lineBytes);
    fallbackRow = nullptr;
}

void CDovidEngine::ResizeLineCache(int w, int h)
{
    // Every row was allocated at the old width, so they go before the width changes.
    FreeLineCache();
    lineCache.assign(size_t(std::max(h, 0)), nullptr);
    // Four bytes for each pixel, so a width of 1000 gives rows of 4000 bytes. Negative sizes count
    // as zero.
    lineBytes = size_t(std::max(w, 0)) * 4;
    fallbackRow = NImageHMalloc(lineBytes);
    // Handed out when a row could not be composited or kept: it reads as transparent, never as stale
    // memory.
    NMemHandleRelease fallback(fallbackRow);
    if (fallback.Data()) std::memset(fallback.Data(), 0, lineBytes);
}

// Cached tiles were composited under one solo state, so a switch of solo mode drops them all.
// PixelGet calls this before it looks up a tile.
void CDovidEngine::MatchPixelCache()
{
    if (pixelCacheSolo == soloMode) return;
    pixelCache.Clear();
    pixelCacheSolo = soloMode;
}

// The kept rows belong to one combination of masking, selection and solo mode; a different one
// frees them all. Unmasked rows record a null selection, so changing the selection leaves them
// alone. Switching between masked and unmasked reads empties the cache each time.
void CDovidEngine::MatchLineCache(bool masked)
{
    const CDovidSelect* sel = masked ? CurrentSelect() : nullptr;
    if (lineCacheMasked == masked && lineCacheSelect == sel && lineCacheSolo == soloMode) return;
    for (NMemHandle*& row : lineCache) {
        NImageHFree(row, lineBytes);
        row = nullptr;
    }
    lineCacheMasked = masked;
    lineCacheSelect = sel;
    lineCacheSolo = soloMode;
}

// d is both the backdrop and the result, and o scales the source on top of its own alpha. A mode
// without a case leaves d unchanged, so a new layer mode needs one here or its layers vanish from
// the direct sample.
void CDovidEngine::PixelSet(TBlendMode mode, TBpp32* d, const TBpp32* s, uint8_t o) const
{
    switch (mode) {
    case kBlendNormal:
        PixelSetDA(d, s, o);
        break;
    case kBlendMul:
        PixelSetMulDA(d, s, o);
        break;
    case kBlendAdd:
        PixelSetAddDA(d, s, o);
        break;
    case kBlendAdd2:
        PixelSetAdd2DA(d, s, o);
        break;
    // Subtract is offered for layers like every other mode, so the direct sample blends it too.
    case kBlendSub:
        PixelSetSubDA(d, s, o);
        break;
    case kBlendInverse:
        PixelSetInvDA(d, s, o);
        break;
    case kBlendDiv:
        PixelSetDivDA(d, s, o);
        break;
    case kBlendOverlay:
        PixelSetOverlayDA(d, s, o);
        break;
    case kBlendScreen:
        PixelSetScreenDA(d, s, o);
        break;
    case kBlendLight:
        PixelSetLightDA(d, s, o);
        break;
    case kBlendDark:
        PixelSetDarkDA(d, s, o);
        break;
    case kBlendDiff:
        PixelSetDiffDA(d, s, o);
        break;
    case kBlendExclusion:
        PixelSetExclusionDA(d, s, o);
        break;
    case kBlendDodge:
        PixelSetDodgeDA(d, s, o);
        break;
    case kBlendBurn:
        PixelSetBurnDA(d, s, o);
        break;
    case kBlendLDodge:
        PixelSetDodgeLinearDA(d, s, o);
        break;
    case kBlendLBurn:
        PixelSetBurnLinearDA(d, s, o);
        break;
    case kBlendSoftLight:
        PixelSetSoftLightDA(d, s, o);
        break;
    case kBlendHardLight:
        PixelSetHardLightDA(d, s, o);
        break;
    case kBlendHue:
        PixelSetHslHueDA(d, s, o);
        break;
    case kBlendSaturation:
        PixelSetHslSaturationDA(d, s, o);
        break;
    case kBlendColor:
        PixelSetHslColorDA(d, s, o);
        break;
    case kBlendLuminosity:
        PixelSetHslLuminosityDA(d, s, o);
        break;
    case kBlendHardmix:
        PixelSetHardmixDA(d, s, o);
        break;
    default:
        break; // pass-through belongs to folders, which the direct sample never blends
    }
}

namespace {

// The direct sample of PixelGetBitmap; in animation mode frames tells the active frame's layers.
TBpp32 BitmapSample(const CDovidEngine& e, int x, int y, bool skipVector, const CAnimeFrameTest* frames)
{
    TBpp32 c = e.CheckerBG() ? TBpp32::FromWord(0) : e.BackgroundColor();
    // This exit comes before the flattening onto white at the end, so with a checker background a
    // point off the canvas gives a transparent colour, while a point on it gives a flattened one.
    if (e.OutsideCanvas(x, y)) return c;
    const CDovidLayerTable& layers = e.LayerTable();
    for (int i = 0; i < layers.Count(); ++i) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (!l || !e.LayerVisible(i)) continue;
        if (frames && !frames->Shown(i)) continue;
        if (l->Masking() || l->Alpha() == 0) continue;
        const int lx = x - l->OfsX();
        const int ly = y - l->OfsY();
        const int opacity = l->Alpha();
        switch (l->Type()) {
        case kLayer64Bpp:
        case kLayer32Bpp:
        case kLayerVector: {
            if (l->IsVector() && skipVector) break;
            const TBpp32 p =
                l->Is64Bpp() ? Bpp32(LockedPixel(l->Img64(), lx, ly)) : LockedPixel(l->Img32(), lx, ly);
            // The formula weighs the pixel by its own alpha, so it takes the layer opacity alone: alpha
            // 128 at opacity 128 contributes 64, not a second product of the alpha.
            if (p.a != 0) e.PixelSet(l->Mode(), &c, &p, uint8_t(opacity));
            break;
        }
        case kLayer8Bpp: {
            const TBpp8 v = LockedPixel(l->Img8(), lx, ly);
            const TBpp32 colour = l->Color();
            // The layer colour is the source and the stored value is its coverage, scaled by the
            // layer opacity: 128 at opacity 128 gives 128 * 128 / 255 = 64.
            if (v != 0) e.PixelSet(l->Mode(), &c, &colour, uint8_t(v * opacity / 255));
            break;
        }
        case kLayer1Bpp: {
            const TBpp32 colour = l->Color();
            if (LockedPixel(l->Img1(), lx, ly) != 0) e.PixelSet(l->Mode(), &c, &colour, uint8_t(opacity));
            break;
        }
        default:
            break;
        }
    }
    // What is still transparent is laid over opaque white, so an empty point reads as white.
    TBpp32 out = TBpp32::FromWord(0xFFFFFFFF);
    vesk::PixelSet(&out, &c, uint8_t(255));
    return out;
}

} // namespace

TBpp32 CDovidEngine::PixelGetBitmap(int x, int y, bool skipVector) const
{
    // One sample makes its own frame test; GetOverlay3D shares one among all its samples.
    std::optional<CAnimeFrameTest> frames;
    if (animation && animation->Enabled()) frames.emplace(*this);
    return BitmapSample(*this, x, y, skipVector, frames ? &*frames : nullptr);
}

// Only the size of dst is used; the samples always start at row 0, column 0 of the image.
void CDovidEngine::GetOverlay3D(const NRECT& src, const NRECT& dst, CImage32& image)
{
    const int w = dst.width;
    const int h = dst.height;
    if (w <= 0 || h <= 0 || !image.Resize(w, h) || image.Width() != w || image.Height() != h) return;
    // Held once for the whole run: the workers write pixels without taking a lock themselves.
    CImageLockPixelGuard<CImage32> lock(&image);
    const int n = std::max(NMaxThread(), 1);
    // Rounded up so that no row is left over. For 8 workers and 100 rows this is 13; the last
    // worker starts at row 91 and stops at 100 because the worker clamps its end.
    const int rows = (n + h - 1) / n;
    // Each record owns rows [k * rows, k * rows + rows), so no two workers write one row.
    std::vector<CGetOverlay3DThread> jobs(static_cast<size_t>(n));
    std::optional<CAnimeFrameTest> frames;
    if (animation && animation->Enabled()) frames.emplace(*this);
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (int k = 0; k < n; ++k) {
        jobs[size_t(k)] =
            CGetOverlay3DThread{&image, this, frames ? &*frames : nullptr, src, w, h, k * rows, rows};
        // The address stays valid because jobs has its full size from the start and must not grow
        // after this.
        params.push_back(&jobs[size_t(k)]);
    }
    NRunInfo info(GetOverlay3DFunc);
    // The records, the frame test and the image lock are all locals of this method, so the workers
    // must be finished before it returns.
    NRunTask(&info, params);
}

// Composites the canvas row through the rasterizer and reads one pixel from it. With
// allowTransparent an empty point returns with alpha 0; otherwise the result is flattened onto
// white, and a row off the canvas gives white.
TBpp32 CDovidEngine::PixelGetSpoit(int x, int y, bool blackLayers, bool excludeDraft,
                                   bool allowTransparent) const
{
    if (allowTransparent && OutsideCanvas(x, y)) return TBpp32::FromWord(0);
    CRasterizeOption opt;
    opt.SetBGColor(*this);
    opt.Solo = soloMode ? 1 : 0;
    opt.NoHalftone = 1;
    opt.Draft = excludeDraft ? 0 : 1;
    opt.BlackColor = blackLayers ? 1 : 0;
    TBpp32 sample = TBpp32::FromWord(0);
    if (InsideCanvas(0, y)) {
        CImage32 row;
        if (row.Resize(width, 1) && row.Width() == width) {
            // The slice index counts in heights of the target image; this one is a single row
            // high, so the index is y itself.
            raster->RasterizeSlice(&row, nullptr, opt, y, 0);
            CImageLockPixelGuard<CImage32> lock(&row);
            sample = row.PixelGet(x, 0);
        }
    }
    if (allowTransparent && sample.a == 0) return sample;
    TBpp32 out = TBpp32::FromWord(0xFFFFFFFF);
    // The qualifier is needed: inside the class the plain name finds the member PixelSet, which
    // takes a blend mode first.
    vesk::PixelSet(&out, &sample, uint8_t(255));
    return out;
}

namespace {

// Nothing is cached: each call composites a full canvas row to read one pixel. A row off the
// canvas or a failed allocation gives transparent, and the result is not flattened.
TBpp32 RowSample(const CDovidEngine& e, const CRasterizeOption& opt, int x, int y)
{
    if (y < 0 || y >= e.Height()) return TBpp32::FromWord(0);
    CImage32 row;
    if (!row.Resize(e.Width(), 1) || row.Width() != e.Width()) return TBpp32::FromWord(0);
    e.Raster()->RasterizeSlice(&row, nullptr, opt, y, 0);
    CImageLockPixelGuard<CImage32> lock(&row);
    return row.PixelGet(x, 0);
}

} // namespace

TBpp32 CDovidEngine::PixelGetBucket(int x, int y)
{
    CRasterizeOption opt;
    opt.SetBGColor(*this);
    opt.Solo = soloMode ? 1 : 0;
    opt.NoHalftone = 1;
    opt.Draft = 0;
    return RowSample(*this, opt, x, y);
}

// Unlike PixelGetBucket, this sets the MonoColor option and leaves the background colour at the
// option's default.
TBpp32 CDovidEngine::PixelGetBucketProtect(int x, int y) const
{
    CRasterizeOption opt;
    opt.Solo = soloMode ? 1 : 0;
    opt.NoHalftone = 1;
    opt.MonoColor = 1;
    opt.Draft = 0;
    return RowSample(*this, opt, x, y);
}

// The first read in a tile composites the whole tile and keeps it; later reads there only look it
// up. For (300, 130) the tile is column 2, row 1 and the pixel inside it is (44, 2).
TBpp32 CDovidEngine::PixelGet(int x, int y)
{
    // Also keeps negative coordinates away from the division and remainder below, which round
    // toward zero.
    if (OutsideCanvas(x, y)) return TBpp32::FromWord(0);
    MatchPixelCache();
    const int c = x / kPixelTile;
    const int r = y / kPixelTile;
    TBpp32 uniform;
    if (const CImage32* tile = std::as_const(pixelCache).GetTile(c, r, &uniform)) {
        CImageLockPixelGuard<const CImage32> lock(tile);
        return tile->PixelGet(x % kPixelTile, y % kPixelTile);
    }
    CImage32* tile = pixelCache.AllocTile(c, r);
    if (!tile) return uniform;
    CRasterizeOption opt;
    opt.Solo = soloMode ? 1 : 0;
    opt.NoHalftone = 1;
    opt.BGColor = TBpp32::FromWord(0);
    // The tile is as high as a slice, so r picks the rows. The negative offset brings its columns
    // to the left edge: for column 2 it is -256, and canvas column 256 lands in tile column 0.
    raster->RasterizeSlice(tile, nullptr, opt, r, -kPixelTile * c);
    CImageLockPixelGuard<CImage32> lock(tile);
    return tile->PixelGet(x % kPixelTile, y % kPixelTile);
}

bool CDovidEngine::ComposeLineSlice(CImage32& slice, int index, bool masked)
{
    // The product is taken in 64 bits so a large index cannot overflow. A last slice that only
    // partly covers the canvas is still composited, so the caller must ignore its rows past the
    // height.
    if (index < 0 || int64_t(index) * kLineSliceRows >= height) return false;
    const CDovidSelect* sel = masked ? CurrentSelect() : nullptr;
    if (masked && (!sel || !sel->HasContent())) return false;
    if (!slice.Resize(width, kLineSliceRows) || slice.Width() != width || slice.Height() != kLineSliceRows)
        return false;
    CRasterizeOption opt;
    opt.Solo = soloMode ? 1 : 0;
    opt.NoHalftone = 1;
    opt.BGColor = TBpp32::FromWord(0);
    raster->RasterizeSlice(&slice, nullptr, opt, index, 0);
    if (masked) {
        CBltInfo<TBpp32> info(kBltArgbMove);
        info.opacity = 255;
        // The selection is read from the slice's first canvas row, which lines its pixels up with
        // the composite.
        Blt(&info, &slice, 0, 0, &sel->img, 0, index * kLineSliceRows, width, kLineSliceRows);
    }
    return true;
}

// The cache owns the returned row: callers must not free it, and a later call with another masking
// state, selection or solo mode frees it. Null means a row off the canvas or a masked read without
// a selection; fallbackRow stands in when compositing or allocating fails.
NMemHandle* CDovidEngine::CacheLine(int y, bool masked)
{
    if (y < 0 || y >= height || size_t(y) >= lineCache.size()) return nullptr;
    const CDovidSelect* sel = CurrentSelect();
    // Without a selection a masked row has nothing to show; nothing is composited, kept or dropped.
    if (masked && (!sel || !sel->HasContent())) return nullptr;
    // Must come before the lookup, or a row made under another state would be returned.
    MatchLineCache(masked);
    if (lineCache[size_t(y)]) return lineCache[size_t(y)];
    CImage32 slice;
    const int index = y / kLineSliceRows;
    const int top = index * kLineSliceRows;
    if (!ComposeLineSlice(slice, index, masked)) return fallbackRow;
    CImageLockPixelGuard<CImage32> lock(&slice);
    // One composite fills all the rows of its slice, so reading the neighbouring rows costs
    // nothing more. If slices had 64 rows, y = 70 would give index 1 and top 64.
    for (int k = 0; k < kLineSliceRows; ++k) {
        const int row = top + k;
        if (row >= height || lineCache[size_t(row)]) continue;
        NMemHandle* handle = NImageHMalloc(lineBytes);
        // The entry stays null, so a later request for this row tries again.
        if (!handle) continue;
        lineCache[size_t(row)] = handle;
        NMemHandleRelease memory(handle);
        if (memory.Data()) std::memcpy(memory.Data(), slice.PixelAddressNC(0, k), lineBytes);
    }
    return lineCache[size_t(y)] ? lineCache[size_t(y)] : fallbackRow;
}

// Lists the layers painted at the point, topmost first. Indices are appended and the answer tests
// the whole list, so out must be passed in empty.
bool CDovidEngine::PixelGetExist(int x, int y, bool skipDraft, std::vector<int>& out) const
{
    if (OutsideCanvas(x, y)) return false;
    for (int i = layers.Count() - 1; i >= 0; --i) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (!l || l->Alpha() == 0 || !LayerVisible(i)) continue;
        if (skipDraft && LayerDraft(i)) continue;
        if (l->IsFolder() || l->Masking()) continue;
        if (l->Clipping()) {
            // The base: the nearest layer below in the same folder that neither clips nor masks.
            const CDovidLayer* base = nullptr;
            // Other clipping layers in between are passed over: if layers 3 and 2 clip and layer 1
            // does not, all in one folder, the base of both is layer 1.
            for (int j = i - 1; j >= 0 && !base; --j) {
                const CDovidLayer* b = layers.LayerAt(j);
                if (b && b->ParentID() == l->ParentID() && !b->ClippingOrMasking()) base = b;
            }
            // A clipped layer shows only where its base is visible and painted. With no base found
            // it is treated like an unclipped layer.
            if (base && (!base->Visible() || !OwnPixel(*base, width, x, y))) continue;
        }
        int item = -1;
        // A hit on the layer's overlay counts even where its own image is empty; moving on at once
        // keeps the layer from being listed twice.
        if (l->Overlay().Exists() && l->Overlay().GetPixel(x, y, &item).a > 0 && item >= 0) {
            out.push_back(i);
            continue;
        }
        if (OwnPixel(*l, width, x, y)) out.push_back(i);
    }
    return !out.empty();
}

} // namespace vesk
