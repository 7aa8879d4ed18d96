#include "vesk/transform/tile_rotzoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "vesk/transform/fixed_point.h"
#include "vesk/transform/sampler.h"

#include "tests/vesk/transform/varied_pixels.h"

using namespace vesk;
using namespace vesk_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A source with every kind of tile: painted ones, partial ones at the right and bottom edges, an absent one
// with a uniform non-zero value and absent zero ones.
template <class TImage> void FillMixed(TImage& img, typename TImage::P uniform)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const int c = x / 128, r = y / 128;
            if ((c == 2 && r == 0) || (c == 0 && r == 2)) continue; // absent, zero
            if (c == 1 && r == 0) continue;                         // absent, uniform
            Put(img, x, y, Varied<typename TImage::P>(x, y));
        }
    img.SetTileColor(1, 0, uniform);
}

struct Geometry
{
    double angle, zoom, cx, cy, ex, ey;
    bool axis;
};

// The destination expected from the definition: the sample of the whole tile image at the 16.16 position
// of each pixel, put with PixelSetDA at full opacity unless it is 0.
template <class TImage>
void Expected(TImage& out, const TImage& src, int filter, const Geometry& g, const CVector2<double>& axis)
{
    using P = typename TImage::P;
    // A cosine or sine below 1e-12 counts as 0, so that right angles land on pixel edges exactly.
    double c = std::cos(g.angle), s = std::sin(g.angle);
    if (std::abs(c) < 1e-12) c = 0;
    if (std::abs(s) < 1e-12) s = 0;
    const double k = 1.0 / g.zoom;
    const double ax = g.axis ? axis.x : 1, ay = g.axis ? axis.y : 1;
    const int64_t du = Fixed16(k * ax * c, kFixedStepLimit), dv = Fixed16(k * ax * s, kFixedStepLimit);
    for (int y = 0; y < out.height; ++y) {
        const double X = double(-(out.width / 2)) * ax, Y = double(y - out.height / 2) * ay;
        int64_t u = Fixed16(g.cx + 0.5 + g.ex * c - g.ey * s + (X * c - Y * s) * k, kFixedPosLimit);
        int64_t v = Fixed16(g.cy + 0.5 + g.ex * s + g.ey * c + (X * s + Y * c) * k, kFixedPosLimit);
        for (int x = 0; x < out.width; ++x, u += du, v += dv) {
            P p{};
            if (filter == PGF_NEAREST) {
                const int64_t ix = u >> 16, iy = v >> 16;
                if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height) continue;
                p = src.PixelGet(int(ix), int(iy));
            } else if (filter == PGF_BILINEAR) {
                PixelGetAA(&src, u, v, p);
            } else {
                PixelGetBC(&src, u, v, p, false);
            }
            if (!(p == P{})) out.PixelSetDA(x, y, p, TPixelTraits<P>::kFull);
        }
    }
}

template <class TImage> std::string FirstDiff(const TImage& a, const TImage& b)
{
    if (a.width != b.width || a.height != b.height) return "size";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y)))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

template <class TImage> void CheckAgainstDefinition(typename TImage::P uniform, typename TImage::P under)
{
    TImage src(300, 290);
    FillMixed(src, uniform);
    const CVector2<double> axis(1.2, 0.85);
    // clang-format off
    const Geometry cases[] = {
        {0.37, 1.0, 150, 145, 0, 0, false},
        {-2.1, 1.7, 140.25, 150.5, 6, -9, true},
        {kPi / 2, 1.0, 150, 145, 0, 0, false},
        {0.0, 0.6, 0, 0, 0, 0, false},
    };
    // clang-format on
    for (const Geometry& g : cases)
        for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
            // Existing content in the top-left tile shows the blending.
            TImage got(430, 390), want(430, 390);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) {
                    got.PixelSetDA(x, y, under, TPixelTraits<typename TImage::P>::kFull);
                    want.PixelSetDA(x, y, under, TPixelTraits<typename TImage::P>::kFull);
                }
            BltRotZoom(&got, &src, filter, g.axis ? &axis : nullptr, 0, 0, g.angle, g.zoom, g.cx, g.cy, g.ex,
                       g.ey, got.width, got.height);
            Expected(want, src, filter, g, axis);
            EXPECT_EQ(FirstDiff(got, want), "") << "angle " << g.angle << " filter " << filter;
        }
}

