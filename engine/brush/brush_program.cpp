/*
 * Holds the life cycle of a script brush's state objects and the entry points through which the
 * brush engine asks for scripts. The state objects are moved, not shared, and CDovidBrush::FreeLua
 * resets them together with the work buffers. The entry points give neutral answers: NewState and
 * Engine return null, SetParam an empty string, and the calls and queries return false, so a
 * caller has to be ready to go on without a script result.
 */
#include "engine/brush/brush_program.h"

#include "engine/brush/brush_info.h"
#include "engine/brush/stroke_engine.h"

namespace vesk {

std::atomic<int32_t> CDovidBrushProgram::m_count{0};

// Approximates a normal distribution by a sum of 48 draws. If FRand is uniform over 0 to 1, each
// term has variance 1/12, the sum 48/12 = 4 and thus a spread of 2, which the factor 0.5 brings
// back to deviation. The result then stays within 12 deviations of mean.
double CDovidBrushScriptRandom::GRand(double mean, double deviation)
{
    double sum = 0;
    for (int i = 0; i < 48; ++i)
        sum += FRand() - 0.5;
    return sum * deviation * 0.5 + mean;
}

CDovidBrushProgramParam::CDovidBrushProgramParam() = default;
CDovidBrushProgramParam::~CDovidBrushProgramParam() = default;

// Resetting an empty buffer does nothing, so this may be called repeatedly.
void CDovidBrushProgramParam::FreeWork()
{
    work64.reset();
    work32.reset();
    work8.reset();
    work1.reset();
}

CDovidBrushLuaState::~CDovidBrushLuaState()
{
    Free();
}

CDovidBrushLuaState::CDovidBrushLuaState(CDovidBrushLuaState&& o) noexcept
    : dirty(o.dirty), mouseEvent(o.mouseEvent), state(o.state), loaded(o.loaded), dabRect(o.dabRect),
      strokeDirty(o.strokeDirty), debugLines(std::move(o.debugLines))
{
    // The source gives up its state pointer, so that after the move only one of the two objects
    // refers to the state.
    o.state = nullptr;
    o.loaded = false;
}

CDovidBrushLuaState& CDovidBrushLuaState::operator=(CDovidBrushLuaState&& o) noexcept
{
    // Without this test a self-assignment would run Free and lose its own state.
    if (this != &o) {
        Free();
        dirty = o.dirty;
        mouseEvent = o.mouseEvent;
        state = o.state;
        loaded = o.loaded;
        dabRect = o.dabRect;
        strokeDirty = o.strokeDirty;
        debugLines = std::move(o.debugLines);
        o.state = nullptr;
        o.loaded = false;
    }
    return *this;
}

// Only resets fields, so a second call is harmless. The dirty fields, dabRect and debugLines keep
// their values.
void CDovidBrushLuaState::Free()
{
    state = nullptr;
    loaded = false;
    mouseEvent = false;
}

void CDovidBrushProgram::SetLang(const std::string&) {}
std::string CDovidBrushProgram::Lang()
{
    return "en";
}
void CDovidBrushProgram::Register(lua_State* L)
{
    RegisterBrushScriptFunctions(L);
}
void CDovidBrushProgram::Init(CDovidBrush*) {}
std::string CDovidBrushProgram::SetParam(CBrushInfo*, bool, bool)
{
    return {};
}
lua_State* CDovidBrushProgram::NewState(CDovidBrush*, int)
{
    return nullptr;
}
void CDovidBrushProgram::CloseState(lua_State*) {}
CDovidBrush* CDovidBrushProgram::Engine(lua_State*)
{
    return nullptr;
}
int CDovidBrushProgram::Copy(lua_State*)
{
    return 0;
}
// The error text and the flag stay as the caller set them.
bool CDovidBrushProgram::Call(lua_State*, int, int, std::string&, bool*)
{
    return false;
}
bool CDovidBrushProgram::Run(lua_State*, const std::string&, const std::string&, std::string&, bool*)
{
    return false;
}
// Returns the name as given, with no folder put before it.
nstring CDovidBrushProgram::ScriptPath(const nstring& name)
{
    return name;
}
bool CDovidBrushProgram::ReadScript(const nstring&, std::string&, std::string&)
{
    return false;
}

void CDovidBrush::FreeLua()
{
    for (CDovidBrushLuaState& s : lua)
        s.Free();
    programParam.FreeWork();
}
void CDovidBrush::InitLua(CBrushStroke*) {}
void CDovidBrush::AddLuaRect(const NRECT&) {}
void CDovidBrush::AddLuaRect(int, int) {}
bool CDovidBrush::CallLuaMain(double, double, double)
{
    return false;
}
bool CDovidBrush::CheckProgram(CBrushStroke*)
{
    return false;
}
// On false the output arguments are untouched, here and in the queries below, so callers must not
// read them.
bool CDovidBrush::GetProgramParam(CBrushStroke*, int, std::wstring&, int&, int&, int&)
{
    return false;
}
bool CDovidBrush::GetProgramBase(CBrushStroke*, bool&)
{
    return false;
}
bool CDovidBrush::GetProgramDefaultSize(CBrushStroke*, double&, double&)
{
    return false;
}
bool CDovidBrush::GetProgramDefaultName(CBrushStroke*, std::wstring&)
{
    return false;
}
bool CDovidBrush::LastProgram(CBrushStroke*, CDovidBrushUpdateInfo*, double, double, double)
{
    return false;
}
bool CDovidBrush::ProgramQuery(CBrushStroke*, const char*, int)
{
    return false;
}

} // namespace vesk
