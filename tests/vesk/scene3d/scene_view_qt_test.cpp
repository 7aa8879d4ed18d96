#include "vesk/scene3d/scene_view.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <numbers>

#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"

using vesk::CCamera3D;
using vesk::CImage32;
using vesk::CObject3D;
using vesk::CObjects3DList;
using vesk::NRECT;
using vesk::TBpp32;

namespace {

constexpr double kPi = std::numbers::pi;
using View = vesk::CScene3DView;

// A stage (0), a camera marker (1) and a box (2, active) in a view of 400 x 300 at scale 1.
struct Rig
{
    CObjects3DList list;
    vesk::CScene3D scene;
    View view{&scene, 1.0};
    CObject3D* stage = nullptr;
    CObject3D* box = nullptr;
    CObject3D* marker = nullptr;

    Rig(int w = 400, int h = 300)
    {
        vesk::KeyEventClear();
        stage = vesk::SceneAddPlane(&list, CObject3D::ColorStage());
        stage->plane.stage = true;
        int index = 0;
        marker = list.Add(&index);
        marker->SetCamera(&scene);
        box = vesk::SceneAddBox(&list, CObject3D::ColorDefault());
        scene.objects = &list;
        view.OnResize(nullptr, w, h);
    }
    ~Rig() { vesk::KeyEventClear(); }

    void Activate(int i) { list.SelectOnly(i); }
    void Drag(int x0, int y0, int x1, int y1, int button = View::kButtonLeft)
    {
        view.OnMouseDown(nullptr, x0, y0, button);
        view.OnMouseMove(nullptr, x1, y1);
        view.OnMouseUp(nullptr, x1, y1, button);
    }
    TBpp32 Pixel(int x, int y) const { return view.viewImage->PixelGet(x, y); }
};

bool Same(const NRECT& r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.width == w && r.height == h;
}

} // namespace

TEST(CScene3DView, StepTables)
{
    const struct
    {
        double d, aim, move, zoom, object;
    } cases[] = {
        {0, 1, 0.1, 0.5, 0.25}, {9.99, 1, 0.1, 0.5, 0.25}, {10, 2, 0.25, 1, 0.25}, {99, 5, 0.5, 2.5, 0.25},
        {100, 10, 1, 5, 0.25},  {299, 10, 1, 5, 0.25},     {300, 10, 1, 5, 1},     {599.9, 15, 2, 7.5, 1},
        {600, 20, 2, 10, 1},    {800, 40, 2, 20, 1},       {1000, 40, 5, 20, 2},   {2000, 100, 5, 50, 2},
        {3000, 100, 5, 50, 5},  {-600, 20, 2, 10, 1},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(View::correctAimDist(k.d), k.aim) << k.d;
        EXPECT_EQ(View::correctAimMove(k.d), k.move) << k.d;
        EXPECT_EQ(View::correctZoomDrag(k.d), k.zoom) << k.d;
        EXPECT_EQ(View::correctObjectMove(k.d), k.object) << k.d;
    }
}

TEST(CScene3DView, TrackRectangles)
{
    Rig rig;
    EXPECT_TRUE(Same(rig.view.RotateTrackX(), 190, 10, 180, 20));
    EXPECT_TRUE(Same(rig.view.RotateTrackY(), 370, 30, 20, 180));
    EXPECT_TRUE(Same(rig.view.RotateTrackZ(), 10, 270, 180, 20));

    rig.view.scale = 1.5;
    EXPECT_TRUE(Same(rig.view.RotateTrackX(), 400 - 15 - 270 - 30, 15, 270, 30));
    EXPECT_TRUE(Same(rig.view.RotateTrackZ(), 15, 300 - 15 - 30, 270, 30));
}

TEST(CScene3DView, WheelAndZoomKeys)
{
    Rig rig;
    rig.view.OnWheelDown(nullptr);
    EXPECT_EQ(rig.scene.distance, 580);
    EXPECT_TRUE(rig.view.changed);
    rig.view.OnWheelUp(nullptr);
    EXPECT_EQ(rig.scene.distance, 595);

    const struct
    {
        int key;
        double after;
    } keys[] = {
        {Qt::Key_PageUp, 580},
        {Qt::Key_Plus, 580},
        {Qt::Key_Equal, 580},
        {Qt::Key_PageDown, 620},
        {Qt::Key_Minus, 620},
        // Windows key numbers mean other keys here ('!', 'k', '"') and do nothing.
        {33, 600},
        {107, 600},
        {34, 600},
    };
    for (const auto& k : keys) {
        rig.scene.distance = 600;
        rig.view.OnKeyDown(nullptr, k.key);
        EXPECT_EQ(rig.scene.distance, k.after) << k.key;
    }

    // Zooming in never puts the eye on or behind the aim point.
    for (int i = 0; i < 1000; ++i)
        rig.view.OnWheelDown(nullptr);
    EXPECT_EQ(rig.scene.distance, CCamera3D::kMinDistance);
    rig.view.OnWheelUp(nullptr);
    EXPECT_EQ(rig.scene.distance, CCamera3D::kMinDistance + 1);
}

