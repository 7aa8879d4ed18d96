#include "engine/brush/input_control.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TBpp64 Rgb(uint16_t r, uint16_t g, uint16_t b, uint16_t a = 40000)
{
    return TBpp64(b, g, r, a);
}

} // namespace

TEST(BrushInputControl, GetCombinesPressureAndSpeed)
{
    enum { None = 0, Pressure = 1, Speed = 2, Altitude = 4 };
    struct Case
    {
        int enabled;
        int activated;
        bool invertPressure;
        double p, s, want;
    };
    const Case cases[] = {
        {None, None, false, 0.3, 0.9, 1},                            // nothing enabled
        {Pressure, Pressure, false, 0.3, 0.9, 0.3},                  // identity curve
        {Pressure, None, false, 0.3, 0.9, 0.3},                      // not activated: p itself
        {Pressure, None, true, 0.3, 0.9, 0.3},                       // ... whatever the curve
        {Pressure | Speed, Speed, true, 0.3, 0.5, 0.3},              // ... and whatever the speed
        {Pressure, Pressure, false, 1.2, 0.9, 1},                    // out of range counts as 1
        {Pressure, Pressure, false, -0.1, 0.9, 1},                   //
        {Pressure, Pressure, true, 0.25, 0.9, 0.75},                 // through the table
        {Speed, Speed, false, 0.3, 0.9, 0.9},                        // speed alone
        {Speed, None, false, 0.3, 0.9, 1},                           // speed not activated: 1
        {Pressure | Speed, Pressure | Speed, false, 0.3, 0.9, 0.27}, // the product
        {Pressure | Speed, Pressure | Speed, false, 0.3, 1.5, 0.3},  // speed out of range
        {Altitude, Altitude, false, 0.3, 0.9, 1},                    // altitude is never combined
    };
    for (const Case& c : cases) {
        CBrushInputControl ic;
        ic.enabled[0] = c.enabled & Pressure;
        ic.enabled[1] = c.enabled & Speed;
        ic.enabled[2] = c.enabled & Altitude;
        if (c.invertPressure) ic.curves[0].Invert();
        // Activate builds the tables of the enabled sources; disable the rest for it.
        const bool keep[3] = {ic.enabled[0], ic.enabled[1], ic.enabled[2]};
        ic.enabled[0] = c.activated & Pressure;
        ic.enabled[1] = c.activated & Speed;
        ic.enabled[2] = c.activated & Altitude;
        ic.Activate();
        for (int k = 0; k < 3; ++k)
            ic.enabled[k] = keep[k];
        EXPECT_NEAR(ic.Get(c.p, c.s), c.want, 1e-4) << c.enabled << " " << c.activated << " " << c.p;
    }
}

TEST(BrushInputControl, NamesTablesAndReset)
{
    EXPECT_EQ(CBrushInputControl::Source("speed"), 1);
    EXPECT_EQ(CBrushInputControl::Source("azimuth"), 3);
    EXPECT_EQ(CBrushInputControl::Source("Speed"), 0);
    EXPECT_EQ(CBrushInputControl::Source("tilt"), 0);
    EXPECT_EQ(CBrushInputControl::String(2), "altitude");
    EXPECT_EQ(CBrushInputControl::String(7), "");
    EXPECT_EQ(CBrushInputControl::String(-1), "");

    CBrushInputControl ic;
    ic.enabled[1] = true;
    ic.Activate();
    EXPECT_TRUE(ic.tables[0].empty());
    ASSERT_EQ(ic.tables[1].size(), 65536u);
    ic.ClearInvert();
    EXPECT_FALSE(ic.enabled[1]);
    EXPECT_EQ(ic.tables[1].size(), 65536u); // Clear keeps the tables
    EXPECT_EQ(ic.curves[3].points.front().y, 1);
    EXPECT_EQ(ic.curves[3].points.back().y, 0);
    ic.Deactivate();
    EXPECT_TRUE(ic.tables[1].empty());
}

