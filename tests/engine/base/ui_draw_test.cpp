/*
 * Checks UI drawing by reading pixels back from small in-memory images. Cases prepare an image,
 * call a CDovidUI or gradient routine on it, and compare the result with literal values or with a
 * reference blended through the same pixel calls. The gradient cases exercise DrawGradColor
 * directly, and the preview cases then expect gradients laid over a checkerboard. Cases that
 * switch dark mode run in a fixture that switches it back, because the plain cases never set the
 * mode themselves and would inherit it. One case involves no pixels and checks the number mapping
 * of the latency slider.
 */
#include "engine/base/ui_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "engine/base/dovid.h"
#include "vesk/color/color_convert.h"
#include "vesk/draw/gradient_draw.h"

using namespace vesk;

namespace {

// Dark mode is process-wide: every case leaves it off.
class UIDraw : public ::testing::Test
{
protected:
    void TearDown() override { CDovid::SetDarkMode(false); }
};

using Points = std::set<std::pair<int, int>>;

// The border pixels of the rectangle.
void AddRing(Points& p, int x, int y, int w, int h)
{
    // Corners are inserted by both loops; the set keeps one copy, so overlapping edges and
    // overlapping rings need no special handling.
    for (int i = 0; i < w; ++i) {
        p.insert({x + i, y});
        p.insert({x + i, y + h - 1});
    }
    for (int j = 0; j < h; ++j) {
        p.insert({x, y + j});
        p.insert({x + w - 1, y + j});
    }
}

Points Drawn(const CImage32& image)
{
    // Alpha alone decides whether a pixel counts as drawn, so the image has to be cleared before
    // the call under test. The colour needs its own check.
    Points p;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.PixelGet(x, y).a != 0) p.insert({x, y});
    return p;
}

// New images hold whatever their memory held.
void Clear(CImage32& image)
{
    image.Fill(0, 0, image.Width(), image.Height(), TBpp32());
}

// The words are written alpha first, then red, green and blue.
const TBpp32 kRed = TBpp32::FromWord(0xffff0000);
const TBpp32 kBlack = TBpp32::FromWord(0xff000000);
const TBpp32 kWhite = TBpp32::FromWord(0xffffffff);

} // namespace

TEST(UIDrawLatency, SliderMapsBothWays)
{
    // Positions up to 40 stand for themselves, and later ones advance by ten: index 45 gives 40 +
    // 5 * 10 = 90. The local slider has an extra first position for -1, which moves everything
    // else up by one, so 90 sits at index 46 there.
    const struct
    {
        int index, value;
    } global[] = {{0, 0}, {40, 40}, {41, 50}, {42, 60}, {45, 90}},
      local[] = {{0, -1}, {1, 0}, {41, 40}, {42, 50}, {46, 90}};
    for (const auto& c : global) {
        EXPECT_EQ(CDovidUI::BrushLatencyIndexToValue_Global(c.index), c.value) << c.index;
        EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Global(c.value), c.index) << c.value;
    }
    for (const auto& c : local) {
        EXPECT_EQ(CDovidUI::BrushLatencyIndexToValue_Local(c.index), c.value) << c.index;
        EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Local(c.value), c.index) << c.value;
    }
    // Levels between the steps fall to the step below.
    EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Global(95), 45);
    EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Local(95), 46);
    // The round trip runs well past the table above. If two positions shared a value, for example
    // through a clamp at the top, the way back could not return both indices and the loop would
    // fail.
    for (int i = 0; i <= 60; ++i) {
        EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Global(CDovidUI::BrushLatencyIndexToValue_Global(i)), i);
        EXPECT_EQ(CDovidUI::BrushLatencyValueToIndex_Local(CDovidUI::BrushLatencyIndexToValue_Local(i)), i);
    }
}

