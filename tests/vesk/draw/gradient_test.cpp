/*
 * Checks how a list of colour anchors becomes a table of kGradTableSize entries, and how that list
 * is edited, reversed and restored. Most tests build a CGradMapMaker, pass it through Table32 or
 * Table64, which call Make for 8-bit or 16-bit channels, and probe entries near the ends and at
 * the steps. The maker holds two states, the current one and a source copy. Close with true and
 * SetAsDefault fill the source, Changed compares the two, and Revert goes back to it. Expected
 * values depend on fractions being cut off, not rounded, so a change in the arithmetic shows up as
 * an error of one.
 */
#include "vesk/draw/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

using M = CGradMapMaker;

constexpr TBpp32 kRed(0, 0, 255, 255);
constexpr TBpp32 kBlue(255, 0, 0, 255);
constexpr TBpp32 kGreen(0, 255, 0, 255);

// The arguments run alpha, red, green, blue, the reverse of TBpp32's constructor. The casts to int
// make a failure print numbers instead of characters.
void ExpectColor(const TBpp32& c, int a, int r, int g, int b)
{
    EXPECT_EQ(int(c.a), a);
    EXPECT_EQ(int(c.r), r);
    EXPECT_EQ(int(c.g), g);
    EXPECT_EQ(int(c.b), b);
}

// The list is returned without a call to Close or SetAsDefault, so its source copy is still empty.
// Its two colours are settled only when Make receives a foreground and a background.
M ForeToBack(M::Interp interp = M::InterpLinear)
{
    M g;
    g.AddAnchor(M::ColorFore, 1, interp, 0);
    g.AddAnchor(M::ColorBG, 1, interp, 1);
    return g;
}

CGradMap<TBpp32> Table32(const M& g, TBpp32 fore = kRed, TBpp32 back = kBlue)
{
    CGradMap<TBpp32> map;
    // The checks here cannot be ASSERTs, because those need a function returning void. A failed
    // Make is reported and the map is still returned.
    EXPECT_TRUE(g.Make(&map, fore, back));
    EXPECT_EQ(map.entries.size(), size_t(kGradTableSize));
    return map;
}

CGradMap<TBpp64> Table64(const M& g, TBpp32 fore = kRed, TBpp32 back = kBlue)
{
    // The foreground and background stay 8-bit colours here too; Make widens them, so 255 becomes
    // 65535 and 200 becomes 200 * 257 = 51400.
    CGradMap<TBpp64> map;
    EXPECT_TRUE(g.Make(&map, fore, back));
    EXPECT_EQ(map.entries.size(), size_t(kGradTableSize));
    return map;
}

} // namespace

TEST(CGradParam, DefaultsAndSetKeepsSwitches)
{
    CGradParam p;
    EXPECT_EQ(p.x0, 100);
    EXPECT_EQ(p.y0, 100);
    EXPECT_EQ(p.x1, 200);
    EXPECT_EQ(p.y1, 150);
    EXPECT_EQ(p.type, GradLinear);
    EXPECT_EQ(p.spread, GradPad);
    EXPECT_TRUE(p.aa);
    EXPECT_FALSE(p.protectAlpha);
    // Both switches are moved away from their defaults first, so a Set that reset them would be
    // noticed.
    p.aa = false;
    p.protectAlpha = true;
    p.Set(1, 2, 3, 4, GradConic, GradReflect);
    EXPECT_EQ(p.x0, 1);
    EXPECT_EQ(p.y1, 4);
    EXPECT_EQ(p.type, GradConic);
    EXPECT_EQ(p.spread, GradReflect);
    EXPECT_FALSE(p.aa);
    EXPECT_TRUE(p.protectAlpha);
}

