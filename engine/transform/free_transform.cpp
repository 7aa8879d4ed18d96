/*
 * Turns a four-corner or mesh transform into a list of small textured quads, and maps single
 * points through the same mesh surface. A four-corner transform first tries the perspective
 * subdivision, which builds a lattice by repeated halving, and falls back to a bilinear grid. A
 * mesh goes cell by cell: GetMeshCellGrid computes the surface points, then GetMeshCellVertex
 * pairs them with texture positions. CMeshPointMap uses the same cell grids but keeps them between
 * calls. Quads are passed with corners in the order top left, top right, bottom right, bottom
 * left.
 */
#include "engine/transform/free_transform.h"

#include <algorithm>
#include <cmath>

#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"

namespace vesk {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// Lines closer than this to vertical, or to each other's direction, count as vertical or parallel.
constexpr double kSnapDegrees = 0.05;

// Bilinear blend with a running left to right and b top to bottom. Corners go round the outline,
// so the bottom edge runs from vertex 3 to vertex 2: a = 1, b = 1 gives vertex 2.
TTexmapVertex Blend(const CTexmapVertex& q, double a, double b)
{
    const TTexmapVertex &v0 = *q.Vertex(0), &v1 = *q.Vertex(1), &v2 = *q.Vertex(2), &v3 = *q.Vertex(3);
    auto mix = [a, b](double p0, double p1, double p2, double p3) {
        return (p0 * (1 - a) + p1 * a) * (1 - b) + (p3 * (1 - a) + p2 * a) * b;
    };
    return TTexmapVertex{mix(v0.x, v1.x, v2.x, v3.x), mix(v0.y, v1.y, v2.y, v3.y),
                         mix(v0.u, v1.u, v2.u, v3.u), mix(v0.v, v1.v, v2.v, v3.v)};
}

void AddQuad(TTexmapQuadList& list, const TTexmapVertex& a, const TTexmapVertex& b, const TTexmapVertex& c,
             const TTexmapVertex& d)
{
    CTexmapVertex q;
    q.Add(a.x, a.y, a.u, a.v);
    q.Add(b.x, b.y, b.u, b.v);
    q.Add(c.x, c.y, c.u, c.v);
    q.Add(d.x, d.y, d.u, d.v);
    list.push_back(q);
}

// The direction of the line from p2 to p1 in [0, 2 pi).
double Theta(const CLine& l)
{
    double t = Atan3(l.p1.y - l.p2.y, l.p1.x - l.p2.x);
    if (t < 0) t += kTwoPi;
    // A tiny negative angle plus 2 pi can round to 2 pi itself, which must become 0 to stay in the
    // half-open range.
    if (t >= kTwoPi) t -= kTwoPi;
    return t;
}

// Compares directions, not slopes: lines running opposite ways differ by 180 degrees and do not
// count, so both must be built in the same sense, as left and right edges both from top to bottom.
bool NearlyParallel(const CLine& a, const CLine& b)
{
    return std::fabs(Deg(Theta(a) - Theta(b))) < kSnapDegrees;
}

void Snap(CLine& l)
{
    const double d = Deg(Theta(l));
    // Both 90 and 270 are tested because a vertical line may run either way. Only p1 moves; p2
    // stays on its corner.
    if (std::fabs(d - 90) < kSnapDegrees || std::fabs(d - 270) < kSnapDegrees) l.p1.x = l.p2.x;
}

bool Cross(const CLine& a, const CLine& b, CVector2<double>* out)
{
    return a.Cross(&b, out);
}

} // namespace

void FreeTransformDivide(const CTexmapVertex& quad, int n, TTexmapQuadList& list)
{
    if (n <= 0 || quad.Num() < 4) return;
    list.reserve(list.size() + size_t(n) * size_t(n));
    for (int r = 0; r < n; ++r) {
        // Neighbouring cells compute their shared border from the same fraction, so their corners
        // are identical and no seam opens. With n = 10, row 0 spans 0 to 0.1 and row 1 starts at
        // that same 0.1.
        const double b0 = double(r) / n, b1 = double(r + 1) / n;
        for (int i = 0; i < n; ++i) {
            const double a0 = double(i) / n, a1 = double(i + 1) / n;
            AddQuad(list, Blend(quad, a0, b0), Blend(quad, a1, b0), Blend(quad, a1, b1), Blend(quad, a0, b1));
        }
    }
}

void SnapVertical(CLine& a, CLine& b)
{
    Snap(a);
    Snap(b);
}

