#include "engine/dab/tip_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/dab/brush_draw.h"
#include "engine/unified/material.h"
#include "tests/vesk/image/dab_test_util.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/blend/radial_density.h"
#include "vesk/core/simd.h"

using namespace vesk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Setters that record what the kernel hands them: the density (1 + d / 2, so that a call with density 0
// still shows) or, for colour tips, the colour with the density as alpha.
void Mark16(TBpp16* p, const TBpp16*, uint16_t d)
{
    *p = uint16_t(1 + d / 2);
}
void Store16(TBpp16* p, const TBpp16*, uint16_t d)
{
    *p = d;
}
void Store64(TBpp64* p, const TBpp64* c, uint16_t d)
{
    *p = *c;
    p->a = d;
}

CImage8 Noise8(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    CImage8 tip(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *tip.PixelAddress(x, y) = TBpp8(1 + rng() % 255);
    return tip;
}

CImage32 Noise32(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    CImage32 tip(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *tip.PixelAddressNC(x, y) = TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
    return tip;
}

CImage8 Flat8(int w, int h, TBpp8 v)
{
    CImage8 tip(w, h);
    tip.Fill(v);
    return tip;
}

CBltInfo<TBpp16> Request16()
{
    CBltInfo<TBpp16> info;
    info.opacity = 65535;
    info.color = 65535;
    return info;
}

int PresentTiles(const CImageTile16& img)
{
    int n = 0;
    for (int i = 0; i < img.tileCount; ++i)
        n += img.tiles[i] != nullptr;
    return n;
}

// A dab at scale 1 and angle 0 whose centre sits half a pixel short of the tip's centre placed at
// (ox, oy): pixel corners map half a texel past whole texels, and the half-texel shift lands every
// destination pixel on a whole texel.
constexpr int kOx = 10, kOy = 20;
double CentreX(int w)
{
    return kOx + w * 0.5 - 0.5;
}
double CentreY(int h)
{
    return kOy + h * 0.5 - 0.5;
}

} // namespace

// At scale 1 and angle 0 on whole texels every member reproduces its tip: coverage widened to 16 bits,
// or the colour widened per channel at the opacity.
TEST(BltTipRotZoom, WholeTexelsReproduceTheTip)
{
    const int w = 13, h = 9;
    const CImage8 tip8 = Noise8(w, h, 1);
    const CImage32 tip32 = Noise32(w, h, 2);

    CImageTile16 d16(160, 160);
    CBltInfo<TBpp16> i16 = Request16();
    BltTipRotZoom(&i16, &d16, &tip8, 0, nullptr, 0, CentreX(w), CentreY(h), 1.0, 0.0, 0, &PixelSetAbove);

    CImageTile64 d64(160, 160), c64(160, 160);
    CBltInfo<TBpp64> i64;
    i64.opacity = 65535;
    i64.color = TBpp64(100, 200, 300, 65535);
    BltTipRotZoom(&i64, &d64, &tip8, 0, nullptr, 0, CentreX(w), CentreY(h), 1.0, 0.0, 0, &Store64);
    i64.opacity = 40000;
    BltTipRotZoom(&i64, &c64, &tip32, 0, nullptr, 0, CentreX(w), CentreY(h), 1.0, 0.0, 0, &Store64);

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= kOx && x < kOx + w && y >= kOy && y < kOy + h;
            const int t = in ? *tip8.PixelAddress(x - kOx, y - kOy) : 0;
            ASSERT_EQ(d16.PixelGet(x, y), t * 257) << x << ", " << y;
            ASSERT_EQ(d64.PixelGet(x, y).a, t * 257) << x << ", " << y;
            const TBpp64 c = c64.PixelGet(x, y);
            if (!in) {
                ASSERT_EQ(c.Word(), 0u) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(d64.PixelGet(x, y).r, 300);
            TBpp64 colour = Bpp64(*tip32.PixelAddressNC(x - kOx, y - kOy));
            colour.a = 40000;
            ASSERT_EQ(c.Word(), colour.Word()) << x << ", " << y;
        }
    // The position holds the last row's start: the box is 2X + 1 = 15 columns, 2Y + 1 = 11 rows.
    EXPECT_EQ(i16.x, int(std::floor(CentreX(w) - 7)));
    EXPECT_EQ(i16.y, int(std::floor(CentreY(h) - 5)) + 10);
}

// A mirrored axis is read at (size x 65536 + 32767) minus the position: on whole texels that is the
// mirrored tip one texel further on (pixel ox + j reads texel size - j, outside for j = 0).
TEST(BltTipRotZoom, MirrorModes)
{
    const int w = 11, h = 7;
    const CImage8 tip = Noise8(w, h, 3);
    for (int mirror : {1, 2}) {
        CImageTile16 img(64, 64);
        CBltInfo<TBpp16> info = Request16();
        BltTipRotZoom(&info, &img, &tip, mirror, nullptr, 0, CentreX(w), CentreY(h), 1.0, 0.0, 0, &Store16);
        for (int y = kOy - 1; y <= kOy + h; ++y)
            for (int x = kOx - 1; x <= kOx + w; ++x) {
                const int tx = mirror == 1 ? w - (x - kOx) : x - kOx;
                const int ty = mirror == 2 ? h - (y - kOy) : y - kOy;
                ASSERT_EQ(img.PixelGet(x, y), tip.PixelGet(tx, ty) * 257)
                    << "mirror " << mirror << " at " << x << ", " << y;
            }
        EXPECT_GT(img.PixelGet(kOx + w - 1, kOy + h - 1), 0);
    }
}

// A quarter turn takes the tip's left column to the bottom of the dab, spread across it.
TEST(BltTipRotZoom, QuarterTurnDirection)
{
    CImage8 tip = Flat8(9, 9, 0);
    for (int y = 0; y < 9; ++y)
        *tip.PixelAddress(0, y) = 255;
    CImageTile16 img(64, 64);
    CBltInfo<TBpp16> info = Request16();
    BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 30.0, 30.0, 1.0, kPi / 2, 0, &Store16);
    int lit = 0, minX = 64, maxX = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (img.PixelGet(x, y) > 0) {
                ++lit;
                EXPECT_GE(y, 33) << x << ", " << y;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(lit, 8);
    EXPECT_GE(maxX - minX, 8);
}

TEST(BltTipRotZoom, NothingDrawn)
{
    const CImage8 tip = Noise8(8, 8, 4);
    const CImage8 zero = Flat8(40, 40, 0);
    const struct
    {
        const char* name;
        const CImage8* tip;
        double cx, cy, scale;
    } cases[] = {
        {"scale 0", &tip, 50, 50, 0.0},       {"negative scale", &tip, 50, 50, -1.0},
        {"NaN centre", &tip, NAN, 50, 1.0},   {"zero tip", &zero, 50, 50, 2.5},
        {"far outside", &tip, -1e9, 50, 1.0},
    };
    for (const auto& c : cases) {
        CImageTile16 img(300, 300);
        CBltInfo<TBpp16> info = Request16();
        info.x = 777;
        info.y = 888;
        BltTipRotZoom(&info, &img, c.tip, 0, nullptr, 0, c.cx, c.cy, c.scale, 0.7, 0, &Mark16);
        EXPECT_EQ(PresentTiles(img), 0) << c.name;
        if (c.tip == &tip) { // nothing visited, nothing stored
            EXPECT_EQ(info.x, 777) << c.name;
            EXPECT_EQ(info.y, 888) << c.name;
        }
    }
}

// A dab over the image's corner and over the right edge of a partly used tile: only image pixels change,
// and the tile columns past the image's width stay as they were.
TEST(BltTipRotZoom, ClipsToTheImage)
{
    const CImage8 tip = Flat8(30, 30, 255);
    CImageTile16 img(130, 70);
    CBltInfo<TBpp16> info = Request16();
    BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 2.0, 3.0, 1.5, 0.3, 0, &Store16);
    BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 128.0, 60.0, 1.5, 0.3, 0, &Store16);
    EXPECT_EQ(img.PixelGet(0, 0), 65535);
    EXPECT_EQ(img.PixelGet(129, 60), 65535);
    const CImage16* tile = img.GetTile(1, 0, nullptr);
    ASSERT_NE(tile, nullptr);
    for (int y = 0; y < 70; ++y)
        for (int x = 2; x < 128; ++x)
            ASSERT_EQ(tile->PixelGet(x, y), 0) << x << ", " << y;
}

