/*
 * Floods the area of alike pixels around a start pixel into an 8-bit coverage image, and paints
 * such a coverage into a layer. One scanline walk, ScanFlood, serves both tile images and the
 * engine's composited rows; its callers supply the row reader, the difference rule, a hook for
 * filled spans and a stop test. The coverage is both the output and the record of visited pixels,
 * so its old content influences the flood. FillLayer takes a finished coverage, grows or shrinks
 * it, optionally smooths it, and passes it to the fill that suits the layer.
 */
#include "engine/command/bucket_flood.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/command/mask_smooth.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/perf_counter.h"
#include "engine/filter/mask_morph.h"
#include "engine/input/coverage_fill.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/raster/closed_fill.h"

namespace vesk {

namespace {

constexpr int kBenchExpand = 46;
constexpr int kBenchLayerFill = 52;

// Puts see-through colours onto white so that their channels can be compared as they would look
// there. An all-zero pixel becomes plain white and an opaque one is returned unchanged, both
// without a blend.
TBpp32 OverWhite(TBpp32 c)
{
    if (c.Word() == 0) return TBpp32(255, 255, 255, 255);
    if (c.a == 255) return c;
    TBpp32 w(255, 255, 255, 255);
    PixelSet(&w, &c, uint8_t(255));
    return w;
}

TBpp64 OverWhite(TBpp64 c)
{
    if (c.Word() == 0) return TBpp64(65535, 65535, 65535, 65535);
    if (c.a == 65535) return c;
    TBpp64 w(65535, 65535, 65535, 65535);
    PixelSet(&w, &c, uint16_t(65535));
    return w;
}

// Alpha is judged first and by itself, then the three colour channels by their sum. The tolerance
// t counts 8-bit steps and unit scales it to the depth. With t = 10 and unit 1, opaque
// (100,100,100) and (120,105,105) differ by 30 in total, which still counts as alike; 31 would
// not.
template <class P> bool ColorDiffers(P a, P b, int t, int64_t unit)
{
    if (a == b) return false;
    // Tolerances 0 and 1 both ask for an exact match, as equal pixels have already returned.
    if (t < 2) return true;
    if (std::abs(int64_t(a.a) - int64_t(b.a)) > unit * t) return true;
    const P u = OverWhite(a);
    const P v = OverWhite(b);
    const int64_t sum =
        std::abs(int64_t(u.r) - v.r) + std::abs(int64_t(u.g) - v.g) + std::abs(int64_t(u.b) - v.b);
    return sum > 3 * unit * t;
}

// Per-depth reading (colour pixels of alpha 0 read as 0) and difference rule.
struct TRule32
{
    int t;
    // Makes fully transparent pixels equal whatever colour they still carry; otherwise a low
    // tolerance would stop at invisible differences.
    static TBpp32 Norm(TBpp32 p) { return p.a == 0 ? TBpp32() : p; }
    bool Differs(TBpp32 p, TBpp32 s) const { return BucketColorDiffers(p, s, t); }
};
struct TRule64
{
    int t;
    static TBpp64 Norm(TBpp64 p) { return p.a == 0 ? TBpp64() : p; }
    bool Differs(TBpp64 p, TBpp64 s) const { return BucketColorDiffers(p, s, t); }
};
struct TRule8
{
    int t;
    static TBpp8 Norm(TBpp8 p) { return p; }
    // With t = 10, values 100 and 110 are alike and 111 differs. Unlike the colour rule, t = 1
    // really allows one step.
    bool Differs(TBpp8 p, TBpp8 s) const { return std::abs(int(p) - int(s)) > t; }
};
struct TRule16
{
    int t;
    static TBpp16 Norm(TBpp16 p) { return p; }
    // The tolerance is given in 8-bit steps, so 10 allows a difference of 2560 here.
    bool Differs(TBpp16 p, TBpp16 s) const { return std::abs(int(p) - int(s)) > 256 * t; }
};
struct TRule1
{
    static TBpp1 Norm(TBpp1 p) { return p; }
    // Any non-zero v counts as set, and no tolerance applies.
    bool Differs(TBpp1 p, TBpp1 s) const { return (p.v != 0) != (s.v != 0); }
};

// Reads one row of a tile image, keeping the tile of the last read; 0 outside the image.
template <class TImage> class CRowReader
{
public:
    using P = typename TImage::P;
    // The unsigned comparison rejects negative rows as well, since they turn into very large
    // numbers.
    CRowReader(const TImage& image, int y) : image(image), y(y), inside(unsigned(y) < unsigned(image.height))
    {
    }
    P Get(int x)
    {
        if (!inside || unsigned(x) >= unsigned(image.width)) return P{};
        const int c = x / TImage::kTile;
        // Neighbouring reads mostly hit the same tile, so the lookup runs only when the tile
        // column changes. The start value -1 forces it on the first read. The kept pointer is
        // valid only as long as the image's tiles stay in place.
        if (c != column) {
            column = c;
            tile = image.GetTile(c, y / TImage::kTile, &color);
        }
        // Without a tile, the whole tile area reads as the single value in color. The masks work
        // only because kTile is a power of two.
        return tile ? tile->PixelGet(x & (TImage::kTile - 1), y & (TImage::kTile - 1)) : color;
    }

private:
    const TImage& image;
    const int y;
    const bool inside;
    int column = -1;
    const typename TImage::TTile* tile = nullptr;
    P color{};
};

bool InClipRows(const NRECT* clip, int y)
{
    return !clip || (y >= clip->y && y < clip->y + clip->height);
}
bool InClipColumns(const NRECT* clip, int x)
{
    return !clip || (x >= clip->x && x < clip->x + clip->width);
}

// The scanline walk shared by every flood. Rows supplies, for a row, a reader of pixels (or null when the
// row cannot be read); span receives every filled span; after returns false to stop early.
template <class P, class FRow, class FDiffers, class FSpan, class FAfter>
bool ScanFlood(int width, int height, CImageTile8& coverage, int x, int y, uint8_t value, const NRECT* clip,
               CBucketResult* result, FRow row, FDiffers differs, FSpan span, FAfter after)
{
    auto seedRow = row(y);
    if (!seedRow) return false;
    // Every pixel is compared with the start pixel and not with its neighbour, so a soft gradient
    // cannot carry the flood ever further from the start colour.
    const P ref = seedRow->Get(x);
    CBucketResult scratch;
    CBucketResult& res = result ? *result : scratch;
    std::vector<NPOS> seeds;
    BucketPushSeed(seeds, x, y);
    // The list grows while it is walked, hence the index loop and the copied coordinates: a push
    // may move the vector's storage.
    for (size_t k = 0; k < seeds.size(); ++k) {
        const int sx = seeds[k].x;
        const int sy = seeds[k].y;
        // A seed on covered ground is dropped, which makes duplicate seeds harmless and ends the
        // flood. A value of 0 would leave no such trace, so it fills nothing.
        if (value != 0 && coverage.PixelGet(sx, sy) == 0 && InClipRows(clip, sy) && InClipColumns(clip, sx)) {
            auto here = row(sy);
            using TRow = decltype(row(sy));
            auto above = sy > 0 ? row(sy - 1) : TRow{};
            auto below = sy + 1 < height ? row(sy + 1) : TRow{};
            if (here) {
                // One neighbour row's test at column n: a seed at the start of every run of alike pixels.
                auto neighbour = [&](auto& line, int n, int ny, bool& open) {
                    // open means that the next alike pixel begins a new run. For a neighbour row
                    // reading alike, alike, different, alike, seeds go to the first and the last
                    // pixel only; the scan of that row later finds the rest of each run.
                    const bool d = differs(line->Get(n), ref);
                    if (open && !d) {
                        BucketPushSeed(seeds, n, ny);
                        open = false;
                    } else {
                        open = open || d;
                    }
                };
                auto visit = [&](int n, bool& up, bool& down) {
                    if (sy == 0)
                        res.edge = 1;
                    else if (above)
                        neighbour(above, n, sy - 1, up);
                    if (sy + 1 >= height)
                        res.edge = 1;
                    else if (below)
                        neighbour(below, n, sy + 1, down);
                };
                // Walks left from the seed, then right. Both passes visit the seed column, and n
                // and j end one pixel outside the span: for alike pixels 3 to 8, n = 2 and j = 9,
                // a length of 6.
                int n = sx;
                bool up = true, down = true;
                for (;;) {
                    if (clip && n < clip->x) break;
                    if (differs(here->Get(n), ref)) break;
                    visit(n, up, down);
                    if (n == 0) {
                        res.edge = 1;
                        n = -1;
                        break;
                    }
                    --n;
                }
                int j = sx;
                up = down = true;
                while (j < width) {
                    if (clip && j >= clip->x + clip->width) break;
                    if (differs(here->Get(j), ref)) break;
                    visit(j, up, down);
                    ++j;
                }
                // edge reports contact with the image border; stopping at a clip side inside the
                // image does not set it.
                if (j == width) res.edge = 1;
                if (j - n - 1 > 0) {
                    // A span that did not land (refused tile memory) would be scanned again and again.
                    if (!coverage.FillSpan(n + 1, j - 1, sy, value, 255) ||
                        coverage.PixelGet(n + 1, sy) == 0 || coverage.PixelGet(j - 1, sy) == 0)
                        return false;
                    res.count1 += uint64_t(j - n - 1);
                    span(n + 1, sy, j - n - 1);
                }
            }
        }
        // The stop test runs after each seed, skipped ones included. Returning false leaves the
        // spans filled so far in the coverage.
        if (!after()) return false;
    }
    return true;
}

template <class TImage, class TRule>
bool FloodTiles(const TImage& ref, CImageTile8& coverage, int x, int y, uint8_t value, const NRECT* clip,
                CBucketResult* result, TRule rule)
{
    using P = typename TImage::P;
    // The start pixel must lie inside the image and the coverage must be at least as large as it,
    // so that every span fits.
    if (x < 0 || y < 0 || x >= ref.width || y >= ref.height) return false;
    if (coverage.width < ref.width || coverage.height < ref.height) return false;
    CPixelLock<TImage> lockRef(&ref);
    CPixelLock<CImageTile8> lockCoverage(&coverage);
    struct TNormReader
    {
        CRowReader<TImage> reader;
        P Get(int px) { return TRule::Norm(reader.Get(px)); }
    };
    // The optional is always filled here; it only gives the walk the same null test that
    // composited rows need. Norm sits inside the reader, so the start pixel is normalised too.
    auto row = [&](int ry) { return std::optional<TNormReader>(TNormReader{CRowReader<TImage>(ref, ry)}); };
    auto differs = [&](P p, P s) { return rule.Differs(p, s); };
    return ScanFlood<P>(
        ref.width, ref.height, coverage, x, y, value, clip, result, row, differs, [](int, int, int) {},
        [] { return true; });
}

} // namespace

bool BucketColorDiffers(TBpp32 a, TBpp32 b, int tolerance)
{
    return ColorDiffers(a, b, tolerance, 1);
}

bool BucketColorDiffers(TBpp64 a, TBpp64 b, int tolerance)
{
    return ColorDiffers(a, b, tolerance, 256);
}

bool BucketFlood(const CImageTile64& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule64{tolerance});
}
bool BucketFlood(const CImageTile32& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule32{tolerance});
}
bool BucketFlood(const CImageTile16& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule16{tolerance});
}
bool BucketFlood(const CImageTile8& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule8{tolerance});
}
// The tolerance has no name because a 1-bit pixel either matches or does not.
bool BucketFlood(const CImageTile1& ref, CImageTile8& coverage, int x, int y, uint8_t value, int,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule1{});
}