// The diagonals cross at the perspective centre. A line from there to the point where two opposite
// edges meet cuts the other two edges at their midpoints. For tl (1, 0), tr (3, 0), bl (0, 2), br
// (4, 2) the centre is (2, 2/3); left and right meet at (2, -2), giving top (2, 0) and bottom (2,
// 2). Top and bottom are parallel, so a level line through the centre gives left (2/3, 2/3) and
// right (10/3, 2/3).
bool PerspMidpoints(const CVector2<double>& tl, const CVector2<double>& tr, const CVector2<double>& bl,
                    const CVector2<double>& br, CVector2<double>* centre, CVector2<double>* top,
                    CVector2<double>* bottom, CVector2<double>* left, CVector2<double>* right)
{
    CVector2<double> c;
    CLine d1(&tl, &br), d2(&tr, &bl);
    SnapVertical(d1, d2);
    if (!Cross(d1, d2, &c)) return false;

    CLine le(&tl, &bl), ri(&tr, &br);
    SnapVertical(le, ri);
    CVector2<double> vp1;
    // Parallel edges have no meeting point, so any point along their shared direction from c
    // serves: only the line through c and vp1 is used.
    if (NearlyParallel(le, ri))
        vp1 = c + (tr - br) + (tl - bl);
    else if (!Cross(le, ri, &vp1))
        return false;

    CLine to(&tl, &tr), bo(&bl, &br);
    SnapVertical(to, bo);
    const CLine m1(&c, &vp1);
    CVector2<double> t, b;
    if (!Cross(m1, to, &t) || !Cross(m1, bo, &b)) return false;

    CVector2<double> vp2;
    if (NearlyParallel(to, bo))
        vp2 = c + (bl - br) + (tl - tr);
    else if (!Cross(to, bo, &vp2))
        return false;
    const CLine m2(&c, &vp2);
    CVector2<double> l, r;
    if (!Cross(m2, le, &l) || !Cross(m2, ri, &r)) return false;

    // Results are written only after every crossing succeeded, and a null pointer skips that
    // result.
    if (centre) *centre = c;
    if (top) *top = t;
    if (bottom) *bottom = b;
    if (left) *left = l;
    if (right) *right = r;
    return true;
}

bool TexmapConvex(const CTexmapVertex& quad)
{
    std::vector<CVector2<double>> points;
    for (int i = 0; i < quad.Num(); ++i)
        points.emplace_back(quad.Vertex(i)->x, quad.Vertex(i)->y);
    return CPoints::Convex(points) == 1;
}

// Fills a (g + 1) x (g + 1) lattice from the four corners inwards, each level halving the cells of
// the one before. The list is touched only once the whole lattice stands, so a failure leaves it
// as it was and the caller can append something else. Depth 6 gives g = 64 and 4096 quads.
bool FreeTransformDividePersp(const CTexmapVertex& quad, int depth, TTexmapQuadList& list)
{
    if (quad.Num() < 4 || !TexmapConvex(quad)) return false;
    if (depth <= 0) {
        list.push_back(quad);
        return true;
    }
    const int g = 1 << std::min(depth, 12);
    const int stride = g + 1;
    std::vector<CVector2<double>> pos(size_t(stride) * stride);
    std::vector<CVector2<double>> tex(pos.size());
    auto at = [stride](int r, int c) { return size_t(r) * stride + c; };
    // Row and column of each lattice corner, in the vertex order of the quad.
    const int corner[4][2] = {{0, 0}, {0, g}, {g, g}, {g, 0}};
    for (int k = 0; k < 4; ++k) {
        const TTexmapVertex& v = *quad.Vertex(k);
        pos[at(corner[k][0], corner[k][1])] = CVector2<double>(v.x, v.y);
        tex[at(corner[k][0], corner[k][1])] = CVector2<double>(v.u, v.v);
    }
    for (int level = 0; level < depth; ++level) {
        // At depth 6, level 0 has one cell of size 64 and level 5 has 32 x 32 cells of size 2.
        // Every corner read at a level was set by an earlier level or by the four starting
        // corners.
        const int cells = 1 << level, size = g >> level, half = size / 2;
        for (int cr = 0; cr < cells; ++cr)
            for (int cc = 0; cc < cells; ++cc) {
                const int r0 = cr * size, c0 = cc * size, r1 = r0 + size, c1 = c0 + size;
                const CVector2<double> tTL = tex[at(r0, c0)], tTR = tex[at(r0, c1)];
                const CVector2<double> tBL = tex[at(r1, c0)], tBR = tex[at(r1, c1)];
                // Texture positions are halved evenly while the destination points are not; that
                // difference is what produces the perspective.
                tex[at(r0, c0 + half)] = (tTL + tTR) / 2.0;
                tex[at(r1, c0 + half)] = (tBL + tBR) / 2.0;
                tex[at(r0 + half, c0)] = (tTL + tBL) / 2.0;
                tex[at(r0 + half, c1)] = (tTR + tBR) / 2.0;
                tex[at(r0 + half, c0 + half)] = CVector2<double>((tTL.x + tTR.x) / 2, (tTL.y + tBL.y) / 2);
                CVector2<double> centre, top, bottom, left, right;
                if (!PerspMidpoints(pos[at(r0, c0)], pos[at(r0, c1)], pos[at(r1, c0)], pos[at(r1, c1)],
                                    &centre, &top, &bottom, &left, &right))
                    return false;
                // Cells side by side both compute the midpoint of their shared edge. The later one
                // overwrites the earlier, so the finished quads on both sides use one point and
                // meet without a gap.
                pos[at(r0 + half, c0 + half)] = centre;
                pos[at(r0, c0 + half)] = top;
                pos[at(r1, c0 + half)] = bottom;
                pos[at(r0 + half, c0)] = left;
                pos[at(r0 + half, c1)] = right;
            }
    }
    auto vertex = [&](int r, int c) {
        const CVector2<double>& p = pos[at(r, c)];
        const CVector2<double>& t = tex[at(r, c)];
        return TTexmapVertex{p.x, p.y, t.x, t.y};
    };
    list.reserve(list.size() + size_t(g) * g);
    for (int r = 0; r < g; ++r)
        for (int c = 0; c < g; ++c)
            AddQuad(list, vertex(r, c), vertex(r, c + 1), vertex(r + 1, c + 1), vertex(r + 1, c));
    return true;
}

