// The image-access benchmarks: the sparse tile image pixel by pixel, through its row cache and by spans,
// against a plain image by pixel and by row pointer; whole-image fills at both depths; the rotate/zoom
// blitter with and without smoothing and threads. Images are sized and cleared outside the timed spans.
#include <QString>

#include <algorithm>
#include <numbers>

#include "app/dialogs/developer/dialog_bench.h"
#include "app/dialogs/developer/dialog_bench_image.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/transform/rotzoom.h"

using namespace vesk;

namespace {

// Taken from the 32-bit tile image but also used to index the 64-bit one, so both classes must
// keep the same tile size.
constexpr int kTile = CImageTile32::kTile;

// Finds the tile that holds the pixel, creates it if needed, and hands the write tile-local
// coordinates. For example, if kTile were 128 and the image had 5 columns, pixel (300, 130) would
// fall in column 2, row 1, index 7, at (44, 2) inside that tile.
template <class TImage, class TWrite>
inline void TilePixelSet(TImage& image, int x, int y, typename TImage::P color, TWrite write)
{
    // As unsigned, a negative coordinate becomes a huge number, so one comparison per axis rejects
    // both ends: -1 turns into 4294967295.
    if (unsigned(x) >= unsigned(image.width) || unsigned(y) >= unsigned(image.height)) return;
    const int c = x / kTile, r = y / kTile;
    const int index = r * image.cols + c;
    auto* tile = image.tiles[index];
    if (!tile) {
        // A null tile stands for a block of one color, kept in tileColors. Writing that same color
        // changes nothing, so no tile is created and no edit is counted.
        if (image.tileColors[index] == color) return;
        tile = image.AllocTileNC(c, r);
        // When no tile can be had the pixel is dropped silently, and the change count stays as it
        // was.
        if (!tile) return;
    }
    write(*tile, x % kTile, y % kTile, color);
    ++image.editCounts[size_t(index)];
}

// The tile is looked up again for every pixel, even within a run that stays in one tile. That cost
// is part of what the per-pixel timings measure, so moving the lookup out of the inner loop would
// change their meaning.
template <class TImage, class TWrite>
void SetEveryPixel(TImage& image, typename TImage::P color, TWrite write)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            TilePixelSet(image, x, y, color, write);
}

// Each row is copied into the cache line, filled there and written back. One line buffer serves
// all rows. If no line is available the loop does not run, but the cache is still unlocked.
template <class TImage> void FillCopyRows(TImage& image, const CBltInfo<typename TImage::P>& request)
{
    using P = typename TImage::P;
    image.LockCache();
    P* line = image.CacheLine(0);
    for (int y = 0; line && y < image.height; ++y) {
        image.CachePush(line, 0, y, image.width);
        Fill(&request, line, 0, image.width);
        image.CachePop(reinterpret_cast<unsigned char*>(line), 0, y, image.width);
    }
    image.UnlockCache();
}

} // namespace

void NBenchTileSet(CImageTile32& image, TBpp32 color)
{
    SetEveryPixel(image, color, [](CImage32& t, int x, int y, TBpp32 c) { t.PixelSetNC(x, y, c); });
}

// An absent tile is skipped without reading its color, so an image with no tiles returns 0 and one
// with all tiles present returns width times height.
uint64_t NBenchTileGet(const CImageTile32& image)
{
    uint64_t read = 0;
    // Storing into a volatile keeps the optimizer from removing reads whose values are otherwise
    // unused.
    volatile uint32_t sink = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const CImage32* tile = image.tiles[(y / kTile) * image.cols + x / kTile];
            if (!tile) continue;
            sink = tile->PixelGet(x % kTile, y % kTile).Word();
            ++read;
        }
    (void)sink;
    return read;
}

int NBenchTilesPresent(const CImageTile32& image)
{
    int n = 0;
    for (int i = 0; i < image.tileCount; ++i)
        n += image.tiles[i] != nullptr;
    return n;
}