TEST(CGradMapMaker, TwoColourRampEndsOnTheLastColour)
{
    const CGradMap<TBpp32> map = Table32(ForeToBack());
    ExpectColor(map.entries[0], 255, 255, 0, 0);
    // At 32767 of 65535 the change is 255 * 0.49999 = 127.498, cut toward zero to 127. Red is
    // therefore 255 - 127 = 128 and blue 0 + 127 = 127.
    ExpectColor(map.entries[32767], 255, 128, 0, 127);
    ExpectColor(map.entries[65534], 255, 1, 0, 254);
    // The last entry is the last anchor's own colour, not one step short of it.
    ExpectColor(map.entries[65535], 255, 0, 0, 255);

    const CGradMap<TBpp64> deep = Table64(ForeToBack());
    EXPECT_EQ(deep.entries[0], Bpp64(kRed));
    EXPECT_EQ(deep.entries[65535], Bpp64(kBlue));
    // Halfway in 16-bit channels: 65535 + int(-65535 * 32767 / 65535).
    EXPECT_EQ(deep.entries[32767], TBpp64(32767, 0, 32768, 65535));
}

TEST(CGradMapMaker, ResolvedAlphaOfEachColourType)
{
    struct Case
    {
        M::Anchor first;
        int alpha32;
        int alpha64;
    };
    // The opacity scales 255 for foreground and background anchors, whose stored alpha byte is
    // ignored: the second case stores 0 and still gives 0.25 * 255 = 63.75, cut to 63. An own
    // colour scales its stored alpha instead: 200 * 0.5 = 100, or 51400 * 0.5 = 25700 in 16 bits.
    const Case cases[] = {
        {{0, M::ColorFore, TBpp32(0, 0, 0, 255), 0.5, M::InterpFlat}, 127, 32767},
        {{0, M::ColorBG, TBpp32(0, 0, 0, 0), 0.25, M::InterpFlat}, 63, 16383},
        {{0, M::ColorSpec, TBpp32(10, 20, 30, 200), 0.5, M::InterpFlat}, 100, 25700},
    };
    for (const Case& c : cases) {
        M g;
        g.AddAnchor(c.first);
        // Green must not appear in the table: the flat first anchor holds up to the final entry,
        // even though this anchor is the last.
        g.AddAnchor(kGreen, 1, M::InterpLinear, 1);
        const CGradMap<TBpp32> map = Table32(g);
        const CGradMap<TBpp64> deep = Table64(g);
        // A flat segment holds its first anchor's resolved colour and alpha all the way.
        for (int k : {0, 20000, 65535}) {
            EXPECT_EQ(int(map.entries[k].a), c.alpha32) << k;
            EXPECT_EQ(int(deep.entries[k].a), c.alpha64) << k;
        }
        const TBpp32 rgb = c.first.colorType == M::ColorFore ? kRed
                           : c.first.colorType == M::ColorBG ? kBlue
                                                             : c.first.color;
        EXPECT_EQ(map.entries[40000].r, rgb.r);
        EXPECT_EQ(map.entries[40000].b, rgb.b);
    }
}

TEST(CGradMapMaker, InterpolationCurves)
{
    struct Case
    {
        M::Interp interp;
        double at25, at75;
    };
    // With t = 0.25, smoothstep 3t² - 2t³ gives 0.1875 - 0.03125 = 0.15625, and Smooth50 is its
    // mean with the linear 0.25. The cubic curve gives 4t³ = 0.0625 and the quintic 16t⁵ =
    // 0.015625. The values at 0.75 are one minus these.
    const Case cases[] = {
        {M::InterpFlat, 0, 0},
        {M::InterpLinear, 0.25, 0.75},
        {M::InterpSmooth50, (0.15625 + 0.25) * 0.5, (0.84375 + 0.75) * 0.5},
        {M::InterpSmooth, 0.15625, 0.84375},
        {M::InterpCubic, 0.0625, 0.9375},
        {M::InterpQuint, 0.015625, 0.984375},
    };
    M g;
    for (const Case& c : cases) {
        M::Anchor a;
        a.interp = c.interp;
        double t = 0.25;
        // Interpolate overwrites t and takes the curve from the anchor passed in, so g can stay
        // without anchors, and t must be set again before the next call.
        g.Interpolate(a, t);
        EXPECT_DOUBLE_EQ(t, c.at25) << c.interp;
        t = 0.75;
        g.Interpolate(a, t);
        EXPECT_DOUBLE_EQ(t, c.at75) << c.interp;
        // Curves other than flat keep 0 and 1 in place, which lets neighbouring segments meet
        // exactly at the anchor's colour.
        for (double end : {0.0, 1.0}) {
            t = end;
            g.Interpolate(a, t);
            EXPECT_EQ(t, c.interp == M::InterpFlat ? 0.0 : end) << c.interp;
        }
    }
    M::Anchor unknown;
    // A value outside the enumeration leaves t as it is, which amounts to a linear curve.
    unknown.interp = M::Interp(9);
    double t = 0.3;
    g.Interpolate(unknown, t);
    EXPECT_EQ(t, 0.3);
}

