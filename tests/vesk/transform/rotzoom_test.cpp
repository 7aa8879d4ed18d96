#include "vesk/transform/rotzoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vesk/core/simd.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A distinct, partly transparent value per pixel.
TBpp32 Pattern(int x, int y)
{
    return TBpp32(uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 71), uint8_t(x ^ (y * 13)),
                  uint8_t(64 + ((x + y) & 127)));
}

void FillPattern(CImage32& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.PixelSetNC(x, y, Pattern(x, y));
}

const TBpp32 kMarker(1, 2, 3, 4);

// First differing pixel, or empty when the images are equal.
std::string Diff(const CImage32& a, const CImage32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "size";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGetNC(x, y) == b.PixelGetNC(x, y)))
                return "at " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

// Restores the thread setting a test changes.
struct TThreadSetting
{
    int saved = g_maxThread.load();
    ~TThreadSetting() { NSetMaxThread(saved); }
};

// The mapping written out pixel by pixel, as the view defines it: destination pixel (X, Y) samples the 16.16
// source position V + X M + Y N (sample at the pixel centre), nearest keeps pixels that map outside and
// bilinear clears them. The drawing cuts rows into runs and copies straight runs; it must give the same.
void ReferenceRotZoom(CImage32& dst, const CImage32& src, double angle, double scale, bool filter,
                      CVector2<double> axis, int cx, int cy)
{
    auto fixed = [](double v) { return int64_t(v * 65536.0); };
    const double c = std::cos(angle), s = std::sin(angle);
    const double rc = std::cos(angle + kPi / 2), rs = std::sin(angle + kPi / 2);
    const double inv = 1.0 / scale, hw = dst.Width() / 2.0, hh = dst.Height() / 2.0;
    const int64_t mx = fixed(inv * axis.x * c), my = fixed(inv * axis.x * s);
    const int64_t nx = fixed(inv * axis.y * rc), ny = fixed(inv * axis.y * rs);
    const int64_t vx = fixed(cx + inv * (axis.x * -hw * c + axis.y * -hh * rc)) + mx / 2 + nx / 2;
    const int64_t vy = fixed(cy + inv * (axis.x * -hw * s + axis.y * -hh * rs)) + my / 2 + ny / 2;
    const int64_t sw = src.Width(), sh = src.Height();
    auto at = [&](int64_t x, int64_t y) {
        return src.PixelGetNC(int(std::clamp<int64_t>(x, 0, sw - 1)), int(std::clamp<int64_t>(y, 0, sh - 1)));
    };
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
            const int64_t px = vx + x * mx + y * nx, py = vy + x * my + y * ny;
            const int64_t col = px >> 16, row = py >> 16;
            if (col < 0 || col >= sw || row < 0 || row >= sh) {
                if (filter) dst.PixelSetNC(x, y, TBpp32());
                continue;
            }
            if (!filter) {
                dst.PixelSetNC(x, y, src.PixelGetNC(int(col), int(row)));
                continue;
            }
            const int64_t qx = px - 32768, qy = py - 32768, c0 = qx >> 16, r0 = qy >> 16;
            const TBpp32 p[4] = {at(c0, r0), at(c0 + 1, r0), at(c0, r0 + 1), at(c0 + 1, r0 + 1)};
            const uint32_t fx = uint32_t(qx >> 8) & 255, fy = uint32_t(qy >> 8) & 255;
            const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
            auto mix = [&](uint8_t TBpp32::*ch) {
                uint32_t sum = 32768;
                for (int k = 0; k < 4; ++k)
                    sum += w[k] * (p[k].*ch);
                return uint8_t(sum >> 16);
            };
            dst.PixelSetNC(x, y, TBpp32(mix(&TBpp32::b), mix(&TBpp32::g), mix(&TBpp32::r), mix(&TBpp32::a)));
        }
}

// Random pixels, a quarter of them transparent and a quarter opaque; with blocks, the 4 x 4 blocks of one
// pixel that a magnified canvas image has.
void FillMixedSource(CImage32& src, std::mt19937& rng, bool blocks)
{
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const unsigned k = rng() % 4;
            const TBpp32 p{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                           uint8_t(k == 0   ? 0
                                   : k == 1 ? 255
                                            : rng())};
            src.PixelSetNC(x, y, blocks && (x % 4 || y % 4) ? src.PixelGetNC(x & ~3, y & ~3) : p);
        }
}

