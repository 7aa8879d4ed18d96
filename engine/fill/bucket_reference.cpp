/*
 * Builds the barrier densities that the gap-closing flood works on and runs that flood for the
 * tool's entry points. The LayerDif functions pick a comparison rule per pixel depth and share one
 * tile walk, which only ever raises pixels to 255, so a density has to start out empty.
 * GetCanvasDensity and GetLayerDensity apply this idea to the composited canvas and to a single
 * layer moved onto the canvas grid. The entry points then pass the density to Bucket, which uses
 * it up, and fill the layer and the accumulation image from the area found.
 */
#include "engine/fill/bucket_reference.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/perf_counter.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/view/view.h"

namespace vesk {

namespace {

constexpr int kBenchPreFlood = 44;
constexpr int kBenchDensity = 45;

constexpr int kTile = CImageTile8::kTile;

// The settings as the tool bar offers them; anything else read from a settings file is brought inside.
int ClampTolerance(int t)
{
    // A setting of 0 becomes 1 and 300 becomes 254. At 255 the 8-bit rule |p - s| > t could never
    // hold, and no pixel would be a barrier.
    return std::clamp(t, 1, 254);
}
int ClampGap(int g)
{
    // 40 becomes 15 and -3 becomes 0. Zero is let through, and Bucket answers it with false.
    return std::clamp(g, 0, 15);
}

// The colour rule at tolerance 2 or more, with the seed's word for the equality pass of DifTile.
template <class P> struct TColourDiffers
{
    static constexpr bool kSeedWord = true;
    P s;
    decltype(P().Word()) w;
    int t;
    // w must be the word of s. The test against it is repeated here because uniform tiles reach
    // this operator without DifTile's equality pass.
    bool operator()(P p) const { return p.Word() != w && BucketColorDiffers(p, s, t); }
};

// A comparison lambda for DifTile's plain road.
template <class F> struct TPlainDiffers : F
{
    // Sends DifTile down the loop that asks for no w member, which a lambda could not offer.
    static constexpr bool kSeedWord = false;
};
template <class F> TPlainDiffers<F> Plain(F f)
{
    // Copies the lambda into the base class, whose call operator the wrapper inherits. The
    // function is there to deduce the lambda's type, which cannot be written out.
    return TPlainDiffers<F>{f};
}

// The density tile (c, r) of a source tile with pixels: 255 wherever differs(p) holds.
template <class T, class FDiffers>
bool DifTile(const T& tile, CImageTile8& density, int c, int r, FDiffers differs)
{
    CImage8* out = density.AllocTile(c, r);
    if (!out) return false;
    for (int y = 0; y < kTile; ++y) {
        TBpp8* o = out->PixelAddress(0, y);
        // A 1-bit pixel has no address of its own, so this depth reads through PixelGet instead of
        // a row pointer.
        if constexpr (std::is_same_v<T, CImage1>) {
            for (int x = 0; x < kTile; ++x)
                if (differs(tile.PixelGet(x, y))) o[x] = 255;
        } else {
            const auto* p = tile.PixelAddress(0, y);
            if (!o || !p) return false;
            if constexpr (FDiffers::kSeedWord) {
                // Pixels equal to the seed never differ: an equality pass the compiler vectorises picks
                // out the few pixels the full rule must look at.
                uint8_t other[kTile];
                for (int x = 0; x < kTile; ++x)
                    other[x] = uint8_t(p[x].Word() != differs.w);
                // The flags are examined eight at a time as one 64-bit word; memcpy reads them
                // without breaking the aliasing rules. A row whose only differing pixel is at x =
                // 21 runs the full rule just once, within the group 16 to 23. The tile size has to
                // be a multiple of 8 for this.
                for (int x = 0; x < kTile; x += 8) {
                    uint64_t any;
                    std::memcpy(&any, other + x, 8);
                    if (!any) continue;
                    for (int k = x; k < x + 8; ++k)
                        if (other[k] && differs(p[k])) o[k] = 255;
                }
            } else {
                // Every pixel is stored, with its old value where nothing differs, so the loop
                // needs no branch around the store.
                for (int x = 0; x < kTile; ++x)
                    o[x] = differs(p[x]) ? TBpp8(255) : o[x];
            }
        }
    }
    return true;
}

// The comparison walk shared by every depth: uniform tiles (and the grid beyond the source, which reads
// the default value) are settled with one comparison by the same rule as pixels.
template <class TImage, class FDiffers>
bool LayerDif(const TImage* source, CImageTile8& density, FDiffers differs)
{
    if (!source) return false;
    CPixelLock<TImage> lockSource(source);
    CPixelLock<CImageTile8> lockDensity(&density);
    // Walks the density's grid and not the source's, so tiles past the end of a smaller source are
    // judged as well.
    for (int r = 0; r < density.rows; ++r)
        for (int c = 0; c < density.cols; ++c) {
            typename TImage::P u{};
            const typename TImage::TTile* tile = source->GetTile(c, r, &u);
            if (!tile) {
                // One comparison settles the whole tile. For a 16-bit mask with seed 0 and t = 1,
                // a uniform tile of 300 exceeds the limit of 256 and becomes 255 throughout; a
                // uniform 200 leaves the density tile as it was.
                if (differs(u)) density.SetTileColor(c, r, 255);
            } else if (!DifTile(*tile, density, c, r, differs)) {
                return false;
            }
        }
    return true;
}

template <class TImage> typename TImage::P Seed(const TImage* source, int x, int y)
{
    // A null source gives a zero seed. The LayerDif functions can therefore take their seed first
    // and leave the null test to the shared walk, which returns false.
    return source ? source->PixelGet(x, y) : typename TImage::P{};
}

template <class TImage> bool PlaceTiles(TImage& destination, int offsetX, int offsetY, const TImage& source)
{
    // Source and destination must be different images, as the destination is emptied before
    // anything is read.
    destination.Clear();
    // Only whole tiles move. With 128-pixel tiles an offset of -256 shifts everything two tiles to
    // the left, and whatever leaves the grid is dropped.
    const int dc = offsetX / kTile, dr = offsetY / kTile;
    CPixelLock<TImage> lockSource(&source);
    CPixelLock<TImage> lockDestination(&destination);
    for (int r = 0; r < source.rows; ++r)
        for (int c = 0; c < source.cols; ++c) {
            const int tc = c + dc, tr = r + dr;
            if (!destination.InGrid(tc, tr)) continue;
            typename TImage::P u{};
            const typename TImage::TTile* tile = source.GetTile(c, r, &u);
            if (!tile) {
                // A uniform tile is carried over as a colour, with no pixel memory allocated for
                // it.
                destination.SetTileColor(tc, tr, u);
                continue;
            }
            typename TImage::TTile* out = destination.AllocTile(tc, tr);
            // Returning here leaves the destination partly filled, so a caller must not use it
            // after false.
            if (!out || !out->Copy(*tile)) return false;
        }
    return true;
}

template <class TImage> using CPlaced = CBucketPlaced<TImage>;

bool TileHasContent(const CImageTile8& image, int c, int r)
{
    if (!image.InGrid(c, r)) return false;
    const int i = r * image.cols + c;
    return image.tiles[i] != nullptr || image.tileColors[i] != image.defaultColor;
}

bool NearContent(const CImageTile8& image, int c, int r)
{
    // Looks at the tile itself and its eight neighbours. Cells off the grid count as empty, so a
    // corner tile of a larger image really tests four.
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (TileHasContent(image, c + dc, r + dr)) return true;
    return false;
}

// The found area into the accumulation image, over its tile bounds.

} // namespace

bool CDovidBucketLeak::LayerDif64(const CImageTile64* source, CImageTile8& density, int x, int y, int t)
{
    const TBpp64 s = Seed(source, x, y);
    // Uses the colour rule at every tolerance, whereas the 32-bit version below has an exact road
    // for the lowest one.
    return LayerDif(source, density, TColourDiffers<TBpp64>{s, s.Word(), t});
}

bool CDovidBucketLeak::LayerDif32(const CImageTile32* source, CImageTile8& density, int x, int y, int t)
{
    const TBpp32 s = Seed(source, x, y);
    // At tolerance 1 or less the words must match exactly, so a change of one step in one channel
    // already makes a barrier.
    if (t <= 1) {
        const uint32_t w = s.Word();
        return LayerDif(source, density, Plain([w](TBpp32 p) { return p.Word() != w; }));
    }
    return LayerDif(source, density, TColourDiffers<TBpp32>{s, s.Word(), t});
}

bool CDovidBucketLeak::LayerDif16(const CImageTile16* source, CImageTile8& density, int x, int y, int t)
{
    const int s = Seed(source, x, y);
    // Scales the tolerance to 16-bit values. With t = 2 the limit is 512: for a seed of 1000 a
    // pixel of 1512 still matches and 1513 is a barrier.
    const int limit = 256 * t;
    return LayerDif(source, density, Plain([s, limit](TBpp16 p) { return std::abs(int(p) - s) > limit; }));
}

bool CDovidBucketLeak::LayerDif8(const CImageTile8* source, CImageTile8& density, int x, int y, int t)
{
    const int s = Seed(source, x, y);
    // For a seed of 100 and t = 10, 110 matches and 111 is a barrier. The subtraction is done in
    // int, so darker pixels do not wrap around.
    return LayerDif(source, density, Plain([s, t](TBpp8 p) { return std::abs(int(p) - s) > t; }));
}

bool CDovidBucketLeak::LayerDif1(const CImageTile1* source, CImageTile8& density, int x, int y)
{
    const bool s = Seed(source, x, y).v != 0;
    return LayerDif(source, density, Plain([s](TBpp1 p) { return (p.v != 0) != s; }));
}

bool CDovidBucketLeak::GetCanvasDensity(CDovidEngine* engine, CImageTile8& density, int x, int y, int t)
{
    if (!engine || !engine->Raster()) return false;
    const TBpp32 key = engine->PixelGetBucket(x, y);
    CImageTile8 area(engine->Width(), engine->Height());
    // A constructor returns no status, so comparing the size afterwards is how a refused image is
    // noticed. The entry points below use the same test.
    if (area.width != engine->Width() || area.height != engine->Height()) return false;
    bool near;
    {
        CDovidBenchBlock bench(kBenchPreFlood);
        const int64_t limit = kBucketPreFloodLimit;
        // A plain flood measures the area first. If it finishes below the limit, near is true and
        // only the surroundings of that area need exact barriers; otherwise the density is made
        // for the whole canvas.
        near = BucketFloodCanvas(engine, area, x, y, 255, t, false, nullptr, &limit);
        engine->ClearCache();
    }
    CDovidBenchBlock bench(kBenchDensity);
    CRasterizeOption option;
    option.Solo = engine->SoloMode() ? 1 : 0;
    option.SetBGColor(*engine);
    // Key and tolerance have to be those of the flood above, or the area it found would not match
    // the barriers drawn here.
    option.Tolerance = t;
    if (near) {
        engine->Raster()->RasterizeBucket(&density, &area, option, key);
    } else {
        RasterizeBucketFast(&density, engine, option, key, nullptr, nullptr);
    }
    density.Optimize();
    if (near)
        for (int r = 0; r < density.rows; ++r)
            for (int c = 0; c < density.cols; ++c)
                if (!NearContent(area, c, r)) density.SetTileColor(c, r, 0);
    return true;
}

bool CDovidBucketLeak::GetLayerDensity(CDovidLayer* layer, CImageTile8& density, int x, int y, int t)
{
    if (!layer) return false;
    CDovidBenchBlock bench(kBenchDensity);
    const int w = density.width, h = density.height;
    // While the mask is being edited it replaces the layer's own pixels as the source, whatever
    // depth the layer has.
    if (layer->OpMask()) {
        const CDovidLayerMask* mask = layer->Mask();
        CPlaced<CImageTile16> placed(mask->img, mask->OfsX(), mask->OfsY(), w, h, false);
        return placed.Get() && LayerDif16(placed.Get(), density, x, y, t);
    }
    const int ox = layer->OfsX(), oy = layer->OfsY();
    if (layer->Is64Bpp()) {
        CPlaced<CImageTile64> placed(layer->Img64(), ox, oy, w, h, false);
        return placed.Get() && LayerDif64(placed.Get(), density, x, y, t);
    }
    if (layer->Is32Bpp()) {
        // Materials and panel frames are drawn in: their lines are barriers too.
        const bool overlay = layer->Overlay().Exists();
        // The overlay flag goes in as the last argument because the Blt below writes into
        // placed.Copy(). The other depths only read their placed image and pass false.
        CPlaced<CImageTile32> placed(layer->Img32(), ox, oy, w, h, overlay);
        if (!placed.Get()) return false;
        if (overlay) {
            const CImageTile32& over = layer->Overlay().img;
            CBltInfo<TBpp32> info(kBltNormalDA);
            info.opacity = 255;
            // The overlay is drawn at the origin after the layer has been placed, so its pixels
            // are taken as canvas coordinates, without the layer's offset.
            placed.Copy()->Blt(&info, 0, 0, &over, 0, 0, over.width, over.height);
        }
        return LayerDif32(placed.Get(), density, x, y, t);
    }
    if (layer->Is16Bpp()) {
        CPlaced<CImageTile16> placed(layer->Img16(), ox, oy, w, h, false);
        return placed.Get() && LayerDif16(placed.Get(), density, x, y, t);
    }
    if (layer->Is8Bpp()) {
        CPlaced<CImageTile8> placed(layer->Img8(), ox, oy, w, h, false);
        return placed.Get() && LayerDif8(placed.Get(), density, x, y, t);
    }
    if (layer->Is1Bpp()) {
        CPlaced<CImageTile1> placed(layer->Img1(), ox, oy, w, h, false);
        return placed.Get() && LayerDif1(placed.Get(), density, x, y);
    }
    return true;
}

bool CDovidBucketLeak::GetCanvas(CDovidEvent* event, int x, int y, CImageTile8& out, const NRECT* clip)
{
    CDovidEngine* engine = event && event->View() ? event->View()->Core() : nullptr;
    const CDovidControl* control = event ? event->Control() : nullptr;
    // The view and the control are both needed here: one leads to the canvas, the other holds the
    // tolerance and the gap.
    if (!engine || !control) return false;
    CImageTile8 density(engine->Width(), engine->Height());
    if (density.width != engine->Width() || density.height != engine->Height()) return false;
    if (!GetCanvasDensity(engine, density, x, y, ClampTolerance(control->bucketThreshold))) return false;
    return Bucket(x, y, clip, density, out, ClampGap(control->bucketLeak));
}

bool CDovidBucketLeak::GetCanvas(CDovidEvent* event, int x, int y, TBpp32 color, CDovidLayer* layer,
                                 const NRECT* clip, CImageTile8* accumulation)
{
    CDovidEngine* engine = event && event->View() ? event->View()->Core() : nullptr;
    if (!engine) return false;
    CImageTile8 found(engine->Width(), engine->Height());
    if (found.width != engine->Width() || found.height != engine->Height()) return false;
    const bool filled =
        GetCanvas(event, x, y, found, clip) && CDovidBucket::FillLayer(event, found, color, layer);
    // Runs even when filled is false, so an area that was found but did not go into the layer is
    // still accumulated. GetLayer returns before this step when its search fails.
    AccumulateCoverage(accumulation, found);
    return filled;
}

bool CDovidBucketLeak::GetLayer(CDovidEvent* event, int x, int y, TBpp32 color, CDovidLayer* layer,
                                const NRECT* clip, CImageTile8* accumulation)
{
    CDovidEngine* engine = event && event->View() ? event->View()->Core() : nullptr;
    const CDovidControl* control = event ? event->Control() : nullptr;
    if (!engine || !control || !layer) return false;
    const int w = engine->Width(), h = engine->Height();
    CImageTile8 found(w, h);
    if (found.width != w || found.height != h) return false;
    {
        // The density exists only within this block and is released before the layer is filled.
        CImageTile8 density(w, h);
        if (density.width != w || density.height != h) return false;
        if (!GetLayerDensity(layer, density, x, y, ClampTolerance(control->bucketThreshold))) return false;
        if (!Bucket(x, y, clip, density, found, ClampGap(control->bucketLeak))) return false;
    }
    const bool filled = CDovidBucket::FillLayer(event, found, color, layer);
    AccumulateCoverage(accumulation, found);
    return filled;
}

bool CDovidBucketLeak::Get32(const CImageTile32* source, int x, int y, CImageTile8& out, int t, int gap)
{
    if (!source) return false;
    CImageTile8 density(source->width, source->height);
    if (!LayerDif32(source, density, x, y, t)) return false;
    // Tolerance and gap are used as given, without the clamping of the event-driven paths, so a
    // gap below 1 returns false. Nothing here resizes out; the caller brings it in the size of the
    // source.
    return Bucket(x, y, nullptr, density, out, gap);
}

bool CDovidBucketLeak::Get1(const CImageTile1* source, int x, int y, CImageTile8& out, int gap)
{
    if (!source) return false;
    CImageTile8 density(source->width, source->height);
    // No tolerance is passed, since two bits either match or differ.
    if (!LayerDif1(source, density, x, y)) return false;
    return Bucket(x, y, nullptr, density, out, gap);
}

bool CopyTilesAt(CImageTile64& destination, int offsetX, int offsetY, const CImageTile64& source)
{
    // PlaceTiles is a template hidden in the unnamed namespace; these overloads, one per pixel
    // depth, are how other code reaches it.
    return PlaceTiles(destination, offsetX, offsetY, source);
}
bool CopyTilesAt(CImageTile32& destination, int offsetX, int offsetY, const CImageTile32& source)
{
    return PlaceTiles(destination, offsetX, offsetY, source);
}
bool CopyTilesAt(CImageTile16& destination, int offsetX, int offsetY, const CImageTile16& source)
{
    return PlaceTiles(destination, offsetX, offsetY, source);
}
bool CopyTilesAt(CImageTile8& destination, int offsetX, int offsetY, const CImageTile8& source)
{
    return PlaceTiles(destination, offsetX, offsetY, source);
}
bool CopyTilesAt(CImageTile1& destination, int offsetX, int offsetY, const CImageTile1& source)
{
    return PlaceTiles(destination, offsetX, offsetY, source);
}

void AccumulateCoverage(CImageTile8* accumulation, const CImageTile8& found)
{
    if (!accumulation) return;
    // OR with 0 changes nothing, so the tiles outside these bounds can be skipped. Areas that
    // overlap earlier ones do no harm, as 255 OR 255 stays 255.
    const NRECT r = found.ColoredRect();
    if (r.width <= 0 || r.height <= 0) return;
    CBltInfo<TBpp8> info(kBltOr);
    info.opacity = 255;
    accumulation->Blt(&info, r.x, r.y, &found, r.x, r.y, r.width, r.height);
}

} // namespace vesk
