#include "engine/command/panel_divide.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sstream>
#include <string>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"

namespace vesk::test {

namespace {

using TPt = CVector2<double>;

struct PanelFixture : LayerCommandFixture
{
    PanelFixture()
    {
        // Engine-wide gaps in pixels so that the worked numbers need no unit conversion.
        System().panelGapUnit = 1;
        System().panelGapX = 5;
        System().panelGapY = 5;
    }
    CDovidVectorList& List() { return Layer(L"vector")->Vector().List(); }
    CDovidVector* FrameRect(int x, int y, int w, int h, int lw = 1)
    {
        CDovidVector* o = List().Add();
        o->SetFrameRect(x, y, w, h, lw);
        return o;
    }
    CDovidVector* FramePoly(const std::vector<TPt>& p, int lw = 1)
    {
        CDovidVector* o = List().Add();
        o->SetFrame(p, lw);
        return o;
    }
    // Every object as "kind x,y,w,h" (rectangles) or "kind x,y x,y ..." (polygons).
    std::string Objects()
    {
        std::ostringstream s;
        for (int i = 0; i < List().Count(); ++i) {
            const CDovidVector* o = List().Get(i);
            s << int(o->prop.type);
            if (o->prop.type == VectorFrameRect)
                s << " " << o->rect.x << "," << o->rect.y << "," << o->rect.width << "," << o->rect.height;
            for (const TPt& p : o->points)
                s << " " << p.x << "," << p.y;
            s << " lw" << o->prop.lineWidth << ";";
        }
        return s.str();
    }
    std::string Items(const wchar_t* layer)
    {
        std::ostringstream s;
        const CDovidLayerOverlay& o = Layer(layer)->Overlay();
        for (int i = 0; i < o.Count(); ++i) {
            const CDovidLayerOverlayProp& q = o.Item(i)->prop;
            s << o.Item(i)->Kind;
            if (o.Item(i)->Kind == CDovidLayerOverlayData::kFrameRect)
                s << " " << q.x0 << "," << q.y0 << "," << q.x1 << "," << q.y1;
            else
                s << " " << q.Points.size() << "pt";
            s << " lw" << q.fw << " " << std::hex << q.Color.Word() << std::dec << ";";
        }
        return s.str();
    }
};

} // namespace

// The line division of vector frame rectangles: the two parts are separated by exactly the gap, the new
// one on top, active and alone selected, all in one step that undo takes back.
TEST(PanelDivide, VectorRectangleLineCuts)
{
    struct TCase
    {
        int x1, y1, x2, y2;
        bool noGap;
        const char* objects;
    };
    // clang-format off
    const TCase cases[] = {
        // A steep line splits left and right: 147 wide up to x = 247, the partner from 252.
        {250, 50, 250, 450, false, "6 100,100,147,300 lw3;6 252,100,248,300 lw3;"},
        // Drawn upwards the split is the same.
        {250, 450, 250, 50, false, "6 100,100,147,300 lw3;6 252,100,248,300 lw3;"},
        // A flat line splits top and bottom with the vertical gap.
        {50, 200, 600, 200, false, "6 100,100,400,97 lw3;6 100,202,400,198 lw3;"},
        // Without a gap the two parts touch.
        {250, 50, 250, 450, true, "6 100,100,150,300 lw3;6 250,100,250,300 lw3;"},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.objects);
        PanelFixture f;
        f.Activate(L"vector");
        f.FrameRect(100, 100, 400, 300, 3);
        const std::string before = f.State();
        EventDivFrame(f.event, c.x1, c.y1, c.x2, c.y2, c.noGap);
        EXPECT_EQ(f.Objects(), c.objects);
        EXPECT_EQ(f.Last(), "Div Frame");
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.List().Active(), 1);
        EXPECT_TRUE(f.List().Selected(1));
        EXPECT_FALSE(f.List().Selected(0));
        f.Undo();
        EXPECT_EQ(f.State(), before);
    }
}