// Where a bilinear rotate-zoom into a dw x dh image differs from the sample-by-sample mapping ("" if
// nowhere).
std::string BilinearAgainstTheMapping(CImage32& src, int dw, int dh, double angle, double scale,
                                      const CVector2<double>& axis, int cx, int cy)
{
    CImage32 got(dw, dh), want(dw, dh);
    got.Fill(kMarker);
    want.Fill(kMarker);
    ReferenceRotZoom(want, src, angle, scale, true, axis, cx, cy);
    BltRotZoom32(&got, &src, angle, scale, true, &axis, cx, cy);
    return Diff(got, want);
}
} // namespace

TEST(BltRotZoom32, IdentityCopiesEveryPixelWithEitherFilter)
{
    CImage32 src(8, 6);
    FillPattern(src);
    for (bool filter : {false, true}) {
        CImage32 dst(8, 6);
        dst.Fill(kMarker);
        BltRotZoom32(&dst, &src, 0.0, 1.0, filter, nullptr, 4, 3);
        EXPECT_EQ(Diff(dst, src), "") << "filter " << filter;
    }
}

TEST(BltRotZoom32, QuarterTurnAndMirrorMapPixelsExactly)
{
    CImage32 src(4, 6);
    FillPattern(src);

    CImage32 turned(6, 4);
    BltRotZoom32(&turned, &src, kPi / 2, 1.0, false, nullptr, 2, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(turned.PixelGetNC(x, y), src.PixelGetNC(3 - y, x)) << x << "," << y;

    const CVector2<double> mirror(-1, 1);
    CImage32 mirrored(4, 6);
    BltRotZoom32(&mirrored, &src, 0.0, 1.0, false, &mirror, 2, 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(mirrored.PixelGetNC(x, y), src.PixelGetNC(3 - x, y)) << x << "," << y;
}

TEST(BltRotZoom32, BilinearKeepsUniformSourceUniformUpToItsEdges)
{
    const TBpp32 colour(10, 100, 200, 128);
    CImage32 src(16, 12);
    src.Fill(colour);
    struct
    {
        double angle, scale;
    } cases[] = {{0.3, 1.0}, {1.0, 2.5}, {-2.2, 0.7}, {kPi / 4, 1.3}};
    for (const auto& c : cases) {
        // A large destination: every pixel whose centre maps into the source carries the colour exactly,
        // the edge rows and columns of the source included; everything else is transparent.
        CImage32 dst(48, 48);
        dst.Fill(kMarker);
        BltRotZoom32(&dst, &src, c.angle, c.scale, true, nullptr, 8, 6);
        int inside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const TBpp32 p = dst.PixelGetNC(x, y);
                ASSERT_TRUE(p == colour || p == TBpp32()) << c.angle << " at " << x << "," << y;
                inside += p == colour;
            }
        EXPECT_NEAR(inside, 16 * 12 * c.scale * c.scale, 16 * 12 * c.scale * c.scale * 0.2) << c.angle;
    }
}

TEST(BltRotZoom32, BilinearInterpolatesEveryChannelWithoutBias)
{
    // Zoom 2 over two columns: the destination pixels between the source centres sample at a quarter.
    CImage32 src(2, 1);
    src.PixelSetNC(0, 0, TBpp32(0, 100, 200, 0));
    src.PixelSetNC(1, 0, TBpp32(200, 100, 0, 255));
    CImage32 dst(4, 1);
    BltRotZoom32(&dst, &src, 0.0, 2.0, true, nullptr, 1, 0);
    // Column 0 and 3 lie at the source edge and take the edge pixel; 1 and 2 are 1/4 and 3/4 mixes.
    EXPECT_EQ(dst.PixelGetNC(0, 0), src.PixelGetNC(0, 0));
    EXPECT_EQ(dst.PixelGetNC(1, 0), TBpp32(50, 100, 150, 64));
    EXPECT_EQ(dst.PixelGetNC(2, 0), TBpp32(150, 100, 50, 191));
    EXPECT_EQ(dst.PixelGetNC(3, 0), src.PixelGetNC(1, 0));
}

TEST(BltRotZoom32, OutsideKeepsOldPixelNearestAndClearsBilinear)
{
    CImage32 src(2, 2);
    FillPattern(src);
    for (bool filter : {false, true}) {
        CImage32 dst(6, 6);
        dst.Fill(kMarker);
        BltRotZoom32(&dst, &src, 0.0, 1.0, filter, nullptr, 1, 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool in = x >= 2 && x < 4 && y >= 2 && y < 4;
                const TBpp32 want = in ? src.PixelGetNC(x - 2, y - 2) : (filter ? TBpp32() : kMarker);
                ASSERT_EQ(dst.PixelGetNC(x, y), want) << filter << " at " << x << "," << y;
            }
    }
}

TEST(BltRotZoom32, RectangleFormsAndDegenerateCalls)
{
    CImage32 src(8, 8);
    FillPattern(src);
    CImage32 full(8, 8);
    BltRotZoom32(&full, &src, 0.4, 1.2, true, nullptr, 4, 4);

    struct
    {
        int x, y, w, h;
        int ex, ey, ew, eh; // the area expected to be drawn
    } cases[] = {
        {2, 1, 3, 4, 2, 1, 3, 4},
        {5, 5, -3, -2, 2, 3, 3, 2}, // negative sizes extend left and up
        {-3, 6, 5, 10, 0, 6, 2, 2}, // clipped to the destination
        {8, 0, 4, 4, 0, 0, 0, 0},   // entirely outside
    };
    for (const auto& c : cases) {
        CImage32 dst(8, 8);
        dst.Fill(kMarker);
        BltRotZoom32(&dst, &src, 0.4, 1.2, true, nullptr, c.x, c.y, c.w, c.h, 4, 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= c.ex && x < c.ex + c.ew && y >= c.ey && y < c.ey + c.eh;
                ASSERT_EQ(dst.PixelGetNC(x, y), in ? full.PixelGetNC(x, y) : kMarker)
                    << c.x << "," << c.y << "," << c.w << "," << c.h << " at " << x << "," << y;
            }
    }

    CImage32 dst(8, 8);
    dst.Fill(kMarker);
    CImage32 untouched(dst);
    BltRotZoom32(&dst, &src, 0.0, 0.0, false, nullptr, 4, 4);
    BltRotZoom32MT(&dst, &src, 0.0, 0.0, true, nullptr, 4, 4);
    BltRotZoom32(&dst, &src, 0.0, std::nan(""), true, nullptr, 4, 4);
#ifdef NDEBUG
    BltRotZoom32(&dst, &dst, 0.0, 1.0, false, nullptr, 4, 4); // onto itself: refused (asserts in debug)
#endif
    BltRotZoom32(&dst, nullptr, 0.0, 1.0, false, nullptr, 4, 4);
    EXPECT_EQ(Diff(dst, untouched), "");
}

// A rectangle whose rows reach the source only past their end (or, mirrored, before their start) holds
// nothing that maps inside: its pixels are cleared or kept, and the pixels beyond it are never written.
TEST(BltRotZoom32, RowsThatMeetTheSourceBeyondTheRectangleStayInside)
{
    CImage32 src(8, 8);
    FillPattern(src);
    for (double ax : {1.0, -1.0})
        for (bool filter : {false, true}) {
            const CVector2<double> axis(ax, 1.0);
            CImage32 dst(40, 6), want(40, 6);
            dst.Fill(kMarker);
            want.Fill(kMarker);
            BltRotZoom32(&dst, &src, 0.3, 1.0, filter, &axis, 0, 0, 4, 6, 4, 4);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 4; ++x)
                    want.PixelSetNC(x, y, filter ? TBpp32() : kMarker);
            EXPECT_EQ(Diff(dst, want), "") << "axis " << ax << " filter " << filter;
        }
}

