/*
 * Does arithmetic on rectangles held as a corner plus a size, and maps points into quadrilaterals.
 * NRECT::And is the base for clipping, for the split into cells and for the last case of the
 * subtraction; it answers with the all-zero null rectangle when nothing overlaps. The Add methods
 * of NRECT skip a null operand, so a union can grow from an empty start without being stretched to
 * the origin. NRECTS feeds its list and its bound together, and the split into cells visits only
 * what that bound covers.
 */
#include "vesk/geometry/rect.h"

#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Truncation toward zero that cannot overflow: NaN gives 0, out-of-range values clamp to the int range.
int TruncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

void NRECT::Adjust(int& x, int& y, int& w, int& h)
{
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
}

int NRECT::PosAlign(int v, int u)
{
    if (u == 0) return v;
    // A C++ remainder takes the sign of v, so a negative v needs one more step down: v = -5, u = 4
    // has r = -1 and gives -5 + 1 - 4 = -8, where v - r alone would give -4.
    const int r = v % u;
    if (v > 0) return v - r;
    if (r == 0) return v;
    return v - r - u;
}

int NRECT::SizeAlign(int v, int u)
{
    if (u == 0) return v;
    const int r = v % u;
    return r == 0 ? v : v + u - r;
}

bool NRECT::OverwrapEdge(int a0, int a1, int b0, int b1)
{
    const int alo = std::min(a0, a1), ahi = std::max(a0, a1);
    const int blo = std::min(b0, b1), bhi = std::max(b0, b1);
    // Identical spans need this test because the strict comparisons below miss them. The same
    // strictness keeps spans that only meet at an end, such as 0..4 and 4..8, from counting.
    if (alo == blo && ahi == bhi) return true;
    return (alo < blo && blo < ahi) || (alo < bhi && bhi < ahi);
}

NRECT NRECT::And(const NRECT* a, const NRECT* b)
{
    const int x0 = std::max(a->x, b->x);
    const int x1 = std::min(a->x + a->width, b->x + b->width);
    const int y0 = std::max(a->y, b->y);
    const int y1 = std::min(a->y + a->height, b->y + b->height);
    // Edges are exclusive, so touching rectangles share no pixel. Returning null instead of an
    // empty size lets Add ignore the result.
    if (x1 <= x0 || y1 <= y0) return NRECT();
    return NRECT(x0, y0, x1 - x0, y1 - y0);
}

void NRECT::GetAnd(const NRECT* a, const NRECT* b)
{
    // Computed into a temporary, so an operand that is this rectangle still gives the right answer.
    *this = And(a, b);
}

void NRECT::Add(const NRECT* r)
{
    if (r->IsNull()) return;
    // Only four zeros mean "nothing yet"; (5, 5, 0, 0) does take part and pulls the union to that
    // corner.
    if (IsNull()) {
        *this = *r;
        return;
    }
    const int x0 = std::min(x, r->x);
    const int y0 = std::min(y, r->y);
    const int x1 = std::max(x + width, r->x + r->width);
    const int y1 = std::max(y + height, r->y + r->height);
    Set(x0, y0, x1 - x0, y1 - y0);
}

void NRECT::Add(int px, int py)
{
    if (IsNull()) {
        Set(px, py, 1, 1);
        return;
    }
    const int x0 = std::min(x, px);
    const int y0 = std::min(y, py);
    const int x1 = std::max(x + width, px + 1);
    const int y1 = std::max(y + height, py + 1);
    Set(x0, y0, x1 - x0, y1 - y0);
}

void NRECT::Align(int ux, int uy)
{
    if (IsNull() || ux == 0 || uy == 0) return;
    const int ax = PosAlign(x, ux);
    const int ay = PosAlign(y, uy);
    // Both sizes need the old x and y, so these are replaced last. For x = -3, width = 5, ux = 4
    // the corner moves to -4, the length to cover becomes 6 and the width 8: -4..4 encloses the
    // old -3..2.
    width = SizeAlign(width + x - ax, ux);
    height = SizeAlign(height + y - ay, uy);
    x = ax;
    y = ay;
}

void NRECT::AlignDiv(int u)
{
    if (IsNull() || u == 0) return;
    Align(u, u);
    // Every field is now a multiple of u, so these divisions are exact.
    x /= u;
    y /= u;
    width /= u;
    height /= u;
}

// Position and size are cut separately, so the result need not cover the original area: x = 3,
// width = 5 over 4 gives one column, where AlignDiv gives two.
void NRECT::Div(int u)
{
    if (u == 0) return;
    x /= u;
    y /= u;
    width /= u;
    height /= u;
}

