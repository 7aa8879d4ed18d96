#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"

using namespace vesk;

namespace {

// Documents sharing one ruler (as every open document does), each seen at zoom 1 with canvas (0, 0) on
// client (0, 0); the canvas image of the straight rulers is taken at canvas zoom 1 and origin (0, 0).
struct TShared
{
    CDovidTool tool;
    CDovidControl control;
    CDovidAlign ruler;
    CDovidSystem system;
};

struct TDoc
{
    CDovidEngine e;
    CDovidView v{&e};
    CImage32 img;

    TDoc(TShared& s, int w, int h, int cw = 320, int ch = 240) : e(&s.tool, &s.control, &s.ruler, &s.system)
    {
        e.Initialize(w, h, kLayer32Bpp);
        v.Resize(cw, ch);
        v.Info()->SetZoom(1.0);
        v.SetViewAt(0, 0, 0, 0);
        v.GetCzMz(1.0, 1.0, 1.0);
        img.Resize(cw, ch);
        img.Fill(TBpp32());
    }
    void Snap() { v.Aux()->DrawBrushSnap(&img, NRECT(0, 0, img.Width(), img.Height())); }
    void Curve() { v.Aux()->DrawBrushSnapCurve(&img, NRECT(0, 0, img.Width(), img.Height())); }
    uint32_t At(int x, int y) const { return img.PixelGet(x, y).Word(); }
};

class ViewAuxGuide : public ::testing::Test
{
protected:
    TShared s;
    void SetUp() override { s.tool.kind = CDovidTool::KindBrush; }
};

TEST_F(ViewAuxGuide, ParallelLinesAreSpacedByTheFactor)
{
    s.ruler.SetBrush(CDovidAlign::BrushParaValue);
    s.ruler.angle = 0; // horizontal lines, stacked from the client centre (canvas y 120)
    struct TCase
    {
        double factor;
        int spacing;
    };
    for (const TCase c : {TCase{0.1, 10}, TCase{2.0, 100}}) {
        TDoc d(s, 400, 400);
        s.ruler.paraScale = c.factor;
        d.Snap();
        EXPECT_EQ(d.At(50, 120 + c.spacing), 0x40FF0000u) << c.factor;
        EXPECT_EQ(d.At(50, 121 + c.spacing), 0x40FFFFFFu) << c.factor; // outline one pixel below
        EXPECT_EQ(d.At(50, 120 - c.spacing), 0x40FF0000u) << c.factor;
        EXPECT_EQ(d.img.PixelGet(50, 120 + c.spacing / 2 + 1).a, 0) << c.factor;
    }
    // Switched off, or a tool that cannot snap: nothing.
    TDoc d(s, 400, 400);
    s.tool.kind = CDovidTool::KindFill;
    d.Snap();
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
    s.system.showGuidesAllTools = 1;
    d.Snap();
    EXPECT_FALSE(d.img.IsFlat(TBpp32()));
    d.img.Fill(TBpp32());
    s.system.showRulerGuides = 0;
    d.Snap();
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxGuide, CrissCrossAndRadialRulers)
{
    s.ruler.SetBrush(CDovidAlign::BrushXYValue);
    TDoc d(s, 300, 200);
    d.Snap();
    EXPECT_EQ(d.At(111, 50), 0x40FF0000u); // every 111 pixels of the canvas image
    EXPECT_EQ(d.At(112, 50), 0x40FFFFFFu);
    EXPECT_EQ(d.At(50, 111), 0x40FF0000u);
    EXPECT_EQ(d.img.PixelGet(110, 50).a, 0);

    s.ruler.SetBrush(CDovidAlign::BrushRadialValue);
    s.ruler.center = {100, 100};
    d.img.Fill(TBpp32());
    d.Snap();
    EXPECT_EQ(d.At(150, 100), 0x60FF0000u);   // the ray at angle 0
    EXPECT_EQ(d.img.PixelGet(115, 100).a, 0); // rays start 25 pixels out
    EXPECT_EQ(d.At(100, 104), 0x60FF0000u);   // the centre cross
}

TEST_F(ViewAuxGuide, BrushScriptBaseMark)
{
    TDoc d(s, 300, 200);
    CBrushInfo brush;
    brush.SetType(kBrushProgram);
    brush.property.scriptBase = true;
    d.v.SetCurrentBrush(&brush);
    const NRECT all(0, 0, 320, 240);
    d.v.Aux()->DrawBrushScript(&d.img, all, 0);
    EXPECT_TRUE(d.img.IsFlat(TBpp32())); // no base point yet

    brush.property.baseA = 50;
    brush.property.baseB = 60;
    d.v.Aux()->DrawBrushScript(&d.img, all, 0);
    EXPECT_EQ(d.At(70, 60), 0x80FF0000u);                             // cross arm
    EXPECT_EQ(d.At(50 + CDovidViewAux::Mag(3), 60 + 3), 0x80FFFFFFu); // outline square
    EXPECT_EQ(d.img.PixelGet(52, 62).r, 255);

    // Another tool, or a brush without a base, shows nothing.
    d.img.Fill(TBpp32());
    s.tool.kind = CDovidTool::KindFill;
    d.v.Aux()->DrawBrushScript(&d.img, all, 0);
    s.tool.kind = CDovidTool::KindBrush;
    brush.property.scriptBase = false;
    d.v.Aux()->DrawBrushScript(&d.img, all, 0);
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxGuide, FourPointRulerStoresItsVanishingPointOrStartsOver)
{
    s.ruler.SetBrush(CDovidAlign::BrushFourValue);
    s.ruler.quadState = 4;
    s.ruler.quad[0] = {0, 0};
    s.ruler.quad[1] = {100, 10};
    s.ruler.quad[2] = {0, 40};
    s.ruler.quad[3] = {100, 30}; // meets the first line at (200, 20)
    TDoc d(s, 300, 200);
    d.Snap();
    EXPECT_EQ(s.ruler.center2.x, 200);
    EXPECT_EQ(s.ruler.center2.y, 20);
    EXPECT_EQ(s.ruler.quadState, 4u);
    EXPECT_FALSE(d.img.IsFlat(TBpp32()));

    // Parallel lines have no vanishing point: the ruler is reset and nothing is drawn.
    s.ruler.quad[3] = {100, 50};
    d.img.Fill(TBpp32());
    d.Snap();
    EXPECT_EQ(s.ruler.quadState, 0u);
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxGuide, CircleSpacingFollowsTheDocumentSize)
{
    s.ruler.SetBrush(CDovidAlign::BrushCircleValue);
    s.ruler.center = {100, 100};
    struct TCase
    {
        int w;
        int spacing;
    };
    for (const TCase c : {TCase{500, CDovidViewAux::Mag(30)}, TCase{600, 100}}) {
        TDoc d(s, c.w, 400);
        d.Snap();
        // The dash at angle 0 of the first circle is vertical, at the circle's radius right of the centre.
        EXPECT_EQ(d.At(100 + c.spacing, 100), 0x80FF0000u) << c.w;
        EXPECT_EQ(d.At(101 + c.spacing, 100), 0x80FFFFFFu) << c.w;
        EXPECT_EQ(d.img.PixelGet(100 + c.spacing, 115).a, 0) << c.w;
        // A plus at the centre.
        EXPECT_EQ(d.At(100, 103), 0x80FF0000u) << c.w;
        EXPECT_EQ(d.At(103, 100), 0x80FF0000u) << c.w;
    }
}

TEST_F(ViewAuxGuide, GridRulerFollowsTheUnitAlone)
{
    s.ruler.SetBrush(CDovidAlign::BrushGridValue);
    s.system.grid.SetGridDiv(4, 4);
    s.system.grid.SetEnabled(false);
    TDoc d(s, 200, 200);
    d.Snap();
    EXPECT_EQ(d.At(50, 10), 0x40FF0000u); // red, though the view grid is off

    s.system.grid.SetGridInch(1.0, 1.0);
    d.img.Fill(TBpp32());
    d.Snap();
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));

    // The view grid yields to the grid ruler while the brush is the tool.
    s.system.grid.SetGridDiv(4, 4);
    s.system.grid.SetEnabled(true);
    d.v.Aux()->DrawShapeGrid(&d.img, NRECT(0, 0, 320, 240));
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxGuide, CurveRulerClosesNearItsStartAndKeepsItsFramePerView)
{
    s.ruler.SetBrush(CDovidAlign::BrushCurveValue);
    s.ruler.curve = {{50, 50}, {250, 60}, {100, 150}};
    s.ruler.setting = true;
    TDoc d(s, 300, 200);

    // Setting up with the pointer far away: the path runs on to the pointer.
    s.ruler.pointer = {250, 150};
    d.Curve();
    const std::vector<CVector2<double>>& path = d.v.Aux()->CurveClientPath();
    ASSERT_FALSE(path.empty());
    EXPECT_DOUBLE_EQ(path.back().x, 250);
    // Control held: no rubber band to the pointer.
    {
        kv::CFakeKeyState keys(kv::ModifierBitControl);
        d.Curve();
        EXPECT_DOUBLE_EQ(d.v.Aux()->CurveClientPath().back().x, 100);
    }
    // The pointer within the anchor size of the first point closes the loop instead.
    s.ruler.pointer = {53, 52};
    d.Curve();
    EXPECT_DOUBLE_EQ(d.v.Aux()->CurveClientPath().back().x, 50);
    EXPECT_DOUBLE_EQ(d.v.Aux()->CurveClientPath().back().y, 50);
    EXPECT_TRUE(d.v.Aux()->CurveFrame().bar.IsNull()); // no frame while setting up

    // Finished: the frame surrounds the points, in this view's pixels (two points make a straight line).
    s.ruler.setting = false;
    s.ruler.curve = {{50, 50}, {250, 150}};
    d.Curve();
    const CDovidViewAux::TCurveFrame& f = d.v.Aux()->CurveFrame();
    const int grow = CDovidViewAux::Mag(15);
    EXPECT_EQ(f.bar.x, 50 - grow);
    EXPECT_EQ(f.bar.y + f.bar.height, 50 - grow);
    EXPECT_EQ(f.handles[2].x, 250 + grow);
    EXPECT_EQ(f.handles[2].y, 150 + grow);
    EXPECT_TRUE(d.v.Aux()->OnCurveFrame(f.bar.x + 1, f.bar.y + 1));
    EXPECT_FALSE(d.v.Aux()->OnCurveFrame(100, 100));
}

