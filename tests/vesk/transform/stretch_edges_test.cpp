// The area average at exact pixel edges: a footprint takes weight only from the pixels it overlaps, on
// every depth and every road (PixelGetAverage, the plain Stretch, the tiled stretch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/runtime/executor.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/stretch_tile.h"

using namespace vesk;

namespace {

constexpr int64_t kOne = 65536;

template <class TImage> void Set(TImage& img, int x, int y, TSamplerPixelOf<TImage> v)
{
    if constexpr (std::is_base_of_v<CImageBase, TImage>)
        img.PixelSetNC(x, y, v);
    else
        img.AllocTile(x / 128, y / 128)->PixelSetNC(x % 128, y % 128, v);
}

// A source of w x h transparent (zero) pixels with v in the block [0, bw) x [0, bh).
template <class TImage> void Block(TImage& img, int w, int h, int bw, int bh, TSamplerPixelOf<TImage> v)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Set(img, x, y, x < bw && y < bh ? v : TSamplerPixelOf<TImage>{});
}

template <class TImage>
TSamplerPixelOf<TImage> TiledStretchPixel(int sw, int sh, int dw, int dh, int k, TSamplerPixelOf<TImage> v)
{
    TImage src(sw, sh);
    Block(src, sw, sh, k, k, v);
    TImage dst(dw, dh);
    ProgressChecker checker;
    Future<FUnit> done = StretchTileAsync(&dst, &src, 0, 0, dw, dh, checker);
    FutureBlocker::Wait(done);
    return dst.PixelGet(0, 0);
}

// Whole-number reductions k:1 of a k x k block next to zeros: the footprint of destination (0, 0) is the
// block and nothing else, so it keeps the block's value exactly (before: 253, alpha 254, alpha 65420).
template <class TPlain, class TTile> void CheckExactReduction(TSamplerPixelOf<TPlain> v)
{
    for (int k : {2, 3, 4}) {
        const int sw = 2 * k, sh = 2 * k;
        TPlain plain(sw, sh);
        Block(plain, sw, sh, k, k, v);
        TSamplerPixelOf<TPlain> got{};
        PixelGetAverage(&plain, k * kOne, k * kOne, 0, 0, got);
        EXPECT_TRUE(got == v) << TTile::kDepth << " bits, " << k << ":1";
        TPlain half(2, 2);
        ASSERT_TRUE(Stretch(&half, &plain, 0, 0, 2, 2, StretchAverage));
        EXPECT_TRUE(half.PixelGet(0, 0) == v) << TTile::kDepth << " bits, " << k << ":1, Stretch";
        EXPECT_TRUE((TiledStretchPixel<TTile>(sw, sh, 2, 2, k, v) == v))
            << TTile::kDepth << " bits, " << k << ":1, tiled";
    }
}

// The exact area average of grey 0/255 pixels over the footprints of the 16.16 steps, the last row and
// column reaching to infinity as the stretch clips them.
double ExactAverage(const std::vector<uint8_t>& img, int w, int h, int64_t sx, int64_t sy, int x, int y)
{
    auto overlaps = [](int64_t p0, int64_t p1, int size) {
        std::vector<std::pair<int, int64_t>> out;
        for (int64_t k = p0 >> 16; k < size; ++k) {
            const int64_t lo = k << 16, hi = k + 1 < size ? (k + 1) << 16 : INT64_MAX;
            const int64_t o = std::min(p1, hi) - std::max(p0, lo);
            if (o > 0) out.push_back({int(k), o});
        }
        return out;
    };
    double sum = 0, area = 0;
    for (auto [r, wy] : overlaps(y * sy, y * sy + sy, h))
        for (auto [c, wx] : overlaps(x * sx, x * sx + sx, w)) {
            const double a = double(wy) * double(wx);
            area += a;
            sum += a * img[size_t(r) * size_t(w) + size_t(c)];
        }
    return sum / area;
}

} // namespace

