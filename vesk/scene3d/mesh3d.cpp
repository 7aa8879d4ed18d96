/*
 * Builds vertex lists and face lists for simple solids (box, plane grid, roof, stairway) and edits
 * them in place. A vertex builder and the face builder for the same shape share no data, only an
 * agreed vertex order, so a change to the order in one must be made in the other. The vertex
 * builders empty the list, append corners and finish with AddClose, which derives the axis fields
 * from the bounds; those fields describe the positions as they were at that call. Face normals are
 * a separate step: SetFaceNormal looks up the positions through the face indices, so it has to run
 * after both lists are filled.
 */
#include "vesk/scene3d/mesh3d.h"

#include <cmath>
#include <utility>

namespace vesk {

namespace {

// The cosine of a quarter turn in double precision, so that quarter turns match a rotation by pi / 2.
constexpr double kQuarterCos = 6.123233995736766e-17;

// Counts grid points, one more than the cells each way: 3 by 2 cells need 4 * 3 = 12. Widening to
// long long before adding 1 keeps a count of INT_MAX from overflowing. The vertex and face
// builders both ask here, so they refuse the same oversized grids.
bool PlaneTooLarge(int nx, int nz)
{
    return (static_cast<long long>(nx) + 1) * (static_cast<long long>(nz) + 1) >
           CVertices3D::kMaxPlaneVertices;
}

} // namespace

void CVertices3D::Clear()
{
    vertices.clear();
    largestAxis = -1;
    smallestAxis = -1;
    flatAxis = -1;
}

void CVertices3D::Copy(const CVertices3D* src)
{
    // Clearing first would empty the source before it is read, so a self-copy only refreshes the
    // axis fields.
    if (src == this) {
        AddClose();
        return;
    }
    Clear();
    if (src) vertices = src->vertices;
    AddClose();
}

// An index out of range gives null instead of undefined behaviour; SetFaceNormal relies on this to
// skip faces with bad indices.
CVertex3D* CVertices3D::Vertex(int i)
{
    return i >= 0 && i < Count() ? &vertices[size_t(i)] : nullptr;
}

const CVertex3D* CVertices3D::Vertex(int i) const
{
    return i >= 0 && i < Count() ? &vertices[size_t(i)] : nullptr;
}

// The returned pointer goes into the vector's storage, so a later Add that grows the vector
// invalidates it.
CVertex3D* CVertices3D::Add()
{
    vertices.emplace_back();
    return &vertices.back();
}

CVertex3D* CVertices3D::Add(const CVertex3D* v)
{
    vertices.push_back(*v);
    return &vertices.back();
}

CVertex3D* CVertices3D::Add(double x, double y, double z, double nx, double ny, double nz, TBpp32 color,
                            double s, double t)
{
    CVertex3D* v = Add();
    v->pos.Set(x, y, z);
    v->normal.Set(nx, ny, nz);
    v->color = color;
    v->s = s;
    v->t = t;
    return v;
}

CVertex3D* CVertices3D::Add(double x, double y, double z, TBpp32 color, double s, double t)
{
    // Without a given normal, the vertex gets the direction from the origin to its own position.
    CVector3 n(x, y, z);
    n.SetSize(1);
    return Add(x, y, z, n.x, n.y, n.z, color, s, t);
}

CVertex3D* CVertices3D::Add(double x, double y, double z)
{
    return Add(x, y, z, TBpp32::FromWord(0xff808080), 0, 0);
}

// Extents decide the axes, with 0, 1, 2 for x, y, z. The comparisons are strict, so a tie for
// largest or smallest leaves -1, as with a cube. A 4 by 2 plane in XZ has extents 4, 0, 2 and gets
// largest 0, smallest 1, flat 1.
void CVertices3D::AddClose()
{
    largestAxis = -1;
    smallestAxis = -1;
    flatAxis = -1;
    if (vertices.empty()) return;
    double x0, x1, y0, y1, z0, z1;
    GetBound(&x0, &x1, &y0, &y1, &z0, &z1);
    const double ex = std::fabs(x1 - x0), ey = std::fabs(y1 - y0), ez = std::fabs(z1 - z0);
    if (ez > ex && ez > ey)
        largestAxis = 2;
    else if (ey > ex && ey > ez)
        largestAxis = 1;
    else if (ex > ey && ex > ez)
        largestAxis = 0;
    if (ez < ex && ez < ey)
        smallestAxis = 2;
    else if (ey < ex && ey < ez)
        smallestAxis = 1;
    else if (ex < ey && ex < ez)
        smallestAxis = 0;
    // Several extents can be zero at once; z then wins over y, and y over x. A single vertex gives
    // flat axis 2 while the other two fields stay -1.
    if (ez == 0)
        flatAxis = 2;
    else if (ey == 0)
        flatAxis = 1;
    else if (ex == 0)
        flatAxis = 0;
}

void CVertices3D::GetGravity(double* x, double* y, double* z) const
{
    double sx = 0, sy = 0, sz = 0;
    for (const CVertex3D& v : vertices) {
        sx += v.pos.x;
        sy += v.pos.y;
        sz += v.pos.z;
    }
    const double n = double(vertices.size());
    *x = n > 0 ? sx / n : 0;
    *y = n > 0 ? sy / n : 0;
    *z = n > 0 ? sz / n : 0;
}

void CVertices3D::GetBound(double* x0, double* x1, double* y0, double* y1, double* z0, double* z1) const
{
    // With no vertices the outputs are left unwritten, so callers that pass uninitialised
    // variables test for an empty list first.
    if (vertices.empty()) return;
    CVector3 lo = vertices[0].pos, hi = vertices[0].pos;
    for (const CVertex3D& v : vertices) {
        lo.Set(std::fmin(lo.x, v.pos.x), std::fmin(lo.y, v.pos.y), std::fmin(lo.z, v.pos.z));
        hi.Set(std::fmax(hi.x, v.pos.x), std::fmax(hi.y, v.pos.y), std::fmax(hi.z, v.pos.z));
    }
    *x0 = lo.x;
    *x1 = hi.x;
    *y0 = lo.y;
    *y1 = hi.y;
    *z0 = lo.z;
    *z1 = hi.z;
}

// Scales about the origin so that the farthest vertex ends up at size: with the farthest at 4 and
// size 2, every position is multiplied by 0.5.
void CVertices3D::Normalize(double size)
{
    double r = 0;
    for (const CVertex3D& v : vertices)
        r = std::fmax(r, v.pos.Size());
    // Covers an empty list and one with every vertex at the origin, where the division has no
    // meaning.
    if (r == 0) return;
    const double k = size / r;
    for (CVertex3D& v : vertices)
        v.pos.Mul(k);
}

void CVertices3D::Mul(double sx, double sy, double sz)
{
    for (CVertex3D& v : vertices)
        v.pos.Set(v.pos.x * sx, v.pos.y * sy, v.pos.z * sz);
}

void CVertices3D::Move(double dx, double dy, double dz)
{
    for (CVertex3D& v : vertices)
        v.pos.Set(v.pos.x + dx, v.pos.y + dy, v.pos.z + dz);
}

// Moves the mean of the vertices to the origin, not the middle of the bounds, so corners stored
// several times weigh more.
void CVertices3D::Center()
{
    if (vertices.empty()) return;
    double x, y, z;
    GetGravity(&x, &y, &z);
    Move(-x, -y, -z);
}

void CVertices3D::Mirror(bool x, bool y, bool z)
{
    if (vertices.empty()) return;
    double x0, x1, y0, y1, z0, z1;
    // Reflecting about the middle of the bounds keeps the bounds in place: between 1 and 5, x = 2
    // becomes 6 - 2 = 4. They are taken once, before any vertex moves.
    GetBound(&x0, &x1, &y0, &y1, &z0, &z1);
    for (CVertex3D& v : vertices) {
        if (x) v.pos.x = (x0 + x1) - v.pos.x;
        if (y) v.pos.y = (y0 + y1) - v.pos.y;
        if (z) v.pos.z = (z0 + z1) - v.pos.z;
    }
}

// The turns are applied in the order x, y, z, each to the result of the one before, so combined
// flags depend on that order. The x turn takes +y to +z, the y turn +x to +z, and the z turn +x to
// +y.
void CVertices3D::Rotate90(bool x, bool y, bool z)
{
    const double k = kQuarterCos;
    for (CVertex3D& v : vertices) {
        CVector3& p = v.pos;
        if (x) {
            // Both new coordinates need the old pair, so they are computed before either is
            // stored.
            const double ny = p.y * k - p.z, nz = p.y + p.z * k;
            p.y = ny;
            p.z = nz;
        }
        if (y) {
            const double nx = p.x * k - p.z, nz = p.x + p.z * k;
            p.x = nx;
            p.z = nz;
        }
        if (z) {
            const double nx = p.x * k - p.y, ny = p.x + p.y * k;
            p.x = nx;
            p.y = ny;
        }
    }
}

void CVertices3D::SetBox(double w, double h, double d, TBpp32 color)
{
    // The box is centred in x and z but stands on y = 0.
    SetBound(-w / 2, w / 2, 0, h, -d / 2, d / 2, color);
}

bool CVertices3D::SetPlaneXZ(double w, double d, int nx, int nz, TBpp32 color)
{
    Clear();
    const bool ok = nx >= 0 && nz >= 0 && !PlaneTooLarge(nx, nz);
    if (ok) {
        vertices.reserve(size_t(nx + 1) * size_t(nz + 1));
        // Rows run along x, so point (i, j) has index j * (nx + 1) + i, which CMesh3D::SetPlane4
        // counts on. With w = 4 and nx = 2 the x values are -2, 0, 2; a count of 0 gives a single
        // position at the negative edge.
        for (int j = 0; j <= nz; ++j) {
            const double z = -d / 2 + (nz > 0 ? j * d / nz : 0);
            for (int i = 0; i <= nx; ++i) {
                const double x = -w / 2 + (nx > 0 ? i * w / nx : 0);
                Add(x, 0, z, color, 0, 0);
            }
        }
    }
    AddClose();
    return ok;
}

void CVertices3D::SetRoof(double w, double h, double d, double ridge, TBpp32 color)
{
    Clear();
    // ridge places the top edge along the depth: 0 puts it at z = d / 2, 0.5 in the middle and 1
    // at -d / 2. The ridge ends are vertices 0 and 1, followed by the eaves at -d / 2 and then
    // those at d / 2.
    const double a = w / 2, zr = (0.5 - ridge) * d;
    Add(-a, h, zr, color, 0, 0);
    Add(a, h, zr, color, 0, 0);
    Add(-a, 0, -d / 2, color, 0, 0);
    Add(a, 0, -d / 2, color, 0, 0);
    Add(-a, 0, d / 2, color, 0, 0);
    Add(a, 0, d / 2, color, 0, 0);
    AddClose();
}

bool CVertices3D::SetStairway(double w, double sh, double sd, int n, TBpp32 color)
{
    Clear();
    // Only too many steps count as failure; zero or fewer give an empty list and true.
    const bool ok = n <= kMaxStairSteps;
    if (ok && n > 0) {
        vertices.reserve(size_t(n) * 8);
        const double a = w / 2;
        for (int i = 1; i <= n; ++i) {
            const double y1 = i * sh, y0 = (i - 1) * sh, z0 = (i - 1) * sd, z1 = i * sd;
            // Each step takes eight vertices, four for the riser and then four for the tread. The
            // edge they share is stored twice, so no vertex belongs to two faces.
            Add(-a, y1, z0, color, 0, 0);
            Add(a, y1, z0, color, 0, 0);
            Add(a, y0, z0, color, 0, 0);
            Add(-a, y0, z0, color, 0, 0);
            Add(-a, y1, z1, color, 0, 0);
            Add(a, y1, z1, color, 0, 0);
            Add(a, y1, z0, color, 0, 0);
            Add(-a, y1, z0, color, 0, 0);
        }
    }
    AddClose();
    return ok;
}

void CVertices3D::SetBound(double x0, double x1, double y0, double y1, double z0, double z1, TBpp32 color)
{
    // Corners 0 to 3 go round the top and 4 to 7 lie directly below them in the same order; the
    // index tables of SetBox3 and SetBox4 depend on this.
    Clear();
    Add(x0, y1, z1, color, 0, 0);
    Add(x1, y1, z1, color, 0, 0);
    Add(x1, y1, z0, color, 0, 0);
    Add(x0, y1, z0, color, 0, 0);
    Add(x0, y0, z1, color, 0, 0);
    Add(x1, y0, z1, color, 0, 0);
    Add(x1, y0, z0, color, 0, 0);
    Add(x0, y0, z0, color, 0, 0);
    AddClose();
}

void CMesh3D::Clear()
{
    reserved = 0;
    faces.clear();
}

void CMesh3D::Copy(const CMesh3D* src)
{
    if (src == this) {
        reserved = 0;
        return;
    }
    Clear();
    if (src) faces = src->faces;
}

CFace3D* CMesh3D::Face(int i)
{
    return i >= 0 && i < Count() ? &faces[size_t(i)] : nullptr;
}

const CFace3D* CMesh3D::Face(int i) const
{
    return i >= 0 && i < Count() ? &faces[size_t(i)] : nullptr;
}

CFace3D* CMesh3D::Add()
{
    faces.emplace_back();
    return &faces.back();
}

CFace3D* CMesh3D::Add(const CFace3D* f)
{
    faces.push_back(*f);
    return &faces.back();
}

CFace3D* CMesh3D::Add(int a, int b, int c)
{
    CFace3D* f = Add();
    f->count = 3;
    f->index[0] = a;
    f->index[1] = b;
    f->index[2] = c;
    return f;
}

CFace3D* CMesh3D::Add(int a, int b, int c, int d)
{
    CFace3D* f = Add(a, b, c);
    f->count = 4;
    f->index[3] = d;
    return f;
}

void CMesh3D::SetBox3()
{
    Clear();
    // Each pair of triangles splits one quad of SetBox4, in the same face order and with the same
    // winding.
    static const int t[12][3] = {{0, 1, 2}, {2, 3, 0}, {1, 5, 6}, {6, 2, 1}, {3, 2, 6}, {6, 7, 3},
                                 {3, 7, 4}, {4, 0, 3}, {1, 0, 4}, {4, 5, 1}, {4, 7, 6}, {6, 5, 4}};
    for (const auto& f : t)
        Add(f[0], f[1], f[2]);
}

void CMesh3D::SetBox4()
{
    Clear();
    // Top, +x, -z, -x, +z, bottom.
    static const int q[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {3, 2, 6, 7},
                                {3, 7, 4, 0}, {1, 0, 4, 5}, {4, 7, 6, 5}};
    for (const auto& f : q)
        Add(f[0], f[1], f[2], f[3]);
}

void CMesh3D::SetPlane4(int nx, int nz)
{
    Clear();
    if (nx <= 0 || nz <= 0 || PlaneTooLarge(nx, nz)) return;
    faces.reserve(size_t(nx) * size_t(nz));
    for (int j = 0; j < nz; ++j) {
        for (int i = 0; i < nx; ++i) {
            // b is the cell's first corner and b + nx + 1 the point one row further. With nx = 2,
            // cell (1, 1) has b = 4 and the face 4, 5, 8, 7.
            const int b = j * (nx + 1) + i;
            Add(b, b + 1, b + nx + 2, b + nx + 1);
        }
    }
}

void CMesh3D::SetRoof()
{
    Clear();
    // The slope towards -z, the underside and the slope towards +z come first, then the two gable
    // triangles.
    Add(0, 1, 3, 2);
    Add(2, 3, 5, 4);
    Add(1, 0, 4, 5);
    Add(0, 2, 4);
    Add(1, 5, 3);
}

void CMesh3D::SetStairway(int n)
{
    Clear();
    if (n <= 0 || n > CVertices3D::kMaxStairSteps) return;
    faces.reserve(size_t(n) * 2);
    for (int step = 1; step <= n; ++step) {
        // Step 2 starts at vertex 8: its riser is 8 to 11 and its tread 12 to 15.
        const int a = 8 * (step - 1);
        Add(a, a + 1, a + 2, a + 3);
        Add(a + 4, a + 5, a + 6, a + 7);
    }
}

void CMesh3D::SetFaceNormal(const CVertices3D* v)
{
    reserved = 0;
    for (CFace3D& f : faces) {
        // Zeroed first, so a face with an index out of range, or any face when v is null, ends
        // with a zero normal rather than a stale one.
        f.normal.Set(0, 0, 0);
        const CVertex3D* a = v ? v->Vertex(f.index[0]) : nullptr;
        const CVertex3D* b = v ? v->Vertex(f.index[1]) : nullptr;
        const CVertex3D* c = v ? v->Vertex(f.index[2]) : nullptr;
        if (!a || !b || !c) continue;
        // Only the first three corners count, so a quad's fourth corner has no influence.
        f.normal.CrossProduct(&a->pos, &b->pos, &c->pos);
        f.normal.SetSize(1);
    }
}

// Reverses the winding: 0, 1, 2 becomes 2, 1, 0, and 0, 1, 2, 3 becomes 0, 3, 2, 1. Stored normals
// stay as they were until SetFaceNormal runs again.
void CMesh3D::Inverse()
{
    for (CFace3D& f : faces) {
        if (f.count == 3)
            std::swap(f.index[0], f.index[2]);
        else if (f.count == 4)
            std::swap(f.index[1], f.index[3]);
    }
}

} // namespace vesk