// Mask points left of, above, right of or below the mask image give density 0; the pixel is still handed
// to the setter (and its tile created).
TEST(BltTipRotZoom, MaskOutsideGivesZero)
{
    const CImage8 tip = Flat8(20, 20, 255);
    CImageTile8 mask(30, 30);
    mask.Fill(TBpp8(255));
    mask.PixelSet(15, 15, TBpp8(128));
    const struct
    {
        int mx, my;
    } offsets[] = {{-5, 0}, {0, -5}, {14, 0}, {0, 14}};
    for (const auto& o : offsets) {
        CImageTile16 img(64, 64);
        CBltInfo<TBpp16> info = Request16();
        BltTipRotZoom(&info, &img, &tip, 0, &mask, o.mx, 20.5, 20.5, 1.0, 0.0, o.my, &Mark16);
        for (int y = 12; y < 30; ++y)
            for (int x = 12; x < 30; ++x) {
                const int mx = x + o.mx, my = y + o.my;
                const bool inside = mx >= 0 && my >= 0 && mx < 30 && my < 30;
                const int d = !inside ? 0 : (mx == 15 && my == 15) ? 65535 * 128 / 255 : 65535;
                ASSERT_EQ(img.PixelGet(x, y), 1 + d / 2) << o.mx << ", " << o.my << " at " << x << ", " << y;
            }
    }
}