void NRECT::Mul(int u)
{
    x *= u;
    y *= u;
    width *= u;
    height *= u;
}

void NRECT::Extend(int dx, int dy)
{
    if (IsNull()) return;
    x -= dx;
    y -= dy;
    width += 2 * dx;
    height += 2 * dy;
}

bool NRECT::Adjacent(const NRECT* r) const
{
    if (y == r->y + r->height && OverwrapEdge(x, x + width, r->x, r->x + r->width)) return true;
    if (y + height == r->y && OverwrapEdge(x, x + width, r->x, r->x + r->width)) return true;
    if (x == r->x + r->width && OverwrapEdge(y, y + height, r->y, r->y + r->height)) return true;
    if (x + width == r->x && OverwrapEdge(y, y + height, r->y, r->y + r->height)) return true;
    return false;
}

// Null means a negative size here, so the zero-size rectangle of the first point already counts
// and the next point extends it.
void FRECT::Add(double px, double py)
{
    if (IsNull()) {
        Set(px, py, 0, 0);
        return;
    }
    const double x0 = std::min(x, px);
    const double y0 = std::min(y, py);
    const double x1 = std::max(x + width, px);
    const double y1 = std::max(y + height, py);
    Set(x0, y0, x1 - x0, y1 - y0);
}

void NRECTS::Add(const NRECT* r)
{
    if (r->IsNull()) return;
    rects.push_back(*r);
    bound.Add(r);
}

void NRECTS::Add(const NRECTS& other)
{
    // Copied first so that a list may be added to itself.
    const std::vector<NRECT> list = other.rects;
    for (const NRECT& r : list)
        Add(&r);
}

NRECT NRECTS::Rect(int w, int h) const
{
    const NRECT canvas(w, h);
    return NRECT::And(&bound, &canvas);
}

std::vector<NRECT> NRECTS::Rects(int w, int h, int cw, int ch) const
{
    std::vector<NRECT> out;
    if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return out;
    // Only the cells under the clipped bound can hold anything; the rest are skipped unvisited.
    const NRECT area = Rect(w, h);
    if (area.IsNull()) return out;
    // The last pixel is Right() - 1: an area ending at 64 with cw = 64 gives 63 / 64 = 0 and stays
    // in column 0. Clipping to the canvas has removed negative positions, so the divisions round
    // down.
    const int col0 = area.x / cw, col1 = (area.Right() - 1) / cw;
    const int row0 = area.y / ch, row1 = (area.Bottom() - 1) / ch;
    for (int row = row0; row <= row1; ++row) {
        const int cy = row * ch;
        const int cellH = std::min(ch, h - cy);
        for (int col = col0; col <= col1; ++col) {
            const int cx = col * cw;
            const NRECT cell(cx, cy, std::min(cw, w - cx), cellH);
            NRECT u;
            for (const NRECT& r : rects) {
                // A rectangle that misses this cell gives a null part, which u.Add drops; u stays
                // null when no rectangle reaches the cell.
                const NRECT part = NRECT::And(&r, &cell);
                u.Add(&part);
            }
            if (!u.IsNull()) out.push_back(u);
        }
    }
    return out;
}

// If the box is wider in proportion than the source (q > r) the height is filled, otherwise the
// width. A 200 x 100 box with a 100 x 100 source gives 100 x 100; a 100 x 100 box with a 200 x 100
// source gives 100 x 50. Truncation can bring the side of a very thin source to 0.
void FitRect(int bw, int bh, int sw, int sh, NRECT* out)
{
    const double r = sh == 0 ? 1.0 : double(sw) / double(sh);
    const double q = bh == 0 ? 1.0 : double(bw) / double(bh);
    if (q > r)
        out->Set(0, 0, TruncToInt(r * bh), bh);
    else if (r == 0)
        out->Set(0, 0, bw, bh); // a zero-width source in a box of no positive width: no 0 / 0
    else
        out->Set(0, 0, bw, TruncToInt(bw / r));
}

NRECT FitRect(int bw, int bh, int sw, int sh)
{
    NRECT out;
    FitRect(bw, bh, sw, sh, &out);
    return out;
}

