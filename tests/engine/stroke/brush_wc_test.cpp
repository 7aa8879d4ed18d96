#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_wc.h"
#include "engine/stroke/stroke_engine.h"

using namespace vesk;

namespace {

const TBpp32 kBrush = TBpp32(40, 120, 200, 255); // b, g, r, a
const TBpp32 kClear = TBpp32(10, 250, 90, 0);

void ExpectPaint(const CDovidBrushWC& wc, double r, double g, double b)
{
    EXPECT_DOUBLE_EQ(wc.red, r);
    EXPECT_DOUBLE_EQ(wc.green, g);
    EXPECT_DOUBLE_EQ(wc.blue, b);
}

} // namespace

TEST(BrushWC, InitializeTakesThePickByItsAlphaAndTheRatio)
{
    CDovidBrushWC wc;
    wc.Initialize32(kClear, kBrush, 1.0, 1.0);
    ExpectPaint(wc, 200, 120, 40);
    EXPECT_EQ(wc.water, 1.0);

    // Half the pick's alpha and half the ratio: a quarter of the way to the pick.
    wc.Initialize32(TBpp32(240, 120, 0, 254), kBrush, 0.5, 0.75);
    const double k = 254 / 255.0 * 0.5;
    ExpectPaint(wc, 200 + (0 - 200) * k, 120.0, 40 + (240 - 40) * k);
    EXPECT_EQ(wc.Color32(), TBpp32(uint8_t(40 + 200 * k), 120, uint8_t(200 - 200 * k), 191));

    wc.Initialize64(TBpp64(0, 0, 65535, 65535), Bpp64(kBrush), 0.5, 1.0);
    ExpectPaint(wc, 51400 + (65535 - 51400) * 0.5, 30840 * 0.5, 10280 * 0.5);
    EXPECT_EQ(wc.Color64(), TBpp64(5140, 15420, 58467, 65535));
}

TEST(BrushWC, GreyPaintIsADensity)
{
    CDovidBrushWC wc;
    // White has no ink: the brush density is 0, and half of a picked 200 gives 100.
    TBpp32 pick;
    pick.r = 200;
    wc.Initialize8(pick, TBpp32::FromWord(0xFFFFFFFF), 0.5, 0.5);
    EXPECT_DOUBLE_EQ(wc.baseGrey, 0);
    EXPECT_DOUBLE_EQ(wc.red, 100);
    EXPECT_EQ(wc.Color8(), 50);

    TBpp64 pick64;
    pick64.r = 10000;
    wc.Initialize16(pick64, TBpp64(0, 0, 0, 65535), 0.0, 1.0);
    EXPECT_DOUBLE_EQ(wc.red, 65535); // ratio 0: the pure brush colour, black = full density
    TBpp64 s;
    s.r = 5535;
    wc.Mix16(s, s, s, s, 0.5, 0.0, 0.25);
    EXPECT_DOUBLE_EQ(wc.red, 35535);
    EXPECT_DOUBLE_EQ(wc.water, 0.75);
    EXPECT_EQ(wc.Color16(), TBpp16(35535 * 0.75));
    wc.Mix16(s, s, s, s, 0.0, 1.0, 0);
    EXPECT_DOUBLE_EQ(wc.red, 65535);
}

TEST(BrushWC, MixWeighsSamplesByAlphaAndDriftsBack)
{
    CDovidBrushWC wc;
    wc.Initialize32(kClear, kBrush, 1.0, 1.0);
    wc.red = 10;
    // Four transparent samples and back 0: nothing changes but the water.
    wc.Mix32(kClear, kClear, kClear, kClear, 1.0, 0.0, 0.25);
    ExpectPaint(wc, 10, 120, 40);
    EXPECT_DOUBLE_EQ(wc.water, 0.75);
    // Back 1: exactly the brush colour.
    wc.Mix32(kClear, kClear, kClear, kClear, 1.0, 1.0, 0);
    ExpectPaint(wc, 200, 120, 40);

    // Two opaque blue samples and two transparent ones: the mean is blue, taken at half strength.
    const TBpp32 blue(255, 0, 0, 255);
    wc.Mix32(blue, kClear, blue, kClear, 1.0, 0.0, 0);
    ExpectPaint(wc, 200 - 200 * 0.5, 120 - 120 * 0.5, 40 + (255 - 40) * 0.5);

    // Any other mode only uses water.
    wc.mode = 7;
    wc.Mix32(blue, blue, blue, blue, 1.0, 1.0, 0.5);
    ExpectPaint(wc, 100, 60, 147.5);
    EXPECT_DOUBLE_EQ(wc.water, 0.25);
}

