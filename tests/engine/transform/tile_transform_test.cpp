/*
 * Checks the layer transforms from two sides: the helpers that work out quads, grids and mesh
 * cells are held to coordinates, and the CDovidAct drawing calls are held to pixels. The drawing
 * tests set up a TFloatingTransform or plain zoom values, draw into a fresh image, and compare it
 * with the source, an empty image or a second drawing. TFloatingTransform carries the rectangle,
 * corners, mesh and flips into the free and mesh draws. The threading switch is process-wide, so
 * the test that changes it here puts it back.
 */
#include "engine/transform/tile_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/transform/texmap_fixture.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using namespace texmap_test;

namespace {

// Neither side is a multiple of the 128-pixel tile, so the image takes 2 x 2 tiles with partly
// used ones at the right and bottom, and each copy has to cross tile borders.
constexpr int kW = 150, kH = 133;

// Walks the source's size, so pixels of a larger dst beyond it go unchecked. With mirrorX, column
// 0 of a 150-wide image is compared with column 149.
template <class TImage> bool SameAsSource(const TImage& dst, const TImage& src, bool mirrorX = false)
{
    for (int y = 0; y < H(src); ++y)
        for (int x = 0; x < W(src); ++x)
            if (!(Get(dst, x, y) == Get(src, mirrorX ? W(src) - 1 - x : x, y))) return false;
    return true;
}

// Every untouched transform of every depth copies the source pixel for pixel (nearest filter, onto an
// empty destination of the source's size).
template <class TImage> void CheckUntouchedTransforms()
{
    TImage src(kW, kH);
    FillPattern(src, 0xabc);
    CTexmapInfo info;
    TFloatingTransform floating;
    floating.SetRect(0, 0, kW, kH);
    // Gives each draw its own empty destination, so a transform that draws nothing can't pass on
    // pixels left by the one before.
    auto run = [&](auto draw) {
        TImage dst(kW, kH);
        draw(dst);
        return dst;
    };
#define VESK_RUN_DEPTH(D, P, I)                                                                              \
    if constexpr (std::is_same_v<TImage, CImageTile##D>) {                                                   \
        EXPECT_TRUE(SameAsSource(run([&](TImage& d) {                                                        \
                                     CDovidAct::RotZoom##D(&info, &d, &src, kW / 2.0, kH / 2.0, 0, 1, 1,     \
                                                           false, false);                                    \
                                 }),                                                                         \
                                 src))                                                                       \
            << "rotate-zoom";                                                                                \
        EXPECT_TRUE(SameAsSource(run([&](TImage& d) {                                                        \
                                     CDovidAct::RotZoom##D(&info, &d, &src, kW / 2.0, kH / 2.0, 0, 1, 1,     \
                                                           true, false);                                     \
                                 }),                                                                         \
                                 src, true))                                                                 \
            << "flip x";                                                                                     \
        for (bool persp : {true, false}) {                                                                   \
            floating.SetPerspective(persp);                                                                  \
            EXPECT_TRUE(SameAsSource(                                                                        \
                run([&](TImage& d) { CDovidAct::FreeTransform##D(&info, &d, &src, floating); }), src))       \
                << "free, perspective " << persp;                                                            \
        }                                                                                                    \
        EXPECT_TRUE(                                                                                         \
            SameAsSource(run([&](TImage& d) { CDovidAct::Mesh##D(&info, &d, &src, floating, 40); }), src))   \
            << "mesh";                                                                                       \
    }
    VESK_FOR_EACH_DEPTH(VESK_RUN_DEPTH)
#undef VESK_RUN_DEPTH
}

} // namespace

TEST(TileTransform, UntouchedTransformsCopyTheSourceAtEveryDepth)
{
    CheckUntouchedTransforms<CImageTile64>();
    CheckUntouchedTransforms<CImageTile32>();
    CheckUntouchedTransforms<CImageTile16>();
    CheckUntouchedTransforms<CImageTile8>();
    CheckUntouchedTransforms<CImageTile1>();
}

TEST(TileTransform, ZeroZoomDrawsNothing)
{
    const bool multi = NMultiThread();
    CImageTile32 src(40, 40);
    FillPattern(src, 9);
    CTexmapInfo info;
    // Runs both the threaded and the unthreaded path, since a zoom of 0 leaves no area to map back
    // to the source and neither may leave a mark.
    for (bool threads : {false, true}) {
        NSetMultiThread(threads);
        CImageTile32 dst(100, 100), empty(100, 100);
        CDovidAct::RotZoom32(&info, &dst, &src, 50, 50, 0.3, 0, 0, false, false);
        EXPECT_TRUE(SamePixels(dst, empty));
        TBpp32 c;
        // The unthreaded run must not even create a tile. The threaded run is held to equal pixels
        // alone.
        if (!threads) {
            EXPECT_EQ(dst.GetTile(0, 0, &c), nullptr);
        }
    }
    // Reached even after a failed check, because EXPECT macros don't leave the test. An ASSERT
    // added above would skip this and leak the setting into later tests.
    NSetMultiThread(multi);
}

TEST(TileTransform, RotateZoomPlacesTheCornersAndTheFlipsSwapTexture)
{
    CTexmapVertex q;
    CDovidAct::RotZoomQuad(q, 100, 50, 200, 300, std::acos(-1.0) / 2, 2, 1, true, true);
    // A quarter turn: the top-left corner (-50, -25) scaled by (2, 1) lands at (200 + 25, 300 - 100).
    EXPECT_NEAR(q.Vertex(0)->x, 225, 1e-9);
    EXPECT_NEAR(q.Vertex(0)->y, 200, 1e-9);
    // Both flips are on, so the top-left vertex takes the far texture corner (100, 50) and the
    // opposite vertex takes (0, 0). The positions checked above are those of an unflipped quad.
    EXPECT_EQ(q.Vertex(0)->u, 100);
    EXPECT_EQ(q.Vertex(0)->v, 50);
    EXPECT_EQ(q.Vertex(2)->u, 0);
    EXPECT_EQ(q.Vertex(2)->v, 0);
}

TEST(TileTransform, FreeGridCountFollowsTheLongerSide)
{
    TFloatingTransform f;
    // Width, height and expected grid count. 640 and 1280 both come to 64 pixels a cell, while 100
    // still gets 10 cells, so small layers keep a minimum.
    const int sizes[3][3] = {{100, 100, 10}, {640, 640, 10}, {640, 1280, 20}};
    for (const auto& s : sizes)
        EXPECT_EQ(CDovidAct::FreeSettings(f, s[0], s[1]).grid, s[2]) << s[0] << " x " << s[1];
    EXPECT_EQ(CDovidAct::FreeSettings(f, 10, 10).depth, 6);
}

TEST(TileTransform, PerspectiveRectangleGivesEqualCells)
{
    CTexmapVertex q;
    q.Add(0, 0, 0, 0);
    q.Add(80, 0, 160, 0);
    q.Add(80, 40, 160, 40);
    q.Add(0, 40, 0, 40);
    TTexmapQuadList list;
    // Each level splits a quad in four, so depth 3 gives 4 * 4 * 4 = 64 quads, 8 along each side.
    ASSERT_TRUE(FreeTransformDividePersp(q, 3, list));
    ASSERT_EQ(list.size(), 64u);
    for (size_t k = 0; k < list.size(); ++k) {
        // Quads are expected row by row. For k = 9 that is row 1, column 1: position (10, 5) and u
        // = 20, as the 80 x 40 rectangle carries a 160 x 40 texture.
        const int r = int(k) / 8, c = int(k) % 8;
        const TTexmapVertex &a = *list[k].Vertex(0), &b = *list[k].Vertex(2);
        EXPECT_NEAR(a.x, c * 10.0, 1e-9);
        EXPECT_NEAR(a.y, r * 5.0, 1e-9);
        EXPECT_NEAR(b.x - a.x, 10.0, 1e-9);
        EXPECT_NEAR(b.y - a.y, 5.0, 1e-9);
        EXPECT_NEAR(a.u, c * 20.0, 1e-9);
        EXPECT_NEAR(b.u - a.u, 20.0, 1e-9);
        EXPECT_NEAR(b.v - a.v, 5.0, 1e-9);
    }
}

TEST(TileTransform, PerspectiveKeepsLinesStraightAndFallsBackForBowTies)
{
    // A trapezoid seen in perspective: its centre is where the diagonals cross, not the mean of the corners.
    CVector2<double> c, t, b, l, r;
    // Corners go in as top left, top right, bottom left, bottom right, unlike the round-the-edge
    // order of a CTexmapVertex. The diagonals x = 1.5y and x = 100 - 1.5y meet at y = 100 / 3,
    // where the mean of the corners would give 50.
    ASSERT_TRUE(PerspMidpoints({0, 0}, {100, 0}, {-50, 100}, {150, 100}, &c, &t, &b, &l, &r));
    EXPECT_NEAR(c.x, 50, 1e-9);
    EXPECT_NEAR(c.y, 100.0 / 3, 1e-9);
    EXPECT_NEAR(t.x, 50, 1e-9);
    EXPECT_NEAR(b.x, 50, 1e-9);
    EXPECT_NEAR(l.y, 100.0 / 3, 1e-9);

    // Corners 1 and 2 have swapped places while the texture keeps its order, so edges 0-1 and 2-3
    // cross at (50, 50).
    CTexmapVertex bowTie;
    bowTie.Add(0, 0, 0, 0);
    bowTie.Add(100, 100, 100, 0);
    bowTie.Add(100, 0, 100, 100);
    bowTie.Add(0, 100, 0, 100);
    TTexmapQuadList list;
    EXPECT_FALSE(TexmapConvex(bowTie));
    // A refused division must leave the list empty, so that the fallback starts with no quads from
    // the failed attempt.
    EXPECT_FALSE(FreeTransformDividePersp(bowTie, 6, list));
    EXPECT_TRUE(list.empty());
    TFreeTransformSettings s;
    FreeTransformQuads(s, bowTie, list);
    // The fallback cuts the quad into a plain grid, and 100 quads fit 10 x 10 cells.
    EXPECT_EQ(list.size(), 100u);

    CImageTile32 src(100, 100);
    FillPattern(src, 10);
    TFloatingTransform f;
    for (int k = 0; k < 4; ++k)
        f.SetFreeV(k, {bowTie.Vertex(k)->x, bowTie.Vertex(k)->y});
    CTexmapInfo info;
    // The first draw uses the perspective setting f was constructed with, the second turns it off.
    // A bow tie must look the same either way.
    CImageTile32 on(100, 100), off(100, 100);
    CDovidAct::FreeTransform32(&info, &on, &src, f);
    f.SetPerspective(false);
    CDovidAct::FreeTransform32(&info, &off, &src, f);
    EXPECT_TRUE(SamePixels(on, off));
}

TEST(TileTransform, SnapVerticalStraightensNearlyVerticalLines)
{
    CLine a(10.04, 0, 10, 100), b(10.5, 0, 10, 100);
    // Changes the lines in place. A drift of 0.04 over the line's length is pulled to x = 10,
    // while 0.5 is a real slant and stays.
    SnapVertical(a, b);
    EXPECT_EQ(a.p1.x, 10);
    EXPECT_EQ(b.p1.x, 10.5);
}

TEST(TileTransform, OneMovedMeshVertexChangesOnlyItsNeighbourCells)
{
    TFloatingTransform f;
    f.MeshResize(7, 7);
    f.SetRect(0, 0, 600, 600);
    TMeshRows before, after;
    CDovidAct::GetMeshVertex(before, f, 600, 600);
    f.Mesh(3, 3) = CVector2<double>(330, 280);
    CDovidAct::GetMeshVertex(after, f, 600, 600);
    const int n = 8;
    int changed = 0;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            TMeshCellGrid g0, g1;
            // A cell grid holds (n + 1) * (n + 1) points, row by row: 81 for n = 8, with index 0
            // at the cell's first corner and 80 at the opposite one.
            GetMeshCellGrid(n, g0, before, i, j);
            GetMeshCellGrid(n, g1, after, i, j);
            const bool differs = g0 != g1;
            // A cell's curve reaches one vertex past its own corners, from i - 1 to i + 2, so
            // vertex 3 shows in cells 1 to 4 on each axis.
            const bool near = i >= 1 && i <= 4 && j >= 1 && j <= 4;
            EXPECT_EQ(differs, near) << i << "," << j;
            changed += differs;
            // Cells (2, 2) and (3, 3) meet at the moved vertex: it's the last point of one and the
            // first of the other, and the surface has to pass through it.
            if (i == 2 && j == 2) {
                EXPECT_NEAR(g1[size_t(n) * (n + 1) + n].x, 330, 1e-9);
                EXPECT_NEAR(g1[size_t(n) * (n + 1) + n].y, 280, 1e-9);
            }
            if (i == 3 && j == 3) {
                EXPECT_EQ(g1[0], CVector2<double>(330, 280));
            }
        }
    EXPECT_EQ(changed, 16);
}

TEST(TileTransform, FlipsLeaveTheMeshAloneAndLaterCellsLieOnTop)
{
    CImageTile32 src(20, 10);
    // TBpp32 takes blue first, so the left half is blue and the right half red. The uneven halves
    // make a mirrored x visible.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            src.PixelSet(x, y, x < 10 ? TBpp32(255, 0, 0, 255) : TBpp32(0, 0, 255, 255));
    TFloatingTransform f;
    f.MeshResize(3, 2);
    f.SetRect(0, 0, 20, 10);
    CTexmapInfo info;
    CImageTile32 plain(20, 10), flipped(20, 10);
    CDovidAct::Mesh32(&info, &plain, &src, f, 10);
    f.SetFlip(true, true);
    CDovidAct::Mesh32(&info, &flipped, &src, f, 10);
    EXPECT_TRUE(SamePixels(plain, flipped));
    EXPECT_TRUE(SameAsSource(plain, src));

    // Fold the right column back onto the left one: the second cell covers the first.
    f.Mesh(2, 0) = CVector2<double>(0, 0);
    // The second cell now runs from x = 10 back to 0, so pixel (5, 5) lies in both cells. Red
    // there means the second was drawn last.
    f.Mesh(2, 1) = CVector2<double>(0, 10);
    CImageTile32 folded(20, 10);
    CDovidAct::Mesh32(&info, &folded, &src, f, 10);
    EXPECT_EQ(folded.PixelGet(5, 5), TBpp32(0, 0, 255, 255));
}
