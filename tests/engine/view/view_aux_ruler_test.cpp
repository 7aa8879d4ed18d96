#include <gtest/gtest.h>

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "tests/engine/support/widget_app.h"
#include "vesk/image/image_view.h"
#include "vesk/text/text_render.h"

using namespace vesk;

namespace {

using A = CDovidViewAux;

// A document seen through a 600 x 400 client with canvas (0, 0) at client (ox, 0), rulers in the unit.
struct TRuler
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};

    TRuler()
    {
        test::WidgetApp();
        e.Initialize(6000, 1000, kLayer32Bpp);
        v.Resize(600, 400);
    }
    void Show(int dpi, double zoom, int unit, bool mirror = false, double ox = 0)
    {
        e.SetDpi(dpi);
        param.system.rulerUnit = unit;
        v.Info()->SetZoom(zoom);
        v.Info()->SetUseMirror(mirror);
        v.SetViewAt(0, 0, ox, 0);
        v.Aux()->UpdateRuler();
    }
    CImage32& H() { return v.Aux()->RulerMemoryH(); }
    CImage32& V() { return v.Aux()->RulerMemoryV(); }
    uint32_t At(CImage32& img, int x, int y) { return img.PixelGet(x, y).Word(); }
    // Rows of the horizontal scale's column x in the tick colour, counted up from the inner border.
    int TickLength(int x, uint32_t tick = 0xFF000000u)
    {
        int n = 0;
        for (int y = A::Mag(20) - 1; y >= 0 && At(H(), x, y) == tick; --y)
            ++n;
        return n;
    }
    // Pixels of the horizontal scale in the rectangle that are not the background.
    int Ink(int x0, int y0, int x1, int y1, uint32_t bg = 0xFFFFFFFFu)
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += At(H(), x, y) != bg;
        return n;
    }
};

class ViewAuxRuler : public ::testing::Test, protected TRuler
{
};

TEST_F(ViewAuxRuler, CentimetresAtFullScaleShowEveryMillimetre)
{
    // 350 dpi at zoom 1: 137.8 client pixels a centimetre, a tick every 13.78.
    Show(350, 1.0, 0);
    const int longTick = A::Mag(15), middle = A::Mag(8), shortTick = A::Mag(4);
    EXPECT_EQ(TickLength(0), longTick);
    EXPECT_EQ(TickLength(13), shortTick);
    EXPECT_EQ(TickLength(14), 2); // between ticks only the two border lines
    EXPECT_EQ(TickLength(68), middle);
    EXPECT_EQ(TickLength(137), longTick);
    // Every centimetre is labelled just right of its tick; half centimetres are not.
    EXPECT_GT(Ink(140, 2, 150, 12), 0);
    EXPECT_GT(Ink(278, 2, 288, 12), 0);
    EXPECT_EQ(Ink(209, 2, 218, 12), 0);
}

TEST_F(ViewAuxRuler, SmallUnitsThinTicksAndLabels)
{
    // 600 dpi at zoom 0.1: 23.6 client pixels a centimetre, ticks every 5 cm and labels every 10.
    Show(600, 0.1, 0);
    EXPECT_EQ(TickLength(23), 2);
    EXPECT_EQ(TickLength(118), A::Mag(15));
    EXPECT_EQ(TickLength(119), 2);
    // Ten centimetres: a double-width tick and a label; five get none.
    EXPECT_EQ(TickLength(235), A::Mag(15));
    EXPECT_EQ(TickLength(236), A::Mag(15));
    EXPECT_GT(Ink(239, 2, 250, 12), 0);
    EXPECT_EQ(Ink(121, 2, 131, 12), 0);
    // The thinning rule by unit length.
    struct TCase
    {
        double u;
        int n;
        bool label, tick;
    };
    for (const TCase c : {TCase{30, 50, true, true}, TCase{30, 10, false, true}, TCase{20, 50, false, true},
                          TCase{20, 100, true, true}, TCase{10, 100, false, true}, TCase{5, 250, false, true},
                          TCase{5, 500, true, true}, TCase{5, 100, false, false}}) {
        bool label = false, tick = false;
        A::DrawRulerMemNum(A::Mag(1) * c.u, label, tick, c.n);
        EXPECT_EQ(label, c.label) << c.u << " " << c.n;
        EXPECT_EQ(tick, c.tick) << c.u << " " << c.n;
    }
    bool label = true, tick = false;
    A::DrawRulerMemNum(A::Mag(50), label, tick, 3);
    EXPECT_TRUE(label);
    EXPECT_FALSE(tick);
}

