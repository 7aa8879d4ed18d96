/*
 * Vector and 4x4 matrix arithmetic, with a triangle intersection test built on top. Vectors act as
 * rows multiplied from the left, so the translation sits in m[12] to m[14] and a product applies
 * its left factor first. Results are worked out in full before they are stored, which lets
 * products and transforms write over their own operands. The triangle test combines plane sides,
 * line hits and inside checks, and compares with exact zero throughout.
 */
#include "vesk/geometry/vector3.h"

#include <cmath>

namespace vesk {

void CVector3::CrossProduct(const CVector3* a, const CVector3* b)
{
    const double cx = a->y * b->z - b->y * a->z;
    const double cy = a->z * b->x - b->z * a->x;
    const double cz = a->x * b->y - b->x * a->y;
    Set(cx, cy, cz);
}

// Normal of the triangle a, b, c, with twice its area as length: (0,0,0), (1,0,0), (0,1,0) gives
// (0,0,1). It is zero when the points lie on one line.
void CVector3::CrossProduct(const CVector3* a, const CVector3* b, const CVector3* c)
{
    const CVector3 e1(b->x - a->x, b->y - a->y, b->z - a->z);
    const CVector3 e2(c->x - b->x, c->y - b->y, c->z - b->z);
    CrossProduct(&e1, &e2);
}

// Subtracts twice the part of v along n, so n must have unit length: (1,-1,0) against (0,1,0) has
// k = -2 and gives (1,1,0).
void CVector3::GetRefrect(const CVector3* v, const CVector3* n)
{
    const double k = 2 * v->DotProduct(n);
    Set(v->x - k * n->x, v->y - k * n->y, v->z - k * n->z);
}

double CVector3::Size() const
{
    return std::sqrt(x * x + y * y + z * z);
}

double CVector3::Distance(const CVector3* v) const
{
    const CVector3 d(v->x - x, v->y - y, v->z - z);
    return d.Size();
}

void CVector3::SetSize(double len)
{
    const double s = Size();
    // A zero vector has no direction to keep, so it stays as it is rather than being divided by
    // zero.
    if (s == 0) return;
    Mul(len / s);
}

// Solves for t where origin + t * dir lies in the plane; the length of normal cancels out. Origin
// (0,5,0) with dir (0,-1,0) and the plane y = 0 gives d = -1 and t = 5. This vector changes only
// on success.
bool CVector3::GetPlaneIntersect(const CVector3* point, const CVector3* normal, const CVector3* origin,
                                 const CVector3* dir)
{
    const double d = normal->DotProduct(dir);
    if (d == 0) return false;
    const CVector3 o(origin->x - point->x, origin->y - point->y, origin->z - point->z);
    const double t = -normal->DotProduct(&o) / d;
    // Only hits ahead of the origin count, so an origin on the plane itself fails. The negated
    // form also rejects NaN.
    if (!(t > 0)) return false;
    Set(origin->x + t * dir->x, origin->y + t * dir->y, origin->z + t * dir->z);
    return true;
}

// Angles are in radians. Both new coordinates need both old ones, hence the temporaries; the
// result matches Transform with SetXRotation of the same angle.
void CVector3::RotateArroundX(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    const double ny = c * y + s * z;
    const double nz = -s * y + c * z;
    y = ny;
    z = nz;
}

void CVector3::RotateArroundY(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    const double nx = c * x - s * z;
    const double nz = s * x + c * z;
    x = nx;
    z = nz;
}

void CVector3::RotateArroundZ(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    const double nx = c * x - s * y;
    const double ny = s * x + c * y;
    x = nx;
    y = ny;
}

void C44Matrix::Initialize()
{
    *this = C44Matrix();
}

void C44Matrix::SetXRotation(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    Initialize();
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

void C44Matrix::SetYRotation(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    Initialize();
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

void C44Matrix::SetZRotation(double a)
{
    const double s = std::sin(a), c = std::cos(a);
    Initialize();
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
}

void C44Matrix::SetMove(double x, double y, double z)
{
    Initialize();
    AddMove(x, y, z);
}

// Replaces any earlier translation instead of summing with it, and leaves the other elements
// alone, so it can follow a rotation.
void C44Matrix::AddMove(double x, double y, double z)
{
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void C44Matrix::SetMul(double sx, double sy, double sz)
{
    Initialize();
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
}

// Rotation about an arbitrary axis, which must have unit length because it is not normalised here.
// About (0,0,1) it turns +x toward -y, the opposite sense to SetZRotation.
void C44Matrix::SetRotation(double ax, double ay, double az, double a)
{
    const double s = std::sin(a), c = std::cos(a), f = 1 - c;
    const double r[16] = {f * ax * ax + c,
                          f * ax * ay - s * az,
                          f * ax * az + s * ay,
                          0,
                          f * ax * ay + s * az,
                          f * ay * ay + c,
                          f * ay * az - s * ax,
                          0,
                          f * ax * az - s * ay,
                          f * ay * az + s * ax,
                          f * az * az + c,
                          0,
                          0,
                          0,
                          0,
                          1};
    for (int i = 0; i < 16; ++i)
        m[i] = r[i];
}

void C44Matrix::SetRotorMatrix(const CVector3* pos, double a, double b, double c)
{
    SetRotorMatrixMul(pos, a, b, c, 1, 1, 1);
}

// Applies scale, then the turn by c about z, then a about x, then b about y. Changing the order of
// the products changes the result.
void C44Matrix::SetRotorMatrixMul(const CVector3* pos, double a, double b, double c, double sx, double sy,
                                  double sz)
{
    C44Matrix scale, zr, xr, yr;
    scale.SetMul(sx, sy, sz);
    // Z' turns +x toward -y, the other way round from SetZRotation.
    const double s = std::sin(c), k = std::cos(c);
    zr.m[0] = k;
    zr.m[1] = -s;
    zr.m[4] = s;
    zr.m[5] = k;
    xr.SetXRotation(a);
    yr.SetYRotation(b);
    GetMul(&scale, &zr);
    GetMul(this, &xr);
    GetMul(this, &yr);
    // Written after the products, so the position is neither scaled nor turned.
    m[12] = pos->x;
    m[13] = pos->y;
    m[14] = pos->z;
    m[15] = 1;
}

// Transforming by the result equals transforming by a and then by b. The products gather in r
// because this may be one of the operands, as in SetRotorMatrixMul.
void C44Matrix::GetMul(const C44Matrix* a, const C44Matrix* b)
{
    double r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[4 * i + j] = a->m[4 * i] * b->m[j] + a->m[4 * i + 1] * b->m[4 + j] +
                           a->m[4 * i + 2] * b->m[8 + j] + a->m[4 * i + 3] * b->m[12 + j];
        }
    }
    for (int i = 0; i < 16; ++i)
        m[i] = r[i];
}

void C44Matrix::Transform(const CVector3* v, CVector3* out) const
{
    const double x = v->x * m[0] + v->y * m[4] + v->z * m[8] + m[12];
    const double y = v->x * m[1] + v->y * m[5] + v->z * m[9] + m[13];
    const double z = v->x * m[2] + v->y * m[6] + v->z * m[10] + m[14];
    out->Set(x, y, z);
}

// Leaves out the translation, as directions need: moving an object must not alter them.
void C44Matrix::RotTransform(const CVector3* v, CVector3* out) const
{
    const double x = v->x * m[0] + v->y * m[4] + v->z * m[8];
    const double y = v->x * m[1] + v->y * m[5] + v->z * m[9];
    const double z = v->x * m[2] + v->y * m[6] + v->z * m[10];
    out->Set(x, y, z);
}

void C44Matrix::Normalize()
{
    for (int j = 0; j < 3; ++j) {
        const double q = m[j] * m[j] + m[4 + j] * m[4 + j] + m[8 + j] * m[8 + j];
        if (q == 0) continue;
        m[j] /= q;
        m[4 + j] /= q;
        m[8 + j] /= q;
    }
}

// Flattens points onto the plane y = 0 by dropping their height.
void C44Matrix::SetShadowMatrix()
{
    Initialize();
    m[5] = 0;
}

// Mirrors across the plane y = 0: (1,2,3) becomes (1,-2,3).
void C44Matrix::SetSpecularMatrix()
{
    Initialize();
    m[5] = -1;
}

namespace {

CVector3 Minus(const CVector3* a, const CVector3* b)
{
    return CVector3(a->x - b->x, a->y - b->y, a->z - b->z);
}

int Sign(double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

// v is an offset from a point of the plane, not a position, so callers subtract a corner first.
// The result is 1 on the side the normal points to, -1 on the other and 0 in the plane.
int CPlane3::WitchSide(const CVector3* v) const
{
    CVector3 n;
    n.CrossProduct(&p0, &p1, &p2);
    return Sign(n.DotProduct(v));
}

// With dir scaled to unit length, t is the distance to the hit. The line is followed forward
// without an end, so a caller testing a segment must make sure the hit falls within it.
bool CPlane3::HitToLine(CVector3* out, const CVector3* origin, const CVector3* dir) const
{
    CVector3 n, u(dir);
    n.CrossProduct(&p0, &p1, &p2);
    n.SetSize(1);
    u.SetSize(1);
    const double d = n.DotProduct(&u);
    if (d == 0) return false;
    const CVector3 o = Minus(origin, &p0);
    const double t = -n.DotProduct(&o) / d;
    if (!(t > 0)) return false;
    out->Set(origin->x + t * u.x, origin->y + t * u.y, origin->z + t * u.z);
    return true;
}

// Expects v in the plane of the triangle. Each cross product is the normal of one edge taken with
// v; for a point strictly inside, all three point the same way and their dot products are
// positive.
bool CPlane3::IsInside(const CVector3* v) const
{
    CVector3 c0, c1, c2;
    c0.CrossProduct(&p0, &p1, v);
    c1.CrossProduct(&p1, &p2, v);
    c2.CrossProduct(&p2, &p0, v);
    const double d12 = c1.DotProduct(&c2), d10 = c1.DotProduct(&c0), d20 = c2.DotProduct(&c0);
    return !(d12 * d10 < 0 || d20 * d10 < 0 || d20 * d12 < 0 || d12 * d10 * d20 < 0);
}

// Solves p = s * a + t * b by Cramer's rule using x and y only. For a = (2,0), b = (0,4), p =
// (1,1), d is 8, s is 0.5 and t is 0.25. When a and b are parallel in x and y, both results are 0.
void CVector3GetST(double* s, double* t, const CVector3* a, const CVector3* b, const CVector3* p)
{
    const double d = a->x * b->y - a->y * b->x;
    if (d == 0) {
        *s = 0;
        *t = 0;
        return;
    }
    *s = (b->y * p->x - b->x * p->y) / d;
    *t = (p->y * a->x - p->x * a->y) / d;
}

namespace {

// Orientation of c against the line a -> b, seen along n: 1 left, -1 right, 0 on the line.
int Orient(const CVector3* n, const CVector3* a, const CVector3* b, const CVector3* c)
{
    const CVector3 e1 = Minus(b, a), e2 = Minus(c, a);
    CVector3 k;
    k.CrossProduct(&e1, &e2);
    return Sign(n->DotProduct(&k));
}

// A bounding box test, which proves p is on the segment only if p is already known to lie on its
// line. The ends count as part of it.
bool OnSegment(const CVector3* a, const CVector3* b, const CVector3* p)
{
    return std::fmin(a->x, b->x) <= p->x && p->x <= std::fmax(a->x, b->x) && std::fmin(a->y, b->y) <= p->y &&
           p->y <= std::fmax(a->y, b->y) && std::fmin(a->z, b->z) <= p->z && p->z <= std::fmax(a->z, b->z);
}

// Whether the segments a-b and c-d of one plane (normal n) meet.
bool SegmentsMeet(const CVector3* n, const CVector3* a, const CVector3* b, const CVector3* c,
                  const CVector3* d)
{
    const int o1 = Orient(n, a, b, c), o2 = Orient(n, a, b, d), o3 = Orient(n, c, d, a),
              o4 = Orient(n, c, d, b);
    // Each segment has its ends on different sides of the other's line, so they cross.
    if (o1 != o2 && o3 != o4) return true;
    // What remains is contact along a common line, where the orientations are 0 and only the
    // extents can decide.
    return (o1 == 0 && OnSegment(a, b, c)) || (o2 == 0 && OnSegment(a, b, d)) ||
           (o3 == 0 && OnSegment(c, d, a)) || (o4 == 0 && OnSegment(c, d, b));
}

// Whether an edge or a corner of triangle a lies on triangle b, b's plane not containing a.
bool EdgePierces(const CVector3* const a[3], const CPlane3& b)
{
    int side[3];
    for (int i = 0; i < 3; ++i) {
        const CVector3 d = Minus(a[i], &b.p0);
        side[i] = b.WitchSide(&d);
        // Corners lying in the plane are settled here, because the edge loop passes over any edge
        // with a zero side.
        if (side[i] == 0 && b.IsInside(a[i])) return true;
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // Going on only when the ends are strictly on opposite sides guarantees that the forward
        // hit lies between them.
        if (side[i] * side[j] >= 0) continue;
        const CVector3 dir = Minus(a[j], a[i]);
        CVector3 hit;
        if (b.HitToLine(&hit, a[i], &dir) && b.IsInside(&hit)) return true;
    }
    return false;
}

} // namespace

bool CVector3HitTest(const CVector3* a1, const CVector3* a2, const CVector3* a3, const CVector3* b1,
                     const CVector3* b2, const CVector3* b3)
{
    CPlane3 pa, pb;
    pa.Set(a1, a2, a3);
    pb.Set(b1, b2, b3);
    const CVector3* const ta[3] = {a1, a2, a3};
    const CVector3* const tb[3] = {b1, b2, b3};

    CVector3 na, nb;
    na.CrossProduct(a1, a2, a3);
    nb.CrossProduct(b1, b2, b3);
    // A triangle without area has no plane to test against.
    if (na.Sqr() == 0 || nb.Sqr() == 0) return false;
    // All three corners of the first triangle must lie in the second's plane; one that does not is
    // enough to take the general route.
    bool coplanar = true;
    for (int i = 0; i < 3 && coplanar; ++i) {
        const CVector3 d = Minus(ta[i], b1);
        coplanar = pb.WitchSide(&d) == 0;
    }
    if (!coplanar) {
        // Two triangles in different planes meet along a segment whose ends lie on edges of one or the
        // other, so each must be tried against the other.
        return EdgePierces(ta, pb) || EdgePierces(tb, pa);
    }
    // The corner checks catch a triangle lying wholly within the other, where no edges cross; the
    // nine edge pairs catch overlaps with no corner inside. Sharing a plane, both triangles can
    // use nb as the viewing direction.
    for (int i = 0; i < 3; ++i) {
        if (pb.IsInside(ta[i]) || pa.IsInside(tb[i])) return true;
        for (int j = 0; j < 3; ++j) {
            if (SegmentsMeet(&nb, ta[i], ta[(i + 1) % 3], tb[j], tb[(j + 1) % 3])) return true;
        }
    }
    return false;
}

} // namespace vesk