TEST(CScene3DView, TrackDrags)
{
    Rig rig;
    rig.view.mode = View::ModeRotate;
    const NRECT x = rig.view.RotateTrackX(), y = rig.view.RotateTrackY(), z = rig.view.RotateTrackZ();
    const int cx = x.x + x.width / 2;

    rig.view.OnMouseDown(nullptr, cx + 10, x.y + 5, View::kButtonLeft);
    EXPECT_TRUE(rig.view.dragRy);
    EXPECT_EQ(rig.view.OnMouseMove(nullptr, cx + 45, x.y + 5), 1);
    EXPECT_DOUBLE_EQ(rig.box->ry, -kPi / 2);
    // The pointer may leave the track: the angle stops at half a turn.
    rig.view.OnMouseMove(nullptr, cx + 200, 150);
    EXPECT_DOUBLE_EQ(rig.box->ry, -kPi);
    rig.view.OnMouseMove(nullptr, cx - 200, 150);
    EXPECT_DOUBLE_EQ(rig.box->ry, kPi);
    rig.view.OnMouseUp(nullptr, 0, 0, View::kButtonLeft);
    EXPECT_FALSE(rig.view.dragRy);

    rig.Drag(y.x + 5, y.y + y.height / 2, y.x + 5, y.y + y.height / 2 + 45);
    EXPECT_DOUBLE_EQ(rig.box->rx, kPi / 2);
    rig.Drag(z.x + z.width / 2, z.y + 5, z.x + z.width / 2 - 90, z.y + 5);
    EXPECT_DOUBLE_EQ(rig.box->rz, -kPi);
    EXPECT_TRUE(rig.view.changed);

    // A billboard cannot be turned about y; the stage not at all.
    rig.box->billboard = true;
    rig.box->ry = 0.25;
    rig.view.OnMouseDown(nullptr, cx, x.y + 5, View::kButtonLeft);
    EXPECT_EQ(rig.view.OnMouseMove(nullptr, cx + 30, x.y + 5), 3);
    EXPECT_EQ(rig.box->ry, 0.25);
    rig.view.OnMouseUp(nullptr, 0, 0, View::kButtonLeft);

    rig.Activate(0);
    rig.view.OnMouseDown(nullptr, z.x + 5, z.y + 5, View::kButtonLeft);
    EXPECT_EQ(rig.view.OnMouseMove(nullptr, z.x + 30, z.y + 5), 3);
    EXPECT_EQ(rig.stage->rz, 0);
    rig.view.OnMouseUp(nullptr, 0, 0, View::kButtonLeft);

    // Without a drag a move does nothing.
    EXPECT_EQ(rig.view.OnMouseMove(nullptr, 5, 5), 0);
}

TEST(CScene3DView, RightPressOnTrackResetsEvenForCameraMarker)
{
    Rig rig;
    rig.view.mode = View::ModeRotate;
    rig.Activate(1);
    rig.marker->rz = 1;
    rig.marker->ry = 2;
    const NRECT z = rig.view.RotateTrackZ();
    rig.view.OnMouseDown(nullptr, z.x + 3, z.y + 3, View::kButtonRight);
    rig.view.OnMouseUp(nullptr, z.x + 3, z.y + 3, View::kButtonRight);
    EXPECT_EQ(rig.marker->rz, 0);
    EXPECT_EQ(rig.marker->ry, 2);
}

TEST(CScene3DView, ArrowKeysStepOnTheGrid)
{
    const struct
    {
        int key;
        int rx, ry;         // degrees before
        int wantRx, wantRy; // degrees after
    } cases[] = {
        {Qt::Key_Up, 20, 0, 30, 0},
        {Qt::Key_Up, 30, 0, 45, 0},
        {Qt::Key_Down, 20, 0, 15, 0},
        {Qt::Key_Down, 30, 0, 15, 0},
        {Qt::Key_Right, 0, 7, 0, 15},
        {Qt::Key_Left, 0, 7, 0, 0},
        {Qt::Key_Left, 0, 0, 0, -15},
        // Negative angles step the same way as positive ones.
        {Qt::Key_Up, -20, 0, -15, 0},
        {Qt::Key_Down, -20, 0, -30, 0},
        {Qt::Key_Left, 0, -7, 0, -15},
    };
    for (const auto& k : cases) {
        Rig rig;
        rig.view.mode = View::ModeRotate;
        rig.box->rx = vesk::Rad(k.rx);
        rig.box->ry = vesk::Rad(k.ry);
        rig.view.OnKeyDown(nullptr, k.key);
        EXPECT_EQ(rig.box->rx, vesk::Rad(k.wantRx)) << k.key << " " << k.rx;
        EXPECT_EQ(rig.box->ry, vesk::Rad(k.wantRy)) << k.key << " " << k.ry;
    }

    Rig rig;
    rig.view.OnKeyDown(nullptr, Qt::Key_Up); // not in rotate mode
    EXPECT_EQ(rig.box->rx, 0);
    rig.view.mode = View::ModeRotate;
    rig.Activate(0);
    rig.view.OnKeyDown(nullptr, Qt::Key_Up);
    EXPECT_EQ(rig.stage->rx, 0);
}