// The soft edge of radius R = trunc(sqrt(X^2 + Y^2)): a 10 x 10 tip at scale 2 has X = Y = 10, R = 14.
TEST(BltTipRotZoom, SoftEdgeRadius)
{
    const CImage8 tip = Flat8(10, 10, 255);
    CAirBrushTable soft;
    soft.power = 1.5;
    CImageTile16 img(64, 64);
    CBltInfo<TBpp16> info = Request16();
    info.falloff = &soft;
    BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 20.5, 20.5, 2.0, 0.0, 0, &Mark16);
    EXPECT_EQ(img.PixelGet(20, 20), 1 + 65535 / 2);
    int called = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int v = img.PixelGet(x, y);
            if (v == 0) continue;
            ++called;
            const double r = std::hypot(x + 0.5 - 20.5, y + 0.5 - 20.5);
            if (r >= 14) {
                EXPECT_EQ(v, 1) << x << ", " << y;
            } else if (r < 9) {
                EXPECT_EQ(v, 1 + int(CDistanceTable::Gauss(r / 14, 1.5) * 65535) / 2) << x << ", " << y;
            }
        }
    EXPECT_GT(called, 400);
}

TEST(BltTipRotZoom, TextureOperations)
{
    const struct
    {
        const char* name;
        int mode, value, strength, density;
    } cases[] = {
        {"subtract at full strength drops to 0", 1, 0, 255, 0},
        {"subtract keeps under a full texture", 1, 255, 255, 65535},
        {"subtract at half strength", 1, 0, 128, 65535 - 128 * 257},
        {"multiply", 2, 128, 255, 65535 * 128 / 255},
        {"multiply at half strength", 2, 128, 128, (65535 * 128 / 255) * 128 / 255},
        {"blend", 0, 0, 128, 127 * 65535 / 255},
        {"other modes leave it", 7, 0, 255, 65535},
    };
    const CImage8 tip = Flat8(8, 8, 255);
    for (const auto& c : cases) {
        const CImage8 texture = Flat8(3, 5, TBpp8(c.value));
        CImageTile16 img(32, 32);
        CBltInfo<TBpp16> info = Request16();
        info.mask = &texture;
        info.maskMode = c.mode;
        info.maskOpacity = c.strength;
        info.maskX = -7;
        info.maskY = 11;
        BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 12.5, 12.5, 1.0, 0.0, 0, &Store16);
        EXPECT_EQ(img.PixelGet(12, 12), c.density) << c.name;
        EXPECT_EQ(img.PixelGet(10, 14), c.density) << c.name;
    }

    // The order against the soft edge: before it, the edge scales the textured density; after it, the
    // texture takes its share from the softened one.
    const CImage8 texture = Flat8(2, 2, 128);
    CAirBrushTable soft;
    for (bool first : {true, false}) {
        CImageTile16 img(32, 32);
        CBltInfo<TBpp16> info = Request16();
        info.mask = &texture;
        info.maskMode = 1;
        info.maskFirst = first;
        info.falloff = &soft;
        BltTipRotZoom(&info, &img, &tip, 0, nullptr, 0, 12.5, 12.5, 1.0, 0.0, 0, &Store16);
        const double g = CDistanceTable::Gauss(2.0 / 5, 1.0); // pixel (14, 12), R = trunc(sqrt(32)) = 5
        const int s = 127 * 257;
        const int expected = first ? int(g * (65535 - s)) : std::max(0, int(g * 65535) - s);
        EXPECT_EQ(img.PixelGet(14, 12), expected) << "texture first " << first;
    }
}