// Only frames crossed exactly twice are split: a line across three frames splits all three in one step, a
// line ending inside a frame and a concave frame crossed four times are left alone.
TEST(PanelDivide, OnlyFramesCrossedTwice)
{
    PanelFixture f;
    f.Activate(L"vector");
    f.FrameRect(10, 10, 50, 50);
    f.FrameRect(70, 10, 50, 50);
    f.FrameRect(130, 10, 50, 50);
    EventDivFrame(f.event, 0, 30, 200, 30, false);
    EXPECT_EQ(f.List().Count(), 6);
    EXPECT_EQ(f.undo.Count(), 1);

    PanelFixture g;
    g.Activate(L"vector");
    g.FrameRect(10, 10, 50, 50);
    // A U shape open at the top: a flat line through both arms crosses it four times.
    g.FramePoly({TPt(100, 10), TPt(120, 10), TPt(120, 80), TPt(160, 80), TPt(160, 10), TPt(180, 10),
                 TPt(180, 100), TPt(100, 100)});
    const std::string objects = g.Objects();
    EventDivFrame(g.event, 0, 30, 40, 30, false); // ends inside the rectangle
    EventDivFrame(g.event, 90, 40, 190, 40, false);
    EventDivFrame(g.event, 30, 30, 30, 30, false); // a single point
    EXPECT_EQ(g.Objects(), objects);
    EXPECT_EQ(g.undo.Count(), 0);

    // The busy flag refuses the command.
    ASSERT_TRUE(f.event->TryBusy());
    EventDivFrame(f.event, 0, 20, 200, 20, false);
    f.event->EndBusy();
    EXPECT_EQ(f.List().Count(), 6);
}

// A slanted line turns a rectangle into two frame polygons, the same whichever way the line is drawn, and
// each side is set back from the line by the half gap.
TEST(PanelDivide, SlantedLineGivesPolygons)
{
    std::string forward;
    for (bool reverse : {false, true}) {
        PanelFixture f;
        f.Activate(L"vector");
        f.FrameRect(0, 0, 200, 100, 2);
        if (reverse)
            EventDivFrame(f.event, 150, 120, 50, -20, false);
        else
            EventDivFrame(f.event, 50, -20, 150, 120, false);
        ASSERT_EQ(f.List().Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(f.List().Get(i)->prop.type, VectorFrame);
            EXPECT_EQ(f.List().Get(i)->prop.lineWidth, 2);
        }
        // The kept part starts at the top-left corner; the new one lies right of the line.
        EXPECT_EQ(f.List().Get(0)->points.front(), TPt(0, 0));
        EXPECT_EQ(f.List().Get(0)->points.size(), 4u);
        EXPECT_EQ(f.List().Get(1)->points.size(), 4u);
        // On the top edge the parts are 2 x 3 pixels apart across the line.
        const TPt keep = f.List().Get(0)->points[1], other = f.List().Get(1)->points[0];
        EXPECT_EQ(keep.y, 0);
        EXPECT_EQ(other.y, 0);
        EXPECT_NEAR(other.x - keep.x, 6 * std::hypot(100.0, 140.0) / 140.0, 1e-9);
        if (reverse)
            EXPECT_EQ(f.Objects(), forward);
        else
            forward = f.Objects();
    }
}