namespace {

// One composited row of the line cache, held locked while the flood reads it.
class CCanvasRow
{
public:
    CCanvasRow(NMemHandle* handle, int width) : memory(handle), width(width) {}
    bool Valid() const { return memory.Data() != nullptr; }
    TBpp32 Get(int x) const
    {
        if (unsigned(x) >= unsigned(width)) return TBpp32();
        TBpp32 p;
        std::memcpy(&p, memory.Data() + 4 * size_t(x), 4);
        return p;
    }

private:
    NMemHandleRelease memory;
    int width;
};

} // namespace

bool BucketFloodCanvas(CDovidEngine* engine, CImageTile8& coverage, int x, int y, uint8_t value,
                       int tolerance, bool masked, const NRECT* clip, const int64_t* areaLimit)
{
    if (!engine) return false;
    const int width = engine->Width();
    const int height = engine->Height();
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (coverage.width < width || coverage.height < height) return false;
    CPixelLock<CImageTile8> lockCoverage(&coverage);
    // Gives null when the engine has no handle or the handle has no data. For the start row this
    // fails the flood; a neighbour row that cannot be read just gets no seeds.
    auto row = [&](int ry) {
        std::unique_ptr<CCanvasRow> line;
        if (NMemHandle* handle = engine->CacheLine(ry, masked)) {
            line = std::make_unique<CCanvasRow>(handle, width);
            if (!line->Valid()) line.reset();
        }
        return line;
    };
    auto differs = [tolerance](TBpp32 p, TBpp32 s) { return BucketColorDiffers(p, s, tolerance); };
    NRECT bound;
    bool any = false;
    auto span = [&](int sx, int sy, int len) {
        const NRECT r(sx, sy, len, 1);
        if (any) {
            bound.Add(&r);
        } else {
            bound = r;
            any = true;
        }
    };
    // The limit applies to the bounding box and not to the filled pixels, so a thin diagonal can
    // reach it. With a limit of 10000, a box of 100 by 100 already stops the flood. The 64-bit
    // product avoids overflow.
    auto after = [&] { return !areaLimit || !any || int64_t(bound.width) * bound.height < *areaLimit; };
    return ScanFlood<TBpp32>(width, height, coverage, x, y, value, clip, nullptr, row, differs, span, after);
}

