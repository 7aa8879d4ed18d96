// What the native functions of brush scripts (bs_*) share: reading their arguments, pushing their results and
// finding the engine of the calling interpreter, and the functions of each group, for the table in
// brush_program_functions.cpp.
//
// Every function acts on the engine the calling interpreter belongs to, so two engines may run scripts on two
// threads at once. Arguments are read by position from the top of the Lua stack: a function of k arguments
// takes the last k values passed, and missing ones read as 0. No function raises a Lua error of its own.
#pragma once

#include "engine/script/brush_program.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/pixel.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk::brush_script {

// Argument i (1-based) of a function taking k arguments: counted back from the top of the stack.
inline int ArgIndex(lua_State* L, int k, int i)
{
    const int index = lua_gettop(L) - k + i;
    return index >= 1 ? index : 0;
}

inline double Num(lua_State* L, int k, int i)
{
    const int index = ArgIndex(L, k, i);
    if (index == 0) return 0;
    const double v = lua_tonumber(L, index);
    return std::isfinite(v) ? v : 0;
}

// lua_tointeger truncates toward zero; values beyond the 32-bit range are clamped first.
inline int Int(lua_State* L, int k, int i)
{
    const double v = Num(L, k, i);
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

// Pixel coordinates and sizes are kept within a range where adding a layer offset or a size cannot
// overflow.
inline constexpr double kCoordLimit = 1 << 29;

inline int ClampCoord(double v)
{
    return std::isfinite(v) ? int(std::clamp(v, -kCoordLimit, kCoordLimit)) : 0;
}

inline int Coord(lua_State* L, int k, int i)
{
    return ClampCoord(Num(L, k, i));
}

inline uint8_t Byte(lua_State* L, int k, int i)
{
    return uint8_t(uint32_t(Int(L, k, i)) & 0xFF);
}

// The pixel record keeps its channels in memory order (b, g, r, a).
inline TBpp32 Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return TBpp32(b, g, r, a);
}

inline TBpp32 Colour(lua_State* L, int k, int i)
{
    return Rgba(Byte(L, k, i), Byte(L, k, i + 1), Byte(L, k, i + 2), 255);
}

inline CDovidBrush* Engine(lua_State* L)
{
    return CDovidBrushProgram::Engine(L);
}

// Every function works on the engine of its interpreter; a foreign state does nothing and returns zeros.
#define VESK_BS_ENGINE(nres)                                                                                 \
    CDovidBrush* e = Engine(L);                                                                              \
    if (!e) return PushZeros(L, nres)

inline int PushZeros(lua_State* L, int n)
{
    for (int i = 0; i < n; ++i)
        lua_pushinteger(L, 0);
    return n;
}

inline int PushRGB(lua_State* L, TBpp32 c)
{
    lua_pushinteger(L, c.r);
    lua_pushinteger(L, c.g);
    lua_pushinteger(L, c.b);
    return 3;
}

inline int PushRGBA(lua_State* L, TBpp32 c)
{
    PushRGB(L, c);
    lua_pushinteger(L, c.a);
    return 4;
}

// A template, so that the table stamps one function per parameter.
template <int N> int bs_param(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, e->ProgramParam().values[N - 1]);
    return 1;
}

// What the script sets and reads of its stroke, its canvas and the program
// (brush_program_functions_state.cpp).
int bs_setmode(lua_State* L);
int bs_setguide(lua_State* L);
int bs_setinterval(lua_State* L);
int bs_preview(lua_State* L);
int bs_lang(lua_State* L);
int bs_canvas_width(lua_State* L);
int bs_canvas_height(lua_State* L);
int bs_canvas_dpi(lua_State* L);
int bs_canvas_angle(lua_State* L);
int bs_canvas_zoom(lua_State* L);
int bs_width(lua_State* L);
int bs_width_max(lua_State* L);
int bs_width_min(lua_State* L);
int bs_opaque(lua_State* L);
int bs_ms(lua_State* L);
int bs_count(lua_State* L);
int bs_base(lua_State* L);
int bs_dir(lua_State* L);
int bs_normal(lua_State* L);
int bs_fore(lua_State* L);
int bs_bg(lua_State* L);
int bs_forebg(lua_State* L);
int bs_debug_log(lua_State* L);
int bs_left(lua_State* L);
int bs_top(lua_State* L);
int bs_stroke_length(lua_State* L);
int bs_app_name(lua_State* L);
int bs_app_version(lua_State* L);

// Arithmetic and random numbers (brush_program_functions_math.cpp).
int bs_distance(lua_State* L);
int bs_atan(lua_State* L);
int bs_rotate(lua_State* L);
int bs_srand(lua_State* L);
int bs_rand(lua_State* L);
int bs_grand(lua_State* L);

// The polygon and the Bézier path that a script builds before filling (brush_program_functions_path.cpp).
int bs_polygon(lua_State* L);
int bs_polygon_move(lua_State* L);
int bs_polygon_move_center(lua_State* L);
int bs_polygon_rotate(lua_State* L);
int bs_polygon_mul(lua_State* L);
int bs_polygon_region(lua_State* L);
int bs_polygon_clear(lua_State* L);
int bs_bezier_begin(lua_State* L);
int bs_bezier_m(lua_State* L);
int bs_bezier_c(lua_State* L);
int bs_bezier_v(lua_State* L);
int bs_bezier_y(lua_State* L);
int bs_bezier_l(lua_State* L);
int bs_bezier_svgpath(lua_State* L);
int bs_bezier_move(lua_State* L);
int bs_bezier_move_center(lua_State* L);
int bs_bezier_rotate(lua_State* L);
int bs_bezier_mul(lua_State* L);
int bs_bezier_region(lua_State* L);
int bs_bezier_clear(lua_State* L);

// Pixels and shapes on the current target (brush_program_functions_draw.cpp).
int bs_pixel_get(lua_State* L);
int bs_pixel_get_alpha(lua_State* L);
int bs_pixel_get_layer(lua_State* L);
int bs_pixel_set(lua_State* L);
int bs_rect(lua_State* L);
int bs_ellipse(lua_State* L);
int bs_circle_average(lua_State* L);
int bs_circle_average_f(lua_State* L);
int bs_rect_average(lua_State* L);
int bs_fill(lua_State* L);
int bs_reset(lua_State* L);

} // namespace vesk::brush_script
