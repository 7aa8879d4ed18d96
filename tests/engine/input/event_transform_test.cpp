#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/event_anchor.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using TPoint = CVector2<double>;

// A rotate-zoom transform of the 32-bit layer's painted block; the view maps client pixels one to one
// onto canvas pixels unless a test turns or mirrors it.
class EventTransform : public ::testing::Test, protected InputFixture
{
protected:
    CDovidViewFloating* f = view.Floating();
    NRECT src;

    EventTransform()
    {
        FillRect(Layer(L"32bit")->Img32(), NRECT(100, 100, 40, 20), TBpp32::FromWord(0xFF0000FF));
        Tool().SetRot();
        f->BeginTransform();
        src = f->Rect();
    }
    ~EventTransform() override
    {
        if (f->Active()) f->EndTransform();
    }

    CTransformInfo& Info() { return event->TransformInfo(); }
    int Hit(int x, int y, bool push = false)
    {
        return CDovidEventAnchor::OnTransform(event, x, y, Info(), push);
    }
    TPoint Centre() const
    {
        return {src.x + src.width / 2.0 + f->TransformOfsX(), src.y + src.height / 2.0 + f->TransformOfsY()};
    }
    // Takes handle h at its frame position and drags the pointer to canvas p.
    void DragHandle(int h, TPoint p)
    {
        Info().EndOperation();
        Info().handle = h;
        Info().handleDrag = true;
        Mouse().TransformOp(p.x, p.y, 0, 0);
    }
};

// Handles first, the higher number winning among those within reach; inside moves, outside turns; a
// moved part tests no handles; a press snapshots the frame.
TEST_F(EventTransform, HitTestOrder)
{
    ASSERT_GT(src.width, 0);
    ASSERT_GT(src.height, 0);
    const TPoint c = Centre();
    EXPECT_EQ(Hit(int(src.x), int(src.y)), 0);
    EXPECT_EQ(Info().handle, 0);
    EXPECT_EQ(Info().lastResult, 0);
    EXPECT_EQ(Hit(int(c.x), int(c.y)), 1);
    EXPECT_EQ(Info().handle, -1);
    EXPECT_EQ(Hit(5, 5), 2);

    // A frame a few client pixels across: every handle is within reach of its centre.
    f->SetTransformZoomX(0.1);
    f->SetTransformZoomY(0.1);
    EXPECT_EQ(Hit(int(c.x), int(c.y), true), 0);
    EXPECT_EQ(Info().handle, 7) << "the highest number wins, not the nearest";
    EXPECT_EQ(f->TransformAnchor().size(), 8u);

    f->movePart = true;
    EXPECT_EQ(Hit(int(c.x), int(c.y)), 1);
    EXPECT_EQ(Info().handle, -1);
    EXPECT_EQ(Hit(5, 5), 1) << "a moved part moves wherever it is taken";
    f->movePart = false;
}

// Free corners and edge middles, then the quadrilateral; mesh vertices, then the cells.
TEST_F(EventTransform, FreeAndMeshHitTests)
{
    f->SetTransformFree();
    f->StoreVertexFree();
    const TPoint v2 = f->FreeV(2);
    EXPECT_EQ(Hit(int(v2.x), int(v2.y)), 0);
    EXPECT_EQ(Info().handle, 2);
    const TPoint m = (f->FreeV(3) + f->FreeV(0)) * 0.5;
    EXPECT_EQ(Hit(int(m.x), int(m.y)), 0);
    EXPECT_EQ(Info().handle, 7);
    EXPECT_EQ(Hit(int(Centre().x), int(Centre().y)), 1);
    EXPECT_EQ(Hit(5, 5), 2);

    f->MeshResize(3, 3);
    ASSERT_TRUE(f->TypeMesh());
    const TPoint v = f->Mesh(2, 1);
    EXPECT_EQ(Hit(int(v.x), int(v.y)), 0);
    EXPECT_EQ(Info().handle, 1 * 3 + 2);
    const TPoint cell = (f->Mesh(0, 0) + f->Mesh(1, 1)) * 0.5;
    EXPECT_EQ(Hit(int(cell.x + 0.5), int(cell.y + 0.5)), 1);
    EXPECT_EQ(Hit(5, 5), 2);
}

// Control on a rotate-zoom handle makes the transform free, and the same press drags that corner.
TEST_F(EventTransform, ControlPressTurnsAHandleIntoAFreeCornerDrag)
{
    const TPoint corner{double(src.x + src.width), double(src.y)};
    Hold({kControl});
    event->OnMouseDown(ButtonLeft, corner.x, corner.y, CStylusParam(1.0));
    EXPECT_TRUE(f->TypeFree());
    EXPECT_TRUE(Info().handleDrag);
    EXPECT_EQ(Info().handle, 1) << "the top-right free corner";
    event->OnMouseHover(corner.x + 10, corner.y + 6, false);
    EXPECT_DOUBLE_EQ(f->FreeV(1).x, corner.x + 10);
    EXPECT_DOUBLE_EQ(f->FreeV(1).y, corner.y + 6);
    EXPECT_DOUBLE_EQ(f->FreeV(0).x, src.x) << "the other corners stay";
    ReleaseKeys();
}

