/*
 * Checks the vector, matrix, plane and triangle routines against results worked out by hand or by
 * a second route through the same library. Apply runs a point through a matrix and ExpectNear
 * compares the components of the outcome. Points act as row vectors: the first three rows of a
 * matrix are the images of the x, y and z axes and the fourth is the move. Where a refused call
 * must leave its output alone, the test fills it with a marker such as 7 or 9 first.
 */
#include "vesk/geometry/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;

// An eps of 0 demands exact equality. NaN fails at any eps.
void ExpectNear(const CVector3& v, double x, double y, double z, double eps = 1e-12)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

CVector3 Apply(const C44Matrix& m, CVector3 v)
{
    CVector3 out;
    m.Transform(&v, &out);
    return out;
}

} // namespace

TEST(CVector3, ProductsAndReflection)
{
    const CVector3 a(1, 2, 3), b(4, 5, 6);
    CVector3 c;
    c.CrossProduct(&a, &b);
    ExpectNear(c, -3, 6, -3);

    // The three-point form is the normal (b - a) x (c - b) of a triangle.
    const CVector3 p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0);
    c.CrossProduct(&p0, &p1, &p2);
    ExpectNear(c, 0, 0, 1);

    // v dot n is -1, so v - 2(v dot n)n adds 2 to y and gives (1, 1, 0).
    const CVector3 v(1, -1, 0), n(0, 1, 0);
    c.GetRefrect(&v, &n);
    ExpectNear(c, 1, 1, 0);

    EXPECT_DOUBLE_EQ(a.Distance(&b), std::sqrt(27.0));
}

TEST(CVector3, SetSizeKeepsZeroVector)
{
    CVector3 v(3, 0, 4);
    v.SetSize(10);
    ExpectNear(v, 6, 0, 8);
    CVector3 zero;
    // A zero vector has no direction to scale; dividing by its length would give NaN, which the
    // check rejects.
    zero.SetSize(5);
    ExpectNear(zero, 0, 0, 0, 0);
}

TEST(CVector3, PlaneIntersect)
{
    const CVector3 point(0, 0, 10), normal(0, 0, 1), origin(1, 2, 0);
    CVector3 hit(7, 7, 7);
    // dir is not normalised: t scales it.
    const CVector3 dir(0, 0, 2);
    // The plane is z = 10 and z grows by 2 per unit of t, so t = 5 and the hit is (1, 2, 0) + 5 *
    // (0, 0, 2).
    ASSERT_TRUE(hit.GetPlaneIntersect(&point, &normal, &origin, &dir));
    ExpectNear(hit, 1, 2, 10);

    const CVector3 parallel(1, 0, 0), away(0, 0, -1);
    // One marker serves both refused calls: a ray along the plane has no t, and the one pointing
    // away would need t = -10.
    hit.Set(7, 7, 7);
    EXPECT_FALSE(hit.GetPlaneIntersect(&point, &normal, &origin, &parallel));
    EXPECT_FALSE(hit.GetPlaneIntersect(&point, &normal, &origin, &away));
    ExpectNear(hit, 7, 7, 7, 0);
}

// The elementary rotations, as images of the basis vectors, on both the matrix and the in-place vector forms.
TEST(C44Matrix, ElementaryRotationsTurnTheBasisAsDocumented)
{
    const double a = 0.4, s = std::sin(a), c = std::cos(a);
    struct Case
    {
        char axis;
        CVector3 in, out;
    };
    // An x turn takes y toward -z, while a y turn takes x toward +z and a z turn takes x toward
    // +y. The signs differ by axis, so a formula carried over from another axis shows up here.
    const Case cases[] = {
        {'x', {1, 0, 0}, {1, 0, 0}}, {'x', {0, 1, 0}, {0, c, -s}}, {'x', {0, 0, 1}, {0, s, c}},
        {'y', {1, 0, 0}, {c, 0, s}}, {'y', {0, 1, 0}, {0, 1, 0}},  {'y', {0, 0, 1}, {-s, 0, c}},
        {'z', {1, 0, 0}, {c, s, 0}}, {'z', {0, 1, 0}, {-s, c, 0}}, {'z', {0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.axis << " (" << k.in.x << ", " << k.in.y << ", " << k.in.z << ")");
        C44Matrix m;
        CVector3 v = k.in;
        if (k.axis == 'x') {
            m.SetXRotation(a);
            v.RotateArroundX(a);
        } else if (k.axis == 'y') {
            m.SetYRotation(a);
            v.RotateArroundY(a);
        } else {
            m.SetZRotation(a);
            v.RotateArroundZ(a);
        }
        ExpectNear(Apply(m, k.in), k.out.x, k.out.y, k.out.z);
        ExpectNear(v, k.out.x, k.out.y, k.out.z);
    }
}

TEST(C44Matrix, AxisAngleRotationMatchesElementaryOnes)
{
    const double a = 0.9;
    C44Matrix r, e;
    r.SetRotation(1, 0, 0, a);
    e.SetXRotation(a);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r.m[i], e.m[i], 1e-15) << i;
    r.SetRotation(0, 1, 0, a);
    e.SetYRotation(a);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r.m[i], e.m[i], 1e-15) << i;
    // About +z the formula turns the other way round from SetZRotation.
    r.SetRotation(0, 0, 1, a);
    e.SetZRotation(-a);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(r.m[i], e.m[i], 1e-15) << i;
}