TEST(CGradMapMaker, CurveShapesTheTable)
{
    // Running from black to red 200 makes the red channel a direct reading of the curve.
    const CGradMap<TBpp32> map =
        Table32(ForeToBack(M::InterpSmooth), TBpp32(0, 0, 0, 255), TBpp32(0, 0, 200, 255));
    // A quarter of the way along, smoothstep has covered 0.15625 of the distance: int(200 x 0.15626).
    EXPECT_EQ(int(map.entries[16384].r), 31);
    EXPECT_EQ(int(map.entries[65535].r), 200);
}

TEST(CGradMapMaker, RepeatIsClampedAndCopiesTheSequence)
{
    const CGradMap<TBpp32> once = Table32(ForeToBack());
    struct Case
    {
        int repeat;
        int used;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{3, 3}, Case{40, 32}}) {
        M g = ForeToBack();
        g.SetRepeat(c.repeat);
        // The setter stores the number as given, -5 or 40 included; the limit of 1 to 32 applies
        // only when the table is built.
        EXPECT_EQ(g.GetRepeat(), c.repeat);
        const CGradMap<TBpp32> map = Table32(g);
        // For a repeat of 40, 32 copies are used, each 65535 / 32 = 2047 entries long. Entry 1023
        // of a copy then equals entry 1023 * 32 = 32736 of the single sequence.
        const int step = 65535 / c.used;
        for (int r = 0; r < c.used; ++r)
            for (int i : {0, step / 2, step - 1})
                ASSERT_EQ(map.entries[r * step + i], once.entries[std::min(i * c.used, 65534)])
                    << c.repeat << " " << r << " " << i;
        // Integer division leaves a remainder: 32 copies fill 65504 entries, and the last 32 keep
        // what the unrepeated gradient has at the same index.
        for (int k = c.used * step; k < 65536; ++k)
            ASSERT_EQ(map.entries[k], once.entries[k]) << c.repeat << " " << k;
    }
}

TEST(CGradMapMaker, HueRotation)
{
    struct Case
    {
        int hue;
        TBpp32 from;
        TBpp32 to;
    };
    const Case cases[] = {
        {180, kRed, TBpp32(255, 255, 0, 255)},
        {120, kRed, kGreen},
        {240, kRed, kBlue},
        {360, kRed, kRed},
        {90, TBpp32(128, 128, 128, 255), TBpp32(128, 128, 128, 255)}, // greys have no hue
    };
    for (const Case& c : cases) {
        M g;
        // Both anchors share one colour, so the whole table should be uniform and any index can be
        // probed. The opacity of 0.5 gives alpha 127, which shows that the rotation leaves alpha
        // alone.
        g.AddAnchor(c.from, 0.5, M::InterpLinear, 0);
        g.AddAnchor(c.from, 0.5, M::InterpLinear, 1);
        g.SetHue(c.hue);
        const CGradMap<TBpp32> map = Table32(g);
        for (int k : {0, 30000, 65535}) {
            EXPECT_EQ(map.entries[k].r, c.to.r) << c.hue << " " << k;
            EXPECT_EQ(map.entries[k].g, c.to.g) << c.hue << " " << k;
            EXPECT_EQ(map.entries[k].b, c.to.b) << c.hue << " " << k;
            // Alpha is never hue-rotated.
            EXPECT_EQ(int(map.entries[k].a), 127) << c.hue << " " << k;
        }
    }
    M g;
    g.AddAnchor(kRed, 1, M::InterpLinear, 0);
    g.AddAnchor(kRed, 1, M::InterpLinear, 1);
    g.SetHue(180);
    const CGradMap<TBpp64> deep = Table64(g);
    // Half a turn takes red to cyan at the full 16-bit range, 65535 in blue and green.
    EXPECT_EQ(deep.entries[1000], TBpp64(65535, 65535, 0, 65535));
}