// Scaling about the centre: sides set one zoom and mirror when dragged across the centre, corners set both
// to the mean and never mirror.
TEST_F(EventTransform, CentreScaling)
{
    f->SetTransformCenter(true);
    const TPoint c = Centre();
    DragHandle(5, {c.x, c.y - src.height}); // the bottom side dragged above the centre, twice as far
    EXPECT_DOUBLE_EQ(f->TransformZoomY(), -2);
    EXPECT_DOUBLE_EQ(f->TransformZoomX(), 1);
    DragHandle(3, {c.x + src.width / 4.0, c.y});
    EXPECT_DOUBLE_EQ(f->TransformZoomX(), 0.5);
    DragHandle(0, {c.x + src.width, c.y + src.height}); // past the centre: no mirror
    EXPECT_DOUBLE_EQ(f->TransformZoomX(), 2);
    EXPECT_DOUBLE_EQ(f->TransformZoomY(), 2);
    EXPECT_DOUBLE_EQ(f->TransformOfsX(), 0);
}

// Scaling about the opposite handle: a corner keeps the aspect, its scale the pointer's distance from the
// fixed corner over the whole part of the source diagonal; a side moves the centre by half its stretch.
TEST_F(EventTransform, AnchoredScaling)
{
    f->SetTransformCenter(false);
    ASSERT_EQ(Hit(int(src.x), int(src.y), true), 0);
    const TPoint fixed{double(src.x + src.width), double(src.y + src.height)};
    const TPoint P{fixed.x - 30, fixed.y - 50};
    DragHandle(0, P);
    const double diag = std::trunc(std::hypot(src.width, src.height));
    const double s = std::hypot(30, 50) / diag;
    EXPECT_NEAR(f->TransformZoomX(), s, 1e-12);
    EXPECT_NEAR(f->TransformZoomY(), s, 1e-12);
    const TPoint c = Centre();
    EXPECT_NEAR(c.x, fixed.x - s * src.width / 2, 1e-9) << "the fixed corner stays";
    EXPECT_NEAR(c.y, fixed.y - s * src.height / 2, 1e-9);

    f->SetTransformZoomX(1);
    f->SetTransformZoomY(1);
    f->SetTransformOfsX(0);
    f->SetTransformOfsY(0);
    ASSERT_EQ(Hit(int(src.x), int(src.y), true), 0);
    DragHandle(3, {src.x + 2.0 * src.width, src.y + 3.0});
    EXPECT_DOUBLE_EQ(f->TransformZoomX(), 2);
    EXPECT_DOUBLE_EQ(f->TransformZoomY(), 1);
    EXPECT_DOUBLE_EQ(f->TransformOfsX(), src.width / 2.0);
    EXPECT_DOUBLE_EQ(f->TransformOfsY(), 0);
}

// A source without width or height leaves the zooms as they are instead of dividing by zero.
TEST(EventTransformEmpty, ZeroSizeSourceKeepsTheZoom)
{
    InputFixture t;
    CDovidViewFloating* f = t.view.Floating();
    f->BeginTransform();
    ASSERT_TRUE(f->Rect().width == 0 || f->Rect().height == 0);
    for (bool centre : {true, false}) {
        f->SetTransformCenter(centre);
        f->TransformAnchor().assign(8, TPoint{0, 0});
        for (int h = 0; h < 8; ++h) {
            CTransformInfo& info = t.event->TransformInfo();
            info.EndOperation();
            info.handle = h;
            info.handleDrag = true;
            t.Mouse().TransformOp(50, 60, 0, 0);
            EXPECT_EQ(f->TransformZoomX(), 1) << h;
            EXPECT_EQ(f->TransformZoomY(), 1) << h;
            EXPECT_TRUE(std::isfinite(f->TransformOfsX())) << h;
        }
    }
    f->EndTransform();
}