// Mix weight 0 gives the one-level kernel's pixels on every member, whatever the smaller level holds.
TEST(BltTipRotZoomTriLinear, MixZeroIsTheFirstLevel)
{
    const CImage8 tip8 = Noise8(24, 18, 5), half8 = Noise8(12, 9, 6);
    const CImage32 tip32 = Noise32(24, 18, 7), half32 = Noise32(12, 9, 8);
    const double cx = 40.3, cy = 37.8, scale = 1.7, angle = 0.577;

    CImageTile16 a16(100, 100), b16(100, 100);
    CBltInfo<TBpp16> i16 = Request16();
    BltTipRotZoom(&i16, &a16, &tip8, 1, nullptr, 0, cx, cy, scale, angle, 0, &PixelSetAbove);
    BltTipRotZoomTriLinear(&i16, &b16, &tip8, &half8, 1, nullptr, cx, cy, scale, angle, 0.0, 0, 0,
                           &PixelSetAbove);
    EXPECT_TRUE(dab_test::Same(a16, b16, true));
    EXPECT_GT(a16.PixelGet(40, 37), 0);

    CBltInfo<TBpp64> i64;
    i64.opacity = 50000;
    i64.color = TBpp64(1000, 2000, 3000, 65535);
    CImageTile64 a64(100, 100), b64(100, 100), c64(100, 100), e64(100, 100);
    BltTipRotZoom(&i64, &a64, &tip8, 2, nullptr, 0, cx, cy, scale, angle, 0, &PixelSetDA);
    BltTipRotZoomTriLinear(&i64, &b64, &tip8, &half8, 2, nullptr, cx, cy, scale, angle, 0.0, 0, 0,
                           &PixelSetDA);
    EXPECT_TRUE(dab_test::Same(a64, b64, true));
    BltTipRotZoom(&i64, &c64, &tip32, 0, nullptr, 0, cx, cy, scale, angle, 0, &PixelSetDA);
    BltTipRotZoomTriLinear(&i64, &e64, &tip32, &half32, 0, nullptr, cx, cy, scale, angle, 0.0, 0, 0,
                           &PixelSetDA);
    EXPECT_TRUE(dab_test::Same(c64, e64, true));
    EXPECT_GT(c64.PixelGet(40, 37).a, 0);
}

// A full mix weight samples only the smaller level, at half the position: a flat half level gives its
// value across the dab whatever the first level holds.
TEST(BltTipRotZoomTriLinear, FullMixTakesTheSmallerLevel)
{
    const CImage8 tip = Noise8(24, 24, 9), half = Flat8(12, 12, 100);
    CImageTile16 img(64, 64);
    CBltInfo<TBpp16> info = Request16();
    BltTipRotZoomTriLinear(&info, &img, &tip, &half, 0, nullptr, 30.0, 30.0, 1.0, 0.0, 1.0, 0, 0, &Store16);
    EXPECT_EQ(img.PixelGet(30, 30), 100 * 257);
    EXPECT_EQ(img.PixelGet(25, 33), 100 * 257);
}

