// The script functions that build the polygon and the Bézier path a script fills.
#include "engine/script/brush_program_functions_internal.h"

#include "vesk/geometry/bezier.h"

#include <string>
#include <vector>

namespace vesk::brush_script {

namespace {

// Lets a script grow, transform, measure and clear two shapes held in the engine's program
// parameters: a polygon, kept as a plain vector of points, and a Bézier path. Each call edits the
// stored shape in place, so transforms add up in call order and touch only the points already
// there. The polygon's arithmetic is done here, while the path's is left to its own methods.
constexpr size_t kPolygonMaxPoints = 1000000;
// The path lives from dab to dab until a fill or a clear empties it, outside the interpreter's memory cap:
// a script adding sides in a loop on every dab would otherwise grow it without end.
constexpr int kPathMaxSides = 1000000;

// Asked before a curve or line is added; at the limit the call returns without an error and leaves
// the path as it was.
bool PathFull(CDovidBrush* e)
{
    return e->ProgramParam().path.Num() >= kPathMaxSides;
}

// Bounding box of points as x, y, width, height; 0, 0, -1, -1 without points.
int PushRegion(lua_State* L, const FRECT& r)
{
    lua_pushnumber(L, r.x);
    lua_pushnumber(L, r.y);
    lua_pushnumber(L, r.width);
    lua_pushnumber(L, r.height);
    return 4;
}

// Sizes are plain differences, so a single point gives 0 by 0 and stays distinct from the -1 of an
// empty list. Points (1, 2) and (4, 6) give 1, 2, 3, 4.
FRECT Region(const std::vector<CVector2<double>>& points)
{
    if (points.empty()) return FRECT(0, 0, -1, -1);
    // Starting from the first point, not from 0, keeps the origin out of a box that does not reach
    // it.
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const CVector2<double>& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return FRECT(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

int bs_polygon(lua_State* L)
{
    VESK_BS_ENGINE(0);
    std::vector<CVector2<double>>& poly = e->ProgramParam().polygon;
    if (poly.size() < kPolygonMaxPoints) poly.push_back(CVector2<double>(Num(L, 2, 1), Num(L, 2, 2)));
    return 0;
}

int bs_polygon_move(lua_State* L)
{
    VESK_BS_ENGINE(0);
    const double dx = Num(L, 2, 1), dy = Num(L, 2, 2);
    for (CVector2<double>& p : e->ProgramParam().polygon) {
        p.x += dx;
        p.y += dy;
    }
    return 0;
}

int bs_polygon_move_center(lua_State* L)
{
    VESK_BS_ENGINE(0);
    std::vector<CVector2<double>>& poly = e->ProgramParam().polygon;
    if (poly.empty()) return 0;
    // The centre is the mean of the points, not the middle of their box: x values 0, 0, 9 have the
    // mean 3 and become -3, -3, 6.
    double sx = 0, sy = 0;
    for (const CVector2<double>& p : poly) {
        sx += p.x;
        sy += p.y;
    }
    sx /= double(poly.size());
    sy /= double(poly.size());
    for (CVector2<double>& p : poly) {
        p.x -= sx;
        p.y -= sy;
    }
    return 0;
}

int bs_polygon_rotate(lua_State* L)
{
    VESK_BS_ENGINE(0);
    const double a = Num(L, 1, 1);
    const double c = std::cos(a), s = std::sin(a);
    for (CVector2<double>& p : e->ProgramParam().polygon) {
        // The new x waits in a local because the next line still needs the old one. The turn is in
        // radians about the origin: a quarter turn takes (1, 0) to (0, 1).
        const double x = p.x * c - p.y * s;
        p.y = p.x * s + p.y * c;
        p.x = x;
    }
    return 0;
}

int bs_polygon_mul(lua_State* L)
{
    VESK_BS_ENGINE(0);
    // With one argument passed, it is the first that reads as 0: a lone 2 gives sx = 0 and sy = 2,
    // which flattens every x to 0.
    const double sx = Num(L, 2, 1), sy = Num(L, 2, 2);
    for (CVector2<double>& p : e->ProgramParam().polygon) {
        p.x *= sx;
        p.y *= sy;
    }
    return 0;
}

int bs_polygon_region(lua_State* L)
{
    // The engine macro is not used here, since it would answer four zeros, the box of a single
    // point at the origin, instead of the empty box.
    CDovidBrush* e = Engine(L);
    return PushRegion(L, e ? Region(e->ProgramParam().polygon) : FRECT(0, 0, -1, -1));
}

int bs_polygon_clear(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().polygon.clear();
    return 0;
}

int bs_bezier_begin(lua_State* L)
{
    VESK_BS_ENGINE(0);
    CBezierPath& path = e->ProgramParam().path;
    // Drops the earlier path first; bs_bezier_m sets a point without this clearing.
    path.Clear();
    path.SetM(Num(L, 2, 1), Num(L, 2, 2));
    return 0;
}

int bs_bezier_m(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.SetM(Num(L, 2, 1), Num(L, 2, 2));
    return 0;
}

int bs_bezier_c(lua_State* L)
{
    VESK_BS_ENGINE(0);
    if (PathFull(e)) return 0;
    e->ProgramParam().path.AddC(Num(L, 6, 1), Num(L, 6, 2), Num(L, 6, 3), Num(L, 6, 4), Num(L, 6, 5),
                                Num(L, 6, 6));
    return 0;
}

int bs_bezier_v(lua_State* L)
{
    VESK_BS_ENGINE(0);
    if (PathFull(e)) return 0;
    e->ProgramParam().path.AddV(Num(L, 4, 1), Num(L, 4, 2), Num(L, 4, 3), Num(L, 4, 4));
    return 0;
}

int bs_bezier_y(lua_State* L)
{
    VESK_BS_ENGINE(0);
    if (PathFull(e)) return 0;
    e->ProgramParam().path.AddY(Num(L, 4, 1), Num(L, 4, 2), Num(L, 4, 3), Num(L, 4, 4));
    return 0;
}

int bs_bezier_l(lua_State* L)
{
    VESK_BS_ENGINE(0);
    if (PathFull(e)) return 0;
    e->ProgramParam().path.AddL(Num(L, 2, 1), Num(L, 2, 2));
    return 0;
}

int bs_bezier_svgpath(lua_State* L)
{
    VESK_BS_ENGINE(0);
    const int index = ArgIndex(L, 1, 1);
    size_t length = 0;
    // A number is turned into its text, while a nil, boolean or table gives null and so an empty
    // string.
    const char* text = index ? lua_tolstring(L, index, &length) : nullptr;
    e->ProgramParam().path.SVG_Path(text ? std::string(text, length) : std::string());
    return 0;
}

int bs_bezier_move(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.Move(Num(L, 2, 1), Num(L, 2, 2));
    return 0;
}

int bs_bezier_move_center(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.MoveCenter();
    return 0;
}

int bs_bezier_rotate(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.Rotate(Num(L, 1, 1));
    return 0;
}

int bs_bezier_mul(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.Mul(Num(L, 2, 1), Num(L, 2, 2));
    return 0;
}

int bs_bezier_region(lua_State* L)
{
    CDovidBrush* e = Engine(L);
    if (!e || e->ProgramParam().path.Num() == 0) return PushRegion(L, FRECT(0, 0, -1, -1));
    return PushRegion(L, e->ProgramParam().path.Rect());
}

int bs_bezier_clear(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->ProgramParam().path.Clear();
    return 0;
}

} // namespace vesk::brush_script