// An overlay pass clears and redraws only its rectangle: a pass over part of the client leaves the pixels
// beyond that part as the last pass left them, the curve's edit frame (outlines, bar, handles) included.
TEST_F(ViewAuxGuide, CurveFrameStaysInsideAPartialPass)
{
    s.ruler.SetBrush(CDovidAlign::BrushCurveValue);
    s.ruler.setting = false;
    s.ruler.curve = {{60, 80}, {200, 90}, {120, 160}};
    TDoc d(s, 300, 200);
    d.Curve();
    CImage32 whole;
    ASSERT_TRUE(whole.Copy(d.img));
    ASSERT_FALSE(whole.IsFlat(TBpp32()));
    for (const NRECT part : {NRECT(0, 0, 130, 240), NRECT(100, 40, 80, 90), NRECT(0, 0, 320, 60)}) {
        SCOPED_TRACE(testing::Message()
                     << part.x << ", " << part.y << ", " << part.width << " x " << part.height);
        ASSERT_TRUE(d.img.Copy(whole));
        d.img.Fill(&part, TBpp32());
        d.v.Aux()->DrawBrushSnapCurve(&d.img, part);
        int changedOutside = 0, drawnInside = 0;
        for (int y = 0; y < whole.Height(); ++y)
            for (int x = 0; x < whole.Width(); ++x) {
                if (part.Inside(x, y))
                    drawnInside += d.img.PixelGet(x, y).a != 0;
                else
                    changedOutside += d.img.PixelGet(x, y).Word() != whole.PixelGet(x, y).Word();
            }
        EXPECT_EQ(changedOutside, 0);
        EXPECT_GT(drawnInside, 0);
    }
    EXPECT_FALSE(d.v.Aux()->CurveFrame().bar.IsNull()); // the frame's rectangles are still kept whole
}