TEST(BrushColorOfs, FullLightnessOffsetsAndHueTurns)
{
    const TBpp64 colours[] = {Rgb(52000, 9000, 30000), Rgb(1000, 2000, 60000), Rgb(30000, 30000, 30000)};
    for (const TBpp64& c0 : colours) {
        CBrushColorOfs ofs;
        ofs.space = CBrushColorOfs::SpaceHLS;
        ofs.light = 100;
        TBpp64 c = c0;
        ofs.Apply(c);
        EXPECT_EQ(c, Rgb(65535, 65535, 65535, c0.a));
        ofs.light = -100;
        c = c0;
        ofs.Apply(c);
        EXPECT_EQ(c, Rgb(0, 0, 0, c0.a));
        // HCL: luma +100 gives white, -100 black.
        ofs.space = CBrushColorOfs::SpaceHCL;
        c = c0;
        ofs.Apply(c);
        EXPECT_EQ(c, Rgb(0, 0, 0, c0.a));
        ofs.light = 100;
        c = c0;
        ofs.Apply(c);
        EXPECT_EQ(c, Rgb(65535, 65535, 65535, c0.a));
    }
    // Saturation -100 in HLS gives the grey of the lightness; +100 in HCL saturates a colour.
    CBrushColorOfs ofs;
    ofs.space = CBrushColorOfs::SpaceHLS;
    ofs.sat = -100;
    TBpp64 c = Rgb(65535, 0, 0);
    ofs.Apply(c);
    EXPECT_EQ(c, Rgb(32767, 32767, 32767));
    // A hue turn of 120 degrees takes red to green.
    ofs.sat = 0;
    ofs.hue = 120;
    c = Rgb(65535, 0, 0);
    ofs.Apply(c);
    EXPECT_EQ(c, Rgb(0, 65535, 0));
    ofs.space = CBrushColorOfs::SpaceHCL;
    c = Rgb(65535, 0, 0);
    ofs.Apply(c);
    EXPECT_LT(c.r, 2000);
    EXPECT_GT(c.g, c.b);

    // Zero offsets change nothing, in any space; an HLS offset of zero is still not default.
    ofs.space = CBrushColorOfs::SpaceHLS;
    ofs.Clear();
    EXPECT_FALSE(ofs.IsDefault());
    ofs.space = 7;
    ofs.light = 50;
    c = Rgb(1, 2, 3);
    ofs.Apply(c);
    EXPECT_EQ(c, Rgb(1, 2, 3));
    EXPECT_TRUE(CBrushColorOfs().IsDefault());
}

TEST(BrushColorJitter, WindowsStayInsideTheUnitRange)
{
    struct Case
    {
        double v, amount, r, want;
    };
    const Case cases[] = {
        {0.5, 40, 0, 0.3},    {0.5, 40, 1, 0.7},  {0.5, 40, 0.5, 0.5}, // centred
        {0.9, 40, 1, 1.0},    {0.9, 40, 0, 0.6},                       // shifted down at the top
        {0.1, 40, 0, 0.0},    {0.1, 40, 1, 0.4},                       // shifted up at the bottom
        {0.3, 100, 0, 0.0},   {0.3, 100, 1, 1.0},                      // the whole range
        {0.25, 0, 0.8, 0.25},                                          // no jitter
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CBrushColorJitter::ApplyJitterLS(c.v, c.amount, c.r), c.want, 1e-12) << c.v << " " << c.r;

    CBrushColorJitter j;
    j.alpha = 20;
    uint16_t a = 65535;
    j.ApplyAlpha(a, 0);
    EXPECT_NEAR(a, 52428, 1); // window 0.8..1.0
    j.alpha = 0;
    a = 123;
    j.ApplyAlpha(a, 1);
    EXPECT_EQ(a, 123);
}

