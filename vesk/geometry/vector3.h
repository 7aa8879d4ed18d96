// The linear algebra of the 3-D perspective scene: a three-component vector, a 4 x 4 transform and a
// triangle plane. Points are row vectors multiplied on the left (v' = v M), so row 3 of a matrix is its
// translation and a product A B applies A first. Angles are radians; nothing allocates.
#pragma once

namespace vesk {

class CVector3
{
public:
    double x = 0;
    double y = 0;
    double z = 0;

    CVector3() = default;
    CVector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit CVector3(const CVector3* v) : x(v->x), y(v->y), z(v->z) {}

    void Set(const CVector3* v) { *this = *v; }
    void Set(double x_, double y_, double z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    void Add(const CVector3* v)
    {
        x += v->x;
        y += v->y;
        z += v->z;
    }
    void Sub(const CVector3* v)
    {
        x -= v->x;
        y -= v->y;
        z -= v->z;
    }
    void Mul(double k)
    {
        x *= k;
        y *= k;
        z *= k;
    }
    void Inverse()
    {
        x = -x;
        y = -y;
        z = -z;
    }

    double DotProduct(const CVector3* v) const { return x * v->x + y * v->y + z * v->z; }
    // this = a x b.
    void CrossProduct(const CVector3* a, const CVector3* b);
    // this = (b - a) x (c - b): the normal of the triangle a, b, c.
    void CrossProduct(const CVector3* a, const CVector3* b, const CVector3* c);
    // this = v - 2 (v . n) n, the reflection of v at a plane of unit normal n.
    void GetRefrect(const CVector3* v, const CVector3* n);

    double Size() const;
    double Sqr() const { return x * x + y * y + z * z; }
    double Distance(const CVector3* v) const;
    // Scales to length len; a zero vector has no direction and stays as it is.
    void SetSize(double len);

    // The point where the ray origin + t dir (t > 0) meets the plane through point with the given normal;
    // false, with this vector unchanged, when the ray runs parallel to the plane or points away from it.
    bool GetPlaneIntersect(const CVector3* point, const CVector3* normal, const CVector3* origin,
                           const CVector3* dir);

    void RotateArroundX(double a);
    void RotateArroundY(double a);
    void RotateArroundZ(double a);
};

// m[4 i + j] is row i, column j. Column 3 is carried through products but never read by Transform.
class C44Matrix
{
public:
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void Initialize();
    void Set(const C44Matrix* src) { *this = *src; }

    // Each makes the whole matrix that rotation: x turns +y toward -z, y turns +x toward +z, z turns +x
    // toward +y.
    void SetXRotation(double a);
    void SetYRotation(double a);
    void SetZRotation(double a);
    void SetMove(double x, double y, double z);
    // Overwrites the translation row; the rest stays.
    void AddMove(double x, double y, double z);
    void SetMul(double sx, double sy, double sz);
    // Rotation by a about the unit axis (ax, ay, az).
    void SetRotation(double ax, double ay, double az, double a);
    // Z'(c) X(a) Y(b) with translation pos, where Z' turns +x toward -y: an object's pose.
    void SetRotorMatrix(const CVector3* pos, double a, double b, double c);
    // The same, scaled by (sx, sy, sz) first.
    void SetRotorMatrixMul(const CVector3* pos, double a, double b, double c, double sx, double sy,
                           double sz);
    // this = A B. this may be one of the operands.
    void GetMul(const C44Matrix* a, const C44Matrix* b);

    // out = v M, with and without the translation row. v and out may be the same vector.
    void Transform(const CVector3* v, CVector3* out) const;
    void RotTransform(const CVector3* v, CVector3* out) const;

    // Divides each of the first three columns with a non-zero sum of squares q by q itself.
    void Normalize();

    // Flattens every point onto y = 0.
    void SetShadowMatrix();
    // Mirrors in the plane y = 0.
    void SetSpecularMatrix();
};

// A triangle p0, p1, p2 whose normal is (p1 - p0) x (p2 - p1).
class CPlane3
{
public:
    CVector3 p0;
    CVector3 p1;
    CVector3 p2;

    void Set(const CVector3* a, const CVector3* b, const CVector3* c)
    {
        p0 = *a;
        p1 = *b;
        p2 = *c;
    }

    // 1, -1 or 0: the sign of normal . v, v taken as a direction.
    int WitchSide(const CVector3* v) const;
    // The point where the ray origin + t dir (t > 0) meets the triangle's plane; false, with out unchanged,
    // for a ray parallel to the plane or pointing away from it.
    bool HitToLine(CVector3* out, const CVector3* origin, const CVector3* dir) const;
    // Whether v lies inside the triangle or on its edges (v taken to lie in its plane).
    bool IsInside(const CVector3* v) const;
};

// Solves p = s a + t b in the x-y plane; s = t = 0 when a and b are parallel.
void CVector3GetST(double* s, double* t, const CVector3* a, const CVector3* b, const CVector3* p);
// Whether the triangles a1 a2 a3 and b1 b2 b3 meet (touching counts); a triangle without area meets nothing.
bool CVector3HitTest(const CVector3* a1, const CVector3* a2, const CVector3* a3, const CVector3* b1,
                     const CVector3* b2, const CVector3* b3);

} // namespace vesk