// Moves follow the view: a mirrored view reverses them, a turned one turns them; a Shift move of a moved
// part keeps one axis from the press and ignores the turn, a tie going vertical.
TEST_F(EventTransform, MovesFollowTheView)
{
    Info().moveDrag = true;
    SetView(0, true);
    Mouse().TransformOp(0, 0, 10, 4);
    EXPECT_DOUBLE_EQ(f->TransformOfsX(), -10);
    EXPECT_DOUBLE_EQ(f->TransformOfsY(), 4);

    SetView(M_PI / 2, false);
    Mouse().TransformOp(0, 0, 10, 0);
    EXPECT_NEAR(f->TransformOfsX(), -10, 1e-12);
    EXPECT_NEAR(f->TransformOfsY(), 14, 1e-12);

    f->movePart = true;
    f->SetTransformOfsTmpX(1);
    f->SetTransformOfsTmpY(2);
    Mouse().press = {100, 100};
    Hold({kShift});
    Mouse().TransformOp(107, 93, 0, 0);
    EXPECT_DOUBLE_EQ(f->TransformOfsX(), 1) << "a tie moves only y";
    EXPECT_DOUBLE_EQ(f->TransformOfsY(), -5);
    Mouse().TransformOp(120, 95, 0, 0);
    EXPECT_DOUBLE_EQ(f->TransformOfsX(), 21);
    EXPECT_DOUBLE_EQ(f->TransformOfsY(), 2);
    ReleaseKeys();
    f->movePart = false;
}

// A rotation follows the pointer's angle about the centre, reversed in a mirrored view.
TEST_F(EventTransform, RotationFollowsThePointer)
{
    Info().rotateDrag = true;
    const TPoint c = Centre();
    Mouse().TransformOp(c.x, c.y + 50, -50, 50); // from the right of the centre to below it
    EXPECT_NEAR(f->TransformRot(), M_PI / 2, 1e-12);
    SetView(0, true);
    double cx = 0, cy = 0;
    view.ImageToClient(c.x, c.y, cx, cy);
    Mouse().TransformOp(cx, cy + 50, -50, 50);
    EXPECT_NEAR(f->TransformRot(), 0, 1e-12);
}

// Free corners mirror their partner with one symmetry and move alone with both; an edge moves both ends.
TEST_F(EventTransform, FreeCornerSymmetry)
{
    f->SetTransformFree();
    f->StoreVertexFree();
    const TPoint start[4] = {f->FreeV(0), f->FreeV(1), f->FreeV(2), f->FreeV(3)};
    auto reset = [&] {
        for (int k = 0; k < 4; ++k)
            f->FreeV(k) = start[k];
    };
    Info().handle = 0;
    Info().handleDrag = true;

    f->SetTransformSymmX(true);
    Mouse().TransformOp(0, 0, -4, 0);
    // The partner mirrors about the centre taken after the dragged corner moved.
    const double cx = (start[0].x - 4 + start[1].x + start[2].x + start[3].x) / 4;
    EXPECT_DOUBLE_EQ(f->FreeV(0).x, start[0].x - 4);
    EXPECT_DOUBLE_EQ(f->FreeV(1).x, 2 * cx - f->FreeV(0).x);
    EXPECT_DOUBLE_EQ(f->FreeV(1).y, start[0].y);
    EXPECT_EQ(f->FreeV(2), start[2]);

    reset();
    f->SetTransformSymmY(true);
    Mouse().TransformOp(0, 0, -4, -3);
    EXPECT_EQ(f->FreeV(0), (start[0] + TPoint{-4, -3}));
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(f->FreeV(k), start[k]) << k;

    reset();
    Info().handle = 5;
    Mouse().TransformOp(0, 0, 2, 1);
    EXPECT_EQ(f->FreeV(1), (start[1] + TPoint{2, 1}));
    EXPECT_EQ(f->FreeV(2), (start[2] + TPoint{2, 1}));
    EXPECT_EQ(f->FreeV(0), start[0]);
}

// A mesh vertex on the middle column has no left-right partner; one off the middle mirrors about the
// mesh centre.
TEST_F(EventTransform, MeshVertexSymmetry)
{
    f->MeshResize(3, 3);
    f->SetMeshSymmX(true);
    Info().handleDrag = true;
    Info().handle = 0 * 3 + 1;
    const std::vector<TPoint> before = f->State().mesh;
    Mouse().TransformOp(0, 0, 0, -5);
    for (size_t k = 0; k < before.size(); ++k)
        if (k != 1) {
            EXPECT_EQ(f->State().mesh[k], before[k]) << k;
        }
    EXPECT_EQ(f->Mesh(1, 0), (before[1] + TPoint{0, -5}));

    Info().handle = 1 * 3 + 0;
    TPoint g;
    f->MeshCenter(&g.x, &g.y);
    g.x -= 6.0 / 9; // the centre after the dragged vertex moved
    Mouse().TransformOp(0, 0, -6, 0);
    EXPECT_NEAR(f->Mesh(2, 1).x, 2 * g.x - f->Mesh(0, 1).x, 1e-9);
    EXPECT_DOUBLE_EQ(f->Mesh(2, 1).y, f->Mesh(0, 1).y);
}

} // namespace