TEST(BltRotZoom32, SourcesWiderThan32768PixelsSampleCorrectly)
{
    CImage32 src(40000, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40000; ++x)
            src.PixelSetNC(x, y, TBpp32(uint8_t(x), uint8_t(x >> 8), uint8_t(y), 255));
    for (bool filter : {false, true}) {
        CImage32 dst(4, 2);
        BltRotZoom32(&dst, &src, 0.0, 1.0, filter, nullptr, 39000, 1);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(dst.PixelGetNC(x, y), src.PixelGetNC(38998 + x, y)) << filter << " " << x;
    }
}

TEST(BltRotZoom32MT, EqualsSingleThreadedForEveryWorkerCount)
{
    TThreadSetting restore;
    CImage32 src(23, 17);
    FillPattern(src);
    const CVector2<double> mirror(-1, 1);
    struct
    {
        bool filter;
        const CVector2<double>* axis;
        int x, y, w, h;
    } cases[] = {
        {false, nullptr, 0, 0, 31, 37},
        {true, &mirror, 3, 2, 25, 30},
        {true, nullptr, 20, 35, -17, -29}, // negative sizes
        {false, &mirror, 5, 36, 10, 1},    // fewer rows than workers
    };
    for (const auto& c : cases) {
        CImage32 want(31, 37);
        want.Fill(kMarker);
        BltRotZoom32(&want, &src, 0.7, 1.6, c.filter, c.axis, c.x, c.y, c.w, c.h, 11, 8);
        for (int n = 1; n <= 16; ++n) {
            NSetMaxThread(n);
            CImage32 got(31, 37);
            got.Fill(kMarker);
            BltRotZoom32MT(&got, &src, 0.7, 1.6, c.filter, c.axis, c.x, c.y, c.w, c.h, 11, 8);
            ASSERT_EQ(Diff(got, want), "") << n << " workers, rect " << c.x << "," << c.y << "," << c.w;
        }
    }
    NSetMaxThread(5);
    CImage32 want(31, 37), got(31, 37);
    BltRotZoom32(&want, &src, -1.1, 0.8, true, nullptr, 11, 8);
    BltRotZoom32MT(&got, &src, -1.1, 0.8, true, nullptr, 11, 8);
    EXPECT_EQ(Diff(got, want), "");
}