TEST(GetRollerTip, RoundTips)
{
    CImage8 tip;
    ASSERT_TRUE(CDovidBrushDraw::GetRollerTipCircle(tip, 5.0, 128, true));
    ASSERT_EQ(tip.Width(), 12);
    ASSERT_EQ(tip.Height(), 12);
    EXPECT_EQ(*tip.PixelAddress(5, 6), 128);
    EXPECT_EQ(*tip.PixelAddress(6, 5), 128);
    EXPECT_EQ(*tip.PixelAddress(0, 0), 0);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const double v = *tip.PixelAddress(x, y);
            sum += v;
            sx += v * (x + 0.5);
            sy += v * (y + 0.5);
        }
    EXPECT_NEAR(sx / sum, 6.0, 0.25);
    EXPECT_NEAR(sy / sum, 6.0, 0.25);
    EXPECT_NEAR(sum / 128, kPi * 25, 3);

    ASSERT_TRUE(CDovidBrushDraw::GetRollerTipCircle(tip, 0.4, 255, true));
    EXPECT_EQ(tip.Width(), 2);
    EXPECT_EQ(tip.Height(), 2);

    CImage32 colour;
    ASSERT_TRUE(CDovidBrushDraw::GetRollerTipCircle(colour, 5.0, TBpp32(10, 20, 30, 255), 128, true));
    ASSERT_EQ(colour.Width(), 12);
    EXPECT_EQ(colour.PixelAddress(6, 6)->a, 128);
    EXPECT_EQ(colour.PixelAddress(6, 6)->r, 30);

    EXPECT_FALSE(CDovidBrushDraw::GetRollerTipCircle(tip, 9000.0, 255, true));
    EXPECT_EQ(tip.Width(), 1);
    EXPECT_EQ(*tip.PixelAddress(0, 0), 0);
    EXPECT_FALSE(CDovidBrushDraw::GetRollerTipCircle(tip, NAN, 255, true));
}

TEST(GetRollerTip, PathTips)
{
    CStrokePath wide;
    wide.Set("M 0 0 L 2 0 L 2 1 L 0 1 Z");
    ASSERT_TRUE(wide.Enabled());
    for (bool aa : {false, true}) {
        CImage8 tip;
        ASSERT_TRUE(CDovidBrushDraw::GetRollerTipPath(tip, wide, 10.0, 200, aa));
        ASSERT_EQ(tip.Width(), 44);
        ASSERT_EQ(tip.Height(), 22);
        int wrong = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 44; ++x)
                wrong += *tip.PixelAddress(x, y) != 200;
        EXPECT_EQ(wrong, 0) << "anti-alias " << aa;
    }

    // The colour path tip is as transparent as the colour round tip at the same opacity.
    CImage32 path, round;
    ASSERT_TRUE(CDovidBrushDraw::GetRollerTipPath(path, wide, 10.0, TBpp32(1, 2, 3, 255), 128, true));
    ASSERT_TRUE(CDovidBrushDraw::GetRollerTipCircle(round, 10.0, TBpp32(1, 2, 3, 255), 128, true));
    EXPECT_EQ(path.PixelAddress(22, 11)->a, 128);
    EXPECT_EQ(round.PixelAddress(11, 11)->a, 128);

    // Flat or unparsed paths, and paths whose tip would be too large, give the empty tip.
    CStrokePath flat, unparsed;
    flat.Set("M 0 0 L 2 0");
    unparsed.Set("this is no path");
    const struct
    {
        const char* name;
        const CStrokePath* path;
        double r;
    } empty[] = {{"zero height", &flat, 10.0}, {"no path", &unparsed, 10.0}, {"too wide", &wide, 5000.0}};
    for (const auto& e : empty) {
        CImage8 tip(5, 5);
        tip.Fill(TBpp8(9));
        EXPECT_FALSE(CDovidBrushDraw::GetRollerTipPath(tip, *e.path, e.r, 255, true)) << e.name;
        EXPECT_EQ(tip.Width(), 1) << e.name;
        EXPECT_EQ(*tip.PixelAddress(0, 0), 0) << e.name;
        CImage32 colour;
        EXPECT_FALSE(CDovidBrushDraw::GetRollerTipPath(colour, *e.path, e.r, TBpp32(), 255, true)) << e.name;
    }
}