TEST(C44Matrix, RotorMatrixRows)
{
    const CVector3 origin;
    C44Matrix m;
    // With angles a, b, c, m[9] is sin a = 0.29552, m[10] is cos a * cos b = 0.83839 and m[1] is
    // -cos a * sin c = -0.61544. Three different angles keep swapped arguments from giving the
    // same numbers.
    m.SetRotorMatrix(&origin, 0.3, 0.5, 0.7);
    EXPECT_NEAR(m.m[0], 0.57994, 1e-5);
    EXPECT_NEAR(m.m[1], -0.61544, 1e-5);
    EXPECT_NEAR(m.m[2], 0.53376, 1e-5);
    EXPECT_NEAR(m.m[8], -0.45801, 1e-5);
    EXPECT_NEAR(m.m[9], 0.29552, 1e-5);
    EXPECT_NEAR(m.m[10], 0.83839, 1e-5);
    EXPECT_EQ(m.m[3], 0);
    EXPECT_EQ(m.m[15], 1);
}

// A point is turned by c about z (toward -y), then by a about x, then by b about y, then moved.
TEST(C44Matrix, RotorMatrixAppliesItsStepsInOrder)
{
    const double a = 0.3, b = -1.1, c = 2.2;
    const CVector3 pos(5, -6, 7);
    C44Matrix m, scaled;
    m.SetRotorMatrix(&pos, a, b, c);
    scaled.SetRotorMatrixMul(&pos, a, b, c, 2, 3, 0.5);

    const CVector3 p(1.5, -2, 0.25);
    CVector3 q = p;
    // The sign is turned because RotateArroundZ takes +x toward +y, while c counts toward -y.
    // These turns do not commute, so their order matters.
    q.RotateArroundZ(-c);
    q.RotateArroundX(a);
    q.RotateArroundY(b);
    q.Add(&pos);
    const CVector3 got = Apply(m, p);
    ExpectNear(got, q.x, q.y, q.z);

    // The scale comes first.
    const CVector3 s = Apply(scaled, p), e = Apply(m, CVector3(p.x * 2, p.y * 3, p.z * 0.5));
    ExpectNear(s, e.x, e.y, e.z);

    C44Matrix unit;
    unit.SetRotorMatrixMul(&pos, a, b, c, 1, 1, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(unit.m[i], m.m[i]) << i;

    C44Matrix move;
    move.SetRotorMatrix(&pos, 0, 0, 0);
    ExpectNear(Apply(move, p), p.x + 5, p.y - 6, p.z + 7, 0);
}

TEST(C44Matrix, ProductOrderAndTranslationRow)
{
    C44Matrix move, turn, both;
    move.SetMove(1, 0, 0);
    turn.SetZRotation(kPi / 2);
    // Moved first, then turned: (1, 0, 0) becomes (0, 1, 0).
    both.GetMul(&move, &turn);
    // In the other order the origin would stay put under the turn and end at (1, 0, 0).
    ExpectNear(Apply(both, CVector3()), 0, 1, 0);
    // The product may be written over an operand.
    move.GetMul(&move, &turn);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(move.m[i], both.m[i]) << i;

    C44Matrix m;
    // Two moves of 1 are expected to leave x at 1, not 2: the repeated call does not accumulate.
    m.AddMove(1, 0, 0);
    m.AddMove(1, 0, 0);
    ExpectNear(Apply(m, CVector3()), 1, 0, 0, 0);

    // RotTransform ignores the translation row.
    CVector3 out;
    const CVector3 v(2, 3, 4);
    m.RotTransform(&v, &out);
    ExpectNear(out, 2, 3, 4, 0);
}

TEST(C44Matrix, TransformInPlace)
{
    const CVector3 pos(1, 2, 3);
    C44Matrix m;
    m.SetRotorMatrix(&pos, 0.2, 0.4, 0.6);
    const CVector3 v(4, -5, 6);
    CVector3 separate, same = v;
    m.Transform(&v, &separate);
    // Input and output share storage, so the old x, y and z must all be used before any of them is
    // lost to a new value.
    m.Transform(&same, &same);
    ExpectNear(same, separate.x, separate.y, separate.z, 0);
    m.RotTransform(&v, &separate);
    same = v;
    m.RotTransform(&same, &same);
    ExpectNear(same, separate.x, separate.y, separate.z, 0);
}

TEST(C44Matrix, ShadowAndSpecular)
{
    C44Matrix m;
    m.SetShadowMatrix();
    ExpectNear(Apply(m, CVector3(3, 4, 5)), 3, 0, 5, 0);
    m.SetSpecularMatrix();
    ExpectNear(Apply(m, CVector3(3, 4, 5)), 3, -4, 5, 0);
}

TEST(C44Matrix, NormalizeDividesColumnsBySumOfSquares)
{
    C44Matrix m;
    // Column 0 holds just a 2, so its sum of squares is 4 and the result is 2 / 4 = 0.5, not the 1
    // that unit length would give.
    m.SetMul(2, 0, 1);
    m.Normalize();
    EXPECT_EQ(m.m[0], 0.5);
    EXPECT_EQ(m.m[5], 0); // a zero column stays
    EXPECT_EQ(m.m[10], 1);
}

TEST(CPlane3, SideAndHit)
{
    CPlane3 p;
    const CVector3 a(0, 0, 5), b(10, 0, 5), c(10, 10, 5);
    p.Set(&a, &b, &c); // normal +z
    // These are directions held against the normal, not points: as a point, (0, 0, 3) would lie
    // below the plane z = 5, yet 1 is expected.
    const CVector3 up(0, 0, 3), down(0, 0, -1), flat(1, 1, 0);
    EXPECT_EQ(p.WitchSide(&up), 1);
    EXPECT_EQ(p.WitchSide(&down), -1);
    EXPECT_EQ(p.WitchSide(&flat), 0);

    CVector3 out(9, 9, 9);
    const CVector3 origin(2, 1, 0), dir(0, 0, 7);
    ASSERT_TRUE(p.HitToLine(&out, &origin, &dir));
    ExpectNear(out, 2, 1, 5);

    out.Set(9, 9, 9);
    const CVector3 behind(2, 1, 8), zero;
    EXPECT_FALSE(p.HitToLine(&out, &origin, &flat));
    EXPECT_FALSE(p.HitToLine(&out, &behind, &dir));
    EXPECT_FALSE(p.HitToLine(&out, &origin, &zero));
    ExpectNear(out, 9, 9, 9, 0);
}

TEST(CPlane3, InsideCountsEdgesAndCorners)
{
    CPlane3 p;
    const CVector3 a(0, 0, 0), b(10, 0, 0), c(0, 10, 0);
    p.Set(&a, &b, &c);
    // The slanted edge is x + y = 10: (5, 5) lies on it and counts as inside, (6, 6) gives 12 and
    // does not.
    const struct
    {
        CVector3 v;
        bool inside;
    } cases[] = {
        {{2, 2, 0}, true},  {{5, 0, 0}, true},   {{10, 0, 0}, true},    {{5, 5, 0}, true},
        {{6, 6, 0}, false}, {{-1, 2, 0}, false}, {{2, -0.5, 0}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(p.IsInside(&k.v), k.inside) << k.v.x << ", " << k.v.y;
}

TEST(CVector3GetST, SolvesInThePlaneAndRefusesParallel)
{
    // Solves s * a + t * b = p in x and y: y gives t = 3, then 2s + 3 = 7 gives s = 2. z takes no
    // part; its values 9, -9 and 0 do not fit that solution.
    const CVector3 a(2, 0, 9), b(1, 1, -9), p(7, 3, 0);
    double s = -1, t = -1;
    CVector3GetST(&s, &t, &a, &b, &p);
    EXPECT_DOUBLE_EQ(s, 2);
    EXPECT_DOUBLE_EQ(t, 3);
    // a2 is twice a, so there is no unique solution, and s and t must be overwritten with 0 rather
    // than keep 2 and 3.
    const CVector3 a2(4, 0, 0);
    CVector3GetST(&s, &t, &a, &a2, &p);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(t, 0);
}

TEST(CVector3HitTest, Triangles)
{
    struct Case
    {
        const char* name;
        CVector3 a1, a2, a3, b1, b2, b3;
        bool hit;
    };
    // In the last row a is a segment from x = 0 to 2 that overlaps b between 0 and 0.5, yet a
    // triangle without area is expected not to hit.
    const Case cases[] = {
        {"crossing", {-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {0, 0, 2}, true},
        {"apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}, false},
        // a is large and b pierces it without any edge of a touching b.
        {"pierced", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, {0, 0, -1}, {1, 0, 1}, {-1, 0, 1}, true},
        {"plane crossed beside", {-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {5, -1, 0}, {5, 1, 0}, {5, 0, 2}, false},
        {"coplanar overlap", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {5, 1, 0}, {1, 5, 0}, true},
        {"coplanar apart", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 0}, {4, 3, 0}, {3, 4, 0}, false},
        // Two triangles of a six-pointed star: edges cross, no corner lies in the other.
        {"coplanar star", {0, 3, 0}, {-3, -2, 0}, {3, -2, 0}, {0, -3, 0}, {3, 2, 0}, {-3, 2, 0}, true},
        {"no area", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, -1}, {1, 0, 1}, {-1, 0, 1}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CVector3HitTest(&k.a1, &k.a2, &k.a3, &k.b1, &k.b2, &k.b3), k.hit) << k.name;
        EXPECT_EQ(CVector3HitTest(&k.b1, &k.b2, &k.b3, &k.a1, &k.a2, &k.a3), k.hit) << k.name << " swapped";
    }
}