TEST(BltRotZoom, FilterModesAtIdentityAndOffset)
{
    CImage32 src(8, 6);
    FillPattern(src);
    // Nearest samples at cx + 0.5; the interpolating modes hit pixel positions exactly half a pixel lower.
    struct
    {
        int mode;
        double cx, cy;
    } cases[] = {{PGF_NEAREST, 4, 3}, {PGF_BILINEAR, 3.5, 2.5}, {PGF_BICUBIC, 3.5, 2.5}};
    for (const auto& c : cases) {
        CImage32 dst(8, 6);
        dst.Fill(kMarker);
        BltRotZoom(&dst, &src, c.mode, nullptr, 0, 0, 0.0, 1.0, c.cx, c.cy, 0, 0, 8, 6);
        EXPECT_EQ(Diff(dst, src), "") << "mode " << c.mode;
    }

    // The offset turns with the angle: at a quarter turn an offset along x moves along y of the source.
    CImage32 a(6, 6), b(6, 6);
    a.Fill(kMarker);
    b.Fill(kMarker);
    CImage32 sq(6, 6);
    FillPattern(sq);
    BltRotZoom(&a, &sq, PGF_NEAREST, nullptr, 0, 0, kPi / 2, 1.0, 3, 3, 1, 0, 6, 6);
    BltRotZoom(&b, &sq, PGF_NEAREST, nullptr, 0, 0, kPi / 2, 1.0, 3, 4, 0, 0, 6, 6);
    EXPECT_EQ(Diff(a, b), "");
}

TEST(BltRotZoom, OutsideAndUnknownMode)
{
    CImage32 src(2, 2);
    FillPattern(src);
    struct
    {
        int mode;
        bool cleared; // whether pixels mapping far outside the source become transparent
        bool drawn;
    } cases[] = {{PGF_NEAREST, false, true},
                 {PGF_BILINEAR, true, true},
                 {PGF_BICUBIC, true, true},
                 {3, false, false},
                 {-1, false, false}};
    for (const auto& c : cases) {
        CImage32 dst(8, 8);
        dst.Fill(kMarker);
        BltRotZoom(&dst, &src, c.mode, nullptr, 0, 0, 0.0, 1.0, 1, 1, 0, 0, 8, 8);
        EXPECT_EQ(dst.PixelGetNC(0, 0), c.cleared ? TBpp32() : kMarker) << c.mode;
        EXPECT_EQ(dst.PixelGetNC(4, 4) == kMarker, !c.drawn) << c.mode;
    }
}

