/*
 * Checks the rotate/zoom blit on 8-bit and 32-bit images by comparing pixels exactly: the threaded
 * call against the single call, the single call against source positions worked out here, and the
 * vector level against the plain one. Sources are noise from fixed seeds. The tests that call the
 * threaded function share a fixture that sets the global thread limit to 8 and puts it back,
 * because the number of slices depends on it. Where two results are compared, both start from the
 * same ground, since pixels that map outside the source can keep what was there.
 */
#include "vesk/transform/rotzoom_mt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "vesk/core/simd.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/fixed_point.h"
#include "vesk/transform/rotzoom.h"
#include "vesk/transform/sampler.h"

using namespace vesk;

namespace {

// A third of the 5 x 3 blocks are zero, such as columns 0 to 4 of rows 0 to 2, so a large enough
// image has footprints that are all zero, all noise and mixed. Zero pixels draw nothing from rng,
// so the size of one image changes the noise of those made after it.
CImage8 Noise8(int w, int h, std::mt19937& rng)
{
    CImage8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image.PixelAddress(x, y) = (x / 5 + y / 3) % 3 == 0 ? TBpp8(0) : TBpp8(rng());
    return image;
}

// Alpha is noise as well, so the comparisons include translucent pixels. C++ leaves the order of
// the four rng() arguments open, so the bytes may differ between compilers; tests should compare
// results from one image, not fixed values.
CImage32 Noise32(int w, int h, std::mt19937& rng)
{
    CImage32 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image.PixelAddressNC(x, y) =
                TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    return image;
}

// Compares over the size of a, so b must be at least as large.
bool Same(const CImage8& a, const CImage8& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (*a.PixelAddress(x, y) != *b.PixelAddress(x, y)) return false;
    return true;
}

bool Same(const CImage32& a, const CImage32& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(*a.PixelAddressNC(x, y) == *b.PixelAddressNC(x, y))) return false;
    return true;
}

// The middle of the destination maps to (cx, cy) plus (ox, oy) in the source. The offset turns
// with the angle, in radians, but is not divided by the zoom; BilinearIsTheSamplerAtEveryStep
// spells out the sums.
struct TGeometry
{
    double angle, zoom, cx, cy, ox, oy;
};

// The first entry has a second role: SlicedEqualsSingle picks it out by its address to run with
// axis factors.
const TGeometry kGeometries[] = {
    {0.7, 1.3, 40.25, 33.5, 3.5, -2.25}, {-2.1, 0.45, 20, 70, 0, 0}, {3.0, 2.0, 64.5, 64.5, -10, 7}};

// Fixes the thread limit, so that slice counts do not depend on the machine. TearDown runs even
// after a failed ASSERT, so the old limit comes back for later tests.
class BltRotZoomMTRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_maxThread.load();
        NSetMaxThread(8);
    }
    void TearDown() override { NSetMaxThread(saved); }
    int saved = 0;
};

} // namespace

TEST_F(BltRotZoomMTRows, SlicesFollowTheRowCount)
{
    // The expected counts fit one slice per 128 full rows, with at least one: 300 / 128 gives 2,
    // while 5000 / 128 gives 39 and is held to the fixture's 8. A negative height counts by its
    // size.
    EXPECT_EQ(BltRotZoomSlices(255), 1);
    EXPECT_EQ(BltRotZoomSlices(256), 2);
    EXPECT_EQ(BltRotZoomSlices(300), 2);
    EXPECT_EQ(BltRotZoomSlices(-300), 2);
    EXPECT_EQ(BltRotZoomSlices(5000), 8);
}

// 255 rows run whole, 256 and 300 rows as two slices, 600 as four: every slice steps from the
// rectangle's own top-left, so the pixels equal the single call's for every filter and both depths, and
// the 32-bit single call is the transform library's resampler.
TEST_F(BltRotZoomMTRows, SlicedEqualsSingle)
{
    std::mt19937 rng(17);
    const CImage8 src8 = Noise8(130, 140, rng);
    const CImage32 src32 = Noise32(130, 140, rng);
    const CVector2<double> mirror(-1.0, 0.8);
    for (int rows : {255, 256, 300, 600})
        for (const TGeometry& g : kGeometries)
            for (int filter : {0, 1, 2}) {
                // Compares addresses, so g has to stay a reference into kGeometries; a copy would
                // never match and the axis factors would go untested.
                const CVector2<double>* axis = &g == kGeometries ? &mirror : nullptr;
                // The rectangle covers columns 7 to 166 of 180 and leaves 20 rows free above and
                // below, so a slice that strays past its rows shows up as a difference.
                CImage8 base8 = Noise8(180, rows + 40, rng);
                CImage8 one8(base8), many8(base8);
                CImage8 s8(src8);
                BltRotZoom(&one8, &s8, filter, axis, 7, 20, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, 160,
                           rows);
                BltRotZoomMT(&many8, &s8, filter, axis, 7, 20, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, 160,
                             rows);
                ASSERT_TRUE(Same(one8, many8)) << rows << " " << filter;
                // Without this, two calls that both drew nothing would pass the comparison above.
                ASSERT_FALSE(Same(one8, base8));

                CImage32 base32 = Noise32(180, rows + 40, rng);
                CImage32 one32(base32), many32(base32);
                CImage32 s32(src32);
                BltRotZoom(&one32, &s32, filter, axis, 7, 20, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, 160,
                           rows);
                BltRotZoomMT(&many32, &s32, filter, axis, 7, 20, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, 160,
                             rows);
                ASSERT_TRUE(Same(one32, many32)) << rows << " " << filter;
            }
}