TEST(CScene3DView, PickingInSelectMode)
{
    Rig rig(500, 300);
    // The 400 x 300 rendering is centred 50 pixels in; the box stands just above its centre, where the
    // camera aims, and the left edge shows only empty space.
    EXPECT_EQ(rig.view.ObjectIndex(250, 140), 2);
    EXPECT_TRUE(Same(rig.scene.showRect, 0, 0, 400, 300));
    EXPECT_EQ(rig.view.ObjectIndex(60, 70), 0); // the stage answers for empty space
    EXPECT_EQ(rig.scene.ObjectIndex(&rig.scene.showRect, 10, 70), 0);

    rig.Drag(60, 70, 60, 70);
    EXPECT_EQ(rig.list.active, 0);

    rig.Drag(250, 140, 250, 140);
    EXPECT_EQ(rig.list.active, 2);
    *rig.list.selection.items[1] = 1;
    rig.Drag(250, 140, 250, 140); // the active object again: the selection stays as it is
    EXPECT_EQ(*rig.list.selection.items[1], 1);

    // Held Space leaves the selection to the camera drag.
    vesk::KeyEventDown(Qt::Key_Space);
    rig.Drag(60, 70, 60, 70);
    EXPECT_EQ(rig.list.active, 2);
}

TEST(CScene3DView, MoveMode)
{
    Rig rig;
    rig.view.mode = View::ModeMove;
    // Dragging up moves the box away from the camera, which looks along +z.
    rig.Drag(100, 100, 100, 90);
    EXPECT_EQ(rig.box->pz, 10);
    EXPECT_EQ(rig.box->px, 0);
    rig.Drag(100, 100, 104, 100);
    EXPECT_EQ(rig.box->px, 4);
    rig.Drag(100, 100, 100, 94, View::kButtonRight);
    EXPECT_EQ(rig.box->py, 6);

    rig.Activate(0);
    rig.view.OnMouseDown(nullptr, 100, 100, View::kButtonLeft);
    EXPECT_EQ(rig.view.OnMouseMove(nullptr, 120, 80), 3);
    rig.view.OnMouseUp(nullptr, 120, 80, View::kButtonLeft);
    EXPECT_EQ(rig.stage->px, 0);
    EXPECT_EQ(rig.stage->pz, 0);
}

TEST(CScene3DView, CameraDrags)
{
    Rig rig;
    rig.view.mode = View::ModeMove;
    rig.scene.rx = 0;
    vesk::KeyEventDown(Qt::Key_Space);
    // Orbit, and not the object, while Space is held.
    rig.Drag(100, 100, 110, 105);
    EXPECT_DOUBLE_EQ(rig.scene.ry, -0.1);
    EXPECT_DOUBLE_EQ(rig.scene.rx, -0.05);
    EXPECT_EQ(rig.box->px, 0);
    EXPECT_EQ(rig.box->pz, 0);

    // Right drag pans the aim in the picture plane, 2 units a pixel at distance 600.
    rig.scene.rx = 0;
    rig.scene.ry = 0;
    rig.Drag(100, 100, 110, 105, View::kButtonRight);
    EXPECT_DOUBLE_EQ(rig.scene.ax, -20);
    EXPECT_DOUBLE_EQ(rig.scene.ay, 10);
    EXPECT_DOUBLE_EQ(rig.scene.az, 0);

    vesk::KeyEventClear();
    rig.view.cameraDrag = true;
    rig.view.mode = View::ModeSelect;
    rig.Drag(100, 100, 90, 100);
    EXPECT_DOUBLE_EQ(rig.scene.ry, 0.1);
}