TEST(CGradMapMaker, TooFewAnchorsGiveAGreyRamp)
{
    M g;
    // A single anchor does not make a segment, so its red and its position are ignored. The
    // expected greys match k * 255 / 65536 cut to an integer: 127.5 gives 127 at entry 32768, and
    // the last entry stops at 254.
    g.AddAnchor(kRed, 1, M::InterpLinear, 0.3);
    const CGradMap<TBpp32> map = Table32(g);
    ExpectColor(map.entries[0], 255, 0, 0, 0);
    ExpectColor(map.entries[32768], 255, 127, 127, 127);
    ExpectColor(map.entries[65535], 255, 254, 254, 254);
    const CGradMap<TBpp64> deep = Table64(M());
    EXPECT_EQ(deep.entries[0], TBpp64(0, 0, 0, 65535));
    EXPECT_EQ(deep.entries[65535], TBpp64(65534, 65534, 65534, 65535));
    // An owner that left the scale at 0 gets black rather than a wrapped opacity.
    CGradMap<TBpp32> unset;
    // The scale is read from the map that receives the table, not from the maker. At 0 it flattens
    // the grey ramp to black, while alpha stays at 255.
    unset.fullScale = 0;
    ASSERT_TRUE(M().Make(&unset, kRed, kBlue));
    ExpectColor(unset.entries[65535], 255, 0, 0, 0);
}

TEST(CGradMapMaker, TransferTablesMapChannelsThroughBothDirections)
{
    uint8_t identity[256], invert[256];
    for (int i = 0; i < 256; ++i) {
        identity[i] = uint8_t(i);
        invert[i] = uint8_t(255 - i);
    }
    const M g = ForeToBack();
    CGradMap<TBpp32> plain, same, inverted, onlyOne;
    ASSERT_TRUE(g.Make(&plain, kRed, kBlue));
    ASSERT_TRUE(g.Make(&same, kRed, kBlue, identity, identity));
    // The last argument is the inverse table. Swapping only that one for an inversion turns the
    // middle entry's red 128 and blue 127 into 127 and 128.
    ASSERT_TRUE(g.Make(&inverted, kRed, kBlue, identity, invert));
    ASSERT_TRUE(g.Make(&onlyOne, kRed, kBlue, identity, nullptr));
    EXPECT_EQ(same.entries, plain.entries);
    EXPECT_EQ(onlyOne.entries, plain.entries);
    // Channels are inverted, alpha is not.
    ExpectColor(inverted.entries[0], 255, 0, 255, 255);
    ExpectColor(inverted.entries[32767], 255, 127, 255, 128);

    // The 16-bit version needs a table entry for each channel value, hence 65536 of them.
    std::vector<uint64_t> fwd(65536), inv(65536);
    for (int i = 0; i < 65536; ++i) {
        fwd[size_t(i)] = uint64_t(i);
        // Only the low 16 bits of an inverse entry count.
        inv[size_t(i)] = (uint64_t(7) << 32) | uint64_t(65535 - i);
    }
    CGradMap<TBpp64> deep;
    ASSERT_TRUE(g.Make(&deep, kRed, kBlue, fwd.data(), inv.data()));
    // Red becomes cyan, but alpha stays 65535, although the inverse table would send that value to
    // 0.
    EXPECT_EQ(deep.entries[0], TBpp64(65535, 65535, 0, 65535));
}

