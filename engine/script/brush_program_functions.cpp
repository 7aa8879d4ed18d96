// The table of the native functions of brush scripts (bs_*), registered into every interpreter; the
// functions are in brush_program_functions_*.cpp by group.
#include "engine/script/brush_program_functions_internal.h"

#include <iterator>

namespace vesk {

namespace {

using namespace brush_script;

// Publishes the native functions to a Lua interpreter as globals: RegisterBrushScriptFunctions
// walks a constant table of name and function pairs and sets each pair in the state it is given.
// The table never changes, so it can serve any number of interpreters. Two names may share a
// function, as bs_opaque and bs_opacity do, while the numbered bs_param names are instances of one
// template. The static_assert pins the number of entries, so adding or removing a row means
// changing that number as well.
struct CScriptFunction
{
    // The global name that scripts call, always a string literal here, so the pointer stays valid
    // for the whole run.
    const char* name;
    // Its return value tells Lua how many of the values on top of the stack are results.
    lua_CFunction func;
};

// clang-format off
constexpr CScriptFunction kFunctions[] = {
    {"bs_param1", bs_param<1>}, {"bs_param2", bs_param<2>}, {"bs_param3", bs_param<3>},
    {"bs_param4", bs_param<4>}, {"bs_param5", bs_param<5>}, {"bs_param6", bs_param<6>},
    {"bs_param7", bs_param<7>}, {"bs_param8", bs_param<8>}, {"bs_param9", bs_param<9>},
    {"bs_param10", bs_param<10>},
    {"bs_setmode", bs_setmode},
    {"bs_setguide", bs_setguide},
    {"bs_setinterval", bs_setinterval},
    {"bs_preview", bs_preview},
    {"bs_lang", bs_lang},
    {"bs_canvas_width", bs_canvas_width},
    {"bs_canvas_height", bs_canvas_height},
    {"bs_canvas_dpi", bs_canvas_dpi},
    {"bs_canvas_angle", bs_canvas_angle},
    {"bs_canvas_zoom", bs_canvas_zoom},
    {"bs_width", bs_width},
    {"bs_width_max", bs_width_max},
    {"bs_width_min", bs_width_min},
    {"bs_opaque", bs_opaque},
    {"bs_opacity", bs_opaque},
    {"bs_distance", bs_distance},
    {"bs_atan", bs_atan},
    {"bs_rotate", bs_rotate},
    {"bs_srand", bs_srand},
    {"bs_rand", bs_rand},
    {"bs_grand", bs_grand},
    {"bs_ms", bs_ms},
    {"bs_count", bs_count},
    {"bs_base", bs_base},
    {"bs_dir", bs_dir},
    {"bs_normal", bs_normal},
    {"bs_fore", bs_fore},
    {"bs_bg", bs_bg},
    {"bs_forebg", bs_forebg},
    {"bs_pixel_get", bs_pixel_get},
    {"bs_pixel_get_alpha", bs_pixel_get_alpha},
    {"bs_pixel_get_layer", bs_pixel_get_layer},
    {"bs_pixel_set", bs_pixel_set},
    {"bs_rect", bs_rect},
    {"bs_ellipse", bs_ellipse},
    {"bs_circle_average", bs_circle_average},
    {"bs_circle_average_f", bs_circle_average_f},
    {"bs_rect_average", bs_rect_average},
    {"bs_polygon", bs_polygon},
    {"bs_polygon_move", bs_polygon_move},
    {"bs_polygon_move_center", bs_polygon_move_center},
    {"bs_polygon_rotate", bs_polygon_rotate},
    {"bs_polygon_mul", bs_polygon_mul},
    {"bs_polygon_region", bs_polygon_region},
    {"bs_polygon_clear", bs_polygon_clear},
    {"bs_bezier_begin", bs_bezier_begin},
    {"bs_bezier_m", bs_bezier_m},
    {"bs_bezier_c", bs_bezier_c},
    {"bs_bezier_v", bs_bezier_v},
    {"bs_bezier_y", bs_bezier_y},
    {"bs_bezier_l", bs_bezier_l},
    {"bs_bezier_svgpath", bs_bezier_svgpath},
    {"bs_bezier_move", bs_bezier_move},
    {"bs_bezier_move_center", bs_bezier_move_center},
    {"bs_bezier_rotate", bs_bezier_rotate},
    {"bs_bezier_mul", bs_bezier_mul},
    {"bs_bezier_region", bs_bezier_region},
    {"bs_bezier_clear", bs_bezier_clear},
    {"bs_fill", bs_fill},
    {"bs_reset", bs_reset},
    {"bs_debug_log", bs_debug_log},
    {"bs_left", bs_left},
    {"bs_top", bs_top},
    {"bs_stroke_length", bs_stroke_length},
    {"bs_app_name", bs_app_name},
    {"bs_app_version", bs_app_version},
};
// clang-format on
static_assert(std::size(kFunctions) == 76);

} // namespace

// A global that already has one of these names is replaced, so a second run on the same state
// leaves the same functions in place.
void RegisterBrushScriptFunctions(lua_State* L)
{
    for (const CScriptFunction& f : kFunctions) {
        // Zero upvalues: nothing is bound to the function, which has to find its context through
        // L.
        lua_pushcclosure(L, f.func, 0);
        // Pops the function again, so the stack is back at its old height after each round.
        lua_setfield(L, LUA_GLOBALSINDEX, f.name);
    }
}

} // namespace vesk