TEST_F(ViewAuxRuler, PixelsSpaceTicksByTheLabelWidth)
{
    CTextRender font;
    A::SetRulerFont(font);
    CImage32 scratch(8, 8);
    NRECT box;
    font.DrawString(&scratch, L"9999", 0, 0, &box, false);
    const int q = int(1.25 * box.width);
    ASSERT_GT(q, 10);
    // Zoom 1: long ticks every 100 pixels only, each labelled.
    Show(600, 1.0, 2);
    EXPECT_EQ(TickLength(100), A::Mag(15));
    EXPECT_EQ(TickLength(110), 2);
    EXPECT_EQ(TickLength(150), 2);
    EXPECT_GT(Ink(102, 2, 112, 12), 0);
    // At zoom q / 10 the tens show too.
    const double z = q / 10.0;
    Show(600, z, 2);
    EXPECT_EQ(TickLength(int(10 * z)), A::Mag(8));
    EXPECT_EQ(TickLength(int(5 * z)), 2);
}

TEST_F(ViewAuxRuler, MirroredViewHasADarkHorizontalRulerCountingLeftwards)
{
    Show(350, 1.0, 0, true, 500);
    const uint32_t invert = A::RulerBGInvert().Word(), light = A::RulerMemoryDark().Word();
    EXPECT_EQ(At(H(), 450, 2), invert);
    EXPECT_EQ(TickLength(500, light), A::Mag(15));
    EXPECT_EQ(TickLength(362, light), A::Mag(15)); // one centimetre to the left
    EXPECT_EQ(TickLength(560, light), 2);          // nothing right of the origin
    // The vertical ruler keeps the normal colours.
    EXPECT_EQ(At(V(), 5, 200), A::RulerBGLight().Word());
    EXPECT_EQ(At(V(), A::Mag(35) - 1, 200), A::RulerMemoryLight().Word());
}

TEST_F(ViewAuxRuler, TurnedViewExtendsTheScaleBothWays)
{
    v.Info()->SetRot(0.3);
    Show(350, 1.0, 0, false, 300);
    // Centimetres both ways from the origin at x 300, each labelled with its unsigned count.
    EXPECT_EQ(TickLength(300), A::Mag(15));
    EXPECT_EQ(TickLength(437), A::Mag(15));
    EXPECT_EQ(TickLength(162), A::Mag(15));
    EXPECT_GT(Ink(165, 2, 175, 12), 0);
    v.Info()->SetRot(0);
    Show(350, 1.0, 0, false, 300);
    EXPECT_EQ(TickLength(162), 2);
}

TEST_F(ViewAuxRuler, ShownRulersAddThePointerAndTheCorner)
{
    Show(350, 1.0, 0);
    v.Aux()->SetRulerPos(50, 60);
    v.Aux()->UpdateRulerCurrent();
    CImage32& h = v.Aux()->ShownRulerH();
    CImage32& vv = v.Aux()->ShownRulerV();
    // Red at alpha 128 over white, two pixels wide; the scale image itself is untouched.
    for (const int x : {50, 51}) {
        const TBpp32 p = h.PixelGet(x, 2);
        EXPECT_EQ(p.r, 255) << x;
        EXPECT_LT(p.g, 200) << x;
    }
    EXPECT_EQ(h.PixelGet(52, 2).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(At(H(), 50, 2), 0xFFFFFFFFu);
    EXPECT_LT(vv.PixelGet(A::Mag(35) - 10, 60).g, 200);
    // The corner box: cleared to the background, with its outline at half strength.
    EXPECT_EQ(vv.PixelGet(5, 5).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(vv.PixelGet(5, 0).Word(), 0xFF808080u);
}

} // namespace