TEST_F(UIDraw, ColoursFollowDarkMode)
{
    const struct
    {
        // Getters are stored rather than colours, because the colour has to be fetched again after
        // each mode switch.
        TBpp32 (*get)();
        uint32_t light, dark;
    } colours[] = {
        {CDovidUI::ListBG, 0xffffffff, 0xff5c5c5c},
        {CDovidUI::ListText, 0xff000000, 0xffffffff},
        {CDovidUI::ListText2, 0xff606060, 0xffc0c0c0},
        {CDovidUI::ListOutside, 0xff808080, 0xff4a4747},
        {CDovidUI::CanvasOutside, 0xff707070, 0xff383838},
        {CDovidUI::BrushSizeBG, 0xffffffff, 0xff505050},
        {CDovidUI::BrushSizeMax, 0xff808080, 0xffa0a0a0},
        {CDovidUI::BrushSizeMin, 0xff000000, 0xff707070},
        {CDovidUI::BrushSizeAsterisk, 0xff404040, 0xffc0c0c0},
        {CDovidUI::BrushColorFore, 0xff000000, 0xffc0c0c0},
        {CDovidUI::BrushColorBG, 0xffffffff, 0xff202020},
        {CDovidUI::Checker0, 0xffffffff, 0xff585858},
        {CDovidUI::Checker1, 0xffe8e8e8, 0xff404040},
    };
    for (bool dark : {false, true}) {
        CDovid::SetDarkMode(dark);
        for (const auto& c : colours)
            EXPECT_EQ(c.get().Word(), dark ? c.dark : c.light) << std::hex << c.light;
    }
}

TEST_F(UIDraw, ListHighlights)
{
    // Builds the expected colour by blending onto one white pixel with PixelSetDA, so the
    // comparison follows that call's rounding instead of a hand-computed value.
    const auto filled = [](TBpp32 c, uint8_t o) {
        CImage32 ref(1, 1);
        ref.Fill(0, 0, 1, 1, kWhite);
        ref.PixelSetDA(0, 0, c, o);
        return ref.PixelGet(0, 0).Word();
    };
    CImage32 image(8, 4);
    image.Fill(0, 0, 8, 4, kWhite);
    // Four strips, each two pixels wide, share one image. The samples below sit at the last column
    // and bottom row of each strip, so a fill that stops short is noticed, and so is a neighbour
    // that spills over its left edge onto them.
    CDovidUI::ListFillActive(&image, 0, 0, 2, 4, true);
    CDovidUI::ListFillActive(&image, 2, 0, 2, 4, false);
    CDovidUI::ListFillHover(&image, 4, 0, 2, 4);
    CDovid::SetDarkMode(true);
    CDovidUI::ListFillHover(&image, 6, 0, 2, 4);
    // Dark mode is on by now, although the first three strips were filled in light mode. The
    // expected values therefore rely on UIColorHighlight giving the same colour in both modes.
    EXPECT_EQ(image.PixelGet(1, 3).Word(), filled(UIColorHighlight(), 196));
    EXPECT_EQ(image.PixelGet(3, 3).Word(), filled(UIColorHighlight(), 148));
    EXPECT_EQ(image.PixelGet(5, 3).Word(), filled(UIColorHighlight(), 24));
    // White over white: the dark hover changes nothing here but must not take the highlight colour.
    EXPECT_EQ(image.PixelGet(7, 3).Word(), kWhite.Word());
    // Black makes the dark hover visible: 0x0c is 12 on each channel, which is what white at
    // opacity 12 leaves on black.
    CImage32 grey(1, 1);
    grey.Fill(0, 0, 1, 1, kBlack);
    CDovidUI::ListFillHover(&grey, 0, 0, 1, 1);
    EXPECT_EQ(grey.PixelGet(0, 0).Word(), 0xff0c0c0cu);
}

