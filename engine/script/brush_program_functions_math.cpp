// The script functions of arithmetic and random numbers.
#include "engine/script/brush_program_functions_internal.h"

#include "vesk/core/numbers.h"

namespace vesk::brush_script {

// Plane geometry on plain numbers, which needs no engine, and random draws from the generator kept
// by the calling interpreter's engine.
int bs_distance(lua_State* L)
{
    const double dx = Num(L, 2, 1), dy = Num(L, 2, 2);
    const double s = dx * dx + dy * dy;
    lua_pushnumber(L, s > 0 ? std::sqrt(s) : 0.0);
    return 1;
}

int bs_atan(lua_State* L)
{
    lua_pushnumber(L, Atan3(Num(L, 2, 2), Num(L, 2, 1)));
    return 1;
}

int bs_rotate(lua_State* L)
{
    // Read before the first push: arguments count from the stack's top, so a pushed result would
    // shift them.
    const double x = Num(L, 3, 1), y = Num(L, 3, 2), a = Num(L, 3, 3);
    const double c = std::cos(a), s = std::sin(a);
    lua_pushnumber(L, x * c - y * s);
    lua_pushnumber(L, x * s + y * c);
    return 2;
}

int bs_srand(lua_State* L)
{
    VESK_BS_ENGINE(0);
    // Clamped first, as converting a double beyond the 64-bit range is undefined.
    e->ProgramRandom().Seed((unsigned long)(int64_t(std::clamp(Num(L, 1, 1), -9e18, 9e18))));
    return 0;
}

int bs_rand(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, e->ProgramRandom().Rand());
    return 1;
}

int bs_grand(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->ProgramRandom().GRand(Num(L, 2, 1), Num(L, 2, 2)));
    return 1;
}

} // namespace vesk::brush_script