TEST(BltRotZoom32, RunsAndStraightCopiesEqualThePixelByPixelMapping)
{
    // Distinct pixels, and blocks of 4 x 4 equal ones as a magnified image has, with single specks (samples
    // with four equal taps beside samples with three or two).
    CImage32 distinct(23, 17), blocks(23, 17);
    FillPattern(distinct);
    for (int y = 0; y < blocks.Height(); ++y)
        for (int x = 0; x < blocks.Width(); ++x)
            blocks.PixelSetNC(x, y, (x * 7 + y * 5) % 11 == 0 ? Pattern(x, y) : Pattern(x / 4, y / 4));
    struct TCase
    {
        double angle, scale, ax, ay;
        int cx, cy;
    };
    const TCase cases[] = {{0, 1, 1, 1, 11, 8},       {0, 1, 1, 1, -5, 30},       {0, 1, 1, 1, 40, 8},
                           {0, 1, -1, 1, 11, 8},      {0, 2, 1, 1, 11, 8},        {0, 0.5, 1, 1, 3, 2},
                           {kPi / 2, 1, 1, 1, 11, 8}, {-kPi / 2, 1, 1, -1, 0, 0}, {kPi, 1, 1, 1, 11, 8},
                           {0.577, 1.3, 1, 1, 11, 8}, {2.1, 0.7, 1, 1, -3, 20},   {0, 1, 1, 2, 11, 8},
                           {1e-9, 1, 1, 1, 11, 8},    {0.3, 7.5, 1, 1, 22, 16},   {0, 1, 1, 0.5, 11, 8},
                           {0, 1, 1, 1.5, 4, 8}};
    // Even sizes put bilinear samples on pixel centres at unit zoom (straight runs), odd ones between.
    const int sizes[][2] = {{31, 19}, {32, 20}};
    for (CImage32* src : {&distinct, &blocks})
        for (const auto& size : sizes)
            for (const TCase& c : cases)
                for (bool filter : {false, true}) {
                    const CVector2<double> axis(c.ax, c.ay);
                    CImage32 got(size[0], size[1]), want(size[0], size[1]);
                    got.Fill(kMarker);
                    want.Fill(kMarker);
                    BltRotZoom32(&got, src, c.angle, c.scale, filter, &axis, c.cx, c.cy);
                    ReferenceRotZoom(want, *src, c.angle, c.scale, filter, axis, c.cx, c.cy);
                    EXPECT_EQ(Diff(got, want), "")
                        << "size " << size[0] << " angle " << c.angle << " scale " << c.scale << " filter "
                        << filter << " axis y " << c.ay << " blocks " << (src == &blocks);
                }
}

// Right angles at unit zoom draw bilinear rows in two passes (quarter turns from turned blocks of the source,
// 0 and 180 degrees from its rows); the bytes must be those of the sample-by-sample mapping at every SIMD
// level, for positions on and off pixel centres (odd and even sizes, centres near and past the edges,
// mirrored axes) and every alpha class.
TEST(BltRotZoom32, RightAnglesEqualThePixelByPixelMapping)
{
    std::mt19937 rng(53);
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        for (int round = 0; round < 80; ++round) {
            CImage32 src(1 + int(rng() % 150), 1 + int(rng() % 150));
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < src.Width(); ++x) {
                    const unsigned k = rng() % 4;
                    src.PixelSetNC(x, y,
                                   TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                                          uint8_t(k == 0   ? 0
                                                  : k == 1 ? 255
                                                           : rng())));
                }
            const int dw = 1 + int(rng() % 170), dh = 1 + int(rng() % 170);
            const double angle = kPi / 2 * double(rng() % 4) * (rng() % 2 ? 1 : -1);
            const CVector2<double> axis(rng() % 4 ? 1.0 : -1.0, rng() % 4 ? 1.0 : -1.0);
            const int cx = int(rng() % unsigned(src.Width() + 20)) - 10;
            const int cy = int(rng() % unsigned(src.Height() + 20)) - 10;
            CImage32 got(dw, dh), want(dw, dh);
            got.Fill(kMarker);
            want.Fill(kMarker);
            ReferenceRotZoom(want, src, angle, 1.0, true, axis, cx, cy);
            BltRotZoom32(&got, &src, angle, 1.0, true, &axis, cx, cy);
            ASSERT_EQ(Diff(got, want), "")
                << "round " << round << " angle " << angle << " src " << src.Width() << "x" << src.Height()
                << " dst " << dw << "x" << dh << " centre " << cx << "," << cy << " axis " << axis.x << ","
                << axis.y;
        }
    }
}