void FreeTransformQuads(const TFreeTransformSettings& settings, const CTexmapVertex& quad,
                        TTexmapQuadList& list)
{
    // A failed perspective attempt has appended nothing, so the grid below does not mix with
    // partial output.
    if (settings.perspective && FreeTransformDividePersp(quad, settings.depth, list)) return;
    FreeTransformDivide(quad, settings.grid, list);
}

void GetMeshCellGrid(int n, TMeshCellGrid& grid, const TMeshRows& rows, int i, int j)
{
    // Cleared before the checks, so an empty grid tells the caller that nothing could be built.
    grid.clear();
    if (n <= 0 || rows.size() < 2 || rows[0].size() < 2) return;
    const int cols = int(rows[0].size()), rowCount = int(rows.size());
    auto p = [&rows](int c, int r) {
        return CVector2<double>(rows[size_t(r)][size_t(c)].x, rows[size_t(r)][size_t(c)].y);
    };
    // A vertex of the 4 x 4 neighbourhood; one step beyond the mesh continues the nearest edge straight on.
    auto vertex = [&](int c, int r) {
        // With x = 10 in column 0 and x = 30 in column 1, column -1 becomes 10 + (10 - 30) = -10.
        // Past a mesh corner the column and row steps add up. Every row must be as long as the
        // first.
        const int cc = std::clamp(c, 0, cols - 1), rr = std::clamp(r, 0, rowCount - 1);
        const CVector2<double> base = p(cc, rr);
        CVector2<double> v = base;
        if (c < 0) v += base - p(cc + 1, rr);
        if (c > cols - 1) v += base - p(cc - 1, rr);
        if (r < 0) v += base - p(cc, rr + 1);
        if (r > rowCount - 1) v += base - p(cc, rr - 1);
        return v;
    };
    // The cell's own corners are the middle four, nb[1][1] to nb[2][2]; the outer ring only shapes
    // the curve.
    CVector2<double> nb[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            nb[r][c] = vertex(i - 1 + c, j - 1 + r);
    const double inv = 1.0 / n;
    grid.resize(size_t(n + 1) * size_t(n + 1));
    for (int b = 0; b <= n; ++b)
        for (int a = 0; a <= n; ++a) {
            const double t = a * inv;
            CVector2<double> row[4];
            // Four curves across the columns at t give four points, and one curve down through
            // those gives the surface point.
            for (int r = 0; r < 4; ++r)
                row[r] = CCatmullRom::Interp(nb[r][0], nb[r][1], nb[r][2], nb[r][3], t);
            grid[size_t(b) * (n + 1) + a] = CCatmullRom::Interp(row[0], row[1], row[2], row[3], b * inv);
        }
}

void GetMeshCellVertex(int n, const TMeshCellGrid& grid, const TMeshRows& rows, int i, int j,
                       TTexmapQuadList& list)
{
    if (n <= 0 || grid.size() < size_t(n + 1) * size_t(n + 1)) return;
    const TTexmapVertex& o = rows[size_t(j)][size_t(i)];
    const double u0 = o.u, v0 = o.v;
    // The steps come from the right and lower neighbours, so column i + 1 and row j + 1 must
    // exist. With u running from 100 to 200 and n = 4, du is 25.
    const double du = (rows[size_t(j)][size_t(i) + 1].u - u0) / n;
    const double dv = (rows[size_t(j) + 1][size_t(i)].v - v0) / n;
    auto point = [&](int b, int a) {
        const CVector2<double>& g = grid[size_t(b) * (n + 1) + a];
        return TTexmapVertex{g.x, g.y, u0 + a * du, v0 + b * dv};
    };
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a)
            AddQuad(list, point(b, a), point(b, a + 1), point(b + 1, a + 1), point(b + 1, a));
}