TEST(CScene3DView, Composition)
{
    Rig rig(100, 100);
    // Nothing of the scene shows: the horizon of the default camera lies above the picture.
    rig.stage->visible = false;
    rig.box->visible = false;
    // The 4:3 rendering is 100 x 75, centred at y 13.
    EXPECT_EQ(rig.view.sceneImage->Width(), 100);
    EXPECT_EQ(rig.view.sceneImage->Height(), 75);
    EXPECT_EQ(rig.view.shadowImage->Height(), 75);

    CImage32 backdrop(100, 75);
    backdrop.Fill(TBpp32::FromWord(0xff336699));
    rig.view.background = &backdrop;
    rig.scene.showRect = NRECT(1, 2, 3, 4);
    rig.view.UpdateView(nullptr);
    EXPECT_TRUE(Same(rig.scene.showRect, 0, 0, 100, 75)); // rendered over the whole scene image

    // Inside: the backdrop under the (empty) rendering; the red shadow background is keyed out.
    EXPECT_EQ(rig.Pixel(50, 50), TBpp32::FromWord(0xff336699));
    // Outside: the checkerboard.
    const uint32_t outside = rig.Pixel(50, 5).Word();
    EXPECT_TRUE(outside == 0xffd0d0d0 || outside == 0xffe8e8e8) << std::hex << outside;
    // The frame is half-black, with every corner composited once, like the sides.
    const TBpp32 side = rig.Pixel(50, 13);
    EXPECT_LT(side.g, 0x66);
    EXPECT_GT(side.g, 0);
    EXPECT_EQ(rig.Pixel(0, 13), side);
    EXPECT_EQ(rig.Pixel(99, 87), side);
    EXPECT_EQ(rig.Pixel(0, 50), side);
    EXPECT_EQ(rig.Pixel(50, 87), side);
    EXPECT_EQ(rig.Pixel(50, 88), rig.Pixel(50, 88 + 8)); // checker again below the frame

    // No active object: nothing is drawn at all.
    rig.list.Clear();
    rig.scene.showRect = NRECT(1, 2, 3, 4);
    rig.view.UpdateView(nullptr);
    EXPECT_TRUE(Same(rig.scene.showRect, 1, 2, 3, 4));
}

TEST(CScene3DView, RotationTracksDrawn)
{
    Rig rig;
    const TBpp32 red = TBpp32::FromWord(0xffff0000), black = TBpp32::FromWord(0xff000000),
                 white = TBpp32::FromWord(0xffffffff);
    rig.view.mode = View::ModeRotate;
    rig.box->rx = kPi / 2;
    rig.view.UpdateView(nullptr);
    // RotateTrackX (190, 10, 180, 20): frame, ticks from the top edge, marker at the centre for ry 0.
    EXPECT_EQ(rig.Pixel(190, 10), black);
    EXPECT_EQ(rig.Pixel(280, 15), red);
    EXPECT_EQ(rig.Pixel(281, 15), white);
    EXPECT_NE(rig.Pixel(235, 11), white); // quarter tick, 4 pixels long
    EXPECT_EQ(rig.Pixel(235, 15), white);
    EXPECT_NE(rig.Pixel(280, 11), white);
    // RotateTrackY (370, 30, 20, 180): a quarter turn of rx is a quarter of the track below the centre.
    EXPECT_EQ(rig.Pixel(380, 120 + 45), red);

    // A billboard's y track shows no marker and is greyed out.
    rig.box->billboard = true;
    rig.view.UpdateView(nullptr);
    const TBpp32 grey = rig.Pixel(281, 20);
    EXPECT_LT(grey.r, 255);
    EXPECT_EQ(rig.Pixel(280, 20), grey);

    // The stage and camera markers get no tracks.
    rig.Activate(1);
    rig.view.UpdateView(nullptr);
    EXPECT_EQ(rig.Pixel(280, 20), rig.Pixel(281, 20));
    EXPECT_NE(rig.Pixel(190, 10), black);
}

TEST(CScene3DView, HandsItsAxisLabelsToTheScene)
{
    vesk::CScene3D scene;
    const TBpp32 key = TBpp32::FromWord(0xff0000ff), ink = TBpp32::FromWord(0xff000000);
    {
        View view(&scene, 2.0);
        for (const CImage32* label : {scene.labelX, scene.labelY, scene.labelZ}) {
            ASSERT_NE(label, nullptr);
            int keyed = 0, inked = 0;
            for (int y = 0; y < label->Height(); ++y)
                for (int x = 0; x < label->Width(); ++x) {
                    const TBpp32 p = label->PixelGet(x, y);
                    keyed += p == key;
                    inked += p == ink;
                }
            // Every pixel is either left out or ink.
            EXPECT_GT(inked, 0);
            EXPECT_EQ(keyed + inked, label->Width() * label->Height());
        }
        EXPECT_FALSE(scene.labelX->IsSame(scene.labelY));
        EXPECT_FALSE(scene.labelY->IsSame(scene.labelZ));
    }
    // The scene outlives the view and keeps no pointer to its images.
    EXPECT_EQ(scene.labelX, nullptr);
    EXPECT_EQ(scene.labelY, nullptr);
    EXPECT_EQ(scene.labelZ, nullptr);
}