// Zooms at 0 and 180 degrees draw bilinear rows in two passes (a vertical blend of the row's two source rows,
// then the horizontal blend with weights kept for all rows); the bytes must be those of the sample-by-sample
// mapping at every SIMD level, for zooms in and out (whole and fractional steps, unequal axes), mirrors,
// centres near and past the edges, and sources of distinct pixels or of the 4 x 4 blocks a magnified canvas
// image has.
TEST(BltRotZoom32, ZoomsAtStraightAnglesEqualThePixelByPixelMapping)
{
    std::mt19937 rng(71);
    const double scales[] = {0.25, 0.3, 0.5, 0.75, 0.8, 1.0, 1.5, 2.0, 3.0, 6.25};
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        for (int round = 0; round < 120; ++round) {
            CImage32 src(1 + int(rng() % 120), 1 + int(rng() % 90));
            const bool blocks = rng() % 2 == 0;
            FillMixedSource(src, rng, blocks);
            const int dw = 1 + int(rng() % 150), dh = 1 + int(rng() % 100);
            const double scale = scales[rng() % std::size(scales)];
            const double angle = rng() % 3 == 0 ? kPi : 0.0;
            const CVector2<double> axis(rng() % 4 ? 1.0 : -1.0, rng() % 5 ? (rng() % 4 ? 1.0 : -1.0) : 1.5);
            const int cx = int(rng() % unsigned(src.Width() + 20)) - 10;
            const int cy = int(rng() % unsigned(src.Height() + 20)) - 10;
            ASSERT_EQ(BilinearAgainstTheMapping(src, dw, dh, angle, scale, axis, cx, cy), "")
                << "round " << round << " scale " << scale << " angle " << angle << " src " << src.Width()
                << "x" << src.Height() << " dst " << dw << "x" << dh << " centre " << cx << "," << cy
                << " axis " << axis.x << "," << axis.y << " level " << int(level);
        }
    }
}

// Turned bilinear rows take eight samples a step where no tap is clamped and one at a time near the edges;
// the bytes must be those of the sample-by-sample mapping at every SIMD level, for any angle (near the right
// angles too), zooms in and out, mirrors and unequal axes, centres near and past the edges, sources one or
// two pixels across, of distinct pixels or of the 4 x 4 blocks a magnified canvas image has, with
// transparent, opaque and translucent pixels.
TEST(BltRotZoom32, TurnedZoomsEqualThePixelByPixelMapping)
{
    std::mt19937 rng(97);
    const double scales[] = {0.25, 0.4, 0.75, 1.0, 1.0, 1.3, 2.0, 3.0, 3.0, 7.5};
    const double angles[] = {kPi / 6, -kPi / 6, 0.577, 2.1, kPi / 2 + 0.01, kPi - 1e-3, 4.0, -2.7, 1e-9};
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        for (int round = 0; round < 150; ++round) {
            const bool thin = round % 10 == 0;
            CImage32 src(thin ? 1 + int(rng() % 2) : 1 + int(rng() % 120), 1 + int(rng() % 100));
            const bool blocks = rng() % 3 == 0;
            FillMixedSource(src, rng, blocks);
            const int dw = 1 + int(rng() % 160), dh = 1 + int(rng() % 90);
            const double scale = scales[rng() % std::size(scales)];
            const double angle =
                angles[rng() % std::size(angles)] + (rng() % 2 ? 0.0 : double(rng() % 1000) / 997);
            const CVector2<double> axis(rng() % 4 ? 1.0 : -1.0, rng() % 5 ? (rng() % 4 ? 1.0 : -1.0) : 1.5);
            const int cx = int(rng() % unsigned(src.Width() + 20)) - 10;
            const int cy = int(rng() % unsigned(src.Height() + 20)) - 10;
            ASSERT_EQ(BilinearAgainstTheMapping(src, dw, dh, angle, scale, axis, cx, cy), "")
                << "round " << round << " scale " << scale << " angle " << angle << " src " << src.Width()
                << "x" << src.Height() << " dst " << dw << "x" << dh << " centre " << cx << "," << cy
                << " axis " << axis.x << "," << axis.y << " level " << int(level);
        }
    }
}

namespace {

// The source read through its rows, each one copied into the caller's buffer.
class CopiedRows final : public CRotZoomRowSource
{
public:
    explicit CopiedRows(const CImage32& s) : src(s) {}
    int Width() const override { return src.Width(); }
    int Height() const override { return src.Height(); }
    const TBpp32* Row(int y, int first, int count, TBpp32* buffer) const override
    {
        const TBpp32* row = src.PixelAddressNC(first, y);
        std::copy(row, row + count, buffer);
        return buffer;
    }

private:
    const CImage32& src;
};

} // namespace

