/*
 * Exercises the rectangle blits by drawing small pictures onto a cleared or marked destination and
 * reading pixels back. The blits take a per-pixel callback: Record stores the alpha that reaches
 * it, which exposes the opacity, mask and coverage arithmetic, while Blend composites for real,
 * which exposes colour and placement. Touched lists the pixels that changed, and Div255 recomputes
 * expected alphas in integers. The request object carries opacity, colour and mask settings into
 * the call, so a test sets them before it blits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vesk/blend/blend_formula_da.h"
#include "vesk/draw/rect_blit.h"

using namespace vesk;

namespace {

// Records the alpha it is handed in the destination pixel (and marks the pixel as touched).
void Record(TBpp32* d, const TBpp32*, uint8_t alpha)
{
    *d = TBpp32(1, 2, 3, alpha);
}

void Blend(TBpp32* d, const TBpp32* s, uint8_t alpha)
{
    PixelSetDA(d, s, alpha);
}

CImage32 Uniform(int w, int h, TBpp32 c)
{
    CImage32 image;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns an image.
    EXPECT_TRUE(image.Resize(w, h));
    image.Fill(c);
    return image;
}

// Lists changed pixels row by row, left to right, so tests may index the result. A pixel rewritten
// with its old value is not seen; Record therefore writes a fixed colour too, and even a call with
// alpha 0 shows on a cleared destination.
std::vector<std::pair<int, int>> Touched(const CImage32& image, TBpp32 untouched)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.PixelGet(x, y).Word() != untouched.Word()) out.emplace_back(x, y);
    return out;
}

uint32_t Div255(uint32_t v)
{
    // Equals v / 255 rounded down for products of two bytes: 254 gives 0, 255 gives 1, and 200 *
    // 128 = 25600 gives 100.
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

} // namespace

// A single opaque pixel half a pixel to the right lands on two pixels, half and half.
TEST(RectBlit, HalfPixelPositionSplitsOnePixelOverTwo)
{
    const CImage32 src = Uniform(1, 1, TBpp32::FromWord(0xFF3366CC));
    CImage32 dst = Uniform(32, 32, TBpp32());
    CBltInfo<TBpp32> info;
    info.opacity = 255;
    BltRectAA(&info, &dst, &src, &Blend, 10.5, 10);
    const auto touched = Touched(dst, TBpp32());
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_EQ(touched[0], std::make_pair(10, 10));
    EXPECT_EQ(touched[1], std::make_pair(11, 10));
    // 255 is odd, so the halves differ by one; together they still make up the full alpha.
    EXPECT_EQ(dst.PixelGet(10, 10).a, 128);
    EXPECT_EQ(dst.PixelGet(11, 10).a, 127);
}

// At a whole-pixel position the source is copied pixel for pixel; its transparent pixel and the extra
// column and row are left as they were.
TEST(RectBlit, WholePixelPositionCopiesExactly)
{
    CImage32 src = Uniform(3, 2, TBpp32::FromWord(0xFF102030));
    src.PixelSet(1, 0, TBpp32::FromWord(0xFFA0B0C0));
    src.PixelSet(2, 1, TBpp32());
    const TBpp32 marker = TBpp32::FromWord(0x80808080);
    CImage32 dst = Uniform(16, 16, marker);
    CBltInfo<TBpp32> info;
    BltRectAA(&info, &dst, &src, &Blend, 4, 5);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Destination (6, 6) maps to source (2, 1), the transparent pixel, so the marker must
            // survive there.
            const bool inside = x >= 4 && x < 7 && y >= 5 && y < 7 && !(x == 6 && y == 6);
            EXPECT_EQ(dst.PixelGet(x, y).Word(), inside ? src.PixelGet(x - 4, y - 5).Word() : marker.Word())
                << x << "," << y;
        }
}

// The request's mask in each mode, before or after, at three mask opacities, against the formulas.
TEST(RectBlit, MaskModesFollowTheirFormulas)
{
    const CImage32 src = Uniform(1, 1, TBpp32::FromWord(0xFFFFFFFF));
    CImage8 mask;
    ASSERT_TRUE(mask.Resize(1, 1));
    for (const uint32_t m : {0u, 77u, 200u, 255u})
        for (const int mode : {0, 1, 2})
            for (const bool first : {true, false})
                for (const uint32_t q : {255u, 128u, 0u})
                    for (const uint32_t opacity : {255u, 90u}) {
                        mask.PixelSet(0, 0, TBpp8(m));
                        CImage32 dst = Uniform(4, 4, TBpp32());
                        CBltInfo<TBpp32> info;
                        info.opacity = uint8_t(opacity);
                        info.mask = &mask;
                        info.maskMode = mode;
                        info.maskOpacity = int(q);
                        // The expected value below ignores this flag: with an opaque source at a
                        // whole-pixel position both orders must give the same alpha.
                        info.maskFirst = first;
                        BltRectAA(&info, &dst, &src, &Record, 1, 1);
                        uint32_t b = opacity;
                        if (mode == 2) {
                            b = Div255(b * m);
                            // Here the mask opacity is one more factor, so q 0 erases everything.
                            // With opacity 255, m 200 and q 128, b goes from 200 to 100.
                            if (q != 255) b = Div255(q * b);
                        } else if (mode == 1) {
                            uint32_t n = 255 - m;
                            if (q != 255) n = Div255(q * n);
                            // The inverted mask is subtracted and clamped at 0. For m 77, n is
                            // 178: opacity 90 ends at 0 with q 255, but q 128 reduces n to 89 and
                            // leaves 1.
                            b = b > n ? b - n : 0;
                        } else {
                            // Mixes the masked and the unmasked alpha by q, so q 0 switches the
                            // mask off instead of erasing. With opacity 255, m 77 and q 128 this
                            // is (128 * 77 + 127 * 255) / 255, rounded down to 165.
                            b = Div255(q * Div255(b * m) + (255 - q) * b);
                        }
                        EXPECT_EQ(dst.PixelGet(1, 1).a, b)
                            << "m " << m << " mode " << mode << " q " << q << " opacity " << opacity;
                    }
}

// The coverage form paints the request's colour at coverage times opacity.
TEST(RectBlit, CoverageSourcePaintsTheRequestColour)
{
    CImage8 src;
    ASSERT_TRUE(src.Resize(2, 1));
    src.PixelSet(0, 0, 200);
    src.PixelSet(1, 0, 0);
    CImage32 dst = Uniform(8, 8, TBpp32());
    CBltInfo<TBpp32> info;
    info.opacity = 128;
    info.color = TBpp32::FromWord(0xFF00FF00);
    BltRectAA(&info, &dst, &src, &Record, 2, 3);
    EXPECT_EQ(dst.PixelGet(2, 3).a, Div255(200 * 128));
    EXPECT_EQ(Touched(dst, TBpp32()).size(), 1u) << "a coverage of 0 touches nothing";
}

// The turned form: scale 0 draws nothing; angle 0 at scale 1 centres the picture on the centre.
TEST(RectBlit, TurnedBlitCentresAndScaleZeroDrawsNothing)
{
    const CImage32 src = Uniform(4, 4, TBpp32::FromWord(0xFFFFFFFF));
    CImage32 dst = Uniform(24, 24, TBpp32());
    CBltInfo<TBpp32> info;
    BltRectRotAA(&info, &dst, &src, 0, nullptr, 0, 0, 10, 12, 0, 0, &Record);
    EXPECT_TRUE(Touched(dst, TBpp32()).empty());
    BltRectRotAA(&info, &dst, &src, 0, nullptr, 0, 0, 10, 12, 1, 0, &Blend);
    const auto touched = Touched(dst, TBpp32());
    ASSERT_FALSE(touched.empty());
    int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
    for (const auto& [x, y] : touched)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    // First and last touched column must lie equally far from the centre; a range of 8 to 12, for
    // example, sums to 20.
    EXPECT_EQ(x0 + x1, 2 * 10);
    EXPECT_EQ(y0 + y1, 2 * 12);
    for (int k = 0; k <= x1 - x0; ++k)
        EXPECT_NEAR(dst.PixelGet(x0 + k, 12).a, dst.PixelGet(x1 - k, 12).a, 1) << k;
}

// The level blend: t 0 shows the source's colour, t 1 the half level's.
TEST(RectBlit, LevelBlendEndsAreEitherSource)
{
    const TBpp32 a = TBpp32::FromWord(0xFF2040C0), b = TBpp32::FromWord(0xFFC04020);
    const CImage32 src = Uniform(16, 16, a), half = Uniform(8, 8, b);
    for (const auto& [t, want] : {std::pair{0.0, a}, std::pair{1.0, b}}) {
        CImage32 dst = Uniform(40, 40, TBpp32());
        CBltInfo<TBpp32> info;
        // The sampled pixel is the centre of a 16-pixel picture, so the turn by 0.3 brings no edge
        // coverage into it and the colour can be compared exactly.
        BltRectRotTri(&info, &dst, &src, &half, t, 0, nullptr, 0, 0, 20, 20, 1, 0.3, &Blend);
        EXPECT_EQ(dst.PixelGet(20, 20).Word(), want.Word()) << t;
    }
}

// Positions far away and values that are no numbers draw nothing in any form.
TEST(RectBlit, FarAndNonFinitePlacesDrawNothing)
{
    const CImage32 src = Uniform(4, 4, TBpp32::FromWord(0xFFFFFFFF)), half = Uniform(2, 2, TBpp32());
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const double v : {1e9, -1e9, nan, inf}) {
        CImage32 dst = Uniform(16, 16, TBpp32());
        CBltInfo<TBpp32> info;
        BltRectAA(&info, &dst, &src, &Record, v, 3);
        BltRectAA(&info, &dst, &src, &Record, 3, v);
        BltRectRotAA(&info, &dst, &src, 0, nullptr, 0, 0, v, 8, 1, 0, &Record);
        // A scale of 1e9 is finite and positive and could legitimately cover the destination, so
        // NaN takes its place; the negative scale stays in and must draw nothing.
        BltRectRotAA(&info, &dst, &src, 0, nullptr, 0, 0, 8, 8, v == 1e9 ? nan : v, 0, &Record);
        // Any finite angle is a valid turn, so both large values are replaced by NaN here.
        BltRectRotAA(&info, &dst, &src, 0, nullptr, 0, 0, 8, 8, 1, v == 1e9 || v == -1e9 ? nan : v, &Record);
        BltRectRotTri(&info, &dst, &src, &half, 0.5, 0, nullptr, 0, 0, 8, v, 1, 0, &Record);
        EXPECT_TRUE(Touched(dst, TBpp32()).empty()) << v;
    }
}

// A tile mask limits the turned blit to its extent and scales the alpha inside.
TEST(RectBlit, TileMaskLimitsAndScales)
{
    const CImage32 src = Uniform(8, 8, TBpp32::FromWord(0xFFFFFFFF));
    CImageTile<CImage8, 128> mask;
    ASSERT_TRUE(mask.Resize(10, 20));
    mask.Fill(TBpp8(128));
    CImage32 dst = Uniform(20, 20, TBpp32());
    CBltInfo<TBpp32> info;
    BltRectRotAA(&info, &dst, &src, 0, &mask, 0, 0, 10, 10, 1, 0, &Record);
    for (const auto& [x, y] : Touched(dst, TBpp32()))
        EXPECT_LT(x, 10) << "outside the mask";
    // The 8-pixel picture around x = 10 reaches past the 10-pixel-wide mask. Column 9 is the last
    // one inside it and well within the picture, so only the mask scales the alpha: 128 * 255 /
    // 255 = 128. This also proves that something was drawn, which the loop alone would not.
    EXPECT_EQ(dst.PixelGet(9, 10).a, Div255(128 * 255));
}

// Mirror 1 flips the picture left to right, 2 top to bottom.
TEST(RectBlit, MirrorModesFlipThePicture)
{
    const TBpp32 left = TBpp32::FromWord(0xFFFF0000), right = TBpp32::FromWord(0xFF0000FF);
    CImage32 src = Uniform(8, 8, left);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            src.PixelSet(x, y, right);
    for (const int mirror : {0, 1}) {
        CImage32 dst = Uniform(32, 32, TBpp32());
        CBltInfo<TBpp32> info;
        BltRectRotAA(&info, &dst, &src, mirror, nullptr, 0, 0, 16, 16, 2, 0, &Blend);
        // At scale 2 the picture spans about 16 pixels around 16, so 12 and 20 fall in the middle
        // of its two halves, away from the outer edges and from the colour change at the centre.
        EXPECT_EQ(dst.PixelGet(12, 16).Word(), (mirror ? right : left).Word()) << mirror;
        EXPECT_EQ(dst.PixelGet(20, 16).Word(), (mirror ? left : right).Word()) << mirror;
    }
    // The same two colours are now stacked: the one called left fills the upper rows and right the
    // lower ones, so mirror 2 must show right above the centre.
    CImage32 top = Uniform(8, 8, left);
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            top.PixelSet(x, y, right);
    CImage32 dst = Uniform(32, 32, TBpp32());
    CBltInfo<TBpp32> info;
    BltRectRotAA(&info, &dst, &top, 2, nullptr, 0, 0, 16, 16, 2, 0, &Blend);
    EXPECT_EQ(dst.PixelGet(16, 12).Word(), right.Word());
    EXPECT_EQ(dst.PixelGet(16, 20).Word(), left.Word());
}
