// The script functions that set and read the script's mode, its stroke, its canvas and the program.
#include "engine/script/brush_program_functions_internal.h"

#include "engine/base/program_version.h"

#include "vesk/blend/blend_formula.h"
#include "vesk/core/tick.h"

#include <string>
#include <vector>

namespace vesk::brush_script {

namespace {

// Passes on a script's settings for mode, guide and interval, and answers its questions about the
// stroke, colours, canvas and program. The readers push what the engine or its program parameters
// hold; the few that compute subtract the layer offset or blend the two colours. The clock, run
// counter, language, name and version need no engine, so they answer in a foreign interpreter too.
constexpr size_t kDebugMaxLines = 1000;
constexpr const char* kAppName = "Kestvormel";

} // namespace

int bs_setmode(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->SetProgramMode(Int(L, 1, 1));
    return 0;
}

int bs_setguide(lua_State* L)
{
    VESK_BS_ENGINE(0);
    e->SetProgramGuide(Int(L, 1, 1));
    return 0;
}

int bs_setinterval(lua_State* L)
{
    VESK_BS_ENGINE(0);
    // A missing or non-finite argument reads as 0 and so becomes 0.01; the interval set here is
    // never zero.
    e->SetProgramInterval(std::clamp(Num(L, 1, 1), 0.01, 1.0));
    return 0;
}

int bs_preview(lua_State* L)
{
    // Without an engine this must push a real false: the macro's integer 0 would count as true in
    // Lua.
    CDovidBrush* e = Engine(L);
    lua_pushboolean(L, e && e->ProgramPreview());
    return 1;
}

int bs_lang(lua_State* L)
{
    const std::string lang = CDovidBrushProgram::Lang();
    lua_pushstring(L, lang.empty() ? "en" : lang.c_str());
    return 1;
}

int bs_canvas_width(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, e->CanvasWidth());
    return 1;
}

int bs_canvas_height(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, e->CanvasHeight());
    return 1;
}

int bs_canvas_dpi(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, e->CanvasDpi());
    return 1;
}

int bs_canvas_angle(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->CanvasAngle());
    return 1;
}

int bs_canvas_zoom(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->CanvasZoom());
    return 1;
}

int bs_width(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->ProgramParam().width);
    return 1;
}

int bs_width_max(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->ProgramParam().widthMax);
    return 1;
}

int bs_width_min(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->ProgramParam().widthMin);
    return 1;
}

int bs_opaque(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->ProgramParam().opacity);
    return 1;
}

int bs_ms(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(NTick()));
    return 1;
}

int bs_count(lua_State* L)
{
    // The counter belongs to the class, not to one engine, so engines on different threads share
    // it; hence the atomic load.
    lua_pushinteger(L, CDovidBrushProgram::m_count.load());
    return 1;
}

int bs_base(lua_State* L)
{
    VESK_BS_ENGINE(2);
    const CDovidBrushProgramParam& p = e->ProgramParam();
    // The pair -1, -1 is passed on without the layer offset, so that a script can test for it; an
    // offset of 10 would turn it into -11, -11.
    if (p.baseX == -1 && p.baseY == -1) {
        lua_pushnumber(L, -1);
        lua_pushnumber(L, -1);
    } else {
        lua_pushnumber(L, p.baseX - e->LayerOfsX());
        lua_pushnumber(L, p.baseY - e->LayerOfsY());
    }
    return 2;
}

int bs_dir(lua_State* L)
{
    VESK_BS_ENGINE(2);
    lua_pushnumber(L, e->ProgramParam().dirX);
    lua_pushnumber(L, e->ProgramParam().dirY);
    return 2;
}

int bs_normal(lua_State* L)
{
    VESK_BS_ENGINE(2);
    lua_pushnumber(L, e->ProgramParam().normalX);
    lua_pushnumber(L, e->ProgramParam().normalY);
    return 2;
}

int bs_fore(lua_State* L)
{
    VESK_BS_ENGINE(3);
    return PushRGB(L, e->ProgramParam().foreground);
}

int bs_bg(lua_State* L)
{
    VESK_BS_ENGINE(3);
    return PushRGB(L, e->ProgramParam().background);
}

int bs_forebg(lua_State* L)
{
    VESK_BS_ENGINE(3);
    const double t = Num(L, 1, 1);
    // Clamped before the conversion to int, which is undefined out of range. The fraction is then
    // cut and the low byte kept: 0.5 gives 127, 1 gives 255, and 2 gives 510, which wraps to 254.
    const double scaled = std::clamp(t * 255, -2147483648.0, 2147483647.0);
    const uint8_t op = uint8_t(uint32_t(int(scaled)) & 0xFF);
    TBpp32 d = e->ProgramParam().background;
    TBpp32 s = e->ProgramParam().foreground;
    // Both are local copies, so making them opaque leaves the stored colours alone and keeps their
    // alphas out of the blend.
    d.a = 255;
    s.a = 255;
    PixelSet(&d, &s, op);
    return PushRGB(L, d);
}

int bs_debug_log(lua_State* L)
{
    VESK_BS_ENGINE(0);
    // Lines are stored with interpreter 0, whichever one is calling, so there must be at least
    // one.
    if (e->LuaSize() == 0) return 0;
    const int index = ArgIndex(L, 1, 1);
    size_t length = 0;
    const char* text = index ? lua_tolstring(L, index, &length) : nullptr;
    std::vector<std::string>& lines = e->Lua(0).debugLines;
    // Once the list is full, new lines are dropped and the oldest stay. A value without text, such
    // as nil or a table, adds an empty line.
    if (lines.size() < kDebugMaxLines) lines.emplace_back(text ? std::string(text, length) : std::string());
    return 0;
}

int bs_left(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, Num(L, 1, 1) - e->LayerOfsX());
    return 1;
}

int bs_top(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, Num(L, 1, 1) - e->LayerOfsY());
    return 1;
}

int bs_stroke_length(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushnumber(L, e->FragListLength(0));
    return 1;
}

int bs_app_name(lua_State* L)
{
    lua_pushstring(L, kAppName);
    return 1;
}

int bs_app_version(lua_State* L)
{
    lua_pushstring(L, kProgramVersion);
    return 1;
}

} // namespace vesk::brush_script