// Angle 0, zoom 1, integer centre, nearest: destination (X, Y) takes source (X - W/2 + cx, Y - H/2 + cy);
// pixels mapping outside keep their value, bilinearly they become 0; zoom 2 doubles every source pixel.
TEST(BltRotZoom8, Geometry)
{
    std::mt19937 rng(5);
    CImage8 src = Noise8(20, 16, rng);
    CImage8 dst(40, 30);
    dst.Fill(TBpp8(77));
    BltRotZoom(&dst, &src, 0, nullptr, 0, 0, 0.0, 1.0, 6, 4, 0, 0, 40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Destination columns 14 to 33 and rows 11 to 26 fall on the 20 x 16 source; the rest
            // must still hold 77.
            const int sx = x - 20 + 6, sy = y - 15 + 4;
            const bool inside = sx >= 0 && sy >= 0 && sx < 20 && sy < 16;
            ASSERT_EQ(*dst.PixelAddress(x, y), inside ? *src.PixelAddress(sx, sy) : TBpp8(77))
                << x << "," << y;
        }

    CImage8 bilinear(40, 30);
    bilinear.Fill(TBpp8(77));
    BltRotZoom(&bilinear, &src, 1, nullptr, 0, 0, 0.0, 1.0, 6, 4, 0, 0, 40, 30);
    // The two corners map to (-14, -11) and (25, 18), too far out for any tap to reach the source.
    EXPECT_EQ(*bilinear.PixelAddress(0, 0), 0);
    EXPECT_EQ(*bilinear.PixelAddress(39, 29), 0);

    CImage8 twice(40, 30);
    // The centre is chosen so that the position comes to (x - 20) / 2 + 9.5 + 0.5 = x / 2, and
    // likewise y / 2. Every destination pixel then lands inside the source, so no fill is needed
    // first.
    BltRotZoom(&twice, &src, 0, nullptr, 0, 0, 0.0, 2.0, 9.5, 7, 0, 0, 40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(*twice.PixelAddress(x, y), *src.PixelAddress(x / 2, y / 2)) << x << "," << y;

    // A negative width covers the same pixels as the positive width from x + w; zoom 0 and unknown
    // filters draw nothing.
    CImage8 left(40, 30), right(40, 30);
    // Both need the same ground, as pixels mapping outside the source are not written.
    left.Fill(TBpp8(0));
    right.Fill(TBpp8(0));
    BltRotZoom(&left, &src, 0, nullptr, 30, 5, 0.4, 1.5, 9, 7, 0, 0, -20, 12);
    BltRotZoom(&right, &src, 0, nullptr, 10, 5, 0.4, 1.5, 9, 7, 0, 0, 20, 12);
    EXPECT_TRUE(Same(left, right));
    CImage8 untouched(40, 30);
    untouched.Fill(TBpp8(9));
    const CImage8 nine(untouched);
    BltRotZoom(&untouched, &src, 0, nullptr, 0, 0, 0.4, 0.0, 9, 7, 0, 0, 40, 30);
    BltRotZoom(&untouched, &src, 3, nullptr, 0, 0, 0.4, 1.0, 9, 7, 0, 0, 40, 30);
    EXPECT_TRUE(Same(untouched, nine));
}

// Bilinear 8-bit pixels are the sampler's value at the position the geometry above steps to (16.16 from the
// rectangle's top-left pixel), whether the four taps lie inside the tip (read from its rows) or on its
// edge and beyond (through the sampler): odd tip sizes, turned, shrunk and grown, on the tip's borders.
TEST(BltRotZoom8, BilinearIsTheSamplerAtEveryStep)
{
    std::mt19937 rng(23);
    const TGeometry geometries[] = {{0.7, 1.3, 18.25, 11.5, 3.5, -2.25},
                                    {-2.1, 0.45, 10, 30, 0, 0},
                                    {0, 1, 0, 0, 0, 0},
                                    {1.5707963267948966, 3.0, 36.5, 0.5, -1, 1},
                                    {3.0, 2.0, 18.5, 11.5, -10, 7}};
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{2, 2}, std::pair{64, 64}})
        for (const TGeometry& g : geometries) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " " << g.angle << " " << g.zoom);
            CImage8 src = Noise8(w, h, rng);
            CImage8 dst(90, 70);
            const int x = 3, y = 4, rw = 80, rh = 60;
            BltRotZoom(&dst, &src, 1, nullptr, x, y, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, rw, rh);
            // k is the source distance covered by one destination pixel. The 1.0 factors below
            // stand where axis factors would go. Since the comparison is exact, the steps must
            // come out bit for bit as the blit's: one unit of 1/65536 too much per column would
            // grow to 79 units by the last of 80 columns.
            const double c = std::cos(g.angle), s = std::sin(g.angle), k = 1.0 / g.zoom;
            const int64_t pcx = Fixed16(k * 1.0 * c, kFixedStepLimit),
                          pcy = Fixed16(k * 1.0 * s, kFixedStepLimit);
            // The step from row to row is the column step turned by a right angle; at angle 0 it
            // is (0, k).
            const int64_t nrx = Fixed16(k * 1.0 * -s, kFixedStepLimit),
                          nry = Fixed16(k * 1.0 * c, kFixedStepLimit);
            const int64_t ox0 = Fixed16(g.cx + 0.5 + (g.ox * c - g.oy * s), kFixedPosLimit);
            const int64_t oy0 = Fixed16(g.cy + 0.5 + (g.ox * s + g.oy * c), kFixedPosLimit);
            // The top-left pixel relative to the middle of the destination: 3 - 45 = -42 and 4 -
            // 35 = -31.
            const double sx = double(x - dst.Width() / 2), sy = double(y - dst.Height() / 2);
            const int64_t sx0 = Fixed16(k * 1.0 * sx * c + k * 1.0 * sy * -s, kFixedPosLimit);
            const int64_t sy0 = Fixed16(k * 1.0 * sx * s + k * 1.0 * sy * c, kFixedPosLimit);
            int inner = 0, edge = 0;
            for (int row = 0; row < rh; ++row) {
                int64_t u = ox0 + sx0 + row * nrx, v = oy0 + sy0 + row * nry;
                for (int col = 0; col < rw; ++col, u += pcx, v += pcy) {
                    TBpp8 want = 0;
                    PixelGetAA(static_cast<const CImage8*>(&src), u, v, want);
                    ASSERT_EQ(*dst.PixelAddress(x + col, y + row), want) << col << " " << row;
                    // The shift rounds down, so a position just left of the source gives -1 and
                    // counts as edge. Inner also needs the right and lower taps: for w = 37, ix
                    // may be 0 to 35.
                    const int64_t ix = u >> 16, iy = v >> 16;
                    (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h ? inner : edge) += 1;
                }
            }
            // Makes sure that the geometry reached both kinds of position. In a 2 x 2 source only
            // the cell (0, 0) is inner, so hitting it is not demanded.
            EXPECT_GT(edge, 0);
            if (w > 2) {
                EXPECT_GT(inner, 0);
            }
        }
}