TEST(TileRotZoom, EveryDepthSamplesAsTheDefinitionAcrossTileEdges)
{
    CheckAgainstDefinition<CImageTile32>(TBpp32(10, 20, 30, 200), TBpp32(90, 80, 70, 128));
    CheckAgainstDefinition<CImageTile64>(TBpp64(1000, 2000, 3000, 40000), TBpp64(900, 800, 700, 30000));
    CheckAgainstDefinition<CImageTile16>(TBpp16(31000), TBpp16(12345));
    CheckAgainstDefinition<CImageTile8>(TBpp8(77), TBpp8(200));
}

TEST(TileRotZoom, OneBitSamplesNearestWhateverTheFilter)
{
    CImageTile1 src(200, 150);
    FillMixed(src, TBpp1(1));
    CImageTile1 nearest(260, 260);
    BltRotZoom(&nearest, &src, PGF_NEAREST, nullptr, 0, 0, 0.5, 1.0, 100, 75, 0, 0, 260, 260);
    for (int filter : {PGF_BILINEAR, PGF_BICUBIC}) {
        CImageTile1 other(260, 260);
        BltRotZoom(&other, &src, filter, nullptr, 0, 0, 0.5, 1.0, 100, 75, 0, 0, 260, 260);
        EXPECT_EQ(FirstDiff(other, nearest), "") << filter;
    }
    EXPECT_TRUE(nearest.SomeTileColored());
}

TEST(TileRotZoom, ZeroSamplesAllocateNothingAndBadRequestsWriteNothing)
{
    // Content only in the top-left tile of the source: turned by a quarter, it lands in the destination's
    // bottom-left tile, and no other tile is created.
    CImageTile32 src(512, 512);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            Put(src, x, y, TBpp32(1, 2, 3, 255));
    CImageTile32 dst(512, 512);
    BltRotZoom(&dst, &src, PGF_BILINEAR, nullptr, 0, 0, kPi / 2, 1.0, 256, 256, 0, 0, 512, 512);
    int present = 0;
    for (int r = 0; r < dst.rows; ++r)
        for (int c = 0; c < dst.cols; ++c) {
            TBpp32 u;
            if (dst.GetTile(c, r, &u)) {
                ++present;
                EXPECT_TRUE(c == 0 && r == 3) << c << " " << r;
            }
        }
    EXPECT_EQ(present, 1);

    struct Bad
    {
        int filter;
        double zoom;
        int w, h;
    };
    for (const Bad& b : {Bad{3, 1.0, 512, 512}, Bad{-1, 1.0, 512, 512}, Bad{PGF_NEAREST, 0.0, 512, 512},
                         Bad{PGF_NEAREST, 1.0, 0, 512}}) {
        CImageTile32 out(512, 512);
        BltRotZoom(&out, &src, b.filter, nullptr, 0, 0, 0.0, b.zoom, 256, 256, 0, 0, b.w, b.h);
        EXPECT_FALSE(out.SomeTileColored()) << b.filter << " " << b.zoom;
    }

    // A negative width and height reach left and up from (x, y).
    CImageTile32 flipped(512, 512), plain(512, 512);
    BltRotZoom(&flipped, &src, PGF_NEAREST, nullptr, 300, 300, 0.0, 1.0, 256, 256, 0, 0, -300, -300);
    BltRotZoom(&plain, &src, PGF_NEAREST, nullptr, 0, 0, 0.0, 1.0, 256, 256, 0, 0, 300, 300);
    EXPECT_EQ(FirstDiff(flipped, plain), "");
}

TEST(TileRotZoom, QuarterTurnBeyondSixteenBitPositionsIsExact)
{
    // 40000 x 2 turned into 6 x 40004: source columns reach past 32767, where 32-bit 16.16 positions wrap.
    CImageTile16 src(40000, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40000; ++x)
            Put(src, x, y, TBpp16(1 + (x * 7 + y * 13) % 60000));
    CImageTile16 dst(6, 40004);
    BltRotZoom(&dst, &src, PGF_NEAREST, nullptr, 0, 0, kPi / 2, 1.0, 20000, 1, 0, 0, 6, 40004);
    int wrong = 0;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            const int sx = 40002 - y, sy = x - 2;
            const TBpp16 want = sx >= 0 && sx < 40000 && sy >= 0 && sy < 2 ? src.PixelGet(sx, sy) : TBpp16(0);
            if (dst.PixelGet(x, y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
