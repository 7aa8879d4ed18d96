/*
 * Builds box, bound, ground grid, roof and stairway vertex lists together with the face lists that
 * index them, then compares positions, winding and normals with values worked out by hand. A face
 * list holds bare indices, so it fits just the vertex list built with the same shape and division
 * counts, and SetFaceNormal must be given that list before normals are read. The later tests cover
 * refused sizes, axis bookkeeping, index bounds, transforms and winding reversal. The helpers
 * below report failures by vertex or face number.
 */
#include "vesk/scene3d/mesh3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesk;

namespace {

// Differs from the colours the shorter Add forms assign, 0xff000000 and 0xff808080, so a colour
// passed in cannot be mistaken for a default.
const TBpp32 kColor = TBpp32::FromWord(0xff123456);

// With eps left at 0 the coordinates must match exactly; callers pass a tolerance where division
// or trigonometry leaves rounding. The null check returns from this helper alone, so the calling
// test carries on.
void ExpectPos(const CVertices3D& v, int i, double x, double y, double z, double eps = 0)
{
    const CVertex3D* p = v.Vertex(i);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_NEAR(p->pos.x, x, eps) << "vertex " << i;
    EXPECT_NEAR(p->pos.y, y, eps) << "vertex " << i;
    EXPECT_NEAR(p->pos.z, z, eps) << "vertex " << i;
}

// Copies just the first count entries, so a triangle compares equal to a three-element list
// whatever follows in the array. Callers dereference Face(i) unchecked, hence the face count is
// asserted beforehand.
std::vector<int> Indices(const CFace3D& f)
{
    return std::vector<int>(f.index, f.index + f.count);
}

void ExpectNormal(const CMesh3D& m, int i, double x, double y, double z)
{
    const CFace3D* f = m.Face(i);
    ASSERT_NE(f, nullptr) << i;
    EXPECT_NEAR(f->normal.x, x, 1e-12) << "face " << i;
    EXPECT_NEAR(f->normal.y, y, 1e-12) << "face " << i;
    EXPECT_NEAR(f->normal.z, z, 1e-12) << "face " << i;
}

} // namespace