bool BucketExpand(CImageTile8* coverage, int expand)
{
    // Nothing to do counts as success. A negative amount shrinks: -2 calls Shrink with 2.
    if (!coverage || expand == 0) return true;
    return expand > 0 ? Extend(coverage, expand) : Shrink(coverage, -expand);
}

} // namespace vesk

namespace vesk {

bool CDovidBucket::FillLayer(CDovidEvent* event, CImageTile8& coverage, TBpp32 color, CDovidLayer* layer)
{
    if (!event || !layer) return false;
    // Comes before the checks below, so it takes effect even when the fill is then refused.
    CDovidAct::EndLiquify(event);
    CDovidEngine* engine = event->Core();
    const CDovidControl* control = event->Control();
    // The fill primitives paint the active layer: a different layer is not what the caller asked for.
    if (!engine || !control || !event->Undo() || engine->ActiveLayer() != layer) return false;
    {
        CDovidBenchBlock bench(kBenchExpand);
        if (!BucketExpand(&coverage, std::clamp(control->bucketExtend, -3, 3))) return false;
    }
    // Smoothing follows the growing or shrinking, so it works on the final outline. An empty
    // coverage skips it.
    if (control->bucketAA) {
        const NRECT image(0, 0, coverage.width, coverage.height);
        const NRECT tiles = coverage.ColoredRect();
        const NRECT bounds = NRECT::And(&tiles, &image);
        if (bounds.width > 0 && bounds.height > 0) SmoothMaskEdges(&coverage, &bounds);
    }
    CDovidBenchBlock bench(kBenchLayerFill);
    CDovidView* view = event->View();
    // When the mask is the target, the layer's own depth plays no part.
    if (layer->OpMask()) {
        const NRECT rect = CDovidAct::FillMask_(color, coverage, engine, event->Undo(), "Fill Mask (Bucket)");
        if (rect.width <= 0 || rect.height <= 0) return false;
        CDovidAct::LayerMaskEdit(view, layer, rect);
        return true;
    }
    NRECT rect;
    const std::string label = "Fill (Bucket)";
    if (layer->Is64Bpp())
        rect = CDovidAct::Fill64_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is32Bpp())
        rect = CDovidAct::Fill32_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is16Bpp())
        rect = CDovidAct::Fill16_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is8Bpp())
        rect = CDovidAct::Fill8_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is1Bpp())
        rect = CDovidAct::Fill1_(color, coverage, engine, event->Undo(), label);
    // An empty rectangle means that nothing was painted, so no edit is reported to the view.
    if (rect.width <= 0 || rect.height <= 0) return false;
    CDovidAct::LayerEdit(view, layer, rect);
    return true;
}

} // namespace vesk