TEST(CGradMapMaker, MakeRefusesANullTable)
{
    // The cast names the table type wanted; a bare nullptr would not tell the two apart.
    EXPECT_FALSE(ForeToBack().Make(static_cast<CGradMap<TBpp32>*>(nullptr), kRed, kBlue));
    EXPECT_FALSE(ForeToBack().Make(static_cast<CGradMap<TBpp64>*>(nullptr), kRed, kBlue));
}

TEST(CGradMapMaker, UnclosedAndDegenerateAnchorListsStillFillTheTable)
{
    // Positions outside 0 ... 1 (or not numbers) cannot reach outside the table.
    M wide;
    // The pair spans -0.5 to 1.5, so entry 0 lies at t = 0.25: red is 255 - int(63.75) = 192 and
    // blue 63. The segment is clipped to the table, not squeezed into it.
    wide.AddAnchor(kRed, 1, M::InterpLinear, -0.5);
    wide.AddAnchor(kBlue, 1, M::InterpLinear, 1.5);
    const CGradMap<TBpp32> w = Table32(wide);
    // A quarter and three quarters of the way from red to blue.
    ExpectColor(w.entries[0], 255, 192, 0, 63);
    ExpectColor(w.entries[65535], 255, 64, 0, 191);
    M huge;
    huge.AddAnchor(kRed, 1, M::InterpLinear, 0);
    // Scaled by the table size, this position is far beyond the range of an int, so it has to be
    // limited before it becomes an index. The table covers so little of the segment that its last
    // entry is still plain red.
    huge.AddAnchor(kBlue, 1, M::InterpLinear, 1e30);
    const CGradMap<TBpp32> h = Table32(huge);
    EXPECT_EQ(h.entries[65535], kRed);

    M nan;
    nan.AddAnchor(kRed, 1, M::InterpLinear, std::numeric_limits<double>::quiet_NaN());
    // An infinite opacity ends up as full alpha, since the last entry must equal opaque blue.
    nan.AddAnchor(kBlue, std::numeric_limits<double>::infinity(), M::InterpLinear, 1);
    const CGradMap<TBpp32> n = Table32(nan);
    EXPECT_EQ(n.entries[0], kRed);
    EXPECT_EQ(n.entries[65535], kBlue);

    // Before the first anchor: its stored colour; two anchors at one place: a step to the last colour.
    M same;
    // The segment between these two has no length to divide by. Both sit at 0.5 * 65535, cut to
    // 32767, so red fills the entries before that and blue starts right there.
    same.AddAnchor(kRed, 1, M::InterpLinear, 0.5);
    same.AddAnchor(kBlue, 1, M::InterpLinear, 0.5);
    const CGradMap<TBpp32> s = Table32(same);
    EXPECT_EQ(s.entries[0], kRed);
    EXPECT_EQ(s.entries[32766], kRed);
    EXPECT_EQ(s.entries[32767], kBlue);
    EXPECT_EQ(s.entries[65535], kBlue);

    // A pair whose positions fall is skipped; the table stays complete.
    M back;
    back.AddAnchor(kRed, 1, M::InterpLinear, 0);
    back.AddAnchor(kGreen, 1, M::InterpLinear, 0.6);
    // The positions fall from 0.6 to 0.4 here. Only the table's size and its last entry are
    // checked, so the colours around the overlap are left open.
    back.AddAnchor(kBlue, 1, M::InterpLinear, 0.4);
    back.AddAnchor(kRed, 1, M::InterpLinear, 1);
    const CGradMap<TBpp32> b = Table32(back);
    EXPECT_EQ(b.entries[65535], kRed);
}