TEST(CVertices3D, BoxOrderNormalsAndAxes)
{
    CVertices3D v;
    v.SetBox(2, 1, 4, kColor);
    // The box is centred in x and z but stands on y = 0: sizes 2, 1, 4 give x from -1 to 1, y from
    // 0 to 1, z from -2 to 2. Vertex i + 4 lies directly below vertex i.
    const double expected[8][3] = {{-1, 1, 2}, {1, 1, 2}, {1, 1, -2}, {-1, 1, -2},
                                   {-1, 0, 2}, {1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
    ASSERT_EQ(v.Count(), 8);
    for (int i = 0; i < 8; ++i)
        ExpectPos(v, i, expected[i][0], expected[i][1], expected[i][2]);
    EXPECT_EQ(v.largestAxis, 2);
    EXPECT_EQ(v.smallestAxis, 1);
    EXPECT_EQ(v.flatAxis, -1);

    // Vertex normals are the unit position; colour and s, t as given.
    const CVertex3D* p = v.Vertex(6);
    EXPECT_NEAR(p->normal.x, 1 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(p->normal.z, -2 / std::sqrt(5.0), 1e-15);
    EXPECT_EQ(p->color, kColor);
    EXPECT_EQ(p->s, 0);
    EXPECT_EQ(p->t, 0);

    CMesh3D m;
    m.SetBox4();
    m.SetFaceNormal(&v);
    ASSERT_EQ(m.Count(), 6);
    // Winding is counter-clockwise seen from outside. For quad 0, the edges 0 to 1 (2, 0, 0) and 1
    // to 2 (0, 0, -4) have cross product (0, 8, 0), which points up.
    const std::vector<std::vector<int>> quads = {{0, 1, 2, 3}, {1, 5, 6, 2}, {3, 2, 6, 7},
                                                 {3, 7, 4, 0}, {1, 0, 4, 5}, {4, 7, 6, 5}};
    const double normals[6][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Indices(*m.Face(i)), quads[size_t(i)]) << i;
        ExpectNormal(m, i, normals[i][0], normals[i][1], normals[i][2]);
    }

    // The triangle form covers the same sides with the same outward normals, two triangles a side.
    CMesh3D t;
    t.SetBox3();
    t.SetFaceNormal(&v);
    ASSERT_EQ(t.Count(), 12);
    EXPECT_EQ(Indices(*t.Face(0)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Indices(*t.Face(11)), (std::vector<int>{6, 5, 4}));
    for (int i = 0; i < 12; ++i)
        ExpectNormal(t, i, normals[i / 2][0], normals[i / 2][1], normals[i / 2][2]);
}

TEST(CVertices3D, BoundUsesTheBoxOrder)
{
    CVertices3D v;
    // Arguments come as low and high pairs per axis: x 1 to 2, y 3 to 4, z 5 to 6. Vertex 0 is
    // therefore low x, high y, high z.
    v.SetBound(1, 2, 3, 4, 5, 6, kColor);
    ASSERT_EQ(v.Count(), 8);
    ExpectPos(v, 0, 1, 4, 6);
    ExpectPos(v, 2, 2, 4, 5);
    ExpectPos(v, 7, 1, 3, 5);
}

TEST(CVertices3D, GroundGrid)
{
    CVertices3D v;
    // Two divisions each way need 3 x 3 vertices, 5 apart, with x running fastest: vertex 4 is row
    // 1, column 1, the origin. Having no direction, it gets a zero normal.
    ASSERT_TRUE(v.SetPlaneXZ(10, 10, 2, 2, kColor));
    ASSERT_EQ(v.Count(), 9);
    ExpectPos(v, 0, -5, 0, -5);
    ExpectPos(v, 1, 0, 0, -5);
    ExpectPos(v, 3, -5, 0, 0);
    ExpectPos(v, 4, 0, 0, 0);
    ExpectPos(v, 8, 5, 0, 5);
    EXPECT_EQ(v.Vertex(4)->normal.Sqr(), 0);
    EXPECT_EQ(v.flatAxis, 1);

    CMesh3D m;
    // The divisions must match the grid's, because a cell reaches the next row by adding the row
    // width of 3: 0, 1, 4, 3. This order makes the normals point down.
    m.SetPlane4(2, 2);
    m.SetFaceNormal(&v);
    ASSERT_EQ(m.Count(), 4);
    const std::vector<std::vector<int>> quads = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Indices(*m.Face(i)), quads[size_t(i)]);
        ExpectNormal(m, i, 0, -1, 0);
    }
}

TEST(CVertices3D, DegenerateGridsAndStairs)
{
    CVertices3D v;
    CMesh3D m;
    // No divisions along x: one line of vertices at the lower x edge, no faces, nothing undefined.
    ASSERT_TRUE(v.SetPlaneXZ(10, 10, 0, 2, kColor));
    ASSERT_EQ(v.Count(), 3);
    ExpectPos(v, 0, -5, 0, -5);
    ExpectPos(v, 2, -5, 0, 5);
    m.SetPlane4(0, 2);
    EXPECT_EQ(m.Count(), 0);
    ASSERT_TRUE(v.SetPlaneXZ(10, 10, 0, 0, kColor));
    // With no divisions either way a single vertex remains, and its coordinate must not become the
    // result of dividing by zero.
    ASSERT_EQ(v.Count(), 1);
    EXPECT_TRUE(std::isfinite(v.Vertex(0)->pos.x));

    EXPECT_FALSE(v.SetPlaneXZ(10, 10, -1, 2, kColor));
    // A refusal also empties the list, which held one vertex from the call before.
    EXPECT_EQ(v.Count(), 0);
    // Division and step counts come from documents: huge ones are refused, not allocated.
    EXPECT_FALSE(v.SetPlaneXZ(10, 10, 2000000000, 2000000000, kColor));
    EXPECT_EQ(v.Count(), 0);
    m.SetPlane4(2000000000, 2000000000);
    EXPECT_EQ(m.Count(), 0);
    // At 8 vertices a step this would need 16 billion, far beyond a 32-bit count.
    EXPECT_FALSE(v.SetStairway(1, 1, 1, 2000000000, kColor));
    EXPECT_EQ(v.Count(), 0);
    m.SetStairway(2000000000);
    EXPECT_EQ(m.Count(), 0);

    // Zero steps is a valid request that yields an empty list, unlike the negative and huge counts
    // refused above.
    EXPECT_TRUE(v.SetStairway(1, 1, 1, 0, kColor));
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.largestAxis, -1);
}

