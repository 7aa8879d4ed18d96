// The parameter side of the floating operation: rotation wrapping, offset alignment, the rotate-zoom frame
// and its anchors, and the free-corner and mesh geometry derived from it.
#include "engine/view/view_floating.h"

#include "vesk/geometry/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// Turns p about (cx, cy) with the cosine and sine passed in, so a caller moving many points works
// them out once. With y down a positive angle turns clockwise on screen: at c = 0, s = 1 the point
// (1, 0) about the origin goes to (0, 1).
TPoint RotateAbout(const TPoint& p, double cx, double cy, double c, double s)
{
    const double dx = p.x - cx;
    const double dy = p.y - cy;
    return TPoint(cx + dx * c - dy * s, cy + dx * s + dy * c);
}

double Distance(const TPoint& a, const TPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

void CDovidViewFloatingState::Init()
{
    type = 0;
    flipX = flipY = false;
    ofsX = ofsY = 0;
    rot = 0;
    zoomX = zoomY = 1.0;
    symmX = symmY = false;
    meshSymmX = meshSymmY = false;
    ofsTmpX = ofsTmpY = 0;
}

void CDovidViewFloating::SetTransformRot(double r)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    // Adds one turn more than the whole turns in -r, so -pi/2 becomes 3 pi/2, and exactly -2 pi
    // becomes 2 pi, not 0.
    if (r < 0) r += kTwoPi * (std::trunc(-r / kTwoPi) + 1);
    // The strict comparison leaves 2 pi alone; beyond it 5 pi loses two turns and becomes pi, and
    // 4 pi becomes 0.
    if (r > kTwoPi) r -= kTwoPi * (std::trunc((r - kTwoPi) / kTwoPi) + 1);
    state.rot = r;
}

double CDovidViewFloating::TransformOfsX_Align() const
{
    const bool align = (state.zoomX == 1.0 && state.zoomY == 1.0) || state.center;
    // Halves go towards positive infinity on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
    return align ? std::floor(state.ofsX + 0.5) : state.ofsX;
}

double CDovidViewFloating::TransformOfsY_Align() const
{
    const bool align = (state.zoomX == 1.0 && state.zoomY == 1.0) || state.center;
    return align ? std::floor(state.ofsY + 0.5) : state.ofsY;
}

void CDovidViewFloating::GetTransformAnchor8(std::vector<TPoint>& out) const
{
    // Built on the aligned offsets, so these anchors can lie up to half a pixel per axis from the
    // corners FrameCorners gives.
    CShape shape;
    shape.Rect8(rect.x + rect.width / 2.0 + TransformOfsX_Align(),
                rect.y + rect.height / 2.0 + TransformOfsY_Align(), rect.width * state.zoomX,
                rect.height * state.zoomY, state.rot);
    out = shape.vertex;
}

void CDovidViewFloating::GetTransformAnchor4(std::vector<TPoint>& out) const
{
    out.assign(state.freeV, state.freeV + 4);
}

// Scales the half extents, turns them by the rotation, then adds the displaced centre. A 100 by 50
// rectangle at the origin, unscaled and turned by pi/2, has its first corner at (75, -25). The
// flips play no part here, so a flipped frame keeps its corner order.
void CDovidViewFloating::FrameCorners(TPoint out[4]) const
{
    const double cx = rect.x + rect.width / 2.0 + state.ofsX;
    const double cy = rect.y + rect.height / 2.0 + state.ofsY;
    const double a = rect.width / 2.0 * state.zoomX;
    const double b = rect.height / 2.0 * state.zoomY;
    const double c = std::cos(state.rot);
    const double s = std::sin(state.rot);
    const TPoint local[4] = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
    for (int k = 0; k < 4; ++k)
        out[k] = TPoint(cx + local[k].x * c - local[k].y * s, cy + local[k].x * s + local[k].y * c);
}

void CDovidViewFloating::StoreVertexFree()
{
    FrameCorners(state.freeV);
}

int CDovidViewFloating::FreeIndexSymmX(int i) const
{
    // Swaps left and right: 0 with 1, 3 with 2.
    static constexpr int kMirror[4] = {1, 0, 3, 2};
    return kMirror[std::clamp(i, 0, 3)];
}

int CDovidViewFloating::FreeIndexSymmY(int i) const
{
    // Swaps top and bottom: the exclusive or pairs 0 with 3 and 1 with 2.
    return std::clamp(i, 0, 3) ^ 3;
}

// Mean length of the two diagonals of the free corners over the rectangle's diagonal, which is cut
// to a whole number. For a 30 by 40 rectangle, diagonals of 100 give 100 / 50 = 2. An empty
// rectangle or collapsed diagonals give 1, so the result is never zero.
double CDovidViewFloating::FreeZoom() const
{
    const int d = int(std::sqrt(double(rect.width) * rect.width + double(rect.height) * rect.height));
    if (d == 0) return 1.0;
    const double m =
        (Distance(state.freeV[0], state.freeV[2]) + Distance(state.freeV[1], state.freeV[3])) / 2;
    return m == 0 ? 1.0 : m / d;
}

void CDovidViewFloating::FreeCenter(double* x, double* y) const
{
    double sx = 0, sy = 0;
    for (const TPoint& p : state.freeV) {
        sx += p.x;
        sy += p.y;
    }
    *x = sx / 4;
    *y = sy / 4;
}