TEST(CGradMapMaker, CloseNormalisesTheEnds)
{
    M g;
    g.AddAnchor(kRed, 1, M::InterpFlat, 0.2);
    g.AddAnchor(kGreen, 1, M::InterpFlat, 0.5);
    g.AddAnchor(kBlue, 1, M::InterpLinear, 0.7);
    // The first anchor moves to 0 and the last to 1, while the middle one stays at 0.5. The second
    // argument decides whether the result is also copied to the source, which is why the source
    // count is still 0 after this call and 3 after the next.
    g.Close(g.anchors, false);
    EXPECT_EQ(g.anchors[0].pos, 0);
    EXPECT_EQ(g.anchors[1].pos, 0.5);
    EXPECT_EQ(g.anchors[2].pos, 1.0);
    // After a flat anchor the last one takes its colour (only the colour).
    EXPECT_EQ(g.anchors[2].color, kGreen);
    EXPECT_EQ(g.anchors[2].interp, M::InterpLinear);
    EXPECT_EQ(g.AnchorSrcNum(), 0);
    g.Close(g.anchors, true);
    EXPECT_EQ(g.AnchorSrcNum(), 3);
    EXPECT_FALSE(g.Changed());

    // A gradient of only flat anchors ends with the second-to-last colour.
    const CGradMap<TBpp32> map = Table32(g);
    EXPECT_EQ(map.entries[32766], kRed);
    EXPECT_EQ(map.entries[32767], kGreen);
    EXPECT_EQ(map.entries[65535], kGreen);

    M one;
    one.AddAnchor(kRed, 1, M::InterpFlat, 0.4);
    // Close needs at least two anchors: a single one keeps its position, and even with true
    // nothing reaches the source.
    one.Close(one.anchors, true);
    EXPECT_EQ(one.anchors[0].pos, 0.4);
    EXPECT_EQ(one.AnchorSrcNum(), 0);
}

TEST(CGradMapMaker, AnchorEditing)
{
    M g;
    g.AddAnchor(M::ColorFore, 0.2, M::InterpSmooth, 0);
    g.AddAnchor(TBpp32(10, 21, 255, 100), 1.0, M::InterpLinear, 1);
    ASSERT_EQ(g.AnchorNum(), 2);
    EXPECT_EQ(g.GetAnchor(0)->color, TBpp32(0, 0, 0, 255));
    EXPECT_EQ(g.GetAnchor(1)->colorType, M::ColorSpec);
    for (int bad : {-1, 2})
        EXPECT_EQ(g.GetAnchor(bad), nullptr);
    EXPECT_EQ(g.GetAnchorSrc(0), nullptr);

    // Nothing at the last index or outside.
    for (int bad : {-1, 1, 5}) {
        // This overload inserts a new anchor halfway between the given index and the one after it,
        // so the last index has no partner and the call does nothing.
        g.AddAnchor(bad, kRed, kBlue);
        EXPECT_EQ(g.AnchorNum(), 2);
    }
    // The left anchor is a foreground one, so the mean uses the colour passed here, not the stored
    // black: red (201 + 255) / 2 = 228, green 21 / 2 cut to 10, alpha (51 + 100) / 2 cut to 75.
    // The opacity is the mean of 0.2 and 1, and the curve comes from the left anchor.
    g.AddAnchor(0, TBpp32(0, 0, 201, 51), kBlue);
    ASSERT_EQ(g.AnchorNum(), 3);
    // The reference points into the anchor vector, so it is used only before the removals below,
    // which can leave it referring to something else.
    const M::Anchor& mid = *g.GetAnchor(1);
    EXPECT_EQ(mid.pos, 0.5);
    EXPECT_EQ(mid.colorType, M::ColorSpec);
    // Per byte the floor of the mean, the foreground's alpha byte included.
    EXPECT_EQ(mid.color, TBpp32(5, 10, 228, 75));
    EXPECT_DOUBLE_EQ(mid.alpha, 0.6);
    EXPECT_EQ(mid.interp, M::InterpSmooth);

    // Index 3 is one past the end and, like -1, is ignored.
    g.RemoveAnchor(3);
    g.RemoveAnchor(-1);
    EXPECT_EQ(g.AnchorNum(), 3);
    g.RemoveAnchor(1);
    EXPECT_EQ(g.AnchorNum(), 2);
    EXPECT_EQ(g.GetAnchor(1)->pos, 1);
}