// Unturned and half-turned bilinear rows run on the vector road: the same pixels as the plain level,
// grown and shrunk, mirrored by the axis factors, off every edge of the source, threaded or not.
TEST_F(BltRotZoomMTRows, UnturnedBilinearRowsEqualAtBothLevels)
{
    std::mt19937 rng(29);
    const CImage8 src = Noise8(37, 23, rng);
    // The sine of the half turn is about 1e-16, far below the 1/65536 unit of the positions.
    const TGeometry geometries[] = {{0, 1.5625, 18.3, 11.7, 0.4, -0.3},
                                    {0, 6.25, 18, 11, -0.35, 0.8},
                                    {3.141592653589793, 0.7, 18.5, 11.25, 0.25, 0},
                                    {0, 0.55, 2.5, 30, 0, 0}};
    const CVector2<double> mirror(-1.0, 1.0);
    for (const TGeometry& g : geometries)
        for (const CVector2<double>* axis : {static_cast<const CVector2<double>*>(nullptr), &mirror})
            for (int rows : {60, 300}) {
                SCOPED_TRACE(testing::Message()
                             << g.angle << " " << g.zoom << " " << (axis != nullptr) << " " << rows);
                CImage8 out[2] = {CImage8(170, rows + 10), CImage8(170, rows + 10)};
                const TSimdLevel levels[2] = {TSimdLevel::Plain, TSimdLevel::Avx2};
                for (int i = 0; i < 2; ++i) {
                    CSimdLevelForTests simd(levels[i]);
                    // Rows 0 to 2 and the last 7 lie outside the rectangle but are compared too,
                    // so they need a known value. The rectangle itself runs from column -6 to 173,
                    // past both sides of the 170 columns, so clipping is tested as well.
                    out[i].Fill(TBpp8(5));
                    CImage8 s(src);
                    BltRotZoomMT(&out[i], &s, 1, axis, -6, 3, g.angle, g.zoom, g.cx, g.cy, g.ox, g.oy, 180,
                                 rows);
                }
                ASSERT_TRUE(Same(out[0], out[1]));
            }
}
