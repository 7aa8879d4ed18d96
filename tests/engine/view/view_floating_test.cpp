#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/select.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;

namespace {

using TPoint = CVector2<double>;
constexpr double kPi = std::numbers::pi;

void ExpectNear(const TPoint& got, const TPoint& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

// The parameter geometry needs only a transform rectangle; a lift over an empty document of that size fixes
// one without pixels.
class FloatingGeometry : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    CDovidViewFloating* f = nullptr;

    // A document whose one selected layer has content exactly over r grown by one pixel less, so that the
    // transform rectangle is r.
    void SetRect(const NRECT& r)
    {
        e.Initialize(400, 300);
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
        l->SetID(1);
        if (r.width > 2 && r.height > 2)
            test::Paint(l->Img32(), r.x + 1, r.y + 1, r.width - 2, r.height - 2, TBpp32::FromWord(0xFF000000));
        e.SetActive(0);
        view = std::make_unique<CDovidView>(&e);
        f = view->Floating();
        f->BeginTransform();
        ASSERT_EQ(f->Rect().x, r.x);
        ASSERT_EQ(f->Rect().width, r.width);
        ASSERT_EQ(f->Rect().height, r.height);
    }
};

TEST_F(FloatingGeometry, RotationWrapsIntoOneTurn)
{
    SetRect(NRECT(10, 20, 100, 50));
    const struct
    {
        double in, out;
    } rows[] = {
        {-0.1, 2 * kPi - 0.1}, {2 * kPi + 0.1, 0.1}, {-2 * kPi, 2 * kPi}, {4 * kPi, 0},
        {0, 0},                {2 * kPi, 2 * kPi},   {1.0, 1.0},         {-7 * kPi - 0.5, kPi - 0.5},
    };
    for (const auto& row : rows) {
        f->SetTransformRot(row.in);
        EXPECT_NEAR(f->TransformRot(), row.out, 1e-12) << row.in;
    }
}

TEST_F(FloatingGeometry, OffsetsAlignUnscaledOrAboutTheCentre)
{
    SetRect(NRECT(10, 20, 100, 50));
    const struct
    {
        double zoomX, zoomY;
        bool center;
        double ofs, aligned;
    } rows[] = {
        {1.0, 1.0, false, 2.5, 3},  {1.0, 1.0, false, -2.5, -2}, {1.5, 1.0, false, 2.5, 2.5},
        {1.0, 1.5, false, -2.4, -2.4}, {1.5, 1.5, true, 2.5, 3}, {1.0, 1.0, true, 2.49, 2},
    };
    for (const auto& row : rows) {
        f->SetTransformZoomX(row.zoomX);
        f->SetTransformZoomY(row.zoomY);
        f->SetTransformCenter(row.center);
        f->SetTransformOfsX(row.ofs);
        f->SetTransformOfsY(row.ofs);
        EXPECT_EQ(f->TransformOfsX_Align(), row.aligned) << row.ofs << " zoom " << row.zoomX;
        EXPECT_EQ(f->TransformOfsY_Align(), row.aligned) << row.ofs << " zoom " << row.zoomX;
    }
}

// A frame turned a quarter, zoomed 2 x 0.5 and offset: the anchors use the aligned offsets, the free
// corners the exact ones.
TEST_F(FloatingGeometry, AnchorsOfARotatedZoomedFrame)
{
    SetRect(NRECT(10, 20, 100, 50));
    f->SetTransformCenter(true);
    f->SetTransformOfsX(3.4);
    f->SetTransformOfsY(-1.6);
    f->SetTransformZoomX(2.0);
    f->SetTransformZoomY(0.5);
    f->SetTransformRot(kPi / 2);
    // Centre (10 + 50 + 3, 20 + 25 - 2); half sizes 100 and 12.5; a quarter turn maps (dx, dy) to (-dy, dx).
    const TPoint anchors[8] = {{75.5, -57}, {75.5, 43}, {75.5, 143}, {63, 143},
                               {50.5, 143}, {50.5, 43}, {50.5, -57}, {63, -57}};
    std::vector<TPoint> got;
    f->GetTransformAnchor8(got);
    ASSERT_EQ(got.size(), 8u);
    for (int k = 0; k < 8; ++k)
        ExpectNear(got[size_t(k)], anchors[k], "anchor " + std::to_string(k));

    f->StoreVertexFree();
    const TPoint corners[4] = {{75.9, -56.6}, {75.9, 143.4}, {50.9, 143.4}, {50.9, -56.6}};
    f->GetTransformAnchor4(got);
    ASSERT_EQ(got.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        ExpectNear(got[size_t(k)], corners[k], "corner " + std::to_string(k));
        ExpectNear(f->FreeV(k), corners[k], "FreeV " + std::to_string(k));
    }
    // Flips mirror the texture, never the frame.
    f->SetTransformFlipX(true);
    f->SetTransformFlipY(true);
    f->GetTransformAnchor8(got);
    ExpectNear(got[0], anchors[0], "flipped anchor 0");
}

TEST_F(FloatingGeometry, FreeCornerSymmetryIndexesAndMeasures)
{
    SetRect(NRECT(0, 0, 30, 40));
    const struct
    {
        int i, x, y;
    } rows[] = {{-1, 1, 3}, {0, 1, 3}, {1, 0, 2}, {2, 3, 1}, {3, 2, 0}, {7, 2, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(f->FreeIndexSymmX(row.i), row.x) << row.i;
        EXPECT_EQ(f->FreeIndexSymmY(row.i), row.y) << row.i;
    }

    // Corners of the frame at zoom 2 over a 30 x 40 rectangle (diagonal 50).
    f->SetTransformZoomX(2.0);
    f->SetTransformZoomY(2.0);
    f->StoreVertexFree();
    EXPECT_DOUBLE_EQ(f->FreeZoom(), 2.0);
    double cx = 0, cy = 0;
    f->FreeCenter(&cx, &cy);
    EXPECT_NEAR(cx, 15, 1e-12);
    EXPECT_NEAR(cy, 20, 1e-12);

    // A quarter turn about the centre carries each corner onto the place of the next one's rotation.
    const TPoint before = f->FreeV(0);
    f->FreeRotate(cx, cy, kPi / 2);
    ExpectNear(f->FreeV(0), TPoint(cx - (before.y - cy), cy + (before.x - cx)), "rotated corner");
    EXPECT_DOUBLE_EQ(f->FreeZoom(), 2.0);

    // Moving the corners and the mesh leaves the frame's offsets alone.
    f->MoveOffset(5, -3);
    ExpectNear(f->FreeV(0), TPoint(cx - (before.y - cy) + 5, cy + (before.x - cx) - 3), "moved corner");
    EXPECT_EQ(f->TransformOfsX(), 0);
    EXPECT_EQ(f->TransformOfsY(), 0);

    // All corners on one point measure as unscaled.
    for (int k = 0; k < 4; ++k)
        f->FreeV(k) = TPoint(7, 7);
    EXPECT_EQ(f->FreeZoom(), 1.0);
}

TEST_F(FloatingGeometry, FreeZoomDividesByTheTruncatedDiagonal)
{
    SetRect(NRECT(0, 0, 10, 10));
    f->SetTransformZoomX(2.0);
    f->SetTransformZoomY(2.0);
    f->StoreVertexFree();
    EXPECT_DOUBLE_EQ(f->FreeZoom(), 2 * std::sqrt(200.0) / 14);
}

TEST_F(FloatingGeometry, MeshGridMovesZoomsAndRotates)
{
    SetRect(NRECT(10, 20, 100, 50));
    EXPECT_EQ(f->MeshColumns(), 5);
    EXPECT_EQ(f->MeshRows(), 5);

    // 2 x 2: the four frame corners only.
    f->SetTransformZoomX(1.5);
    f->SetTransformRot(0.3);
    f->MeshResize(2, 2);
    EXPECT_TRUE(f->TypeMesh());
    ASSERT_EQ(f->State().mesh.size(), 4u);
    ExpectNear(f->Mesh(0, 0), f->FreeV(0), "TL");
    ExpectNear(f->Mesh(1, 0), f->FreeV(1), "TR");
    ExpectNear(f->Mesh(1, 1), f->FreeV(2), "BR");
    ExpectNear(f->Mesh(0, 1), f->FreeV(3), "BL");

    // 5 x 3 of an unturned, unscaled frame: the regular grid of the rectangle.
    f->SetTransformZoomX(1.0);
    f->SetTransformRot(0);
    f->MeshResize(5, 3);
    ASSERT_EQ(f->State().mesh.size(), 15u);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            ExpectNear(f->Mesh(i, j), TPoint(10 + 25.0 * i, 20 + 25.0 * j),
                       "grid " + std::to_string(i) + "," + std::to_string(j));
    // Indexes clamp into the grid.
    ExpectNear(f->Mesh(-1, 99), f->Mesh(0, 2), "clamped");
    ExpectNear(f->Mesh(9, -4), f->Mesh(4, 0), "clamped");

    double cx = 0, cy = 0;
    f->MeshCenter(&cx, &cy);
    EXPECT_NEAR(cx, 60, 1e-9);
    EXPECT_NEAR(cy, 45, 1e-9);
    f->MeshMove(4, -2);
    ExpectNear(f->Mesh(4, 2), TPoint(114, 68), "moved");
    f->MeshRotate(64, 43, kPi);
    ExpectNear(f->Mesh(4, 2), TPoint(14, 18), "turned half about the centre");
    ExpectNear(f->Mesh(0, 0), TPoint(114, 68), "turned half about the centre");
    EXPECT_EQ(f->MeshZoom(), 1.0);

    // A turned frame gives the bilinear grid of its corners.
    f->SetTransformRot(0.7);
    f->SetTransformZoomY(1.3);
    f->StoreVertexMesh();
    const TPoint tl = f->FreeV(0), tr = f->FreeV(1), br = f->FreeV(2), bl = f->FreeV(3);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) {
            const double u = i / 4.0, v = j / 2.0;
            const TPoint top = tl + (tr - tl) * u, bottom = bl + (br - bl) * u;
            ExpectNear(f->Mesh(i, j), top + (bottom - top) * v,
                       "bilinear " + std::to_string(i) + "," + std::to_string(j));
        }
    // With no vertices the centre is the origin.
    f->State().mesh.clear();
    static_cast<const CDovidViewFloating*>(f)->MeshCenter(&cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
}

TEST_F(FloatingGeometry, TransformedAndTheOperationUndoStack)
{
    SetRect(NRECT(10, 20, 100, 50));
    const std::pair<const char*, std::function<void(CDovidViewFloating&)>> changes[] = {
        {"free", [](CDovidViewFloating& x) { x.SetTransformFree(); }},
        {"mesh", [](CDovidViewFloating& x) { x.SetTransformMesh(); }},
        {"offset", [](CDovidViewFloating& x) { x.SetTransformOfsY(0.5); }},
        {"rotation", [](CDovidViewFloating& x) { x.SetTransformRot(0.01); }},
        {"zoom", [](CDovidViewFloating& x) { x.SetTransformZoomX(-1.0); }},
        {"flip x", [](CDovidViewFloating& x) { x.SetTransformFlipX(true); }},
        {"flip y", [](CDovidViewFloating& x) { x.SetTransformFlipY(true); }},
    };
    bool exhausted = false;
    f->Undo(exhausted);
    EXPECT_TRUE(exhausted) << "right after Begin";
    for (const auto& [what, change] : changes) {
        EXPECT_FALSE(f->Transformed()) << what;
        f->PushUndo();
        change(*f);
        EXPECT_TRUE(f->Transformed()) << what;
        f->Undo(exhausted);
        EXPECT_FALSE(exhausted) << what;
        EXPECT_TRUE(f->TypeRotZoom()) << what;
        EXPECT_FALSE(f->Transformed()) << what;
        f->Undo(exhausted);
        EXPECT_TRUE(exhausted) << what;
    }
    // Undo brings back the corners, the mesh and its size too.
    f->PushUndo();
    f->FreeV(2) = TPoint(1, 2);
    f->MeshResize(3, 4);
    f->Undo(exhausted);
    EXPECT_EQ(f->MeshColumns(), 5);
    EXPECT_EQ(f->State().mesh.size(), 25u);
    ExpectNear(f->FreeV(2), TPoint(0, 0), "corner");
}

} // namespace