TEST(UIDrawBox, ThicknessGrowAndNarrowBoxes)
{
    // Both the line thickness and the grow distance follow the scale. With scale 2 and grow -1,
    // the box at 2 with width 14 moves in by 2 on each side, giving 4 and 14 - 4 = 10, and the
    // second ring lies one pixel further in, at 5 with width 8.
    const struct
    {
        const char* name;
        int x, y, w, h, grow;
        double scale;
        int ringCount;
        std::array<int, 4> rings[2];
    } cases[] = {
        {"half scale draws one pixel", 5, 5, 6, 6, 0, 0.5, 1, {{5, 5, 6, 6}}},
        {"scale 2 grow -1 insets by 2", 2, 2, 14, 14, -1, 2.0, 2, {{4, 4, 10, 10}, {5, 5, 8, 8}}},
        {"scale 2 grow 1 outsets by 2", 6, 6, 4, 4, 1, 2.0, 2, {{4, 4, 8, 8}, {5, 5, 6, 6}}},
        {"width 1 is drawn as width 2", 5, 5, 1, 4, 0, 1.0, 1, {{5, 5, 2, 4}}},
        {"negative scale draws nothing", 5, 5, 6, 6, 0, -1.0, 0, {}},
    };
    for (const auto& c : cases) {
        CImage32 image(20, 20);
        Clear(image);
        CDovidUI::DrawBox(&image, c.x, c.y, c.w, c.h, c.grow, kRed, 255, c.scale);
        Points expected;
        for (int i = 0; i < c.ringCount; ++i)
            AddRing(expected, c.rings[i][0], c.rings[i][1], c.rings[i][2], c.rings[i][3]);
        // Comparing whole sets catches surplus pixels as well as missing ones.
        EXPECT_EQ(Drawn(image), expected) << c.name;
        for (const auto& [x, y] : expected)
            EXPECT_EQ(image.PixelGet(x, y), kRed) << c.name << " " << x << "," << y;
    }
}

TEST(UIDrawBox, FolderFramesFadeInward)
{
    CImage32 image(20, 20);
    Clear(image);
    CDovidUI::DrawBoxFolder(&image, 2, 2, 16, 16, kRed, 1.0);
    // One alpha per ring, from the outside in. The box covers 2 to 17 on both axes, so ring i has
    // its left side at 2 + i and its far corner at 17 - i. A corner blended by both of its edges
    // would come out denser, about 162 + 162 * 93 / 255 = 221 on the outer ring.
    const int alpha[] = {162, 162, 128, 64, 48};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(image.PixelGet(2 + i, 10).a, alpha[i]) << i;      // left side of ring i
        EXPECT_EQ(image.PixelGet(17 - i, 17 - i).a, alpha[i]) << i; // bottom-right corner, composited once
    }
    // Column 7 is where a sixth ring would start, so this confirms that the frame ends after five.
    EXPECT_EQ(image.PixelGet(7, 10).a, 0);
}

TEST_F(UIDraw, GearColourKeepsAlpha)
{
    for (bool dark : {false, true}) {
        CDovid::SetDarkMode(dark);
        // The icon is recoloured in place, so each mode needs a fresh one.
        CImage32 icon(2, 1);
        Clear(icon);
        icon.PixelSet(0, 0, TBpp32::FromWord(0x80ff0000));
        CDovidUI::ApplyGearColor(icon);
        EXPECT_EQ(icon.PixelGet(0, 0).Word(), dark ? 0x80dcdcdcu : 0x80808080u);
        EXPECT_EQ(icon.PixelGet(1, 0).a, 0);
    }
}