TEST(BrushWC, PigmentModeMixesReflectances)
{
    CDovidBrushWC wc;
    wc.mode = 1;
    wc.Initialize32(kClear, kBrush, 1.0, 1.0);
    // A transparent pick leaves the reflectance of the brush colour: the paint is its colour.
    const TBpp32 own = Bpp32(Reflect7(kBrush, wc.colorMode), wc.colorMode);
    ExpectPaint(wc, own.r, own.g, own.b);
    const double red = wc.red;
    const TBpp32 yellow(0, 255, 255, 255);
    wc.Mix32(yellow, yellow, yellow, yellow, 0.5, 0.0, 0);
    EXPECT_GT(wc.green, own.g + 20);
    EXPECT_TRUE(std::isfinite(wc.red));
    EXPECT_NE(wc.red, red);
}

TEST(BrushWC, WaterAndColourEdges)
{
    CDovidBrushWC wc;
    wc.Initialize32(kClear, kBrush, 1.0, 1.0);
    wc.ApplyWater(-1);
    EXPECT_EQ(wc.water, 1.0);
    wc.ApplyWater(2);
    EXPECT_EQ(wc.water, 0.0);
    EXPECT_EQ(wc.Color32().a, 0);
    EXPECT_EQ(wc.Color8(), 0);

    // Values outside the channel range or not a number never wrap.
    wc.water = 1;
    wc.red = 300;
    wc.green = -5;
    wc.blue = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(wc.Color32(), TBpp32(0, 0, 255, 255));
    wc.water = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(wc.Color32().a, 0);
}

// The stroke start picks up the layer under the pen by the kind's mix option.
TEST(BrushWC, InitWCPicksUpTheLayer)
{
    struct Case
    {
        int type, slot, value;
        bool pure; // the paint starts as the brush colour
    };
    for (const Case c :
         {Case{kBrushWC, 1, 100, true}, Case{kBrushWC, 1, 0, false}, Case{kBrushBitmapWC, 5, 100, true},
          Case{kBrushScatterWC, 7, 100, true}, Case{kBrushScatterWC, 7, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.value));
        CDovidBrushDensity d(256, 256);
        CImageTile32 layer(256, 256), copy(256, 256);
        const TBpp32 red(0, 0, 255, 255);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                layer.PixelSet(x, y, red);
        CBrushInfo brush;
        brush.SetType(c.type);
        brush.SetSize(20, true);
        brush.property.slots[c.slot].value = c.value;
        CBrushStroke stroke;
        stroke.SetInfo(&brush);
        CDovidBrushUpdateInfo info;
        info.foreColor = kBrush;
        CDovidBrush engine;
        engine.SetType(c.type);
        engine.Set32(nullptr, &layer, &copy, nullptr, &d);
        CStrokePoint start;
        start.x = 100;
        start.y = 100;
        engine.ResizeStrokeBuffer(&stroke, &info, start);
        ASSERT_EQ(engine.WCNum(), 1);
        EXPECT_EQ(engine.WC(0).water, 1.0);
        EXPECT_EQ(engine.WC(0).Color32(), c.pure ? kBrush : red);
        // Out-of-range copies are ignored.
        engine.InitWC(1, &stroke, &info, 100, 100);
        engine.InitWC(-1, &stroke, &info, 100, 100);
    }
}