// While the curve ruler turns, or its bar is dragged about a fixed pivot, a cross marks the pivot: the
// fixed point when set, else the mean of the saved points.
TEST_F(ViewAuxGuide, CurveRulerMarksItsPivot)
{
    s.ruler.SetBrush(CDovidAlign::BrushCurveValue);
    s.ruler.curve = s.ruler.curveSaved = {{50, 50}, {250, 50}, {250, 150}, {50, 150}};
    struct Case
    {
        const char* name;
        bool rotating, bar, fixed;
        int x, y; // the cross's centre, or -1 for none
    };
    const Case cases[] = {{"turn about the mean", true, false, false, 150, 100},
                          {"turn about the fixed pivot", true, false, true, 80, 120},
                          {"bar drag about the fixed pivot", false, true, true, 80, 120},
                          {"bar drag without one", false, true, false, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.ruler.rotateDragging = c.rotating;
        s.ruler.barDragging = c.bar;
        s.ruler.rotateCenterFixed = c.fixed;
        s.ruler.rotateCenter = {80, 120};
        TDoc d(s, 300, 200);
        d.Curve();
        // The cross's arms, a little off its centre; no other line of the ruler passes there.
        const int arm = CDovidViewAux::Mag(30) / 2;
        for (const auto& [x, y] : {std::pair{150 + arm, 100}, std::pair{80 + arm, 120}}) {
            const bool expected = c.x >= 0 && x == c.x + arm && y == c.y;
            EXPECT_EQ(d.At(x, y) != 0, expected) << x << ", " << y;
        }
    }
    s.ruler.rotateDragging = s.ruler.barDragging = s.ruler.rotateCenterFixed = false;
}

// Two documents' views draw the one shared ruler on two threads; each keeps the frame of its own zoom and
// the four-point write-backs stay consistent.
TEST_F(ViewAuxGuide, TwoViewsDrawTheSharedRulerOnTwoThreads)
{
    s.ruler.SetBrush(CDovidAlign::BrushCurveValue);
    s.ruler.curve = {{20, 20}, {80, 30}, {60, 90}};
    TDoc a(s, 300, 200);
    TDoc b(s, 300, 200, 400, 300);
    b.v.Info()->SetZoom(2.0);
    b.v.SetViewAt(0, 0, 0, 0);
    b.v.GetCzMz(2.0, 1.0, 2.0);
    const auto run = [](TDoc* d, bool curve) {
        for (int i = 0; i < 40; ++i) {
            d->img.Fill(TBpp32());
            if (curve)
                d->Curve();
            else
                d->Snap();
        }
    };
    {
        std::thread ta(run, &a, true), tb(run, &b, true);
        ta.join();
        tb.join();
    }
    const int grow = CDovidViewAux::Mag(15);
    EXPECT_EQ(a.v.Aux()->CurveFrame().handles[2].y, 90 + grow);
    EXPECT_EQ(b.v.Aux()->CurveFrame().handles[2].y, 180 + grow);

    s.ruler.SetBrush(CDovidAlign::BrushFourValue);
    s.ruler.quadState = 4;
    s.ruler.quad[0] = {0, 0};
    s.ruler.quad[1] = {100, 10};
    s.ruler.quad[2] = {0, 40};
    s.ruler.quad[3] = {100, 30};
    {
        std::thread ta(run, &a, false), tb(run, &b, false);
        ta.join();
        tb.join();
    }
    EXPECT_EQ(s.ruler.center2.x, 200);
    EXPECT_EQ(s.ruler.center2.y, 20);
}

TEST_F(ViewAuxGuide, GuidesSpanTheClientInTheirOwnColour)
{
    TDoc d(s, 200, 100);
    d.e.guides.push_back({0, 40.0, TBpp32::FromWord(0xFF00E0E0)});
    d.e.guides.push_back({1, 30.0, TBpp32::FromWord(0xFF0000E0)});
    d.v.Aux()->DrawGuide(&d.img, NRECT(0, 0, 320, 240));
    EXPECT_EQ(d.At(40, 0), 0xE000E0E0u);
    EXPECT_EQ(d.At(40, 199), 0xE000E0E0u); // to twice the document height
    EXPECT_EQ(d.At(319, 30), 0xE00000E0u);
    EXPECT_EQ(d.img.PixelGet(41, 100).a, 0); // no outline
    s.system.guidesShown = 0;
    d.img.Fill(TBpp32());
    d.v.Aux()->DrawGuide(&d.img, NRECT(0, 0, 320, 240));
    EXPECT_TRUE(d.img.IsFlat(TBpp32()));
}

} // namespace