// Changes the corners only; state.rot keeps its value, so a later StoreVertexFree discards this
// turn.
void CDovidViewFloating::FreeRotate(double cx, double cy, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (TPoint& p : state.freeV)
        p = RotateAbout(p, cx, cy, c, s);
}

TPoint& CDovidViewFloating::Mesh(int i, int j)
{
    i = std::clamp(i, 0, std::max(state.meshColumns - 1, 0));
    j = std::clamp(j, 0, std::max(state.meshRows - 1, 0));
    // The state is a writable record: a size set without the list keeps the list in step here.
    const size_t need = size_t(std::max(state.meshColumns, 1)) * size_t(std::max(state.meshRows, 1));
    // Growing may move the storage, which invalidates references returned by earlier calls.
    // Existing entries keep their position in the list, not their grid cell.
    if (state.mesh.size() < need) state.mesh.resize(need);
    return state.mesh[size_t(i) + size_t(j) * size_t(std::max(state.meshColumns, 1))];
}

const TPoint& CDovidViewFloating::Mesh(int i, int j) const
{
    // The const overload can't grow the list, so an index past its end answers with this shared
    // default point.
    static const TPoint kNone;
    i = std::clamp(i, 0, std::max(state.meshColumns - 1, 0));
    j = std::clamp(j, 0, std::max(state.meshRows - 1, 0));
    const size_t k = size_t(i) + size_t(j) * size_t(std::max(state.meshColumns, 1));
    return k < state.mesh.size() ? state.mesh[k] : kNone;
}

void CDovidViewFloating::MeshResize(int columns, int rows)
{
    // A grid needs an edge on each side; the panel never asks for less.
    columns = std::max(columns, 2);
    rows = std::max(rows, 2);
    state.meshColumns = columns;
    state.meshRows = rows;
    // The list must have its full size before StoreVertexMesh, which leaves a mesh that is too
    // short untouched.
    state.mesh.assign(size_t(columns) * size_t(rows), TPoint());
    state.type = 2;
    StoreVertexMesh();
}

void CDovidViewFloating::StoreVertexMesh()
{
    StoreVertexFree();
    const int n = state.meshColumns;
    const int m = state.meshRows;
    // The free corners are already replaced when this returns. Past it, n - 1 and m - 1 are
    // non-zero divisors and no Mesh call below resizes the list.
    if (n < 2 || m < 2 || state.mesh.size() < size_t(n) * size_t(m)) return;
    const TPoint tl = state.freeV[0], tr = state.freeV[1], br = state.freeV[2], bl = state.freeV[3];
    Mesh(0, 0) = tl;
    Mesh(n - 1, 0) = tr;
    Mesh(0, m - 1) = bl;
    Mesh(n - 1, m - 1) = br;
    // Edges are divided evenly between the corners: with 5 columns, i = 1, 2, 3 lie at 1/4, 1/2
    // and 3/4.
    for (int i = 1; i <= n - 2; ++i) {
        Mesh(i, 0) = tl + (tr - tl) * (double(i) / (n - 1));
        Mesh(i, m - 1) = bl + (br - bl) * (double(i) / (n - 1));
    }
    for (int j = 1; j <= m - 2; ++j) {
        Mesh(0, j) = tl + (bl - tl) * (double(j) / (m - 1));
        Mesh(n - 1, j) = tr + (br - tr) * (double(j) / (m - 1));
    }
    // Inner vertices are interpolated between the side vertices of their row, so the side columns
    // have to be filled first.
    for (int j = 1; j <= m - 2; ++j) {
        const TPoint left = Mesh(0, j);
        const TPoint right = Mesh(n - 1, j);
        for (int i = 1; i <= n - 2; ++i)
            Mesh(i, j) = left + (right - left) * (double(i) / (n - 1));
    }
}

void CDovidViewFloating::MeshMove(double dx, double dy)
{
    for (TPoint& p : state.mesh)
        p += TPoint(dx, dy);
}

// Plain average of every entry in the list, not the middle of its bounds, so unevenly dragged
// vertices shift it; an empty list gives (0, 0).
void CDovidViewFloating::MeshCenter(double* x, double* y) const
{
    double sx = 0, sy = 0;
    for (const TPoint& p : state.mesh) {
        sx += p.x;
        sy += p.y;
    }
    const size_t count = state.mesh.size();
    *x = count ? sx / double(count) : 0;
    *y = count ? sy / double(count) : 0;
}

void CDovidViewFloating::MeshRotate(double cx, double cy, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (TPoint& p : state.mesh)
        p = RotateAbout(p, cx, cy, c, s);
}

// Shifts corners and mesh together whatever the current type.
void CDovidViewFloating::MoveOffset(double dx, double dy)
{
    for (TPoint& p : state.freeV)
        p += TPoint(dx, dy);
    MeshMove(dx, dy);
}

// Free and mesh types count as transformed even with no vertex moved. The comparisons are exact,
// so a rotation stored as 2 pi counts too, though it shows the same as 0.
bool CDovidViewFloating::Transformed() const
{
    return state.type != 0 || state.ofsX != 0 || state.ofsY != 0 || state.rot != 0 || state.zoomX != 1.0 ||
           state.zoomY != 1.0 || state.flipX || state.flipY;
}

} // namespace vesk