TEST(UIDrawGradient, PlainColourValues)
{
    // Mode 2 writes alpha = v onto a transparent image, so the alpha reads the gradient value directly.
    const auto valueAt = [](TGradType type, TGradSpread spread, double x1, double y1, int x, int y) {
        CImage32 image(200, 200);
        Clear(image);
        CGradParam param;
        param.Set(0, 0, x1, y1, type, spread);
        EXPECT_TRUE(DrawGradColor(image, nullptr, NRECT(0, 0, 200, 200), 0, 0, param, GradColorClearFore,
                                  kBlack, kWhite, false));
        return int(image.PixelGet(x, y).a);
    };
    // Half-way points differ by a step or two between the paths (126 to 129), and the exact values
    // pin that rounding. On the diagonal, the point (30, 0) projects to 30 * 100 / 20000 = 0.15 of
    // the length, and 0.15 * 255 gives 38. The padded radial shape uses the squared distance: 0.5
    // * 0.5 * 255 gives 63, not 127.
    const struct
    {
        const char* name;
        TGradType type;
        TGradSpread spread;
        double x1, y1;
        int x, y, value;
    } cases[] = {
        {"linear pad inside", GradLinear, GradPad, 100, 0, 50, 7, 128},
        {"linear pad past the end", GradLinear, GradPad, 100, 0, 150, 7, 255},
        {"linear repeat", GradLinear, GradRepeat, 100, 0, 150, 7, 128},
        {"linear reflect", GradLinear, GradReflect, 100, 0, 150, 7, 127},
        {"linear along a diagonal", GradLinear, GradPad, 100, 100, 30, 0, 38},
        {"radial pad by squared distance", GradRadial, GradPad, 100, 0, 50, 0, 63},
        {"radial pad outside", GradRadial, GradPad, 100, 0, 0, 120, 255},
        {"radial repeat by distance", GradRadial, GradRepeat, 100, 0, 150, 0, 126},
        {"radial reflect", GradRadial, GradReflect, 100, 0, 150, 0, 129},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueAt(c.type, c.spread, c.x1, c.y1, c.x, c.y), c.value) << c.name;
}

TEST(UIDrawGradient, MaskAndDegenerateShapes)
{
    CImage32 image(4, 1);
    Clear(image);
    CImageTile8 mask(4, 1);
    for (int x = 0; x < 4; ++x)
        mask.PixelSet(x, 0, 0);
    mask.PixelSet(1, 0, 128);
    mask.PixelSet(2, 0, 255);
    CGradParam param;
    // The gradient is far longer than the image, so its value stays near 0 where the mask is open:
    // at x = 1 it is 255 / 1000, which rounds to 0. The alpha read below is therefore the mask's
    // own.
    param.Set(0, 0, 1000, 0, GradLinear, GradPad);
    // The mask is read one pixel to the right of the image position; pixel 3 reads outside it.
    EXPECT_TRUE(
        DrawGradColor(image, &mask, NRECT(0, 0, 4, 1), 1, 0, param, GradColorForeClear, kRed, kWhite, false));
    EXPECT_EQ(image.PixelGet(0, 0).a, 128);
    EXPECT_EQ(image.PixelGet(1, 0).a, 255);
    EXPECT_EQ(image.PixelGet(2, 0).a, 0);
    EXPECT_EQ(image.PixelGet(3, 0).a, 0);

    CImage32 blank(4, 4);
    Clear(blank);
    // A line whose start and end coincide has no direction, and the conic shape is not drawn in
    // this colour mode. Both calls still report success. Red and white are opaque, so a single
    // painted pixel would show up in Drawn.
    param.Set(1, 1, 1, 1, GradLinear, GradPad);
    EXPECT_TRUE(DrawGradColor(blank, nullptr, NRECT(0, 0, 4, 4), 0, 0, param, GradColorForeBack, kRed, kWhite,
                              false));
    param.Set(0, 0, 3, 3, GradConic, GradPad);
    EXPECT_TRUE(DrawGradColor(blank, nullptr, NRECT(0, 0, 4, 4), 0, 0, param, GradColorForeBack, kRed, kWhite,
                              false));
    EXPECT_TRUE(Drawn(blank).empty());
}