TEST(BrushColorJitter, HueLightAndSaturation)
{
    // A grey keeps its hue-less grey under HLS hue jitter.
    CBrushColorJitter j;
    j.space = CBrushColorOfs::SpaceHLS;
    j.hue = 100;
    TBpp64 grey = Rgb(20000, 20000, 20000);
    j.Apply(grey, 0.9, 0.5, 0.5);
    EXPECT_EQ(grey, Rgb(20000, 20000, 20000));
    // Half a turn at r1 = 1 with a range of 100 percent: red becomes cyan, alpha untouched.
    TBpp64 red = Rgb(65535, 0, 0, 1234);
    j.Apply(red, 1, 0.5, 0.5);
    EXPECT_EQ(red, Rgb(0, 65535, 65535, 1234));
    // r1 = 0.5 turns nothing.
    red = Rgb(65535, 0, 0);
    j.Apply(red, 0.5, 0.5, 0.5);
    EXPECT_EQ(red, Rgb(65535, 0, 0));

    // Lightness jitter at both ends of its window; a grey whose saturation is raised takes hue 0 (red).
    j.hue = 0;
    j.light = 100;
    TBpp64 c = Rgb(40000, 10000, 10000);
    j.Apply(c, 0.5, 1, 0.5);
    EXPECT_EQ(c, Rgb(65535, 65535, 65535));
    j.light = 0;
    j.sat = 100;
    grey = Rgb(32767, 32767, 32767);
    j.Apply(grey, 0.5, 0.5, 1);
    EXPECT_GT(grey.r, 65000);
    EXPECT_LT(grey.g, 100);

    // HCL: luma jitter moves the luma inside the window, chroma jitter to 0 gives the grey of the luma.
    CBrushColorJitter h;
    h.light = 100;
    c = Rgb(40000, 10000, 10000);
    h.Apply(c, 0.5, 0, 0.5);
    EXPECT_EQ(c, Rgb(0, 0, 0));
    h.light = 0;
    h.sat = 100;
    c = Rgb(40000, 10000, 10000);
    h.Apply(c, 0.5, 0.5, 0);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);

    CBrushColorJitter other;
    other.space = 5;
    other.hue = other.light = 50;
    c = Rgb(1, 2, 3);
    other.Apply(c, 0, 0, 0);
    EXPECT_EQ(c, Rgb(1, 2, 3));
    EXPECT_FALSE(other.IsDefault());
    other.Clear();
    EXPECT_EQ(other.space, 5);
    EXPECT_EQ(other.hue, 0);
}

TEST(BrushProperty, SlotsAndScriptBase)
{
    CBrushProperty pr;
    pr.script = L"a.bs";
    pr.Init(2, 0, 1, 1);
    EXPECT_TRUE(pr.TypeCheck(2));
    EXPECT_TRUE(pr.IsChecked(2));
    pr.Init(3, 0, 2, 1);
    EXPECT_FALSE(pr.TypeCheck(3));
    EXPECT_FALSE(pr.TypeCheck(10));
    EXPECT_FALSE(pr.TypeCheck(-1));
    pr.Init(11, 0, 1, 0); // ignored
    pr.slots[4].value = 500;
    pr.slots[5].value = -3;
    pr.ForceValue();
    EXPECT_EQ(pr.slots[4].value, 100);
    EXPECT_EQ(pr.slots[5].value, 0);

    pr.scriptBase = true;
    EXPECT_TRUE(pr.ScriptBaseEnabled(10));
    EXPECT_FALSE(pr.ScriptBaseEnabled(3));
    EXPECT_FALSE(pr.ScriptBaseSet(10));
    pr.baseB = 0.5;
    EXPECT_TRUE(pr.ScriptBaseSet(10));
    EXPECT_FALSE(pr.ScriptBaseSet(9));

    pr.count = 4;
    pr.extra[0] = 7;
    pr.liquify[1] = 10;
    pr.Clear();
    EXPECT_EQ(pr.count, 0);
    EXPECT_EQ(pr.slots[2].max, 100);
    EXPECT_EQ(pr.slots[2].name, L"name");
    EXPECT_EQ(pr.baseB, -1);
    EXPECT_FALSE(pr.scriptBase);
    EXPECT_EQ(pr.script, L"a.bs");
    EXPECT_EQ(pr.extra[0], 7);
    EXPECT_EQ(pr.liquify[1], 10);
}
