/*
 * Checks the view's small input and overlay helpers: straight-line snapping of drags, the tint
 * request for selection masks, and overlay buttons with their callbacks and hit testing. Each test
 * runs a table of cases through one helper and compares the results with hand-worked values.
 * Snapping is tried first on plain client coordinates and then through a turned view, where the
 * canvas point is converted to the client and back. The helpers write their results into the
 * arguments or objects passed in, so the loops set up fresh values for each case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_snap.h"

using namespace vesk;

TEST(ViewSnap, ClientDragsSnapWithinFiveDegreesKeepingTheirLength)
{
    struct Case
    {
        double bx, by; // drag from the origin
        double wantX, wantY;
    };
    // The drag (100, 96) lies at about 43.8 degrees, so it turns to 45. Its length of about 138.6
    // is kept and split equally, giving about 98.0 on each axis.
    const double kDiag = std::sqrt(100.0 * 100 + 96 * 96) / std::sqrt(2.0);
    // clang-format off
    const Case cases[] = {
        {100, 4, std::sqrt(100.0 * 100 + 16), 0},      // 2.3 degrees
        {100, 10, 100, 10},                             // 5.7 degrees stays
        {-100, -3, -std::sqrt(100.0 * 100 + 9), 0},    // -178.3 is near -180
        {4, -100, 0, -std::sqrt(100.0 * 100 + 16)},    // near -90
        {100, 96, kDiag, kDiag},                        // near 45
        {0, 0, 0, 0},                                   // no drag
    };
    // clang-format on
    for (const Case& c : cases) {
        double bx = c.bx, by = c.by;
        SnapStraightClient(0, 0, bx, by);
        EXPECT_NEAR(bx, c.wantX, 1e-9) << c.bx << ", " << c.by;
        EXPECT_NEAR(by, c.wantY, 1e-9) << c.bx << ", " << c.by;
    }
    // A drag from elsewhere snaps about its own start.
    double bx = 110, by = 54;
    // The offset from (10, 50) is (100, 4), the same as in the first case, so y returns to the
    // start's 50 and x carries the whole length.
    SnapStraightClient(10, 50, bx, by);
    EXPECT_NEAR(bx, 10 + std::sqrt(100.0 * 100 + 16), 1e-9);
    EXPECT_NEAR(by, 50, 1e-9);
}

TEST(ViewSnap, CanvasDragsSnapAsTheyLookOnATurnedView)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(400, 300);
    CDovidView view(&e);
    view.Resize(500, 400);
    view.Info()->SetRot(std::acos(-1.0) / 2);
    // A drag that looks almost vertical on screen.
    const double ax = 120, ay = 90;
    double cax, cay, x, y;
    view.ImageToClient(ax, ay, cax, cay);
    // The client offset (3, 100) is about 1.7 degrees off vertical, inside the snapping range.
    // Converting it back gives the canvas end point that ShiftSnap expects.
    view.ClientToImage(cax + 3, cay + 100, x, y);
    const double length = std::hypot(x - ax, y - ay);
    double bx = x, by = y;
    ShiftSnap(true, &view, ax, ay, bx, by);
    double cbx, cby;
    view.ImageToClient(bx, by, cbx, cby);
    EXPECT_NEAR(cbx, cax, 1e-6);
    EXPECT_NEAR(std::hypot(bx - ax, by - ay), length, 1e-6);
    EXPECT_NEAR(by, ay, 1e-6); // screen-vertical is canvas-horizontal at 90 degrees

    // The shift switches: ShiftSnap snaps only with shift, NoShiftSnap only without.
    struct Case
    {
        bool shift, noShift;
        bool snapped;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        // The integer overloads change the end point in place, so each case starts again from the
        // unsnapped drag.
        int ix = int(x), iy = int(y);
        if (c.noShift)
            NoShiftSnap(c.shift, &view, int(ax), int(ay), ix, iy);
        else
            ShiftSnap(c.shift, &view, int(ax), int(ay), ix, iy);
        if (c.snapped)
            EXPECT_EQ(iy, int(ay)) << c.shift << c.noShift;
        else
            EXPECT_EQ(ix, int(x)) << c.shift << c.noShift;
    }
}

TEST(ViewSnap, SelectionTintRequests)
{
    CDovidSystem settings;
    struct Case
    {
        bool unselected, selected;
        TBltType type;
        uint32_t colour;
        int opacity;
    };
    const Case cases[] = {
        {false, false, kBltCopy, 0x12345678, 7},
        {true, false, kBltNormal_I, 0xFF77ABD3, 128},
        {false, true, kBltNormal, 0xFFFF0000, 96},
        {true, true, kBltNormal, 0xFFFF0000, 96},
    };
    for (const Case& c : cases) {
        // Null settings must give the same tint as default ones. The casts give both list elements
        // one type, which the braced list needs for deduction.
        for (const CDovidSystem* s :
             {static_cast<const CDovidSystem*>(&settings), static_cast<const CDovidSystem*>(nullptr)}) {
            CBltInfo<TBpp32> info;
            // Recognisable starting values show that the colour and opacity stay untouched when
            // neither flag is set.
            info.color = TBpp32::FromWord(0x12345678);
            info.opacity = 7;
            SetMaskBltInfo(info, s, c.unselected, c.selected);
            EXPECT_EQ(info.type, c.type);
            EXPECT_EQ(info.color.Word(), c.colour);
            EXPECT_EQ(int(info.opacity), c.opacity);
        }
    }
    settings.overlayColor = TBpp32::FromWord(0xFF0000FF);
    CBltInfo<TBpp32> info;
    SetMaskBltInfo(info, &settings, false, true);
    EXPECT_EQ(info.color.Word(), 0xFF0000FFu);
    CDovidViewFloating floating(nullptr);
    EXPECT_TRUE(ShowSelectRegion(&floating));
    EXPECT_TRUE(ShowSelectRegion(nullptr));
}

namespace {
// Returns the button's x, while DataSeen doubles the user data, so the result tells which callback
// ran.
int64_t ButtonSeen(CDovidViewOverlayButton* b)
{
    return b->rect.x;
}
int64_t DataSeen(int64_t v)
{
    return v * 2;
}
} // namespace

TEST(ViewSnap, OverlayButtons)
{
    CDovidViewOverlayButton b;
    EXPECT_FALSE(b.HasCallback());
    EXPECT_EQ(b.DoCallback(), 0);
    b.SetImageWithRect(100, 50, CImage32(31, 20));
    // The image is centred on the given point with integer halves: 100 - 31 / 2 = 85 and 50 - 20 /
    // 2 = 40.
    EXPECT_EQ(b.rect.x, 85);
    EXPECT_EQ(b.rect.y, 40);
    EXPECT_EQ(b.rect.width, 31);
    EXPECT_EQ(b.rect.height, 20);
    EXPECT_EQ(b.image.Width(), 31);
    b.userData = 21;
    b.dataCallback = DataSeen;
    EXPECT_TRUE(b.HasCallback());
    EXPECT_EQ(b.DoCallback(), 42);
    b.buttonCallback = ButtonSeen; // the button callback comes first
    EXPECT_EQ(b.DoCallback(), 85);

    // Two overlapping visible buttons and an invisible one on top of both.
    CDovidViewOverlayButtonList list;
    EXPECT_EQ(list.Inside(0, 0), nullptr);
    CDovidViewOverlayButton hidden;
    hidden.rect = NRECT(0, 0, 100, 100);
    list.items.push_back(hidden);
    CDovidViewOverlayButton first;
    first.visible = true;
    first.rect = NRECT(10, 10, 20, 20);
    first.userData = 1;
    list.items.push_back(first);
    // The copy inherits visible, so only the rectangle and the user data need changing.
    CDovidViewOverlayButton second = first;
    second.rect = NRECT(20, 20, 20, 20);
    second.userData = 2;
    list.items.push_back(second);
    struct Case
    {
        int x, y;
        int64_t want; // user data of the button hit, -1 none
    };
    // The visible buttons cover 10 to 29 and 20 to 39 on both axes, with the far edge excluded. At
    // (25, 25) both match and the earlier list item wins; (30, 30) is just past the first, so the
    // second is hit.
    const Case cases[] = {{5, 5, -1},  {10, 10, 1}, {25, 25, 1}, {35, 35, 2},
                          {29, 29, 1}, {30, 30, 2}, {40, 40, -1}};
    for (const Case& c : cases) {
        CDovidViewOverlayButton* hit = list.Inside(c.x, c.y);
        EXPECT_EQ(hit ? hit->userData : -1, c.want) << c.x << ", " << c.y;
    }
}
