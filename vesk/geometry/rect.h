// Integer and double rectangles, an accumulating rectangle list, and a few small plane-geometry helpers.
// Right and bottom edges are exclusive. The null NRECT is the all-zero value and only that one: a
// rectangle such as (5, 5, 0, 0) is an ordinary rectangle.
#pragma once

#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <vector>

namespace vesk {

// Integer pixel position: seed stacks of floods, exclusion points, disc row spans.
struct NPOS
{
    int32_t x = 0;
    int32_t y = 0;
};

struct NRECT
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    NRECT() = default;
    NRECT(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}
    NRECT(int w, int h) : width(w), height(h) {}
    explicit NRECT(const NRECT* r) { Set(r); }
    NRECT(const NRECT* r, int dx, int dy) : NRECT(r) { Move(dx, dy); }

    void SetNull() { x = y = width = height = 0; }
    void Set(int x_, int y_, int w, int h)
    {
        x = x_;
        y = y_;
        width = w;
        height = h;
    }
    void Set(int w, int h) { Set(0, 0, w, h); }
    void Set(const NRECT* r) { *this = *r; }
    void Move(int dx, int dy)
    {
        x += dx;
        y += dy;
    }

    int Left() const { return x; }
    int Top() const { return y; }
    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    double CenterX() const { return x + width * 0.5; }
    double CenterY() const { return y + height * 0.5; }
    // Number of pixels; 64-bit because large canvases overflow a 32-bit product.
    int64_t Size() const { return int64_t(width) * height; }

    bool IsNull() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool Same(int w, int h) const { return x == 0 && y == 0 && width == w && height == h; }
    bool Same(const NRECT* r) const
    {
        return x == r->x && y == r->y && width == r->width && height == r->height;
    }
    bool Inside(int px, int py) const { return x <= px && px < x + width && y <= py && py < y + height; }
    // Whether r lies within this rectangle (no null test).
    bool Inside(const NRECT* r) const
    {
        return x <= r->x && y <= r->y && r->x + r->width <= x + width && r->y + r->height <= y + height;
    }

    // Turns a corner with a signed size into a rectangle with a non-negative size.
    static void Adjust(int& x, int& y, int& w, int& h);
    // v rounded down (PosAlign) or up (SizeAlign) to a multiple of u; u = 0 returns v.
    static int PosAlign(int v, int u);
    static int SizeAlign(int v, int u);
    // Whether two spans share an edge segment: identical, or an end of b strictly inside a.
    static bool OverwrapEdge(int a0, int a1, int b0, int b1);
    // Intersection; the null rectangle when the two only touch or do not meet.
    static NRECT And(const NRECT* a, const NRECT* b);

    // this = intersection of a and b; this must not be one of the operands.
    void GetAnd(const NRECT* a, const NRECT* b);
    // Union with r (a null r changes nothing) or with the 1 x 1 pixel (px, py).
    void Add(const NRECT* r);
    void Add(int px, int py);
    // Expands outward to the grid, also for negative coordinates; null stays null, a unit of 0 is ignored.
    void Align(int u) { Align(u, u); }
    void Align(int ux, int uy);
    // Align, then expressed in cells: (first column, first row, columns, rows).
    void AlignDiv(int u);
    // Each field divided by u, truncated toward zero; a unit of 0 is ignored.
    void Div(int u);
    void Mul(int u);
    // Grows by dx, dy on every side (negative margins shrink); null stays null.
    void Extend(int dx, int dy);
    // Whether r touches this rectangle along an edge.
    bool Adjacent(const NRECT* r) const;
};

struct FRECT
{
    double x = 0;
    double y = 0;
    double width = -1;
    double height = -1;

    FRECT() = default;
    FRECT(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}

    void SetNull()
    {
        x = 0;
        y = 0;
        width = -1;
        height = -1;
    }
    void Set(double x_, double y_, double w, double h)
    {
        x = x_;
        y = y_;
        width = w;
        height = h;
    }
    bool IsNull() const { return width < 0 || height < 0; }
    // Union with the dimensionless point (px, py); the first point gives a zero-size rectangle.
    void Add(double px, double py);

    double Left() const { return x; }
    double Top() const { return y; }
    double Right() const { return x + width; }
    double Bottom() const { return y + height; }
};

// Rectangles in the order added (overlaps and repeats kept, null ones dropped) and their bounding box.
struct NRECTS
{
    NRECT bound;
    std::vector<NRECT> rects;

    NRECTS() = default;

    void SetNull()
    {
        bound.SetNull();
        rects.clear();
    }
    bool IsNull() const { return bound.IsNull(); }
    void Add(const NRECT* r);
    void Add(const NRECT& r) { Add(&r); }
    void Add(const NRECTS& other);

    std::vector<NRECT> Rects() const { return rects; }
    // The bound clipped to a w x h canvas.
    NRECT Rect(int w, int h) const;
    // At most one rectangle per cw x ch cell of a w x h canvas, in row-major cell order: the bounding box
    // of the listed area inside that cell.
    std::vector<NRECT> Rects(int w, int h, int cw, int ch) const;
};

// The largest (0, 0, w, h) of aspect sw:sh inside bw x bh; a zero sh or bh counts as a square aspect.
void FitRect(int bw, int bh, int sw, int sh, NRECT* out);
NRECT FitRect(int bw, int bh, int sw, int sh);
// Size of the axis-aligned box around r's width x height turned by angle (radians).
void MinRotRect(const NRECT* r, double angle, double* w, double* h);
// Appends the parts of a outside b to out and stores how b lies over a in *code (0 b null, 1 equal,
// 2 apart, 3 b inside, 4 one edge crossed, 5 a corner, 6 spanning one way, 7 covering). False only when
// a equals b.
bool DifRect(const NRECT* a, const NRECT* b, std::vector<NRECT>& out, int* code);
// Direction of p seen from q; exactly 0 when the two are equal.
double Angle(const CVector2<double>* p, const CVector2<double>* q);
// Turning angle at b of the path c -> b -> a, in [0, pi].
double AngleDif(const CVector2<double>* a, const CVector2<double>* b, const CVector2<double>* c);
// Bilinear mapping of a unit-square point into the quadrilateral quad[0..3] (top-left, top-right,
// bottom-right, bottom-left); p is left alone unless quad holds exactly four points.
void FreeTransform(CVector2<double>& p, const std::vector<CVector2<double>>& quad);
// The projective mapping of a unit-square point onto the same quadrilateral: straight lines stay straight
// and the corners land exactly on quad[0..3]. p is left alone unless quad holds four points, and when the
// point has no finite image; the last three corners on a line fall back to the bilinear form.
void FreeTransformPersp(CVector2<double>& p, const std::vector<CVector2<double>>& quad);

} // namespace vesk