void MeshTexmap(int n, const TMeshRows& rows, TTexmapQuadList& list)
{
    if (n <= 0 || rows.size() < 2 || rows[0].size() < 2) return;
    // One buffer serves all cells, refilled for each. A 3 x 3 mesh with n = 8 has 4 cells and
    // gives 256 quads.
    TMeshCellGrid grid;
    for (size_t j = 0; j + 1 < rows.size(); ++j)
        for (size_t i = 0; i + 1 < rows[0].size(); ++i) {
            GetMeshCellGrid(n, grid, rows, int(i), int(j));
            GetMeshCellVertex(n, grid, rows, int(i), int(j), list);
        }
}

CMeshPointMap::CMeshPointMap(const NRECT& r, int c, int rw, const std::vector<CVector2<double>>& mesh,
                             int sub)
    : rect(r), columns(c), rows(rw), n(sub)
{
    // Settled before the divisions below: two columns and two rows at least keep both divisors
    // above zero.
    valid = rect.width > 0 && rect.height > 0 && columns >= 2 && rows >= 2 && n > 0 &&
            mesh.size() == size_t(columns) * size_t(rows);
    if (!valid) return;
    cellW = double(rect.width) / (columns - 1);
    cellH = double(rect.height) / (rows - 1);
    // The vertex rows as the pixel mesh transform builds them; only the positions are read here.
    vertices.assign(size_t(rows), std::vector<TTexmapVertex>(size_t(columns), TTexmapVertex{}));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const CVector2<double>& v = mesh[size_t(j) * size_t(columns) + size_t(i)];
            vertices[size_t(j)][size_t(i)] = TTexmapVertex{v.x, v.y, cellW * i, cellH * j};
        }
    // The grids start empty, which Map reads as not built yet.
    cells.resize(size_t(columns - 1) * size_t(rows - 1));
}

// Finds the cell, then the piece within it, then blends that piece's four corners. It fills the
// cell cache without a lock, so calls on one object must not run at the same time.
CVector2<double> CMeshPointMap::Map(const CVector2<double>& p)
{
    if (!valid || !std::isfinite(p.x) || !std::isfinite(p.y)) return p;
    // The whole-number part of v clamped into [0, last], and what is left of v beyond it.
    auto split = [](double v, int last, double& rest) {
        // Clamping comes before the conversion to int, so far-off values cannot overflow it. With
        // last = 2, v = 3.5 gives 2 and a rest of 1.5, while v = -0.3 gives 0 and -0.3; a rest
        // outside 0 to 1 makes the blend extrapolate.
        const double k = std::clamp(std::floor(v), 0.0, double(last));
        rest = v - k;
        return int(k);
    };
    double cu = 0, cv = 0, su = 0, sv = 0;
    const int i = split((p.x - rect.x) / cellW, columns - 2, cu);
    const int j = split((p.y - rect.y) / cellH, rows - 2, cv);
    // The reference stays valid while the grid is filled, since cells is sized once in the
    // constructor.
    TMeshCellGrid& grid = cells[size_t(j) * size_t(columns - 1) + size_t(i)];
    if (grid.empty()) GetMeshCellGrid(n, grid, vertices, i, j);
    if (grid.size() < size_t(n + 1) * size_t(n + 1)) return p;
    // For n = 8, cu = 0.3 becomes 2.4: piece 2, su about 0.4. On the far border cu = 1 becomes 8,
    // clamped to piece 7 with su = 1, its last grid point.
    const int a = split(cu * n, n - 1, su), b = split(cv * n, n - 1, sv);
    auto at = [&](int bb, int aa) { return grid[size_t(bb) * size_t(n + 1) + size_t(aa)]; };
    // Bilinear inside the piece, as the quad is drawn; weighted so that a point on a grid point lands on
    // it exactly.
    auto mix = [](const CVector2<double>& u, const CVector2<double>& w, double t) {
        return u * (1 - t) + w * t;
    };
    return mix(mix(at(b, a), at(b, a + 1), su), mix(at(b + 1, a), at(b + 1, a + 1), su), sv);
}

} // namespace vesk