// Times four ways of filling the same image, ten passes each. TPlain is the type of a single tile;
// it appears in no parameter, so callers have to name it explicitly.
template <class TImage, class TPlain>
static void FillSpans(DialogBench* d, TImage& image, typename TImage::P color, typename TImage::P daColor,
                      typename TImage::TOpacity daOpacity)
{
    using P = typename TImage::P;
    CBltInfo<P> request;
    request.type = kBltCopy;
    request.opacity = TPixelTraits<P>::kFull;
    request.gamma = false;
    request.color = color;
    (void)d;

    NBenchBegin();
    for (int i = 0; i < 10; ++i)
        image.Fill(color);
    NBenchEnd(QStringLiteral("Fill Once: "));
    // The clears between the methods fall outside the timed spans, so no method pays for removing
    // the previous one's result.
    image.Clear();

    NBenchBegin();
    // Nothing removes tiles between passes, so tile creation falls on the first pass and later
    // passes write into the tiles already there.
    for (int i = 0; i < 10; ++i)
        SetEveryPixel(image, color, [](TPlain& t, int x, int y, P c) { t.PixelSetNC(x, y, c); });
    NBenchEnd(QStringLiteral("PixelSet: "));
    image.Clear();

    NBenchBegin();
    for (int i = 0; i < 10; ++i)
        SetEveryPixel(image, daColor,
                      [daOpacity](TPlain& t, int x, int y, P c) { t.PixelSetDA(x, y, c, daOpacity); });
    NBenchEnd(QStringLiteral("PixelSetDA: "));
    image.Clear();

    NBenchBegin();
    for (int i = 0; i < 10; ++i)
        FillCopyRows(image, request);
    NBenchEnd(QStringLiteral("Fill Copy (CachePush/Pop): "));
}

// The two branches differ in pixel depth, colors and opacity scale but run the same sequence. If
// the image cannot be sized, only the heading appears.
void DialogBench::fillBench(bool deep)
{
    const int s = sizes.fill;
    if (deep) {
        addTestString(QStringLiteral("[Fill CImageTile64]"));
        CImageTile64 image;
        if (!image.Resize(s, s)) return;
        FillSpans<CImageTile64, CImage64>(this, image, TBpp64::FromWord(0xffff0000ffff0000ull),
                                          TBpp64::FromWord(0x08000000ffff0000ull), 58981);
    } else {
        addTestString(QStringLiteral("[Fill CImageTile32]"));
        CImageTile32 image;
        if (!image.Resize(s, s)) return;
        FillSpans<CImageTile32, CImage32>(this, image, TBpp32::FromWord(0xff00ff00u),
                                          TBpp32::FromWord(0x0800ff00u), 229);
    }
}

void DialogBench::funcFill32()
{
    fillBench(false);
}

void DialogBench::funcFill64()
{
    fillBench(true);
}