TEST(StretchEdges, ExactReductionsTakeNothingFromTheNextPixel)
{
    CheckExactReduction<CImage8, CImageTile8>(TBpp8(255));
    CheckExactReduction<CImage16, CImageTile16>(TBpp16(65535));
    CheckExactReduction<CImage32, CImageTile32>(TBpp32(10, 200, 30, 255));
    CheckExactReduction<CImage64, CImageTile64>(TBpp64(1000, 50000, 3, 65535));

    // One-bit sources: the covered share of set pixels, a whole set block at 2:1 is fully covered.
    CImageTile1 bits(4, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            bits.PixelSet(x, y, 1);
    CImage8 cover(2, 2);
    ASSERT_TRUE(Stretch(&cover, &bits, 0, 0, 2, 2, StretchAverage));
    EXPECT_EQ(cover.PixelGet(0, 0), 255);
    EXPECT_EQ(cover.PixelGet(1, 1), 0);
}

TEST(StretchEdges, EndPixelCountsOnlyWhereTheFootprintReachesIt)
{
    // Grey row 0, 65535: a footprint from 0 to the step. Ending exactly on pixel 1's left edge, or
    // reaching less than 1/256 into it, takes nothing from it; 1/256 into it keeps the least weight, 255
    // of 65025 (65534 x 255 / (65025 + 255)); half of it weighs 128 of 255.
    CImage16 row(2, 1);
    row.PixelSet(0, 0, 0);
    row.PixelSet(1, 0, 65535);
    const struct
    {
        int64_t step;
        int expected;
    } cases[] = {{kOne, 0}, {kOne + 0x80, 0}, {kOne + 0x100, 255}, {kOne + kOne / 2, 21901}};
    for (const auto& c : cases) {
        TBpp16 v = 9;
        PixelGetAverage(&row, c.step, kOne, 0, 0, v);
        EXPECT_EQ(int(v), c.expected) << c.step;
    }
}

// Enlargements by 2.5: with steps truncated to 16.16 every fifth footprint starts a hair (2/65536) before
// a pixel edge; that sliver is no weight (before: up to 18 levels off the exact average).
TEST(StretchEdges, EnlargementsFollowTheExactAreaAverage)
{
    constexpr int sw = 100, sh = 70, dw = 250, dh = 175;
    std::mt19937 rng(51);
    std::vector<uint8_t> grey(size_t(sw) * sh);
    CImage8 plain(sw, sh);
    CImageTile8 tiled(sw, sh);
    CImage32 colour(sw, sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const uint8_t v = rng() & 1 ? 255 : 0;
            grey[size_t(y) * sw + size_t(x)] = v;
            plain.PixelSet(x, y, v);
            tiled.PixelSet(x, y, v);
            colour.PixelSet(x, y, TBpp32(40, 50, 60, v));
        }
    CImage8 out(dw, dh);
    ASSERT_TRUE(Stretch(&out, &plain, 0, 0, dw, dh, StretchAverage));
    CImage32 outColour(dw, dh);
    ASSERT_TRUE(Resample(&outColour, &colour, 0, 0, dw, dh, StretchAverage));
    CImageTile8 outTiled(dw, dh);
    ProgressChecker checker;
    Future<FUnit> done = StretchTileAsync(&outTiled, &tiled, 0, 0, dw, dh, checker);
    FutureBlocker::Wait(done);

    const int64_t sx = int64_t(double(sw) / dw * 65536.0), sy = int64_t(double(sh) / dh * 65536.0);
    double worst = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const double want = ExactAverage(grey, sw, sh, sx, sy, x, y);
            worst = std::max(worst, std::abs(out.PixelGet(x, y) - want));
            ASSERT_EQ(outTiled.PixelGet(x, y), out.PixelGet(x, y)) << x << "," << y;
            const TBpp32 c = outColour.PixelGet(x, y);
            ASSERT_EQ(c.a, out.PixelGet(x, y)) << x << "," << y;
            if (c.a != 0) {
                ASSERT_EQ(c, TBpp32(40, 50, 60, c.a)) << x << "," << y;
            }
        }
    // What remains is the 8-bit rounding of the coverage at the footprint's borders.
    EXPECT_LE(worst, 2.0);
}