namespace {

// The tip framed by `pad` transparent texels on every side.
template <class TImage, class TPixel> TImage Framed(const TImage& tip, int pad, TPixel clear)
{
    TImage out(tip.Width() + 2 * pad, tip.Height() + 2 * pad);
    out.Fill(clear);
    for (int y = 0; y < tip.Height(); ++y)
        for (int x = 0; x < tip.Width(); ++x)
            out.PixelSet(x + pad, y + pad, tip.PixelGet(x, y));
    return out;
}

// The pixels of the plain tip's box (unturned: half extents ceil(scale w / 2) and ceil(scale h / 2) about the
// centre) that differ; empty when none does and the plain tip laid some.
std::string BoxDiff(const CImageTile64& a, const CImageTile64& b, int w, int h, double cx, double cy,
                    double scale)
{
    const double X = std::ceil(0.5 * scale * w), Y = std::ceil(0.5 * scale * h);
    const int x0 = int(std::floor(cx - X)), y0 = int(std::floor(cy - Y));
    bool laid = false;
    for (int y = y0; y <= y0 + 2 * int(Y); ++y)
        for (int x = x0; x <= x0 + 2 * int(X); ++x) {
            laid = laid || !(a.PixelGet(x, y) == TBpp64());
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return std::to_string(x) + "," + std::to_string(y);
        }
    return laid ? "" : "nothing laid";
}

} // namespace

// Samples on a tip's border and beyond read transparent texels outside it, so a tip lays what the same tip
// framed by transparent texels lays inside the plain tip's box, where those samples fall inside the frame:
// 8-bit and colour tips, small and odd sizes, shrunk and grown, every mirror mode. Unturned and at
// power-of-two scales every position is exact, so the two boxes (the framed one is larger) step to the same
// positions.
TEST(BltTipRotZoom, BorderSamplesEqualAFramedTip)
{
    struct Case
    {
        int w, h;
        double scale;
        int mirror;
    };
    const Case cases[] = {{1, 1, 4, 0},   {2, 3, 2, 0}, {5, 3, 8, 1},
                          {7, 7, 0.5, 2}, {9, 4, 4, 2}, {16, 16, 1, 1}};
    const double angle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.scale << " " << c.mirror);
        const CImage8 tip8 = Noise8(c.w, c.h, uint32_t(c.w * 31 + c.h));
        const CImage32 tip32 = Noise32(c.w, c.h, uint32_t(c.w * 17 + c.h));
        const CImage8 framed8 = Framed(tip8, 3, TBpp8(0));
        const CImage32 framed32 = Framed(tip32, 3, TBpp32());
        for (double cx : {40.0, 40.375, 127.625})
            for (double cy : {33.0, 33.8125}) {
                CImageTile64 a(200, 120), b(200, 120);
                CBltInfo<TBpp64> info;
                info.opacity = 50000;
                info.color = TBpp64(1000, 20000, 40000, 65535);
                BltTipRotZoom(&info, &a, &tip8, c.mirror, nullptr, 0, cx, cy, c.scale, angle, 0, Store64);
                BltTipRotZoom(&info, &b, &framed8, c.mirror, nullptr, 0, cx, cy, c.scale, angle, 0, Store64);
                ASSERT_EQ(BoxDiff(a, b, c.w, c.h, cx, cy, c.scale), "") << cx << " " << cy;
                CImageTile64 p(200, 120), q(200, 120);
                BltTipRotZoom(&info, &p, &tip32, c.mirror, nullptr, 0, cx, cy, c.scale, angle, 0, Store64);
                BltTipRotZoom(&info, &q, &framed32, c.mirror, nullptr, 0, cx, cy, c.scale, angle, 0, Store64);
                ASSERT_EQ(BoxDiff(p, q, c.w, c.h, cx, cy, c.scale), "") << cx << " " << cy;
            }
    }
}

