/*
 * Checks that each preset builder tried here yields the expected gradient, at two levels. The
 * first tests compare the builders' output (name, type, spread, repeat and anchors) with
 * hand-written rows, using exact comparison for positions. The later ones pass a red foreground
 * and a blue background to Make and probe single entries of the resulting table, where the
 * foreground and background anchors get their real colours. The random preset has no fixed result,
 * so it is tested by the order of its brightness.
 */
#include "vesk/draw/gradient_preset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

using M = CGradMapMaker;

// TBpp32 takes its channels in the order blue, green, red, alpha, so the 255 in third place is
// red.
constexpr TBpp32 kRed(0, 0, 255, 255);
constexpr TBpp32 kBlue(255, 0, 0, 255);

TBpp32 Rgb(uint32_t rgb)
{
    // The word holds alpha in its top byte, then red, green and blue, so 0xE00000 becomes opaque
    // red 224.
    return TBpp32::FromWord(0xFF000000u | rgb);
}

struct TAnchorRow
{
    M::ColorType type;
    // Read only when type is ColorSpec; the foreground and background rows leave it at 0.
    uint32_t rgb; // for own colours
    double alpha;
    double pos;
};

struct TPresetRow
{
    // This pointer type admits builders that take just a name. Linear3 is called with three
    // colours as well, so it has a check of its own further down.
    CGradMapMaker (*make)(nstring);
    const char* name;
    TGradType type;
    TGradSpread spread;
    int repeat;
    // One curve for the whole preset: each anchor, the last one included, is compared with it.
    M::Interp interp;
    std::vector<TAnchorRow> anchors;
};

constexpr M::ColorType F = M::ColorFore, B = M::ColorBG, S = M::ColorSpec;

} // namespace