// Only the size of r matters, not its position. The turn is about the centre, so a side of the box
// is twice the largest distance of a corner along that axis: 4 x 2 after a quarter turn gives
// about 2 x 4.
void MinRotRect(const NRECT* r, double angle, double* w, double* h)
{
    // Unturned (either zero): the corners' formula gives the rectangle's own sides exactly, and every
    // unturned dab asks.
    if (angle == 0) {
        *w = std::fabs(double(r->width));
        *h = std::fabs(double(r->height));
        return;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    const double hw = r->width / 2.0, hh = r->height / 2.0;
    const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    *w = 0;
    *h = 0;
    for (const auto& p : corners) {
        const double rx = p[0] * c - p[1] * s;
        const double ry = p[0] * s + p[1] * c;
        *w = std::max(*w, 2 * std::fabs(rx));
        *h = std::max(*h, 2 * std::fabs(ry));
    }
}

// Sorts b against a on each axis, then cuts a into strips that do not overlap. Results are
// appended, so out keeps what it held. Codes 3 and 7 append a whole, overlap included, and only
// *code tells them from the apart case. The null test precedes the equality test, so two null
// rectangles give code 0 and true.
bool DifRect(const NRECT* a, const NRECT* b, std::vector<NRECT>& out, int* code)
{
    const int ax0 = a->x, ax1 = a->x + a->width, ay0 = a->y, ay1 = a->y + a->height;
    const int bx0 = b->x, bx1 = b->x + b->width, by0 = b->y, by1 = b->y + b->height;

    if (b->IsNull()) {
        *code = 0;
        out.push_back(*a);
        return true;
    }
    if (a->Same(b)) {
        *code = 1;
        return false;
    }
    // Rectangles that merely touch pass this strict test and reach the last branch, which reports
    // the same code 2.
    if (bx1 < ax0 || ay1 < by0 || ax1 < bx0 || by1 < ay0) {
        *code = 2;
        out.push_back(*a);
        return true;
    }
    if (bx0 >= ax0 && by0 >= ay0 && bx1 < ax1 && by1 < ay1) {
        *code = 3;
        out.push_back(*a);
        return true;
    }

    // At most one of the four flags of an axis holds, and none when edges coincide. With a at
    // 0..10, b at -3..4 sets crossL, 4..12 crossR, -1..11 spanH and 2..8 withinH.
    const bool crossL = bx0 < ax0 && ax0 < bx1 && bx1 < ax1;
    const bool crossR = ax0 < bx0 && bx0 < ax1 && ax1 < bx1;
    const bool spanH = bx0 < ax0 && bx1 > ax1;
    const bool withinH = ax0 < bx0 && bx1 < ax1;
    const bool crossT = by0 < ay0 && ay0 < by1 && by1 < ay1;
    const bool crossB = ay0 < by0 && by0 < ay1 && ay1 < by1;
    const bool spanV = by0 < ay0 && by1 > ay1;
    const bool withinV = ay0 < by0 && by1 < ay1;

    // These two can have a negative height, for instance above when b starts higher than a; a
    // branch uses them only where its flags make them positive.
    const NRECT above(ax0, ay0, a->width, by0 - ay0);
    const NRECT below(ax0, by1, a->width, ay1 - by1);
    auto leftOf = [&](int top, int bottom) { return NRECT(ax0, top, bx0 - ax0, bottom - top); };
    auto rightOf = [&](int top, int bottom) { return NRECT(bx1, top, ax1 - bx1, bottom - top); };
    auto aboveOver = [&](int left, int right) { return NRECT(left, ay0, right - left, by0 - ay0); };
    auto belowOver = [&](int left, int right) { return NRECT(left, by1, right - left, ay1 - by1); };

    if (crossT && withinH) {
        *code = 4;
        // For a = (0, 0, 10, 10) and b = (3, -2, 4, 5) this gives (0, 3, 10, 7), (0, 0, 3, 3) and
        // (7, 0, 3, 3): 88 pixels, the 100 of a less the 12 covered.
        out.insert(out.end(), {below, leftOf(ay0, by1), rightOf(ay0, by1)});
    } else if (crossB && withinH) {
        *code = 4;
        out.insert(out.end(), {above, leftOf(by0, ay1), rightOf(by0, ay1)});
    } else if (crossL && withinV) {
        *code = 4;
        out.insert(out.end(), {rightOf(ay0, ay1), aboveOver(ax0, bx1), belowOver(ax0, bx1)});
    } else if (crossR && withinV) {
        *code = 4;
        out.insert(out.end(), {leftOf(ay0, ay1), aboveOver(bx0, ax1), belowOver(bx0, ax1)});
    } else if (crossT && crossL) {
        *code = 5;
        out.insert(out.end(), {below, rightOf(ay0, by1)});
    } else if (crossT && crossR) {
        *code = 5;
        out.insert(out.end(), {below, leftOf(ay0, by1)});
    } else if (crossB && crossL) {
        *code = 5;
        out.insert(out.end(), {above, rightOf(by0, ay1)});
    } else if (crossB && crossR) {
        *code = 5;
        out.insert(out.end(), {above, leftOf(by0, ay1)});
    } else if (spanH && crossT) {
        *code = 6;
        out.push_back(below);
    } else if (spanH && crossB) {
        *code = 6;
        out.push_back(above);
    } else if (spanH && withinV) {
        *code = 6;
        out.insert(out.end(), {above, below});
    } else if (spanV && crossL) {
        *code = 6;
        out.push_back(rightOf(ay0, ay1));
    } else if (spanV && crossR) {
        *code = 6;
        out.push_back(leftOf(ay0, ay1));
    } else if (spanV && withinH) {
        *code = 6;
        out.insert(out.end(), {leftOf(ay0, ay1), rightOf(ay0, ay1)});
    } else if (spanH && spanV) {
        *code = 7;
        out.push_back(*a);
    } else {
        // An edge of b lies on an edge of a. Touching counts as apart and full cover as covering;
        // otherwise the exact non-empty parts of a around the overlap are given with code 4.
        const NRECT in = NRECT::And(a, b);
        if (in.IsNull()) {
            *code = 2;
            out.push_back(*a);
        } else if (in.Same(a)) {
            *code = 7;
            out.push_back(*a);
        } else {
            *code = 4;
            // A shared edge leaves its strip empty. a = (0, 0, 10, 10) and b = (6, 2, 4, 10)
            // overlap in (6, 2, 4, 8), so only (0, 0, 10, 2) and (0, 2, 6, 8) are kept.
            const NRECT pieces[4] = {
                NRECT(ax0, ay0, a->width, in.y - ay0),
                NRECT(ax0, in.Bottom(), a->width, ay1 - in.Bottom()),
                NRECT(ax0, in.y, in.x - ax0, in.height),
                NRECT(in.Right(), in.y, ax1 - in.Right(), in.height),
            };
            for (const NRECT& p : pieces) {
                if (p.width > 0 && p.height > 0) out.push_back(p);
            }
        }
    }
    return true;
}

double Angle(const CVector2<double>* p, const CVector2<double>* q)
{
    const double dx = p->x - q->x, dy = p->y - q->y;
    if (dx == 0 && dy == 0) return 0; // also for negative zeros, where atan2 would give +-pi
    return std::atan2(dy, dx);
}

// Both directions follow the path, so going straight on gives 0. A difference of more than half a
// turn is folded back: 3/2 pi becomes pi/2.
double AngleDif(const CVector2<double>* a, const CVector2<double>* b, const CVector2<double>* c)
{
    const double alpha = Atan3(a->y - b->y, a->x - b->x);
    const double beta = Atan3(b->y - c->y, b->x - c->x);
    const double d = std::fabs(beta - alpha);
    return d < M_PI ? d : 2 * M_PI - d;
}

// u picks a point on the top and on the bottom edge, and v blends between the two. Neither is
// clamped, so values outside 0..1 continue beyond the quadrilateral.
void FreeTransform(CVector2<double>& p, const std::vector<CVector2<double>>& quad)
{
    if (quad.size() != 4) return;
    const double u = p.x, v = p.y;
    const CVector2<double> top = quad[0] + (quad[1] - quad[0]) * u;
    const CVector2<double> bottom = quad[3] + (quad[2] - quad[3]) * u;
    p = top + (bottom - top) * v;
}

void FreeTransformPersp(CVector2<double>& p, const std::vector<CVector2<double>>& quad)
{
    if (quad.size() != 4) return;
    const double x0 = quad[0].x, y0 = quad[0].y, x1 = quad[1].x, y1 = quad[1].y;
    const double x2 = quad[2].x, y2 = quad[2].y, x3 = quad[3].x, y3 = quad[3].y;
    // The projective map taking (0, 0), (1, 0), (1, 1), (0, 1) to the four corners:
    // x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1).
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    // sx and sy tell how far the corners are from a parallelogram. When both are 0, g and h are 0,
    // w is 1 and the map is affine.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) {
        // The last three corners on one line: no projective map exists, the bilinear one still gives a point.
        FreeTransform(p, quad);
        return;
    }
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - sx * dy1) / den;
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3;
    const double u = p.x, v = p.y;
    // A w of 0 is let through; the division then yields an infinity or NaN, which the finite test
    // catches.
    const double w = g * u + h * v + 1;
    const double X = (a * u + b * v + x0) / w, Y = (d * u + e * v + y0) / w;
    // On the horizon line the point has no image; it stays where it was.
    if (!std::isfinite(X) || !std::isfinite(Y)) return;
    p.x = X;
    p.y = Y;
}

} // namespace vesk