// Unturned and half-turned dabs sample each row in one run per level on the vector road: both members of
// 8-bit tips lay the same pixels at both levels, shrunk and grown, in every mirror mode, at several mixes,
// from odd tip sizes and over the image's edges, where positions fall left of and above the tip; the
// destination-alpha setter of 64-bit images, which the vector road lays a run at a time, likewise.
TEST(BltTipRotZoomTriLinear, VectorRowsEqualPlainRows)
{
    struct Case
    {
        double cx, cy, scale, angle, mix;
        int mirror;
    };
    // The last two meet four tiles at their corner and two tile rows, unturned, mirrored either way.
    const Case cases[] = {{40.3, 37.8, 0.62, 0, 0.5, 0},    {40.75, 37.25, 0.93, kPi, 0.25, 1},
                          {3.4, 2.6, 0.51, 0, 0.9, 2},      {157.2, 190.5, 1.0, 0, 1.0, 0},
                          {80.5, 60.125, 3.7, kPi, 0.7, 2}, {-4.5, 198.9, 1.3, 0, 0.1, 1},
                          {128.4, 127.7, 0.8, 0, 0.6, 1},   {20.25, 130.5, 0.55, 0, 0.35, 2}};
    const CImage8 tip = Noise8(23, 17, 11), half = Noise8(12, 9, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " " << c.cy << " " << c.scale << " " << c.mirror);
        CImageTile16 one16[2] = {CImageTile16(160, 200), CImageTile16(160, 200)};
        CImageTile16 two16[2] = {CImageTile16(160, 200), CImageTile16(160, 200)};
        CImageTile64 two64[2] = {CImageTile64(160, 200), CImageTile64(160, 200)};
        CImageTile64 da64[2] = {CImageTile64(160, 200), CImageTile64(160, 200)};
        const TSimdLevel levels[2] = {TSimdLevel::Plain, TSimdLevel::Avx2};
        for (int i = 0; i < 2; ++i) {
            CSimdLevelForTests simd(levels[i]);
            CBltInfo<TBpp16> i16 = Request16();
            i16.opacity = 50000;
            BltTipRotZoom(&i16, &one16[i], &tip, c.mirror, nullptr, 0, c.cx, c.cy, c.scale, c.angle, 0,
                          &Mark16);
            BltTipRotZoomTriLinear(&i16, &two16[i], &tip, &half, c.mirror, nullptr, c.cx, c.cy, c.scale,
                                   c.angle, c.mix, 0, 0, &Mark16);
            CBltInfo<TBpp64> i64;
            i64.opacity = 65535;
            i64.color = TBpp64(100, 200, 300, 65535);
            BltTipRotZoomTriLinear(&i64, &two64[i], &tip, &half, c.mirror, nullptr, c.cx, c.cy, c.scale,
                                   c.angle, c.mix, 0, 0, &Store64);
            // The destination-alpha setter, which lays whole runs: two colours overlapping, so that the
            // second dab meets transparent, partly covered and equal-coloured pixels.
            for (const uint16_t opacity : {uint16_t(65535), uint16_t(40000)}) {
                CBltInfo<TBpp64> da;
                da.opacity = opacity;
                da.color = TBpp64(60000, 200, 0, 50000);
                BltTipRotZoom(&da, &da64[i], &tip, c.mirror, nullptr, 0, c.cx, c.cy, c.scale, c.angle, 0,
                              &PixelSetDA);
                da.color = TBpp64(60000, 9000, 0, 65535);
                BltTipRotZoomTriLinear(&da, &da64[i], &tip, &half, c.mirror, nullptr, c.cx + 3.25, c.cy - 2.5,
                                       c.scale, c.angle, c.mix, 0, 0, &PixelSetDA);
            }
        }
        EXPECT_TRUE(dab_test::Same(one16[0], one16[1], true));
        EXPECT_TRUE(dab_test::Same(two16[0], two16[1], true));
        EXPECT_TRUE(dab_test::Same(two64[0], two64[1], true));
        EXPECT_TRUE(dab_test::Same(da64[0], da64[1], true));
        EXPECT_GT(PresentTiles(two16[0]), 0);
    }
}

// A run that the destination-alpha setter lays a tile at a time makes no tile where its samples are all 0:
// the tip's empty left half falls on the first tile column, its painted half on the second.
TEST(BltTipRotZoom, EmptyPartOfARunMakesNoTile)
{
    CImage8 tip = Noise8(23, 17, 5);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 12; ++x)
            *tip.PixelAddress(x, y) = 0;
    CImageTile64 dst[2] = {CImageTile64(256, 64), CImageTile64(256, 64)};
    const TSimdLevel levels[2] = {TSimdLevel::Plain, TSimdLevel::Avx2};
    for (int i = 0; i < 2; ++i) {
        CSimdLevelForTests simd(levels[i]);
        CBltInfo<TBpp64> info;
        info.opacity = 65535;
        info.color = TBpp64(100, 200, 300, 65535);
        BltTipRotZoom(&info, &dst[i], &tip, 0, nullptr, 0, 129, 30, 1.0, 0, 0, &PixelSetDA);
        EXPECT_EQ(dst[i].tiles[0], nullptr) << "level " << i;
        EXPECT_NE(dst[i].tiles[1], nullptr) << "level " << i;
    }
    EXPECT_TRUE(dab_test::Same(dst[0], dst[1], true));
}