TEST(CGradMapPreset, NamesAndAnchors)
{
    // Positions are compared for exact equality, so the rows repeat the products (5 * sixth, 3 *
    // 0.2) instead of rounder forms that would give a different double.
    const double sixth = 1.0 / 6;
    // clang-format off
    const std::vector<TPresetRow> rows = {
        {CGradMapPreset::ForeBG, "Fore Color -> BG Color", GradLinear, GradPad, 1, M::InterpLinear,
         {{F, 0, 1, 0}, {B, 0, 1, 1}}},
        {CGradMapPreset::BGFore2, "BG Color -> Fore Color 2", GradLinear, GradPad, 1, M::InterpSmooth50,
         {{B, 0, 1, 0}, {F, 0, 1, 1}}},
        // The last anchor follows the flat one before it (only its colour): white.
        {CGradMapPreset::BarberPole2, "Barber Pole 2", GradLinear, GradRepeat, 1, M::InterpFlat,
         {{S, 0xE00000, 1, 0}, {S, 0xFFFFFF, 0, 0.25}, {S, 0x0000E0, 1, 0.5}, {S, 0xFFFFFF, 0, 0.75},
          {S, 0xFFFFFF, 1, 1}}},
        {CGradMapPreset::Stripe2, "Stripe (34:66)", GradLinear, GradRepeat, 1, M::InterpFlat,
         {{F, 0, 1, 0}, {B, 0, 1, 0.34}, {F, 0, 1, 1}}},
        {CGradMapPreset::StripeB4, "Stripe (10:90)", GradLinear, GradRepeat, 1, M::InterpFlat,
         {{F, 0, 1, 0}, {F, 0, 0, 0.1}, {F, 0, 1, 1}}},
        {CGradMapPreset::Spectrum, "Spectrum", GradLinear, GradPad, 1, M::InterpSmooth,
         {{S, 0xFF00FF, 1, 0}, {S, 0x0000FF, 1, 0.2}, {S, 0x00FFFF, 1, 0.4}, {S, 0x00FF00, 1, 3 * 0.2},
          {S, 0xFFFF00, 1, 0.8}, {S, 0xFF0000, 1, 1}}},
        // Red at the end, not magenta.
        {CGradMapPreset::Spectrum2, "Spectrum 2", GradLinear, GradRepeat, 1, M::InterpFlat,
         {{S, 0xFF00FF, 1, 0}, {S, 0x0000FF, 1, sixth}, {S, 0x00FFFF, 1, 2 * sixth}, {S, 0x00FF00, 1, 0.5},
          {S, 0xFFFF00, 1, 4 * sixth}, {S, 0xFF0000, 1, 5 * sixth}, {S, 0xFF0000, 1, 1}}},
        {CGradMapPreset::TransForeTrans, "", GradLinear, GradPad, 1, M::InterpSmooth50,
         {{F, 0, 0, 0}, {F, 0, 1, 0.5}, {F, 0, 0, 1}}},
        {CGradMapPreset::Sky5, "", GradLinear, GradPad, 1, M::InterpLinear,
         {{S, 0xBEC9CB, 1, 0}, {S, 0xD3DBD0, 1, 0.25}, {S, 0xF6EDD0, 1, 0.5}, {S, 0xFEF1BC, 1, 0.75},
          {S, 0xFEE78B, 1, 0.875}, {S, 0xE48C4C, 1, 1}}},
        {CGradMapPreset::HeartCatch3, "", GradConic, GradRepeat, 10, M::InterpFlat,
         {{S, 0xC8A6D8, 1, 0}, {S, 0xFF51B8, 1, 0.25}, {S, 0x6AD6FF, 1, 0.5}, {S, 0xFFE70F, 1, 0.75},
          {S, 0xFFE70F, 1, 1}}},
        {CGradMapPreset::HeartCatch4, "", GradConic, GradRepeat, 5, M::InterpQuint,
         {{S, 0xC8A6D8, 1, 0}, {S, 0xFF51B8, 1, 0.25}, {S, 0x6AD6FF, 1, 0.5}, {S, 0xFFE70F, 1, 0.75},
          {S, 0xC8A6D8, 1, 1}}},
    };
    // clang-format on
    for (const TPresetRow& row : rows) {
        const nstring name = utf8_to_nstring(row.name);
        const M g = row.make(name);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(g.GetName(), name);
        EXPECT_EQ(g.GetType(), row.type);
        EXPECT_EQ(g.GetSpread(), row.spread);
        EXPECT_EQ(g.GetRepeat(), row.repeat);
        EXPECT_TRUE(g.GetAA());
        EXPECT_EQ(g.GetHue(), 0);
        // This has to be fatal: the loop below indexes the anchors by the row's length and would
        // read past the end of a shorter list.
        ASSERT_EQ(g.AnchorNum(), int(row.anchors.size()));
        for (size_t i = 0; i < row.anchors.size(); ++i) {
            const M::Anchor& a = g.anchors[i];
            const TAnchorRow& want = row.anchors[i];
            EXPECT_EQ(a.pos, want.pos) << i;
            EXPECT_EQ(a.colorType, want.type) << i;
            EXPECT_EQ(a.alpha, want.alpha) << i;
            EXPECT_EQ(a.interp, row.interp) << i;
            // Fore and background anchors store opaque black.
            EXPECT_EQ(a.color, want.type == S ? Rgb(want.rgb) : TBpp32(0, 0, 0, 255)) << i;
        }
        // Both states set, so nothing to revert, and nothing imported.
        EXPECT_FALSE(g.Changed());
        EXPECT_TRUE(g.HasDefault());
        EXPECT_EQ(g.AnchorSrcNum(), g.AnchorNum());
        EXPECT_TRUE(g.ImportFileName().empty());
    }
}