// The writing runs come before the reading ones on purpose: the tiled read skips absent tiles, so
// it needs the tiles that the earlier runs created.
void DialogBench::funcPixelSet()
{
    addTestString(QStringLiteral("[PixelSet/Get]"));
    const int s = sizes.fill;
    constexpr int kPasses = 5;
    CImageTile32 tiled;
    CImage32 plain;
    if (!tiled.Resize(s, s) || !plain.Resize(s, s)) return;
    const TBpp32 green = TBpp32::FromWord(0xff00ff00u);
    NBenchAdd(QStringLiteral("%1 * %2 px, %3 times").arg(s).arg(s).arg(kPasses));
    NBenchAdd(QString());

    // Runs the pass kPasses times inside one timed span, so each printed time is the sum of five
    // passes, not an average.
    auto span = [](const QString& label, auto&& pass) {
        NBenchBegin();
        for (int i = 0; i < kPasses; ++i)
            pass();
        NBenchEnd(label);
    };
    span(QStringLiteral("Set (Tiled): "), [&] { NBenchTileSet(tiled, green); });
    // Locking the cache and fetching the line happen outside the timed span. The line is fetched
    // afresh after the second lock further down instead of being kept across the unlock.
    tiled.LockCache();
    TBpp32* line = tiled.CacheLine(0);
    span(QStringLiteral("Set (Tiled/Cache): "), [&] {
        for (int y = 0; line && y < s; ++y) {
            tiled.CachePush(line, 0, y, s);
            std::fill_n(line, s, green);
            tiled.CachePop(reinterpret_cast<unsigned char*>(line), 0, y, s);
        }
    });
    tiled.UnlockCache();
    span(QStringLiteral("Set (Tiled/DrawXLine): "), [&] {
        // The span is given by its first and last column, hence s - 1: for s = 100 it runs from 0
        // to 99.
        for (int y = 0; y < s; ++y)
            tiled.FillSpan(0, s - 1, y, green, 255);
    });
    NBenchAdd(QString());
    span(QStringLiteral("Set (Plain): "), [&] {
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                plain.PixelSet(x, y, green);
    });
    span(QStringLiteral("Set (Plain/Ptr): "), [&] {
        for (int y = 0; y < s; ++y)
            std::fill_n(plain.PixelAddressNC(0, y), s, green);
    });
    NBenchAdd(QString());
    span(QStringLiteral("Get (Tiled): "), [&] { NBenchTileGet(tiled); });
    tiled.LockCache();
    line = tiled.CacheLine(0);
    // Only the reading half of the cache round trip is used; without a CachePop nothing is written
    // back.
    span(QStringLiteral("Get (Tiled/Cache): "), [&] {
        for (int y = 0; line && y < s; ++y)
            tiled.CachePush(line, 0, y, s);
    });
    tiled.UnlockCache();
    NBenchAdd(QString());
    volatile uint32_t sink = 0;
    span(QStringLiteral("Get (Plain): "), [&] {
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                sink = plain.PixelGet(x, y).Word();
    });
    // The volatile applies to the pointer, not to the pixels. This run therefore measures
    // obtaining each row's address, and its time should not be read as the cost of loading pixels.
    TBpp32* volatile row = nullptr;
    span(QStringLiteral("Get (Plain/Ptr): "), [&] {
        for (int y = 0; y < s; ++y)
            row = plain.PixelAddressNC(0, y);
    });
    (void)sink;
    (void)row;
}

void DialogBench::funcRotate()
{
    addTestString(QStringLiteral("[Rotate CImage32]"));
    constexpr int kTimes = 10;
    int s = sizes.rotate;
    // The side is halved in the loop header, so it shrinks even when a block is skipped because
    // its images could not be sized. Starting from 2048, the blocks are 2048, 1024, 512, 256 and
    // 128.
    for (int block = 0; block < 5; ++block, s /= 2) {
        NBenchAdd(QString());
        NBenchAdd(QStringLiteral("%1 * %2 px, %3 times").arg(s).arg(s).arg(kTimes));
        CImage32 checker, target;
        if (!checker.Resize(s, s) || !target.Resize(s, s)) continue;
        checker.FillChecker(TBpp32::FromWord(0xffffffffu), TBpp32::FromWord(0xff000000u), 8);
        const int c = s / 2;
        // The checkerboard is the source, so every call does a real rotation of real pixels.
        auto run = [&](bool aa, bool mt) {
            for (int k = 0; k < kTimes; ++k) {
                // Ten equal steps of 36 degrees, from 0 to 324, so the full turn does not repeat
                // the first angle.
                const double angle = k * 2.0 * std::numbers::pi / kTimes;
                // Threading is chosen by calling a different function, not through the global
                // switch, so nothing has to be restored afterwards.
                if (mt)
                    BltRotZoom32MT(&target, &checker, angle, 1.1, aa, nullptr, c, c);
                else
                    BltRotZoom32(&target, &checker, angle, 1.1, aa, nullptr, c, c);
            }
        };
        NBenchBegin();
        run(false, false);
        NBenchEnd(QStringLiteral("Rot (NA): "));
        NBenchBegin();
        run(true, false);
        const uint64_t st = NBenchEnd(QStringLiteral("Rot (AA): "));
        NBenchBegin();
        run(true, true);
        const uint64_t mt = NBenchEnd(QStringLiteral("Rot (AA) MT: "));
        // Only the two smoothed runs are compared, as they differ in threading alone.
        addImprovement(st, mt);
    }
}