TEST(CGradMapMaker, InvertAnchor)
{
    M g;
    g.AddAnchor(kRed, 1, M::InterpLinear, 0);
    g.AddAnchor(kGreen, 0.5, M::InterpSmooth, 0.3);
    g.AddAnchor(kBlue, 1, M::InterpCubic, 1);
    const std::vector<M::Anchor> before = g.anchors;
    g.InvertAnchor();
    EXPECT_EQ(g.anchors[0].color, kBlue);
    EXPECT_DOUBLE_EQ(g.anchors[1].pos, 0.7);
    EXPECT_EQ(g.anchors[1].interp, M::InterpSmooth);
    // Inverting twice restores the list, but 1 - (1 - 0.3) is not exactly 0.3 in doubles, so
    // positions get a tolerance while colours and curves must match.
    g.InvertAnchor();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(g.anchors[i].pos, before[i].pos, 1e-15);
        EXPECT_EQ(g.anchors[i].color, before[i].color);
        EXPECT_EQ(g.anchors[i].interp, before[i].interp);
    }

    // A stepped gradient mirrors its steps: red then blue becomes blue then red.
    M s;
    s.AddAnchor(kRed, 1, M::InterpFlat, 0);
    s.AddAnchor(kBlue, 1, M::InterpFlat, 0.5);
    s.AddAnchor(kGreen, 1, M::InterpFlat, 1);
    s.Close(s.anchors, false);
    // Close has already turned the last anchor blue. Plain reversal would give blue, blue, red,
    // and since a flat segment shows its left colour, the red would vanish. The inversion must
    // therefore move the colours so that each step keeps its own stretch.
    s.InvertAnchor();
    const CGradMap<TBpp32> map = Table32(s);
    EXPECT_EQ(map.entries[0], kBlue);
    EXPECT_EQ(map.entries[32766], kBlue);
    EXPECT_EQ(map.entries[32767], kRed);
    EXPECT_EQ(map.entries[65535], kRed);

    M empty;
    empty.InvertAnchor();
    EXPECT_EQ(empty.AnchorNum(), 0);
}

TEST(CGradMapMaker, SourceStateAndButtons)
{
    M g = ForeToBack();
    g.SetName(utf8_to_nstring("Mine"));
    // Nothing has been stored as the source yet, so two anchors against none counts as a change.
    EXPECT_TRUE(g.Changed());
    EXPECT_TRUE(g.RevertButtonEnabled());
    g.SetHasDefault(false);
    // Reverting needs both a change and a default to return to, whereas setting the default needs
    // only a change.
    EXPECT_FALSE(g.RevertButtonEnabled());
    EXPECT_TRUE(g.DefaultButtonEnabled());
    g.SetAsDefault();
    EXPECT_FALSE(g.Changed());
    EXPECT_FALSE(g.DefaultButtonEnabled());

    // GetAnchor gives direct access to the live anchor. The edit passes through no setter, so
    // Changed has to compare contents to see it.
    g.GetAnchor(1)->alpha = 0.9;
    EXPECT_TRUE(g.Changed());
    g.Revert();
    EXPECT_FALSE(g.Changed());
    EXPECT_EQ(g.GetAnchor(1)->alpha, 1);
    g.SetRepeat(2);
    EXPECT_TRUE(g.Changed());
    g.Revert();
    g.RemoveAnchor(0);
    EXPECT_TRUE(g.Changed());
    g.Revert();

    // Init resets the current properties and anchors only.
    g.SetHue(40);
    g.SetImportFileName(utf8_to_nstring("a.qvg"));
    // The import name and the two source anchors survive Init, so the export name is still the
    // imported one. Once that is cleared, the name given here takes over.
    g.Init(utf8_to_nstring("New"), GradRadial, GradRepeat);
    EXPECT_EQ(g.GetHue(), 0);
    EXPECT_EQ(g.GetType(), GradRadial);
    EXPECT_EQ(g.GetSpread(), GradRepeat);
    EXPECT_EQ(g.AnchorNum(), 0);
    EXPECT_EQ(g.AnchorSrcNum(), 2);
    EXPECT_EQ(g.ExportFileName(), utf8_to_nstring("a.qvg"));
    g.SetImportFileName(nstring());
    EXPECT_EQ(g.ExportFileName(), utf8_to_nstring("New"));
}