// A zoom read a row at a time writes the bytes of the whole-image rotate-zoom wherever that one reads two
// whole source rows per destination row (0 and 180 degrees, mirrored, zoomed in and out up to 4x), on one
// thread and on the workers, at both SIMD levels; elsewhere (turned, unit zoom, no filter) it is refused.
TEST(BltZoomRows32MT, EqualsTheWholeImageZoomWhereItApplies)
{
    std::mt19937 rng(29);
    const double scales[] = {0.3, 0.5, 0.75, 0.8, 1.5, 3.0};
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        for (int round = 0; round < 60; ++round) {
            CImage32 src(1 + int(rng() % 300), 1 + int(rng() % 200));
            FillMixedSource(src, rng, rng() % 2 == 0);
            CImage32 want(1 + int(rng() % 400), 1 + int(rng() % 300));
            const double scale = scales[rng() % std::size(scales)];
            const double angle = rng() % 3 == 0 ? kPi : 0.0;
            const CVector2<double> axis(rng() % 4 ? 1.0 : -1.0, rng() % 4 ? 1.0 : -1.0);
            const int cx = int(rng() % unsigned(src.Width() + 20)) - 10;
            const int cy = int(rng() % unsigned(src.Height() + 20)) - 10;
            ASSERT_TRUE(
                RotZoomReadsRows(&want, src.Width(), src.Height(), angle, scale, true, &axis, cx, cy));
            BltRotZoom32(&want, &src, angle, scale, true, &axis, cx, cy);
            for (const bool threads : {false, true}) {
                CImage32 got(want.Width(), want.Height());
                got.Fill(kMarker);
                BltZoomRows32MT(&got, CopiedRows(src), angle, scale, &axis, cx, cy, threads);
                ASSERT_EQ(Diff(got, want), "") << "round " << round << " threads " << threads;
            }
        }
    }
    CImage32 src(64, 48), dst(50, 40);
    const CVector2<double> axis(1.0, 1.0);
    EXPECT_FALSE(RotZoomReadsRows(&dst, 64, 48, 0.5, 0.75, true, &axis, 32, 24));
    EXPECT_FALSE(RotZoomReadsRows(&dst, 64, 48, 0.0, 1.0, true, &axis, 32, 24));
    EXPECT_FALSE(RotZoomReadsRows(&dst, 64, 48, 0.0, 0.75, false, &axis, 32, 24));
    EXPECT_FALSE(RotZoomReadsRows(&dst, 64, 48, kPi / 2, 0.75, true, &axis, 32, 24));
    EXPECT_FALSE(RotZoomReadsRows(&dst, 0, 48, 0.0, 0.75, true, &axis, 32, 24));
    dst.Fill(kMarker);
    BltZoomRows32MT(&dst, CopiedRows(src), 0.5, 0.75, &axis, 32, 24, true);
    EXPECT_EQ(dst.PixelGet(10, 10).Word(), kMarker.Word());
}