TEST(CGradMapPreset, PositionsWrittenAsLongDecimals)
{
    const M spectrum = CGradMapPreset::Spectrum(nstring());
    // The double product 3 * 0.2 lands just above the double nearest to 0.6, so replacing it with
    // the literal 0.6 in the preset would fail here.
    EXPECT_EQ(spectrum.anchors[3].pos, 0.6000000000000001);
    EXPECT_NE(spectrum.anchors[3].pos, 0.6);
    const M spectrum2 = CGradMapPreset::Spectrum2(nstring());
    const double expected[] = {
        0, 0.16666666666666666, 0.3333333333333333, 0.5, 0.6666666666666666, 0.8333333333333333, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(spectrum2.anchors[size_t(i)].pos, expected[i]) << i;
    // Five times the rounded sixth gives 0.8333333333333333, while 5.0 / 6 rounds to the next
    // double up.
    EXPECT_NE(spectrum2.anchors[5].pos, 5.0 / 6);
    EXPECT_EQ(CGradMapPreset::StripeB2(nstring()).anchors[1].pos, 0.34);
}

// The last anchor takes the colour of the one before it only if that one is flat: the barber pole
// ends on white, while Linear3 keeps the blue it was given.
TEST(CGradMapPreset, LastAnchorFollowsAFlatOne)
{
    const M barber = CGradMapPreset::BarberPole(nstring());
    EXPECT_EQ(barber.anchors.back().color, Rgb(0xFFFFFF));
    const M linear = CGradMapPreset::Linear3(nstring(), kRed, Rgb(0x00FF00), kBlue);
    EXPECT_EQ(linear.anchors.back().color, kBlue);
    EXPECT_EQ(linear.anchors[1].pos, 0.5);
}

TEST(CGradMapPreset, StripeTables)
{
    CGradMap<TBpp32> map;
    ASSERT_TRUE(CGradMapPreset::Stripe(nstring()).Make(&map, kRed, kBlue));
    // The step at position 0.5 falls at 0.5 * 65535 = 32767.5, cut to 32767, which makes 32766 the
    // last red entry and 32767 the first blue one.
    for (int k : {0, 20000, 32766})
        EXPECT_EQ(map.entries[size_t(k)], kRed) << k;
    for (int k : {32767, 50000, 65534, 65535})
        EXPECT_EQ(map.entries[size_t(k)], kBlue) << k;

    ASSERT_TRUE(CGradMapPreset::StripeB(nstring()).Make(&map, kRed, kBlue));
    EXPECT_EQ(map.entries[100], kRed);
    // The second stripe is the foreground at alpha 0. Its red byte stays, so the entry is
    // transparent red and not transparent black.
    EXPECT_EQ(map.entries[40000], TBpp32(0, 0, 255, 0));
    EXPECT_EQ(map.entries[65535], TBpp32(0, 0, 255, 0));

    // The steps at quarters start near entries 16383, 32767 and 49151, so the four probes hit one
    // stripe each. These anchors carry their own colours, so the red and blue passed in have no
    // effect.
    ASSERT_TRUE(CGradMapPreset::BarberPole2(nstring()).Make(&map, kRed, kBlue));
    EXPECT_EQ(map.entries[100], Rgb(0xE00000));
    EXPECT_EQ(map.entries[20000], TBpp32(255, 255, 255, 0));
    EXPECT_EQ(map.entries[40000], Rgb(0x0000E0));
    EXPECT_EQ(map.entries[60000], TBpp32(255, 255, 255, 0));

    // A flat last segment keeps its colour to the end of the table.
    ASSERT_TRUE(CGradMapPreset::Spectrum2(nstring()).Make(&map, kRed, kBlue));
    EXPECT_EQ(map.entries[65535], Rgb(0xFF0000));
    EXPECT_EQ(map.entries[0], Rgb(0xFF00FF));
    // A smooth ramp ends on its last colour.
    ASSERT_TRUE(CGradMapPreset::Spectrum(nstring()).Make(&map, kRed, kBlue));
    EXPECT_EQ(map.entries[65535], Rgb(0xFF0000));
}

TEST(CGradMapPreset, RandomRunsDarkToBright)
{
    NRandomGuard guard(12345);
    // The colours differ from draw to draw, so only what must hold for each of them is checked:
    // brightness by ARGB2Y does not fall from one anchor to the next, and ties are allowed.
    for (int i = 0; i < 50; ++i) {
        const M g = CGradMapPreset::Random(nstring());
        ASSERT_EQ(g.AnchorNum(), 3);
        EXPECT_LE(ARGB2Y(g.anchors[0].color), ARGB2Y(g.anchors[1].color));
        EXPECT_LE(ARGB2Y(g.anchors[1].color), ARGB2Y(g.anchors[2].color));
        EXPECT_EQ(g.anchors[0].color.a, 255);
        EXPECT_EQ(g.anchors[2].pos, 1);
    }
}
