/*
 * Runs the floating move and transform state of a view on small in-memory documents and compares
 * it with numbers worked out by hand. One fixture fixes a transform rectangle and checks the
 * arithmetic of the frame, the free corners, the mesh and the operation's own undo. The other
 * builds a document of many layer kinds, starts a lift with a Begin call and examines both the
 * floating records and what the cut left in the layers. CancelMovePart puts the layers back, while
 * EndTransform drops the records and keeps the layers as they are, so RestoreFloating has to run
 * before EndTransform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/engine.h"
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

// Both checks are non-fatal, so a loop over points goes on after a mismatch, and the text in what
// must tell which point it was. The tolerance is absolute and absorbs the rounding of sines and
// cosines at coordinates of a few hundred.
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
    // Declaration order matters here: the engine is constructed from param, and view, declared
    // after the engine it points to, is destroyed before it. f comes from view and must not be
    // used once view is replaced.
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
        // The lift grows the content bounds by one pixel on each side, so the paint is inset by
        // one. For (10, 20, 100, 50) the painted block is (11, 21, 98, 48), which grows back to
        // the wanted rectangle. A rectangle of two pixels or less on a side has no interior to
        // paint.
        if (r.width > 2 && r.height > 2)
            test::Paint(l->Img32(), r.x + 1, r.y + 1, r.width - 2, r.height - 2,
                        TBpp32::FromWord(0xFF000000));
        // The layer has to be active and painted before BeginTransform, which derives the
        // rectangle from its content at that moment.
        e.SetActive(0);
        view = std::make_unique<CDovidView>(&e);
        f = view->Floating();
        f->BeginTransform();
        // Every number in the geometry tests is derived from this rectangle, so a lift that
        // produced another one stops here with a clear message.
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
        // Both ends of the turn are legal results: 2 pi stays 2 pi and -2 pi becomes 2 pi, yet 4
        // pi becomes 0. Several turns are removed at once, as -7 pi - 0.5 plus four turns gives pi
        // - 0.5.
        double in, out;
    } rows[] = {
        {-0.1, 2 * kPi - 0.1}, {2 * kPi + 0.1, 0.1}, {-2 * kPi, 2 * kPi},         {4 * kPi, 0}, {0, 0},
        {2 * kPi, 2 * kPi},    {1.0, 1.0},           {-7 * kPi - 0.5, kPi - 0.5},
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
        // An offset is rounded when both zooms are 1 or when the centre flag is set, and otherwise
        // passes through unchanged. Zoom on one axis is enough to stop rounding on both, as the
        // rows with 1.5 and 1.0 show. Halves round upwards, not away from zero: 2.5 gives 3 but
        // -2.5 gives -2.
        double zoomX, zoomY;
        bool center;
        double ofs, aligned;
    } rows[] = {
        {1.0, 1.0, false, 2.5, 3},     {1.0, 1.0, false, -2.5, -2}, {1.5, 1.0, false, 2.5, 2.5},
        {1.0, 1.5, false, -2.4, -2.4}, {1.5, 1.5, true, 2.5, 3},    {1.0, 1.0, true, 2.49, 2},
    };
    for (const auto& row : rows) {
        // All five values are set again for each row because f keeps its state between rows, and a
        // zoom or centre flag left over from the row before would change whether the offset is
        // rounded.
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
    // With a zoom other than 1, this flag is what makes the anchors use rounded offsets, here 3
    // for 3.4 and -2 for -1.6.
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
    // The anchors run clockwise in the frame's own orientation from its top left, with corners at
    // even indexes and edge middles at odd ones. Index 0 starts at (-100, -12.5) from the centre
    // (63, 43); the quarter turn makes that (12.5, -100), hence (75.5, -57).
    f->GetTransformAnchor8(got);
    ASSERT_EQ(got.size(), 8u);
    for (int k = 0; k < 8; ++k)
        ExpectNear(got[size_t(k)], anchors[k], "anchor " + std::to_string(k));

    // Copies the current frame into the four free corners. Their centre keeps the fractions,
    // (63.4, 43.4), so corner 0 lands on (75.9, -56.6), 0.4 away from anchor 0 on both axes. The
    // order is top left, top right, bottom right, bottom left.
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
        // The x partner is the corner across the vertical axis (0 with 1, 2 with 3) and the y
        // partner the one across the horizontal axis (0 with 3, 1 with 2). Indexes outside 0 to 3
        // are clamped, so -1 answers like 0 and 7 like 3.
        int i, x, y;
    } rows[] = {{-1, 1, 3}, {0, 1, 3}, {1, 0, 2}, {2, 3, 1}, {3, 2, 0}, {7, 2, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(f->FreeIndexSymmX(row.i), row.x) << row.i;
        EXPECT_EQ(f->FreeIndexSymmY(row.i), row.y) << row.i;
    }

    // Corners of the frame at zoom 2 over a 30 x 40 rectangle (diagonal 50).
    f->SetTransformZoomX(2.0);
    f->SetTransformZoomY(2.0);
    // The setters change the frame only; the free corners measured below are taken from it by this
    // call. At zoom 2 the frame is 60 x 80 with a diagonal of 100, and 100 / 50 gives the zoom of
    // 2.
    f->StoreVertexFree();
    EXPECT_DOUBLE_EQ(f->FreeZoom(), 2.0);
    double cx = 0, cy = 0;
    f->FreeCenter(&cx, &cy);
    EXPECT_NEAR(cx, 15, 1e-12);
    EXPECT_NEAR(cy, 20, 1e-12);

    // A quarter turn about the centre carries each corner onto the place of the next one's rotation.
    const TPoint before = f->FreeV(0);
    // Corner 0 starts at (-15, -20), which is (-30, -40) from the centre (15, 20). The turn makes
    // that (40, -30), so the corner moves to (55, -10), and the MoveOffset below takes it on to
    // (60, -13). Lengths do not change, so the measured zoom stays 2.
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
    // The diagonal of a 10 x 10 rectangle is about 14.14 and is cut to the integer 14 before the
    // division. A plain zoom of 2 therefore measures as about 2.02; code that compares FreeZoom
    // with the frame's zoom has to allow for this.
    EXPECT_DOUBLE_EQ(f->FreeZoom(), 2 * std::sqrt(200.0) / 14);
}

TEST_F(FloatingGeometry, MeshGridMovesZoomsAndRotates)
{
    SetRect(NRECT(10, 20, 100, 50));
    // A mesh of 5 x 5 vertices exists from BeginTransform on, before any call to MeshResize.
    EXPECT_EQ(f->MeshColumns(), 5);
    EXPECT_EQ(f->MeshRows(), 5);

    // 2 x 2: the four frame corners only.
    f->SetTransformZoomX(1.5);
    f->SetTransformRot(0.3);
    // Resizing switches the operation to mesh mode and lays the vertices out afresh from the
    // current frame, including its zoom and rotation. Vertices are addressed as (column, row), so
    // free corners 2 and 3 match (1, 1) and (0, 1).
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
    // Five columns give four cells of 100 / 4 = 25 across and three rows give two cells of 50 / 2
    // = 25 down, which is why both steps below are 25.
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
    // Every vertex shifts, so the last one goes from (110, 70) to (114, 68) and the centre from
    // (60, 45) to (64, 43). The rotation below has to use that new centre for opposite corners to
    // change places.
    f->MeshMove(4, -2);
    ExpectNear(f->Mesh(4, 2), TPoint(114, 68), "moved");
    f->MeshRotate(64, 43, kPi);
    ExpectNear(f->Mesh(4, 2), TPoint(14, 18), "turned half about the centre");
    ExpectNear(f->Mesh(0, 0), TPoint(114, 68), "turned half about the centre");
    EXPECT_EQ(f->MeshZoom(), 1.0);

    // A turned frame gives the bilinear grid of its corners.
    f->SetTransformRot(0.7);
    f->SetTransformZoomY(1.3);
    // Rebuilds the mesh from the frame while keeping its 5 x 3 size, which discards the move and
    // the half turn made above. Vertex (1, 1), for example, has u = 0.25 and v = 0.5: a quarter
    // across and half way down.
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
    // cx and cy still hold 60 and 45 from the earlier call, so the zeros show that an empty mesh
    // writes its outputs instead of leaving them alone.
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
    // The flag is set when there is no stored step to return to. Begin leaves the stack empty, so
    // the first call already reports it.
    f->Undo(exhausted);
    EXPECT_TRUE(exhausted) << "right after Begin";
    for (const auto& [what, change] : changes) {
        // Each change is tried alone from an untouched state, which the undo in the round before
        // must have brought back. Merely switching to free or mesh mode counts as transformed,
        // even though no corner or vertex has moved.
        EXPECT_FALSE(f->Transformed()) << what;
        // The push stores the state as it is now, so it has to come before the change it is meant
        // to take back.
        f->PushUndo();
        change(*f);
        EXPECT_TRUE(f->Transformed()) << what;
        f->Undo(exhausted);
        EXPECT_FALSE(exhausted) << what;
        EXPECT_TRUE(f->TypeRotZoom()) << what;
        EXPECT_FALSE(f->Transformed()) << what;
        // One push allows exactly one undo; a second one finds the stack empty and reports it.
        f->Undo(exhausted);
        EXPECT_TRUE(exhausted) << what;
    }
    // Undo brings back the corners, the mesh and its size too.
    f->PushUndo();
    f->FreeV(2) = TPoint(1, 2);
    // The resize replaces 25 vertices by 12, so undo has to restore the column and row counts
    // together with the vertex list, or lookups by column and row would no longer fit it.
    f->MeshResize(3, 4);
    f->Undo(exhausted);
    EXPECT_EQ(f->MeshColumns(), 5);
    EXPECT_EQ(f->State().mesh.size(), 25u);
    ExpectNear(f->FreeV(2), TPoint(0, 0), "corner");
}

// A 300 x 200 document with a layer of every kind that floats: one-bit, grey, 16-bit grey, a 32-bit layer
// moved off the origin, 64-bit, a pen layer, a folder with a linked mask holding a 32-bit and a grey layer,
// and two 32-bit layers
// with masks (one linked, one with the layer as edit target). Every raster layer has paint over canvas
// (40, 40, 40, 40), one pixel at (120, 60) and one at (150, 150). The selection is the squares
// (40, 40, 40, 40) and (160, 40, 40, 40): (120, 60) lies inside the transform rectangle but is not selected,
// (150, 150) lies outside it.
class FloatingLift : public ::testing::Test
{
protected:
    // The values double as layer table indexes, so Build has to add the layers in exactly this
    // order. The two children come before their folder.
    enum { k1, k8, k16, k32, k64, kPen, kChild32, kChild8, kFolder, kLinked, kUnlinked, kCount };
    static constexpr TBpp32 kColour = TBpp32::FromWord(0xFF336699);

    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    CDovidViewFloating* f = nullptr;

    void SetUp() override { Build(true); }

    CDovidLayer* Add(TLayerType kind, int parentID = -1)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, e.Width(), e.Height(), &e);
        // IDs start at 1 and equal the layer's index plus one. The default parent of -1 marks a
        // layer outside any folder.
        l->SetID(e.LayerTable().Count());
        l->SetParentID(parentID);
        return l;
    }

    // Paints the three places, given in canvas coordinates, into the layer's image.
    template <class TImage> static void PaintAll(TImage& image, const CDovidLayer* l, typename TImage::P v)
    {
        // Images are addressed relative to the layer's offset. For the layer at (-20, 10), canvas
        // (40, 40) is image position (60, 30), so that all layers show their paint at the same
        // canvas places.
        const int ox = l->OfsX(), oy = l->OfsY();
        test::Paint(image, 40 - ox, 40 - oy, 40, 40, v);
        test::Paint(image, 120 - ox, 60 - oy, 1, 1, v);
        test::Paint(image, 150 - ox, 150 - oy, 1, 1, v);
    }

    void Build(bool selection)
    {
        // The view points to the engine and is dropped before the document is initialised again. A
        // new view, and a new f, are made at the end once all layers and the selection exist.
        view.reset();
        e.Initialize(300, 200);
        {
            CDovidLayer* l = Add(kLayer1Bpp);
            PaintAll(l->Img1(), l, TBpp1(1));
            l = Add(kLayer8Bpp);
            PaintAll(l->Img8(), l, TBpp8(200));
            l = Add(kLayer16Bpp);
            PaintAll(l->Img16(), l, TBpp16(40000));
            l = Add(kLayer32Bpp);
            l->SetOffset(-20, 10);
            PaintAll(l->Img32(), l, kColour);
            l = Add(kLayer64Bpp);
            PaintAll(l->Img64(), l, TBpp64(100, 200, 300, 65535));
            l = Add(kLayerPen);
            PaintAll(l->Img32(), l, kColour);
        }
        // The children need their parent's ID before the folder is added. Add will give the folder
        // index 8 and so ID 9, which is kFolder + 1.
        const int folderID = kFolder + 1;
        {
            CDovidLayer* l = Add(kLayer32Bpp, folderID);
            PaintAll(l->Img32(), l, kColour);
            l = Add(kLayer8Bpp, folderID);
            PaintAll(l->Img8(), l, TBpp8(90));
        }
        {
            CDovidLayer* folder = Add(kLayerFolder);
            folder->SetMode(kBlendNormal);
            CDovidLayerMask* m = folder->CreateMask(e.Width(), e.Height(), CDovidLayerProp::kOpLayer);
            test::Paint(m->img, 45, 45, 5, 5, TBpp16(300));
            folder->Prop().MaskLink = true;
        }
        for (const int i : {int(kLinked), int(kUnlinked)}) {
            CDovidLayer* l = Add(kLayer32Bpp);
            PaintAll(l->Img32(), l, kColour);
            CDovidLayerMask* m = l->CreateMask(
                e.Width(), e.Height(), i == kLinked ? CDovidLayerProp::kOpMask : CDovidLayerProp::kOpLayer);
            test::Paint(m->img, 50, 50, 10, 10, TBpp16(100));
            test::Paint(m->img, 120, 60, 1, 1, TBpp16(200));
            l->Prop().MaskLink = i == kLinked;
        }
        // Parents were given as IDs, and the children's parent did not exist when they were added,
        // so the links are resolved only now that the table is complete.
        e.LayerTable().UpdateLayerParentIndex();
        if (selection) {
            test::Paint(e.CurrentSelect()->img, 40, 40, 40, 40, TBpp8(255));
            test::Paint(e.CurrentSelect()->img, 160, 40, 40, 40, TBpp8(255));
        }
        view = std::make_unique<CDovidView>(&e);
        f = view->Floating();
    }

    void SelectLayers(const std::vector<int>& list)
    {
        // The list must not be empty, since its first entry becomes the active layer. The selected
        // flags are cleared after that, so only the listed layers remain selected.
        e.SetActive(list.front());
        e.LayerTable().ClearSelected();
        for (const int i : list)
            e.LayerTable().SetSelected(i, true);
    }

    std::vector<int> AllLayers() const
    {
        std::vector<int> out;
        for (int i = 0; i < kCount; ++i)
            out.push_back(i);
        return out;
    }

    // Deep copies of the image of each layer's own kind and of its mask.
    struct Snapshot
    {
        // Each vector gets one entry per layer, null where the layer has no image of that kind or
        // no mask, so the layer index works in all of them.
        std::vector<std::unique_ptr<CImageTile1>> i1;
        std::vector<std::unique_ptr<CImageTile8>> i8;
        std::vector<std::unique_ptr<CImageTile16>> i16, mask;
        std::vector<std::unique_ptr<CImageTile32>> i32;
        std::vector<std::unique_ptr<CImageTile64>> i64;
    };

    template <class TImage> static std::unique_ptr<TImage> CopyIf(bool own, const TImage& image)
    {
        return own ? std::make_unique<TImage>(image) : nullptr;
    }

    Snapshot Take() const
    {
        Snapshot s;
        for (int i = 0; i < kCount; ++i) {
            const CDovidLayer* l = e.LayerAt(i);
            const TLayerType t = l->Type();
            s.i1.push_back(CopyIf(t == kLayer1Bpp, l->Img1()));
            s.i8.push_back(CopyIf(t == kLayer8Bpp, l->Img8()));
            s.i16.push_back(CopyIf(t == kLayer16Bpp, l->Img16()));
            s.i32.push_back(CopyIf(t == kLayer32Bpp || t == kLayerPen, l->Img32()));
            s.i64.push_back(CopyIf(t == kLayer64Bpp, l->Img64()));
            s.mask.push_back(l->Mask() ? std::make_unique<CImageTile16>(l->Mask()->img) : nullptr);
        }
        return s;
    }

    // The first image that differs from the snapshot, or an empty string.
    std::string Differs(const Snapshot& s) const
    {
        for (int i = 0; i < kCount; ++i) {
            const CDovidLayer* l = e.LayerAt(i);
            const size_t k = size_t(i);
            std::string d;
            if (s.i1[k]) d = test::Diff(*s.i1[k], l->Img1());
            if (d.empty() && s.i8[k]) d = test::Diff(*s.i8[k], l->Img8());
            if (d.empty() && s.i16[k]) d = test::Diff(*s.i16[k], l->Img16());
            if (d.empty() && s.i32[k]) d = test::Diff(*s.i32[k], l->Img32());
            if (d.empty() && s.i64[k]) d = test::Diff(*s.i64[k], l->Img64());
            if (!d.empty()) return "layer " + std::to_string(i) + " " + d;
            if (s.mask[k])
                if (d = test::Diff(*s.mask[k], l->Mask()->img); !d.empty())
                    return "layer " + std::to_string(i) + " mask " + d;
        }
        return "";
    }

    const CDovidViewFloating::LayerData& Record(int layer) const
    {
        // A missing record fails the test but still has to return a reference, so record 0 is
        // used; at least one record must therefore exist.
        const int k = f->IndexByLayerIndex(layer);
        EXPECT_GE(k, 0) << layer;
        return f->Layer(k < 0 ? 0 : k);
    }
};

TEST_F(FloatingLift, CancelPutsEveryLayerBackExactly)
{
    for (const bool selection : {true, false}) {
        for (const bool cut : {true, false}) {
            // All layers at once, then alone: a plain kind, a pen layer, a folder member, a masked layer.
            for (const int only : {-1, int(k16), int(kPen), int(kChild8), int(kLinked)}) {
                // The document is rebuilt for each of the 20 combinations, so damage left by one
                // cannot hide or cause a failure in the next.
                Build(selection);
                SelectLayers(only < 0 ? AllLayers() : std::vector<int>{only});
                const Snapshot before = Take();
                const std::string what = std::string(selection ? "selection" : "no selection") +
                                         (cut ? ", cut, " : ", copy, ") +
                                         (only < 0 ? "all layers" : "layer " + std::to_string(only));
                f->BeginMovePart(cut);
                EXPECT_TRUE(f->Active()) << what;
                EXPECT_TRUE(f->movePart) << what;
                // The folder's members ride in the folder's record.
                EXPECT_EQ(f->Num(), only < 0 ? kCount - 2 : 1) << what;
                if (!cut) {
                    // A copy must not touch the layers at all, so they are compared while the lift
                    // is still running. After a cut they differ until it is cancelled.
                    EXPECT_EQ(Differs(before), "") << what << " before cancelling";
                }
                f->CancelMovePart();
                EXPECT_EQ(Differs(before), "") << what;
                EXPECT_FALSE(f->Active()) << what;
                EXPECT_FALSE(f->movePart) << what;
                EXPECT_EQ(f->Num(), 0) << what;
            }
        }
    }
}

TEST_F(FloatingLift, CutLiftsTheSelectedPixelsOfEveryDepth)
{
    SelectLayers(AllLayers());
    f->BeginTransform();
    // The squares span x 40 to 200 and y 40 to 80; one pixel more on each side gives (39, 39, 162,
    // 42).
    const NRECT r = f->Rect();
    EXPECT_EQ(r.x, 39);
    EXPECT_EQ(r.y, 39);
    EXPECT_EQ(r.width, 162);
    EXPECT_EQ(r.height, 42);
    EXPECT_EQ(f->IndexByLayerIndex(kChild32), -1);
    EXPECT_EQ(f->IndexByLayerIndex(kChild8), -1);
    EXPECT_EQ(f->IndexByLayerIndex(99), -1);
    // Floating pixel of a canvas position.
    const int sx = 50 - r.x, sy = 50 - r.y;  // selected
    const int ux = 120 - r.x, uy = 60 - r.y; // inside the rectangle, not selected

    const auto& d1 = Record(k1);
    ASSERT_TRUE(d1.float1 && d1.save1);
    EXPECT_EQ(d1.float1->PixelGet(sx, sy).v, 1);
    EXPECT_EQ(d1.float1->PixelGet(ux, uy).v, 0);
    // The saved image keeps the whole rectangle, unselected pixels included, while the floating
    // image holds only what the selection covers.
    EXPECT_EQ(d1.save1->PixelGet(ux, uy).v, 1);
    ASSERT_TRUE(d1.Level1Reduced(1));
    // Reduced levels of a one-bit image are grey. Level 1 at (5, 5) covers floating pixels 10 and
    // 11 on each axis, all set, which gives full 255.
    EXPECT_EQ(d1.Level1Reduced(1)->PixelGet(sx / 2, sy / 2), 255);
    EXPECT_EQ(e.LayerAt(k1)->Img1().PixelGet(50, 50).v, 0);
    EXPECT_EQ(e.LayerAt(k1)->Img1().PixelGet(120, 60).v, 1);

    const auto& d8 = Record(k8);
    ASSERT_TRUE(d8.float8);
    EXPECT_EQ(d8.float8->PixelGet(sx, sy), 200);
    EXPECT_EQ(d8.float8->PixelGet(ux, uy), 0);
    EXPECT_EQ(e.LayerAt(k8)->Img8().PixelGet(50, 50), 0);
    EXPECT_EQ(e.LayerAt(k8)->Img8().PixelGet(120, 60), 200);
    EXPECT_EQ(e.LayerAt(k8)->Img8().PixelGet(150, 150), 200);

    const auto& d16 = Record(k16);
    ASSERT_TRUE(d16.float16 && d16.mipmap16);
    EXPECT_EQ(d16.float16->PixelGet(sx, sy), 40000);
    EXPECT_EQ(d16.float16->PixelGet(ux, uy), 0);
    EXPECT_EQ(e.LayerAt(k16)->Img16().PixelGet(50, 50), 0);
    EXPECT_EQ(e.LayerAt(k16)->Img16().PixelGet(120, 60), 40000);

    // The moved layer is read and cut at its own offset.
    const CDovidLayer* moved = e.LayerAt(k32);
    const auto& d32 = Record(k32);
    ASSERT_TRUE(d32.float32);
    EXPECT_EQ(d32.float32->PixelGet(sx, sy), kColour);
    EXPECT_EQ(d32.float32->PixelGet(ux, uy).a, 0);
    EXPECT_EQ(moved->Img32().PixelGet(50 + 20, 50 - 10).a, 0);
    EXPECT_EQ(moved->Img32().PixelGet(120 + 20, 60 - 10), kColour);
    ASSERT_TRUE(d32.Level32(1));
    // Level32 counts the first reduction as level 1, while NMipmapLevelSize counts it as 0. Levels
    // run up to 10, and asking for 11 gives null.
    EXPECT_EQ(d32.Level32(1)->width, NMipmapLevelSize(r.width, 0));
    EXPECT_EQ(d32.Level32(1)->PixelGet(sx / 2, sy / 2), kColour);
    EXPECT_TRUE(d32.Level32(10));
    EXPECT_FALSE(d32.Level32(11));

    const auto& d64 = Record(k64);
    ASSERT_TRUE(d64.float64);
    EXPECT_EQ(d64.float64->PixelGet(sx, sy).a, 65535);
    EXPECT_EQ(d64.float64->PixelGet(ux, uy).a, 0);
    EXPECT_EQ(e.LayerAt(k64)->Img64().PixelGet(50, 50).a, 0);
    EXPECT_EQ(e.LayerAt(k64)->Img64().PixelGet(120, 60).a, 65535);

    // A pen layer floats whole inside the rectangle.
    const auto& dPen = Record(kPen);
    ASSERT_TRUE(dPen.float32);
    EXPECT_EQ(dPen.float32->PixelGet(ux, uy), kColour);
    EXPECT_EQ(e.LayerAt(kPen)->Img32().PixelGet(120, 60).a, 0);
    EXPECT_EQ(e.LayerAt(kPen)->Img32().PixelGet(150, 150), kColour);

    // The folder floats as one raster; its members are cut and copied whole.
    const auto& dFolder = Record(kFolder);
    ASSERT_TRUE(dFolder.float32);
    // No flat copy is saved for a folder, because its raster is composed from the members; the way
    // back is through the layer copies in folderLayers. Those are taken before the cut, as entry 0
    // still has its paint at (50, 50).
    EXPECT_FALSE(dFolder.save32);
    EXPECT_EQ(dFolder.float32->PixelGet(sx, sy).a, 255);
    EXPECT_EQ(dFolder.float32->PixelGet(ux, uy).a, 0);
    ASSERT_EQ(dFolder.folderLayers.size(), 3u);
    EXPECT_EQ(dFolder.folderLayers[0]->Img32().PixelGet(50, 50), kColour);
    EXPECT_EQ(e.LayerAt(kChild32)->Img32().PixelGet(50, 50).a, 0);
    EXPECT_EQ(e.LayerAt(kChild32)->Img32().PixelGet(120, 60), kColour);
    EXPECT_EQ(e.LayerAt(kChild8)->Img8().PixelGet(50, 50), 0);
    EXPECT_EQ(e.LayerAt(kChild8)->Img8().PixelGet(120, 60), 90);
    ASSERT_TRUE(dFolder.floatMask);
    EXPECT_EQ(dFolder.floatMask->PixelGet(46 - r.x, 46 - r.y), 300);

    // A linked mask floats beside the pixels and is never cut; an unlinked one stays behind.
    const auto& dLinked = Record(kLinked);
    ASSERT_TRUE(dLinked.float32 && dLinked.floatMask && dLinked.saveMask && dLinked.mipmapMask);
    EXPECT_EQ(dLinked.floatMask->PixelGet(55 - r.x, 55 - r.y), 100);
    EXPECT_EQ(dLinked.floatMask->PixelGet(ux, uy), 0);
    EXPECT_EQ(dLinked.saveMask->PixelGet(ux, uy), 200);
    EXPECT_EQ(e.LayerAt(kLinked)->Mask()->img.PixelGet(55, 55), 100);
    const auto& dUnlinked = Record(kUnlinked);
    EXPECT_TRUE(dUnlinked.float32);
    EXPECT_FALSE(dUnlinked.floatMask);
    EXPECT_FALSE(dUnlinked.saveMask);

    f->EndTransform();
    EXPECT_EQ(f->Num(), 0);
    EXPECT_FALSE(f->Active());
    // Ending keeps the layers as the operation left them.
    EXPECT_EQ(e.LayerAt(k8)->Img8().PixelGet(50, 50), 0);
}

TEST_F(FloatingLift, WithoutSelectionTheContentBoundsFloatUnmasked)
{
    Build(false);
    SelectLayers({k8, k32});
    f->BeginTransform();
    // The content of both layers, (40, 40) to (150, 150), grown by one pixel.
    const NRECT r = f->Rect();
    EXPECT_EQ(r.x, 39);
    EXPECT_EQ(r.y, 39);
    // Paint reaches from pixel 40 to pixel 150, both included, which is 111 pixels, and the margin
    // makes it 113.
    EXPECT_EQ(r.width, 113);
    EXPECT_EQ(r.height, 113);
    EXPECT_EQ(Record(k8).float8->PixelGet(120 - r.x, 60 - r.y), 200);
    EXPECT_EQ(Record(k8).float8->PixelGet(150 - r.x, 150 - r.y), 200);
    EXPECT_EQ(Record(k32).float32->PixelGet(120 - r.x, 60 - r.y), kColour);
    // All three painted places lie inside the rectangle, so without a selection to hold anything
    // back the cut empties both layers.
    EXPECT_FALSE(e.LayerAt(k8)->Img8().SomeTileColored());
    EXPECT_FALSE(e.LayerAt(k32)->Img32().SomeTileColored());
    EXPECT_EQ(e.LayerAt(k1)->Img1().PixelGet(50, 50).v, 1) << "not selected";
}

TEST_F(FloatingLift, NothingToLiftGivesAnEmptyRectangle)
{
    e.Initialize(64, 64);
    Add(kLayer32Bpp);
    e.SetActive(0);
    view = std::make_unique<CDovidView>(&e);
    f = view->Floating();
    f->BeginTransform();
    EXPECT_TRUE(f->Rect().IsNull());
    // An empty layer still gets its record, with a 0 x 0 image, so code walking the records must
    // accept images without pixels. FreeZoom falls back to 1 here instead of dividing by a zero
    // diagonal.
    ASSERT_EQ(f->Num(), 1);
    ASSERT_TRUE(f->Layer(0).float32);
    EXPECT_EQ(f->Layer(0).float32->width, 0);
    EXPECT_EQ(f->Layer(0).float32->height, 0);
    EXPECT_EQ(f->FreeZoom(), 1.0);
    f->CancelMovePart();
}

TEST_F(FloatingLift, UntransformedCommitLeavesTheLayersAsTheyWere)
{
    SelectLayers(AllLayers());
    const Snapshot before = Take();
    // A copy ended at once.
    f->BeginMovePart(false);
    f->EndTransform();
    EXPECT_EQ(Differs(before), "");
    // A cut transform that is applied unchanged: the commit restores, applies nothing and ends.
    f->BeginTransformFree();
    EXPECT_TRUE(f->TypeFree());
    // Free mode alone counts as transformed, although the corners still match the frame.
    EXPECT_TRUE(f->Transformed());
    // The saved pixels go with the records when EndTransform runs, so the order of these two calls
    // decides whether the cut is undone or left in the layers.
    f->RestoreFloating();
    f->EndTransform();
    EXPECT_EQ(Differs(before), "");
}

TEST_F(FloatingLift, DocumentUndoAfterEndRestoresTheCut)
{
    SelectLayers(AllLayers());
    const Snapshot before = Take();
    CDovidUndo undo(&e);
    ASSERT_TRUE(
        undo.PushUndoLayerIndexRect(&e, e.TransformIndex(false), e.TransformRect(true), false, "move"));
    f->BeginMovePart(true);
    f->EndTransform();
    // Shows that the cut really stayed in the layers after the end; otherwise the comparison after
    // the undo would prove nothing.
    EXPECT_NE(Differs(before), "");
    int type = -1;
    CDovidUndoAct::Undo(&e, nullptr, &undo, type);
    EXPECT_EQ(Differs(before), "");
}

TEST_F(FloatingLift, RestoreSkipsRecordsOfRemovedLayers)
{
    SelectLayers({k8, kUnlinked});
    f->BeginMovePart(true);
    // The layer goes while its record is still held. It is the last in the table, so the index of
    // k8 stays the same, and the restore has to pass over the orphaned record and still fill k8.
    ASSERT_TRUE(e.LayerTable().DeleteLayerAt(kUnlinked));
    f->RestoreFloating();
    EXPECT_EQ(e.LayerAt(k8)->Img8().PixelGet(50, 50), 200);
    f->EndTransform();
}

} // namespace