// A turned zoom read from parts laid over a backdrop writes the bytes of the rotate-zoom of the backdrop
// with the parts copied over it: parts on a grid of uneven cells with some cells left to the backdrop, at
// its edges, one pixel wide, and with images larger than their rectangles whose margins (never to be read)
// hold another colour; on one thread and on the workers, at both SIMD levels.
TEST(BltRotZoomParts32MT, EqualsTheZoomOfTheComposedImage)
{
    std::mt19937 rng(41);
    const double scales[] = {0.3, 0.75, 1.0, 1.5, 3.0};
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        for (int round = 0; round < 40; ++round) {
            CImage32 back(20 + int(rng() % 280), 20 + int(rng() % 180));
            FillMixedSource(back, rng, false);
            CImage32 composed;
            composed.Copy(&back);
            std::vector<int> xs{0}, ys{0};
            while (xs.back() < back.Width())
                xs.push_back(std::min(back.Width(), xs.back() + (rng() % 6 == 0 ? 1 : 8 + int(rng() % 60))));
            while (ys.back() < back.Height())
                ys.push_back(std::min(back.Height(), ys.back() + (rng() % 6 == 0 ? 1 : 8 + int(rng() % 60))));
            std::vector<std::unique_ptr<CImage32>> images;
            std::vector<TRotZoomPart> parts;
            for (size_t j = 0; j + 1 < ys.size(); ++j)
                for (size_t i = 0; i + 1 < xs.size(); ++i) {
                    if (rng() % 4 == 0) continue;
                    const NRECT r(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
                    const int mx = int(rng() % 3), my = int(rng() % 3);
                    auto im = std::make_unique<CImage32>(r.width + mx + int(rng() % 3), r.height + my + 1);
                    im->Fill(kMarker);
                    for (int y = 0; y < r.height; ++y)
                        for (int x = 0; x < r.width; ++x) {
                            const TBpp32 p{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                                           uint8_t(rng() % 2 ? 255 : rng())};
                            im->PixelSetNC(mx + x, my + y, p);
                            composed.PixelSetNC(r.x + x, r.y + y, p);
                        }
                    parts.push_back({r, r.x - mx, r.y - my, im.get()});
                    images.push_back(std::move(im));
                }
            CRotZoomParts source;
            ASSERT_TRUE(source.Set(&back, parts)) << "round " << round;
            CImage32 want(1 + int(rng() % 200), 1 + int(rng() % 150));
            const double scale = scales[rng() % std::size(scales)];
            const double angle = double(rng() % 6283) / 1000.0 + 0.01;
            const CVector2<double> axis(rng() % 4 ? 1.0 : -1.0, rng() % 4 ? 1.0 : -1.0);
            const int cx = int(rng() % unsigned(back.Width() + 20)) - 10;
            const int cy = int(rng() % unsigned(back.Height() + 20)) - 10;
            if (!RotZoomTurns(&want, back.Width(), back.Height(), angle, scale, &axis, cx, cy)) continue;
            BltRotZoom32(&want, &composed, angle, scale, true, &axis, cx, cy);
            for (const bool threads : {false, true}) {
                CImage32 got(want.Width(), want.Height());
                got.Fill(kMarker);
                BltRotZoomParts32MT(&got, source, angle, scale, &axis, cx, cy, threads);
                ASSERT_EQ(Diff(got, want), "") << "round " << round << " threads " << threads << " angle "
                                               << angle << " scale " << scale << " level " << int(level);
            }
        }
    }
}

// Parts that cannot stand for the backdrop are refused, and so are the roads another rotate-zoom draws.
TEST(BltRotZoomParts32MT, RefusesWhatItCannotRead)
{
    CImage32 back(100, 80), im(40, 40);
    CRotZoomParts source;
    const auto set = [&](std::vector<TRotZoomPart> parts) { return source.Set(&back, parts); };
    EXPECT_TRUE(set({{NRECT(0, 0, 40, 40), 0, 0, &im}, {NRECT(40, 0, 40, 40), 40, 0, &im}}));
    EXPECT_FALSE(set({{NRECT(0, 0, 40, 40), 0, 0, &im}, {NRECT(39, 0, 40, 40), 39, 0, &im}})) << "overlap";
    EXPECT_FALSE(set({{NRECT(70, 50, 40, 40), 70, 50, &im}})) << "beyond the backdrop";
    EXPECT_FALSE(set({{NRECT(10, 10, 40, 40), 11, 10, &im}})) << "beyond its image";
    EXPECT_FALSE(set({{NRECT(10, 10, 20, 20), 10, 10, nullptr}})) << "no image";
    EXPECT_FALSE(source.Set(nullptr, {}));

    CImage32 dst(50, 40);
    const CVector2<double> axis(1.0, 1.0);
    EXPECT_TRUE(RotZoomTurns(&dst, 100, 80, 0.5, 0.75, &axis, 50, 40));
    EXPECT_FALSE(RotZoomTurns(&dst, 100, 80, 0.0, 0.75, &axis, 50, 40));
    EXPECT_FALSE(RotZoomTurns(&dst, 100, 80, kPi / 2, 1.0, &axis, 50, 40));
    EXPECT_FALSE(RotZoomTurns(&dst, 100, 80, 0.0, 1.0, &axis, 50, 40));
    ASSERT_TRUE(set({}));
    dst.Fill(kMarker);
    BltRotZoomParts32MT(&dst, source, 0.0, 0.75, &axis, 50, 40, true);
    EXPECT_EQ(dst.PixelGet(10, 10).Word(), kMarker.Word());
}