TEST(CVertices3D, RoofAndStairway)
{
    CVertices3D v;
    v.SetRoof(100, 20, 30, 0.5, kColor);
    ASSERT_EQ(v.Count(), 6);
    ExpectPos(v, 0, -50, 20, 0);
    ExpectPos(v, 1, 50, 20, 0);
    ExpectPos(v, 2, -50, 0, -15);
    ExpectPos(v, 5, 50, 0, 15);
    CMesh3D m;
    m.SetRoof();
    m.SetFaceNormal(&v);
    ASSERT_EQ(m.Count(), 5);
    EXPECT_EQ(Indices(*m.Face(0)), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(Indices(*m.Face(3)), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(Indices(*m.Face(4)), (std::vector<int>{1, 5, 3}));
    // Slopes face up and outward, the bottom down, the gables sideways.
    EXPECT_GT(m.Face(0)->normal.y, 0);
    // This slope drops 20 while moving 15 towards -z, so its unit normal is (0, 0.6, -0.8); the
    // signs are enough to catch reversed winding.
    EXPECT_LT(m.Face(0)->normal.z, 0);
    ExpectNormal(m, 1, 0, -1, 0);
    EXPECT_GT(m.Face(2)->normal.y, 0);
    EXPECT_GT(m.Face(2)->normal.z, 0);
    ExpectNormal(m, 3, -1, 0, 0);
    ExpectNormal(m, 4, 1, 0, 0);

    // A ridge of 0 sits over the +z eave.
    v.SetRoof(100, 20, 30, 0, kColor);
    ExpectPos(v, 0, -50, 20, 15);

    ASSERT_TRUE(v.SetStairway(100, 20, 25, 2, kColor));
    ASSERT_EQ(v.Count(), 16);
    // Each step has its own riser and tread vertices, four of each. The edge where they meet is
    // stored twice: vertices 8 and 15 are both (-50, 40, 25).
    const double step2[8][3] = {{-50, 40, 25}, {50, 40, 25}, {50, 20, 25}, {-50, 20, 25},
                                {-50, 40, 50}, {50, 40, 50}, {50, 40, 25}, {-50, 40, 25}};
    for (int i = 0; i < 8; ++i)
        ExpectPos(v, 8 + i, step2[i][0], step2[i][1], step2[i][2]);
    m.SetStairway(2);
    m.SetFaceNormal(&v);
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(Indices(*m.Face(2)), (std::vector<int>{8, 9, 10, 11}));
    EXPECT_EQ(Indices(*m.Face(3)), (std::vector<int>{12, 13, 14, 15}));
    ExpectNormal(m, 2, 0, 0, -1); // riser
    ExpectNormal(m, 3, 0, 1, 0);  // tread
}

TEST(CVertices3D, AxesOfCubesAndFlatLists)
{
    CVertices3D v;
    v.SetBox(3, 3, 3, kColor);
    // Equal extents have no single largest or smallest axis, so both stay at -1.
    EXPECT_EQ(v.largestAxis, -1);
    EXPECT_EQ(v.smallestAxis, -1);
    EXPECT_EQ(v.flatAxis, -1);

    // Add leaves the axes alone until AddClose.
    v.Clear();
    v.Add(0, 0, 0);
    v.Add(4, 2, 0);
    EXPECT_EQ(v.largestAxis, -1);
    v.AddClose();
    EXPECT_EQ(v.largestAxis, 0);
    EXPECT_EQ(v.smallestAxis, 2);
    EXPECT_EQ(v.flatAxis, 2);

    // Copy closes the list too.
    CVertices3D c;
    c.Copy(&v);
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.flatAxis, 2);
}

TEST(CVertices3D, AccessAndAddForms)
{
    CVertices3D v;
    EXPECT_EQ(v.Vertex(0), nullptr);
    CVertex3D* d = v.Add();
    EXPECT_EQ(d->color, TBpp32::FromWord(0xff000000));
    v.Add(1, 2, 3, 4, 5, 6, kColor, 7, 8);
    const CVertex3D* e = v.Vertex(1);
    EXPECT_EQ(e->normal.z, 6);
    EXPECT_EQ(e->t, 8);
    v.Add(0, 3, 4);
    EXPECT_EQ(v.Vertex(2)->color, TBpp32::FromWord(0xff808080));
    EXPECT_NEAR(v.Vertex(2)->normal.y, 0.6, 1e-15);
    EXPECT_EQ(v.Vertex(-1), nullptr);
    EXPECT_EQ(v.Vertex(3), nullptr);

    double x = 1, y = 1, z = 1;
    CVertices3D empty;
    // On an empty list GetGravity writes zeros, whereas GetBound leaves its outputs untouched, so
    // its callers must initialise them.
    empty.GetGravity(&x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 0);
    double b[6] = {9, 9, 9, 9, 9, 9};
    empty.GetBound(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (double k : b)
        EXPECT_EQ(k, 9);
}

TEST(CVertices3D, TransformsMovePositionsOnly)
{
    CVertices3D v;
    v.Add(1, 0, 0);
    v.Add(3, 4, 0);
    v.Add(2, 2, 6);
    const CVector3 normal = v.Vertex(1)->normal;

    CVertices3D m;
    m.Copy(&v);
    // Mirroring reflects within the list's own bounds, not about the origin: x spans 1 to 3, so x
    // becomes 4 - x, and z becomes 6 - z.
    m.Mirror(true, false, true);
    ExpectPos(m, 0, 3, 0, 6);
    ExpectPos(m, 1, 1, 4, 6);
    ExpectPos(m, 2, 2, 2, 0);
    EXPECT_EQ(m.Vertex(1)->normal.x, normal.x);

    m.Copy(&v);
    m.Center();
    // The centre is the mean of the positions, (2, 2, 2). The middle of the bounds would be (2, 2,
    // 3) and give z = -3 here.
    ExpectPos(m, 0, -1, -2, -2, 1e-15);

    m.Copy(&v);
    m.Normalize(2);
    // The farthest position (2, 2, 6) ends at distance 2.
    EXPECT_NEAR(m.Vertex(2)->pos.Size(), 2, 1e-15);

    m.Copy(&v);
    // The order matters: (3, 4, 0) scales to (6, 12, 0), then moves to (7, 13, 1). Moving first
    // would give (8, 15, 4).
    m.Mul(2, 3, 4);
    m.Move(1, 1, 1);
    ExpectPos(m, 1, 7, 13, 1);

    // Quarter turns about x, then y: (0, 1, 0) -> (0, 0, 1) -> (-1, 0, 0) up to the cosine's residue.
    CVertices3D r;
    r.Add(0, 1, 0);
    r.Rotate90(true, true, false);
    ExpectPos(r, 0, -1, 0, 0, 1e-15);
    r.Rotate90(false, false, true);
    ExpectPos(r, 0, 0, -1, 0, 1e-15);
}

TEST(CMesh3D, AddInverseAndBadIndices)
{
    CMesh3D m;
    EXPECT_EQ(m.Add()->count, 0);
    m.Add(1, 2, 3);
    m.Add(4, 5, 6, 7);
    EXPECT_EQ(m.Face(m.Count()), nullptr);
    EXPECT_EQ(m.Face(-1), nullptr);

    CMesh3D saved;
    saved.Copy(&m);
    // A triangle is reversed end to end, while a quad keeps its first index and reverses the other
    // three. Either way a second call restores the original order.
    m.Inverse();
    EXPECT_EQ(Indices(*m.Face(1)), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Indices(*m.Face(2)), (std::vector<int>{4, 7, 6, 5}));
    m.Inverse();
    for (int i = 0; i < m.Count(); ++i)
        EXPECT_EQ(Indices(*m.Face(i)), Indices(*saved.Face(i)));

    // Indices read from a document may name no vertex: the normal stays zero.
    CVertices3D v;
    v.Add(0, 0, 0);
    v.Add(1, 0, 0);
    v.Add(0, 1, 0);
    CMesh3D bad;
    bad.Add(0, 1, 2);
    bad.Add(0, 1, 99);
    bad.Add(-5, 1, 2);
    bad.reserved = 7;
    // Valid indices here are 0 to 2, so 99 and -5 each spoil their own face, while face 0 still
    // gets its normal.
    bad.SetFaceNormal(&v);
    EXPECT_EQ(bad.reserved, 0);
    ExpectNormal(bad, 0, 0, 0, 1);
    ExpectNormal(bad, 1, 0, 0, 0);
    ExpectNormal(bad, 2, 0, 0, 0);
}