// Grid division of a vector frame rectangle: 1000 x 600 into 2 rows and 3 columns with 10-pixel gaps gives
// cells of 326 x 295 at X, X + 336, X + 672; the new cells go in at the source's place.
TEST(PanelDivide, VectorGrid)
{
    PanelFixture f;
    f.Activate(L"vector");
    f.FrameRect(0, 0, 20, 20);
    f.FrameRect(40, 30, 1000, 600, 4);
    EXPECT_EQ(f.List().Count(), 2);
    int index = 0;
    EXPECT_FALSE(CanEventDivFrameRect(f.event, 1040, 100, &index)); // the right edge is outside
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(CanEventDivFrameRect(f.event, 40, 30, &index));
    EXPECT_EQ(index, 1);

    // Gaps that leave less than a pixel per cell, or zero counts, change nothing.
    EventDivFrameRectN(f.event, 100, 100, 2, 600, 10, 10, 1);
    EventDivFrameRectN(f.event, 100, 100, 0, 3, 10, 10, 1);
    EXPECT_EQ(f.undo.Count(), 0);

    EventDivFrameRectN(f.event, 100, 100, 2, 3, 10, 10, 1);
    EXPECT_EQ(f.Last(), "Div Frame (Vector)");
    EXPECT_EQ(f.Objects(), "6 0,0,20,20 lw1;"
                           "6 712,335,326,295 lw4;6 376,335,326,295 lw4;6 40,335,326,295 lw4;"
                           "6 712,30,326,295 lw4;6 376,30,326,295 lw4;6 40,30,326,295 lw4;");
    EXPECT_EQ(f.undo.Count(), 1);

    // A full list takes no new cells, but the source frame still becomes the first cell.
    PanelFixture g;
    g.Activate(L"vector");
    g.FrameRect(0, 0, 100, 100);
    while (g.List().Count() < CDovidVectorList::kCapacity)
        g.List().Add();
    EventDivFrameRectN(g.event, 10, 10, 2, 2, 0, 0, 1);
    EXPECT_EQ(g.List().Count(), CDovidVectorList::kCapacity);
    EXPECT_EQ(g.List().Get(0)->rect.width, 50);
    EXPECT_EQ(g.Last(), "Div Frame (Vector)");
}

// The point division: the frame under the point is cut there, the piece before the cut one pixel shorter
// for an odd gap in pixels; points too near an edge are refused.
TEST(PanelDivide, PointDivision)
{
    PanelFixture f;
    f.Activate(L"vector");
    f.FrameRect(0, 0, 200, 100, 1);
    EventDivFrameRect(f.event, 3, 50, false); // too near the left edge
    EventDivFrameRect(f.event, 300, 50, false);
    EXPECT_EQ(f.undo.Count(), 0);
    EventDivFrameRect(f.event, 100, 50, false);
    // The new object lies below the frame: 102..200 under it, the frame 0..97 on top.
    EXPECT_EQ(f.Objects(), "6 102,0,98,100 lw1;6 0,0,97,100 lw1;");
    EXPECT_EQ(f.Last(), "Div Frame");
    EventDivFrameRect(f.event, 50, 60, true);
    EXPECT_EQ(f.Objects(), "6 102,0,98,100 lw1;6 0,62,97,38 lw1;6 0,0,97,57 lw1;");
}

// Frame materials on a bitmap layer take the divide tool's gap: 6 mm at 600 dpi are 141 pixels, cut back
// by 71 above the line and 70 below; a slanted cut makes two polygons; the grid uses the tool's gaps.
TEST(PanelDivide, MaterialFrames)
{
    PanelFixture f;
    f.e.SetDpi(600);
    f.Control().divGapY = 6;
    f.Control().divUnitY = 1;
    f.Control().divGapX = 10;
    f.Control().divUnitX = 0;
    CDovidLayerOverlay& o = f.Layer(L"32bit")->Overlay();
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(0, 0, 200, 1000, 3);
    frame.Color = TBpp32::FromWord(0xFF102030);
    o.AddFrame(frame, true, true);
    const std::string before = f.State();

    EventDivFrame(f.event, -10, 500, 210, 500, false);
    EXPECT_EQ(f.Items(L"32bit"), "1 0,0,200,429 lw3 ff102030;1 0,570,200,1000 lw3 ff102030;");
    EXPECT_EQ(f.Last(), "Div Frame (Material)");
    EXPECT_EQ(o.Active(), 1);
    f.Undo();
    EXPECT_EQ(f.State(), before);

    EventDivFrame(f.event, 50, -10, 150, 1010, false);
    EXPECT_EQ(f.Items(L"32bit"), "2 4pt lw3 ff102030;2 4pt lw3 ff102030;");
    f.Undo();

    // The active frame into 1 x 2 cells with the tool's 10-pixel horizontal gap: (200 - 10) / 2 = 95.
    EventDivFrameRectN(f.event, 0, 0, 1, 2, 1, 1, 0);
    EXPECT_EQ(f.Items(L"32bit"), "1 105,0,200,1000 lw3 ff102030;1 0,0,95,1000 lw3 ff102030;");
    EXPECT_EQ(f.Last(), "Div Frame (Vector)");
}

} // namespace vesk::test
