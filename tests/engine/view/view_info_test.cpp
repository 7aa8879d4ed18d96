/*
 * Checks the view's geometry: mapping between canvas and client, view offsets, zoom steps,
 * rotation, the mip level picked for a zoom, and the rectangles derived from them. The fixture
 * tests set zoom, turn, mirror and offset through the view's own info object, then ask the view
 * for positions and compare them with values worked out by hand. GoogleTest builds a fresh fixture
 * for each test, so nothing leaks between tests, but loops inside one test share the same info and
 * must reset what they depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;

// A 300 x 200 document seen through a 640 x 480 client.
class ViewGeometry : public ::testing::Test
{
protected:
    // Declaration order matters: the engine is built from param and the view from the engine's
    // address, and destruction runs in reverse, so the view goes before the engine it points to.
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    // The view's own info, not a copy, so a setter called here changes what the next mapping call
    // on v returns.
    CDovidViewInfo& info = *v.Info();

    void SetUp() override
    {
        // These sizes give most of the constants below. In an unturned view, client x = 320 +
        // ViewX + (x - 150) * zoom and client y = 240 + ViewY + (y - 100) * zoom.
        e.Initialize(300, 200);
        v.Resize(640, 480);
    }
};

TEST_F(ViewGeometry, ANewViewShowsTheDocumentCentreAtTheClientCentre)
{
    EXPECT_EQ(info.Zoom(), 1.0);
    EXPECT_EQ(info.Rot(), 0.0);
    EXPECT_FALSE(info.UseRM());
    EXPECT_FALSE(info.UseMirror());
    double cx = 0, cy = 0;
    v.ImageToClient(150, 100, cx, cy);
    EXPECT_EQ(cx, 320.0);
    EXPECT_EQ(cy, 240.0);
    double x = 0, y = 0;
    v.GetViewCenter(x, y);
    EXPECT_EQ(x, 150.0);
    EXPECT_EQ(y, 100.0);
}

// The plain forms hold exactly at power-of-two zooms; the turned and mirrored ones to rounding error, and
// neither a turn nor a mirror moves the canvas point at the client centre.
TEST_F(ViewGeometry, CanvasAndClientRoundTripOverZoomRotationAndMirror)
{
    // 1/64 and 64 are the ends of the zoom range. 0.3325 and 3 are not powers of two, so dividing
    // by them rounds.
    const double zooms[] = {0.015625, 0.3325, 1.0, 3.0, 64.0};
    const double rots[] = {0.0, kPi / 6, kPi / 2, kPi, 5.0};
    const std::vector<std::pair<double, double>> points = {{0, 0}, {150, 100}, {299.5, 12.25}, {-40, 510}};
    for (double z : zooms)
        for (double r : rots)
            for (bool mirror : {false, true}) {
                info.SetZoom(z);
                // The previous pass left its turn and mirror in info. Both are cleared so that the
                // centre recorded next belongs to the plain view, as the reference for the turned
                // one.
                info.SetRot(0);
                info.SetUseMirror(false);
                info.SetView(17.5, -33.0);
                double c0x = 0, c0y = 0;
                v.GetViewCenter(c0x, c0y);
                info.SetRot(r);
                info.SetUseMirror(mirror);
                SCOPED_TRACE(testing::Message() << "zoom " << z << " rot " << r << " mirror " << mirror);
                double c1x = 0, c1y = 0;
                v.GetViewCenter(c1x, c1y);
                EXPECT_NEAR(c1x, c0x, 1e-9);
                EXPECT_NEAR(c1y, c0y, 1e-9);
                // The centre is (W/2 - Vx/z, H/2 - Vy/z) whatever the turn.
                EXPECT_NEAR(c1x, 150 - 17.5 / z, 1e-9);
                // The offset is -33, so subtracting Vy/z adds: at zoom 3 the centre's y is 100 +
                // 11 = 111.
                EXPECT_NEAR(c1y, 100 + 33.0 / z, 1e-9);
                for (auto [px, py] : points) {
                    double cx = 0, cy = 0, x = 0, y = 0;
                    v.ImageToClient(px, py, cx, cy);
                    v.ClientToImage(cx, cy, x, y);
                    // With a power-of-two zoom the plain forms lose nothing.
                    if (r == 0 && !mirror && z != 0.3325 && z != 3.0) {
                        EXPECT_EQ(x, px);
                        EXPECT_EQ(y, py);
                    } else {
                        // A rounding error in client pixels is divided by the zoom on the way
                        // back, so the tolerance grows as the zoom shrinks: at 1/64 it is 65e-9.
                        EXPECT_NEAR(x, px, 1e-9 * (1 + 1 / z));
                        EXPECT_NEAR(y, py, 1e-9 * (1 + 1 / z));
                    }
                }
            }
}

TEST_F(ViewGeometry, KnownPositionsOfATurnedAndMirroredView)
{
    // A quarter turn at zoom 2: canvas x runs up the client, canvas y to the right.
    info.SetZoom(2);
    info.SetRot(kPi / 2);
    double cx = 0, cy = 0;
    v.ImageToClient(160, 100, cx, cy);
    // Canvas x 160 is 10 right of the centre, which zoom 2 makes 20 client pixels, here pointing
    // up.
    EXPECT_NEAR(cx, 320, 1e-9);
    EXPECT_NEAR(cy, 240 - 20, 1e-9);
    v.ImageToClient(150, 110, cx, cy);
    EXPECT_NEAR(cx, 320 + 20, 1e-9);
    EXPECT_NEAR(cy, 240, 1e-9);
    // The mirror alone flips x about the client centre.
    info.SetRot(0);
    info.SetUseMirror(true);
    // UseRM reports a mirror even at angle 0, not just a turn.
    EXPECT_TRUE(info.UseRM());
    v.ImageToClient(160, 100, cx, cy);
    EXPECT_EQ(cx, 320 - 20);
    EXPECT_EQ(cy, 240);
}

TEST_F(ViewGeometry, SetViewAtPutsThePointUnderTheClientPoint)
{
    const double rots[] = {0.0, 0.3, kPi / 2, 4.0};
    for (double r : rots)
        for (bool mirror : {false, true})
            for (double z : {0.25, 1.0, 6.0}) {
                info.SetZoom(z);
                info.SetRot(r);
                info.SetUseMirror(mirror);
                // Called after zoom, turn and mirror are set, because the offset that brings a
                // point to a given client position depends on all three.
                v.SetViewAt(42.5, 180, 100, 400);
                double cx = 0, cy = 0;
                v.ImageToClient(42.5, 180, cx, cy);
                SCOPED_TRACE(testing::Message() << "zoom " << z << " rot " << r << " mirror " << mirror);
                EXPECT_NEAR(cx, 100, 1e-9);
                EXPECT_NEAR(cy, 400, 1e-9);
            }
}

TEST_F(ViewGeometry, ADragOfTheClientMovesTheCanvasWithThePointer)
{
    for (double r : {0.0, 1.0, kPi})
        for (bool mirror : {false, true}) {
            info.SetRot(r);
            info.SetUseMirror(mirror);
            info.SetView(0, 0);
            double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
            v.ImageToClient(10, 20, cx0, cy0);
            // The offset is kept along the unturned canvas axes while the drag is given in client
            // pixels, so it has to be turned back first. At a half turn without mirror, a drag of
            // (7, -3) changes the offset by (-7, 3).
            info.AddViewOnWindow(7, -3);
            v.ImageToClient(10, 20, cx1, cy1);
            EXPECT_NEAR(cx1 - cx0, 7, 1e-9);
            EXPECT_NEAR(cy1 - cy0, -3, 1e-9);
        }
}

TEST_F(ViewGeometry, PlacementHelpers)
{
    info.SetZoom(2);
    v.SetViewCenter(100, 50);
    // The offset is in zoomed pixels: (150 - 100) * 2 = 100 and (100 - 50) * 2 = 100.
    EXPECT_EQ(info.ViewX(), 100.0);
    EXPECT_EQ(info.ViewY(), 100.0);
    double x = 0, y = 0;
    v.GetViewCenter(x, y);
    EXPECT_EQ(x, 100.0);
    EXPECT_EQ(y, 50.0);
    v.SetViewCenter();
    EXPECT_EQ(info.ViewX(), 0.0);
    v.GetTopleftView(x, y);
    // The result is in zoomed canvas pixels: half the zoomed document less half the client, 600/2
    // - 320 = -20, which is canvas x -10 at zoom 2.
    EXPECT_EQ(x, 300 - 320.0);
    EXPECT_EQ(y, 200 - 240.0);

    // Offsets land on whole pixels below zoom 1 only, truncated toward zero.
    info.SetView(-3.75, 2.5);
    info.SetZoom(0.5);
    info.AlignView();
    EXPECT_EQ(info.ViewX(), -3.0);
    EXPECT_EQ(info.ViewY(), 2.0);
    info.SetView(-3.75, 2.5);
    info.SetZoom(1);
    info.AlignView();
    EXPECT_EQ(info.ViewX(), -3.75);

    CDovidViewInfo copy(&v);
    info.SetRot(1);
    info.SetUseMirror(true);
    // Copy takes the values as they are at the call, so the turn and mirror set after copy was
    // constructed arrive too.
    copy.Copy(&info);
    EXPECT_EQ(copy.ViewX(), -3.75);
    EXPECT_EQ(copy.Rot(), 1.0);
    EXPECT_TRUE(copy.UseMirror());
}

TEST_F(ViewGeometry, ZoomSteps)
{
    // SetZoom clamps to the first and last step, and ZoomIn and ZoomOut stay put at those ends.
    info.SetZoom(100);
    EXPECT_EQ(info.Zoom(), 64.0);
    info.ZoomIn();
    EXPECT_EQ(info.Zoom(), 64.0);
    info.SetZoom(0.001);
    EXPECT_EQ(info.Zoom(), 0.015625);
    info.ZoomOut();
    EXPECT_EQ(info.Zoom(), 0.015625);
    info.ZoomIn();
    EXPECT_EQ(info.Zoom(), 0.02078125);

    struct Case
    {
        double from, in, out;
    };
    // A zoom between two steps is kept as set, and stepping goes to the neighbouring step on that
    // side: 0.7 goes in to 1.0 and out to 0.665.
    const Case cases[] = {
        {0.7, 1.0, 0.665}, {1.0, 1.5, 0.665}, {5.0, 6.0, 4.0}, {0.02, 0.02078125, 0.015625}};
    for (const Case& c : cases) {
        info.SetZoom(c.from);
        EXPECT_EQ(info.Zoom(), c.from);
        info.ZoomIn();
        EXPECT_EQ(info.Zoom(), c.in) << c.from;
        info.SetZoom(c.from);
        info.ZoomOut();
        EXPECT_EQ(info.Zoom(), c.out) << c.from;
    }

    int index = -1;
    bool exact = true;
    EXPECT_EQ(info.ZoomNearest(3.0, &index, &exact), 3.0);
    EXPECT_EQ(index, 15);
    EXPECT_TRUE(exact);
    // 3.5 lies midway between the steps 3 and 4 and resolves to the lower one. The exact flag is
    // false here, as it is for a value beyond the ends.
    EXPECT_EQ(info.ZoomNearest(3.5, &index, &exact), 3.0);
    EXPECT_EQ(index, 15);
    EXPECT_FALSE(exact);
    EXPECT_EQ(info.ZoomNearest(0.001, &index, &exact), 0.015625);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(exact);
    EXPECT_EQ(info.ZoomNearest(1000, nullptr, nullptr), 64.0);

    EXPECT_EQ(info.ZoomConstant(-5), 0.015625);
    // Index 12 is zoom 1 and index 24 the last step; indices outside the table are clamped to its
    // ends.
    EXPECT_EQ(info.ZoomConstant(12), 1.0);
    EXPECT_EQ(info.ZoomConstant(24), 64.0);
    EXPECT_EQ(info.ZoomConstant(99), 64.0);
}

TEST_F(ViewGeometry, MipChoiceAndZoomSplit)
{
    struct Case
    {
        double zoom;
        int level;
        double scale, residual;
        double canvasZoom, mergeZoom;
    };
    // clang-format off
    const Case cases[] = {
        {64.0,       0, 1.0,        64.0,  64.0,     1.0},
        {3.0,        0, 1.0,        3.0,   4.0,      0.75},
        {2.0,        0, 1.0,        2.0,   2.0,      1.0},
        {1.5,        0, 1.0,        1.5,   2.0,      0.75},
        {1.0,        0, 1.0,        1.0,   1.0,      1.0},
        {0.665,      0, 1.0,        0.665, 1.0,      0.665},
        {0.5,        1, 0.5,        1.0,   0.5,      1.0},
        {0.3325,     1, 0.5,        0.665, 0.5,      0.665},
        {0.3,        1, 0.5,        0.6,   0.5,      0.6},
        {0.25,       2, 0.25,       1.0,   0.25,     1.0},
        {0.015625,   6, 0.015625,   1.0,   0.015625, 1.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        info.SetZoom(c.zoom);
        // The level is the deepest whose scale is not below the zoom, and the residual is what
        // remains: 0.3 lies between 0.25 and 0.5, so level 1, scale 0.5 and residual 0.3 / 0.5 =
        // 0.6.
        const TMipInfo m = info.MipInfo();
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(m.level, c.level);
        EXPECT_EQ(m.scale, c.scale);
        EXPECT_DOUBLE_EQ(m.residual, c.residual);
        // GetCzMz stores the split that CanvasZoom and MergeZoom return, so it must run before
        // they are read. The canvas zoom is the zoom rounded up to a power of two: 3 becomes 4,
        // leaving a merge zoom of 0.75.
        v.GetCzMz(m.scale, m.residual, c.zoom);
        EXPECT_EQ(v.CanvasZoom(), c.canvasZoom);
        EXPECT_DOUBLE_EQ(v.MergeZoom(), c.mergeZoom);
        // The canvas is never drawn smaller than the zoom asks, so the merge step only ever
        // shrinks it or copies it at size.
        EXPECT_GE(v.CanvasZoom(), c.zoom);
    }
    // Zooms beyond the steps, reached without SetZoom's clamp.
    v.GetCzMz(1, 100, 100);
    EXPECT_EQ(v.CanvasZoom(), 128.0);
    EXPECT_DOUBLE_EQ(v.MergeZoom(), 100.0 / 128);
}

TEST(ViewInfoMip, TinyZoomsHaveNoLevel)
{
    CDovidView v(nullptr);
    // Without a document the zoom cannot leave 1, so these check the levels through a copy's zoom field.
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(8, 8);
    // The first step also sets SetZoom's lower clamp; with the default steps these zooms would all
    // be raised to 1/64.
    param.system.zoomSteps = {1.0 / 4096, 1.0 / 1024, 1.0 / 1000, 1.0};
    v.SetCore(&e);
    struct Case
    {
        double zoom;
        int level;
        double scale, residual;
    };
    // At 1/1024 and below the level is -1 with scale and residual both 1, so their product no
    // longer gives the zoom. 1/1000 still fits level 9: 512 / 1000 = 0.512.
    const Case cases[] = {
        {1.0 / 4096, -1, 1.0, 1.0}, {1.0 / 1024, -1, 1.0, 1.0}, {1.0 / 1000, 9, 1.0 / 512, 0.512}};
    for (const Case& c : cases) {
        v.Info()->SetZoom(c.zoom);
        const TMipInfo m = v.Info()->MipInfo();
        EXPECT_EQ(m.level, c.level) << c.zoom;
        EXPECT_EQ(m.scale, c.scale) << c.zoom;
        EXPECT_DOUBLE_EQ(m.residual, c.residual) << c.zoom;
    }
}

TEST(ViewInfoRot, RotationFoldsIntoZeroToTwoPi)
{
    struct Case
    {
        double in, out;
    };
    // The range is closed at both ends: 2 pi and -2 pi give 2 pi while 4 pi gives 0, so a view
    // that looks unturned may report either value.
    const Case cases[] = {
        {-kPi / 2, 3 * kPi / 2}, {2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi},
        {4 * kPi, 0.0},          {1.0, 1.0},         {0.0, 0.0},
        {-7 * kPi, kPi},         {5 * kPi, kPi},
    };
    CDovidViewInfo info(nullptr);
    for (const Case& c : cases) {
        info.SetRot(c.in);
        EXPECT_NEAR(info.Rot(), c.out, 1e-12) << c.in;
        EXPECT_GE(info.Rot(), 0.0);
        EXPECT_LE(info.Rot(), 2 * kPi);
    }
    info.SetRot(3 * kPi / 2);
    info.AddRot(kPi);
    EXPECT_NEAR(info.Rot(), kPi / 2, 1e-12);
    info.AddRot(-kPi);
    EXPECT_NEAR(info.Rot(), 3 * kPi / 2, 1e-12);
}

TEST_F(ViewGeometry, ZoomedCanvasPositions)
{
    info.SetZoom(2);
    double px = 0, py = 0;
    // A negative offset shifts the position and a positive one counts as zero: x is 3 * 2 - 10 =
    // -4, while y stays 4 * 2 = 8 despite the offset 5.
    info.ImageToCanvas(-10, 5, 3, 4, px, py);
    EXPECT_EQ(px, 6 - 10.0);
    EXPECT_EQ(py, 8.0);
    info.SetView(4, -6);
    info.ImageToCanvas(3, 4, px, py);
    EXPECT_EQ(px, 6.0);
    EXPECT_EQ(py, 8 - 6.0);
    // The position is taken from the rectangle's corner and then scaled: (300 - 256) * 0.25 = 11
    // and (200 - 128) * 0.25 = 18.
    CDovidView::ImageToCanvasMipmap(300, 200, 0.25, NRECT(256, 128, 512, 512), px, py);
    EXPECT_EQ(px, 11.0);
    EXPECT_EQ(py, 18.0);
}

TEST_F(ViewGeometry, ShownCanvasRect)
{
    // A client larger than the zoomed document shows the whole document and never more.
    NRECT r = v.ShownCanvasRect();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 200);
    info.SetRot(0.5);
    r = v.ShownCanvasRect();
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 200);

    // At zoom 4 the 640 x 480 client shows 160 x 120 canvas pixels around the centre.
    info.SetRot(0);
    info.SetZoom(4);
    r = v.ShownCanvasRect();
    // Half of the 160 x 120 area is taken from the centre: 150 - 80 = 70 and 100 - 60 = 40.
    EXPECT_EQ(r.x, 70);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 160);
    EXPECT_EQ(r.height, 120);
    // A quarter turn shows the 120 x 160 box around the same centre.
    info.SetRot(kPi / 2);
    r = v.ShownCanvasRect();
    EXPECT_EQ(r.x, 90);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.width, 120);
    EXPECT_EQ(r.height, 160);
}

TEST_F(ViewGeometry, CoveringClientRectangle)
{
    NRECT r;
    // Plain view at canvas zoom 1: a one-pixel margin around the rectangle.
    EXPECT_FALSE(v.ImageToViewRect(10, 20, 30, 40, &r));
    // The document's left edge sits at client 320 - 150 = 170. The rectangle's centre is 25 and
    // its half width 15, so with the margin x is 179.
    EXPECT_EQ(r.x, 170 + 25 - 15 - 1);
    EXPECT_EQ(r.y, 140 + 40 - 20 - 1);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 42);
    // Turned: a square of the diagonal of the longer side.
    info.SetRot(0.1);
    EXPECT_TRUE(v.ImageToViewRect(10, 20, 30, 40, &r));
    // The square covers the rectangle at any angle, so its size does not depend on the turn: 40 *
    // 1.414 + 2 is cut to 58.
    const int d = int(40 * std::sqrt(2.0) + 2);
    EXPECT_EQ(r.width, d);
    EXPECT_EQ(r.height, d);
    double cx = 0, cy = 0;
    v.ImageToClient(25, 40, cx, cy);
    // The square is centred on the client position of the rectangle's centre (25, 40), using the
    // whole-number half of d, 29.
    EXPECT_EQ(r.x, int(cx - d / 2));
    EXPECT_EQ(r.y, int(cy - d / 2));
}

} // namespace