TEST(UIDrawGradient, PreviewLinearPadEnds)
{
    CImage32 image(200, 20), checker(200, 20);
    // The reference checkerboard has the size of the preview, so the same coordinates can be
    // compared in both.
    checker.FillChecker(kWhite, TBpp32::FromWord(0xffd0d0d0), CDovid::MagShift(8));
    CGradMapMaker maker;
    CGradMap<TBpp32> map32;
    CGradMap<TBpp64> map64;
    CDovidUI::DrawGradPreview(image, GradColorForeClear, GradLinear, GradPad, kRed, kWhite, maker, map32,
                              map64);
    for (int y : {0, 10, 19}) {
        EXPECT_EQ(image.PixelGet(0, y), kRed) << y;
        CImage32 ref(1, 1);
        ref.PixelSet(0, 0, checker.PixelGet(199, y));
        // The last column is not completely clear: it still carries red at alpha 1 over the
        // checkerboard. The inequality below makes sure that this last step is really painted.
        ref.PixelSetDA(0, 0, TBpp32::FromWord(0x01ff0000), 255);
        EXPECT_EQ(image.PixelGet(199, y), ref.PixelGet(0, 0)) << y;
        EXPECT_NE(image.PixelGet(199, y), checker.PixelGet(199, y)) << y;
    }
    EXPECT_TRUE(map32.entries.empty()); // the tables are only built in the map mode
}

TEST(UIDrawGradient, PreviewConicInColourModesIsCheckerOnly)
{
    CImage32 checker(64, 32);
    checker.FillChecker(kWhite, TBpp32::FromWord(0xffd0d0d0), CDovid::MagShift(8));
    CGradMapMaker maker;
    CGradMap<TBpp32> map32;
    CGradMap<TBpp64> map64;
    for (TGradColor mode : {GradColorForeBack, GradColorForeClear, GradColorClearFore}) {
        CImage32 image(64, 32);
        // The image starts out red, so a pixel the preview leaves untouched differs from the
        // checkerboard and stops the case.
        image.Fill(0, 0, 64, 32, kRed);
        CDovidUI::DrawGradPreview(image, mode, GradConic, GradPad, kBlack, kWhite, maker, map32, map64);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.PixelGet(x, y), checker.PixelGet(x, y)) << mode << " " << x << "," << y;
    }
}

TEST(UIDrawGradient, PreviewMapModeTakesTheDefinition)
{
    CGradMapMaker maker;
    // Shape, spread and smoothing are set to differ from the arguments passed to the preview or to
    // be recognisable in the built table, which shows where each setting came from.
    maker.Init({}, GradRadial, GradReflect);
    maker.SetAA(false);
    maker.AddAnchor(CGradMapMaker::ColorFore, 1.0, CGradMapMaker::InterpLinear, 0.0);
    maker.AddAnchor(CGradMapMaker::ColorBG, 1.0, CGradMapMaker::InterpLinear, 1.0);
    CGradMap<TBpp32> map32;
    CGradMap<TBpp64> map64;
    CImage32 image(50, 40);
    // The shape and spread passed in give way to the definition's.
    CDovidUI::DrawGradPreview(image, GradColorMap, GradLinear, GradPad, kRed, kBlack, maker, map32, map64);
    EXPECT_EQ(map32.type, GradRadial);
    EXPECT_EQ(map32.spread, GradReflect);
    EXPECT_FALSE(map32.aa);
    ASSERT_EQ(map32.entries.size(), size_t(kGradTableSize));
    ASSERT_EQ(map64.entries.size(), size_t(kGradTableSize));
    EXPECT_EQ(map32.entries.front(), kRed);

    CImage32 ref(50, 40);
    ref.FillChecker(kWhite, TBpp32::FromWord(0xffd0d0d0), CDovid::MagShift(8));
    CGradParam param;
    // The preview places the shape relative to the image. For 50 by 40, the centre (10, 8) is a
    // fifth of each side, and the end point (30, 32) is three fifths across and four fifths down.
    param.Set(10, 8, 30, 32, GradRadial, GradReflect);
    param.aa = false;
    CGradMap<TBpp32> refMap;
    maker.Make(&refMap, kRed, kBlack);
    DrawGradMap(ref, nullptr, NRECT(0, 0, 50, 40), 0, 0, param, refMap);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.PixelGet(x, y), ref.PixelGet(x, y)) << x << "," << y;
    // At the centre the distance is 0, which selects the first table entry. That is the opaque
    // foreground colour, so the checkerboard does not show through.
    EXPECT_EQ(image.PixelGet(10, 8), kRed);
}
