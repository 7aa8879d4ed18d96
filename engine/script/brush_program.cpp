/*
 * Loads a brush's Lua script into one interpreter per symmetric copy, calls its functions while a
 * stroke is drawn and queries them for the brush's settings. InitLua builds a copy's interpreter
 * through NewState and Run; CallLuaMain, LastProgram and ProgramQuery then enter the script
 * through Call. A ScriptLimits record, given to Lua as the allocator's user data, is shared by
 * allocator, hook and Call, and its flags tell afterwards whether a limit ended the call. Copy 0
 * has to be initialised first, because its InitLua frees all interpreters and sets up the
 * parameter record the copies share.
 */
#include "engine/script/brush_program.h"

#include "engine/base/data_folder.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace vesk {

std::atomic<int32_t> CDovidBrushProgram::m_count{0};

namespace {

// The instruction hook fires every this many instructions.
constexpr int kHookPeriod = 1000;
// One instruction can do megabytes of work (string.rep, table.concat, gsub on a long string), which the
// hook cannot see: the bytes a call allocates count against its budget as well, one instruction for this
// many (about what copying them costs), so that a loop of such instructions is stopped well within a second.
constexpr size_t kBytesPerInstruction = 16;

// The figures in this text and the next are written out by hand, so they have to change together
// with kInstructionLimit and kMemoryLimit.
const char* const kBudgetText =
    "brush script stopped: it ran for more than 10000000 instructions in one call";
const char* const kMemoryText = "brush script stopped: it needed more than 64 MiB of memory";
const char* const kNonStringText = "brush script error (the error object is not a string)";
const char* const kBinaryText = "binary chunks are not allowed in brush scripts";

// Registry keys: the addresses of these are unique light userdata.
char kEngineKey;
char kCopyKey;

// Guards LangValue. Both are function-local statics, so they are constructed on first use and do
// not depend on the initialisation order of other globals.
std::mutex& LangMutex()
{
    static std::mutex m;
    return m;
}
std::string& LangValue()
{
    static std::string s;
    return s;
}

std::atomic<bool>& HookEnabled()
{
    static std::atomic<bool> on{true};
    return on;
}

// What one interpreter's allocator and hook count. Both limits apply only while script code runs, so the
// host's own pushes and reads never fail for the cap.
struct ScriptLimits
{
    // Bytes the interpreter holds now. It is kept up to date even while enforce is off, so the cap
    // also counts memory taken during set-up.
    size_t used = 0;
    bool enforce = false;
    bool memoryHit = false;
    // Reset at the start of each call, unlike used, which lives as long as the interpreter.
    int64_t instructions = 0;
    bool budgetHit = false;
};

// Finds the record through the allocator's user data, so it works only on states that NewState
// made with CappedAlloc.
ScriptLimits* Limits(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<ScriptLimits*>(ud);
}

// Lua's single entry for allocating, growing, shrinking and freeing. A null return for a larger
// size makes Lua raise a memory error, which is how both limits stop a script from inside an
// allocation.
void* CappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    ScriptLimits* c = static_cast<ScriptLimits*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        c->used -= ptr ? osize : 0;
        return nullptr;
    }
    const size_t old = ptr ? osize : 0;
    // Only growth can be refused, as Lua relies on shrinking to succeed. With used at 67,108,000,
    // growing a block from 1,000 to 2,000 bytes would give 67,109,000, above the 67,108,864
    // allowed, so it fails and the old block stays valid.
    if (nsize > old && c->enforce && c->used - old + nsize > CDovidBrushProgram::kMemoryLimit) {
        c->memoryHit = true;
        return nullptr;
    }
    if (nsize > old && c->enforce) {
        // Growing a block from 1,000 to 33,000 bytes adds 32,000 / 16 = 2,000 instructions. The
        // division rounds down, so growth of less than 16 bytes costs nothing here.
        c->instructions += int64_t((nsize - old) / kBytesPerInstruction);
        // Refused from here on, so that every further allocating instruction ends at once; the hook raises
        // the budget's error at its next count.
        if (c->instructions > CDovidBrushProgram::kInstructionLimit) {
            c->budgetHit = true;
            return nullptr;
        }
    }
    // On failure realloc leaves the old block alone, so used is changed only after success.
    void* p = std::realloc(ptr, nsize);
    if (!p) {
        c->memoryHit = true;
        return nullptr;
    }
    c->used = c->used - old + nsize;
    return p;
}

void BudgetHook(lua_State* L, lua_Debug*);

// Adds work to the running call's count; past the budget (or the memory cap) the call is stopped.
void Charge(lua_State* L, int64_t instructions)
{
    ScriptLimits* c = Limits(L);
    // Hooks also fire while the host works on the state; without this test they could raise an
    // error where no lua_pcall is there to catch it.
    if (!c->enforce) return;
    c->instructions += instructions;
    // The limit itself is still allowed: with hook counts alone, the 10,000th firing reaches
    // exactly 10,000,000 and passes, and the 10,001st stops the script.
    if (c->memoryHit || c->instructions > CDovidBrushProgram::kInstructionLimit || c->budgetHit) {
        // From now on every instruction raises, so a script's own pcall cannot swallow the stop for long.
        if (!c->memoryHit) c->budgetHit = true;
        // The hook stays at a period of one after the call has ended, while each firing still
        // charges kHookPeriod. A stopped interpreter would therefore spend a new budget in about
        // 10,000 instructions, so callers close it instead of using it again.
        lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
        // Does not return: the error jumps to the nearest protected call. Building the message may
        // itself run out of memory, so Call takes its text from the flags and not from this
        // string.
        luaL_error(L, "%s", c->memoryHit ? kMemoryText : kBudgetText);
    }
}

void BudgetHook(lua_State* L, lua_Debug*)
{
    Charge(L, kHookPeriod);
}

bool IsBinary(const char* s, size_t n)
{
    return CDovidBrushProgram::IsBinaryChunk(s, n);
}

// loadstring(s [, chunkname]) for text only.
int SafeLoadString(lua_State* L)
{
    size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    const char* name = luaL_optstring(L, 2, s);
    if (IsBinary(s, n)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryText);
        return 2;
    }
    // Success leaves the compiled function as the one result. On failure the message is on top,
    // and nil is slid beneath it to give Lua's usual pair of nil and message.
    if (luaL_loadbuffer(L, s, n, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(func [, chunkname]): the pieces are gathered first, so the whole chunk is checked before parsing.
int SafeLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    // Fixes the arguments at slots 1 and 2. The buffer may keep pieces on the stack above them, so
    // each turn of the loop has to leave the stack balanced apart from what the buffer itself
    // adds.
    lua_settop(L, 2);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        // Only nil ends the text; an empty string is appended and reading goes on. A reader that
        // never returns nil is ended by the budget.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        // Numbers pass this test as well, since Lua converts them to strings.
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (IsBinary(s, n)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryText);
        return 2;
    }
    if (luaL_loadbuffer(L, s, n, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Pops the value on top of the stack and stores it under name. The raw set bypasses metamethods,
// and lua_insert puts the key below the value, as lua_rawset expects.
void SetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// Reads a global without running metamethods a script may have put on the globals table.
void GetGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// Runs inside lua_cpcall, so an error while opening a library comes back to NewState as a status.
// The libraries have to be opened first: the removals and replacements after them would otherwise
// be overwritten by luaopen_base and luaopen_string.
int OpenSafeLibraries(lua_State* L)
{
    const lua_CFunction libs[] = {luaopen_base, luaopen_math, luaopen_string, luaopen_table};
    for (lua_CFunction f : libs) {
        lua_pushcfunction(L, f);
        lua_call(L, 0, 0);
    }
    // newproxy makes userdata whose collector runs with hooks off, beyond the budget.
    for (const char* name : {"dofile", "loadfile", "require", "module", "newproxy"}) {
        lua_pushnil(L);
        SetGlobal(L, name);
    }
    lua_pushcfunction(L, SafeLoad);
    SetGlobal(L, "load");
    lua_pushcfunction(L, SafeLoadString);
    SetGlobal(L, "loadstring");
    // string's table is also the __index of every string, so ("x"):find(...) reaches these too.
    InstallBrushScriptPatterns(L);
    CDovidBrushProgram::Register(L);
    return 0;
}

// Copies the error object on top of the stack without popping it; the caller does that. Using the
// length keeps text after an embedded zero byte.
void ErrorText(lua_State* L, std::string& error)
{
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        error.assign(s, n);
    } else {
        error = kNonStringText;
    }
}

CBrushInfo* BrushOf(CBrushStroke* stroke)
{
    return stroke ? stroke->info : nullptr;
}

nstring FromAscii(const char* s)
{
    nstring out;
    while (*s)
        out.push_back(nchar(*s++));
    return out;
}

} // namespace

// One uniform draw has a variance of 1/12, so 48 of them sum to a variance of 4, a deviation of 2,
// and the factor 0.5 scales that to the wanted deviation. The sum lies within -24 ... 24, so a
// result is at most 12 deviations from the mean. Each call advances the generator by 48 values.
double CDovidBrushScriptRandom::GRand(double mean, double deviation)
{
    double sum = 0;
    for (int i = 0; i < 48; ++i)
        sum += FRand() - 0.5;
    return sum * deviation * 0.5 + mean;
}

CDovidBrushProgramParam::CDovidBrushProgramParam() = default;
CDovidBrushProgramParam::~CDovidBrushProgramParam() = default;

// workCoverage is left in place; InitLua replaces it when copy 0 starts.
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

// Takes over ownership of the interpreter. The source's pointer has to be cleared, or its
// destructor would close the state that this object now uses. Slots are moved like this when
// InitLua enlarges lua.
CDovidBrushLuaState::CDovidBrushLuaState(CDovidBrushLuaState&& o) noexcept
    : dirty(o.dirty), mouseEvent(o.mouseEvent), state(o.state), loaded(o.loaded), dabRect(o.dabRect),
      strokeDirty(o.strokeDirty), debugLines(std::move(o.debugLines))
{
    o.state = nullptr;
    o.loaded = false;
}

CDovidBrushLuaState& CDovidBrushLuaState::operator=(CDovidBrushLuaState&& o) noexcept
{
    // Without this test, self-assignment would close the interpreter and lose it.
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

// May be called repeatedly, as the pointer is cleared and CloseState accepts null. The dirty
// regions and debug lines are kept.
void CDovidBrushLuaState::Free()
{
    CDovidBrushProgram::CloseState(state);
    state = nullptr;
    loaded = false;
    mouseEvent = false;
}

void CDovidBrushProgram::SetLang(const std::string& lang)
{
    std::lock_guard<std::mutex> lock(LangMutex());
    LangValue() = lang;
}

// Returns a copy made under the lock, so the caller's string is unaffected by a later SetLang.
std::string CDovidBrushProgram::Lang()
{
    std::lock_guard<std::mutex> lock(LangMutex());
    return LangValue().empty() ? std::string("en") : LangValue();
}

void CDovidBrushProgram::SetBudgetHook(bool on)
{
    HookEnabled() = on;
}

// May leave through a Lua error instead of returning, so a native function should hold no C++
// object that needs its destructor across this call.
void CDovidBrushProgram::ChargeSteps(lua_State* L, int64_t steps)
{
    Charge(L, steps);
}

void CDovidBrushProgram::Register(lua_State* L)
{
    RegisterBrushScriptFunctions(L);
}

void CDovidBrushProgram::Init(CDovidBrush* brush)
{
    if (!brush) return;
    brush->SetProgramMode(0);
    brush->SetProgramGuide(0);
    brush->SetProgramInterval(0);
}

// The state owns its limits record, which CloseState deletes. The engine is stored as a plain
// pointer, so it has to outlive the interpreter. Limits are not enforced during set-up.
lua_State* CDovidBrushProgram::NewState(CDovidBrush* brush, int copy)
{
    ScriptLimits* limits = new ScriptLimits;
    lua_State* L = lua_newstate(CappedAlloc, limits);
    if (!L) {
        delete limits;
        return nullptr;
    }
    lua_pushlightuserdata(L, &kEngineKey);
    lua_pushlightuserdata(L, brush);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &kCopyKey);
    lua_pushinteger(L, copy);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (lua_cpcall(L, OpenSafeLibraries, nullptr) != 0) {
        CloseState(L);
        return nullptr;
    }
    if (HookEnabled()) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kHookPeriod);
    return L;
}

// The order matters: lua_close still frees every block through CappedAlloc, which writes to
// limits, so the record is fetched before and deleted after.
void CDovidBrushProgram::CloseState(lua_State* L)
{
    if (!L) return;
    ScriptLimits* limits = Limits(L);
    limits->enforce = false;
    lua_close(L);
    delete limits;
}

// A light userdata is just a pointer value, so it stays usable after the pop. A missing key reads
// as nil, which lua_touserdata turns into null.
CDovidBrush* CDovidBrushProgram::Engine(lua_State* L)
{
    lua_pushlightuserdata(L, &kEngineKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    CDovidBrush* brush = static_cast<CDovidBrush*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return brush;
}

int CDovidBrushProgram::Copy(lua_State* L)
{
    lua_pushlightuserdata(L, &kCopyKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int k = int(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return k;
}

bool CDovidBrushProgram::Call(lua_State* L, int nargs, int nresults, std::string& error, bool* stopped)
{
    ScriptLimits* c = Limits(L);
    // The stack height without the function and its arguments. With main and three numbers on an
    // otherwise empty stack, the top is 4 and base is 4 - 3 - 1 = 0.
    const int base = lua_gettop(L) - nargs - 1;
    c->instructions = 0;
    c->budgetHit = false;
    c->memoryHit = false;
    c->enforce = true;
    const int rc = lua_pcall(L, nargs, nresults, 0);
    c->enforce = false;
    // The flags count even when rc is 0, because a script's own pcall may have caught the limit's
    // error and returned normally.
    const bool stop = c->budgetHit || c->memoryHit || rc == LUA_ERRMEM;
    if (stopped) *stopped = stop;
    if (stop) {
        // Whatever the script did with the error, the limit ended it.
        error = c->memoryHit || (rc == LUA_ERRMEM && !c->budgetHit) ? kMemoryText : kBudgetText;
        // Drops either the error object or the results of a script that swallowed the stop, so the
        // height is right in both cases.
        lua_settop(L, base);
        return false;
    }
    if (rc != 0) {
        ErrorText(L, error);
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Compiles first and then runs the chunk through Call. Call resets the counters, so parsing and
// running each have a full budget.
bool CDovidBrushProgram::Run(lua_State* L, const std::string& text, const std::string& chunkName,
                             std::string& error, bool* stopped)
{
    if (stopped) *stopped = false;
    if (IsBinary(text.data(), text.size())) {
        error = kBinaryText;
        return false;
    }
    ScriptLimits* c = Limits(L);
    c->memoryHit = false;
    c->budgetHit = false;
    c->instructions = 0;
    // Parsing executes no script instructions, so here the budget grows only through the bytes
    // allocated.
    c->enforce = true;
    const int rc = luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str());
    c->enforce = false;
    if (rc != 0) {
        if (c->memoryHit || c->budgetHit || rc == LUA_ERRMEM) {
            if (stopped) *stopped = true;
            // An allocation refused for the budget also reaches this point as LUA_ERRMEM, so the
            // flags choose the text, not the status.
            error = c->memoryHit || !c->budgetHit ? kMemoryText : kBudgetText;
        } else {
            ErrorText(L, error);
        }
        lua_pop(L, 1);
        return false;
    }
    return Call(L, 0, 0, error, stopped);
}

// Backslashes become slashes before the name is cut, so separators of both kinds count:
// "sub\pen.lua" gives "pen.lua" in the script folder, and ":/bs/x/pen.lua" gives ":/bs/pen.lua".
nstring CDovidBrushProgram::ScriptPath(const nstring& name)
{
    const nstring builtin = FromAscii(":/bs/");
    const bool isBuiltin = name.compare(0, builtin.size(), builtin) == 0;
    nstring plain = name.substr(isBuiltin ? builtin.size() : 0);
    std::replace(plain.begin(), plain.end(), nchar('\\'), nchar('/'));
    plain = GetFileName(plain);
    // These would name the folder itself or its parent, not a script.
    if (plain.empty() || plain == FromAscii(".") || plain == FromAscii("..")) return {};
    if (isBuiltin) return builtin + plain;
    nstring folder = CDovidFolder::GetBrushScript();
    if (!folder.empty() && folder.back() != nchar('/') && folder.back() != nchar('\\')) folder += nchar('/');
    return folder + plain;
}

// Works on a temporary stroke and engine, so no canvas is touched. Each query below loads the
// script afresh and frees it again.
std::string CDovidBrushProgram::SetParam(CBrushInfo* brush, bool resetValues, bool setName)
{
    if (!brush || !brush->IsProgram()) return {};
    CBrushProperty& prop = brush->property;
    prop.count = 0;
    CBrushStroke stroke;
    stroke.SetInfo(brush);
    CDovidBrush engine;
    engine.SetType(kBrushProgram);
    std::string result;
    for (int k = 0; k < CBrushProperty::SlotNum; ++k) {
        std::wstring label;
        int lo = 0, hi = 0, def = 0;
        // A slot the script does not describe keeps its former name, range and value and is not
        // counted.
        if (engine.GetProgramParam(&stroke, k, label, lo, hi, def)) {
            CBrushProperty::TSlot& s = prop.slots[k];
            s.name = label;
            s.min = lo;
            s.max = hi;
            ++prop.count;
            if (resetValues) s.value = def;
        }
        result = engine.ProgramError();
    }
    prop.ForceValue();
    // Cleared first, so a script without use_base ends up with false and does not keep an earlier
    // setting.
    prop.scriptBase = false;
    bool useBase = false;
    if (engine.GetProgramBase(&stroke, useBase)) prop.scriptBase = useBase;
    if (resetValues) {
        // These stand when the script gives no default_size, as a failed query leaves its outputs
        // untouched.
        double size = 10.0, ratio = 0;
        engine.GetProgramDefaultSize(&stroke, size, ratio);
        brush->size = size;
        brush->curSize = size;
        brush->minSize = ratio;
    }
    if (setName) {
        std::wstring name;
        if (engine.GetProgramDefaultName(&stroke, name) && !name.empty()) brush->name = name;
    }
    return result;
}

// The engine's side.

void CDovidBrush::FreeLua()
{
    for (CDovidBrushLuaState& s : lua)
        s.Free();
    programParam.FreeWork();
}

// Prepares the current copy for a stroke. Copy 0 also renews what all copies share: option values,
// sizes and scratch images. A negative index counts as copy 0.
void CDovidBrush::InitLua(CBrushStroke* stroke)
{
    CBrushInfo* brush = BrushOf(stroke);
    const int w = DestWidth(), h = DestHeight();
    const int i = std::max(SymmIndex(), 0);
    CDovidBrushProgramParam& p = programParam;
    if (i == 0) {
        FreeLua();
        p.workCoverage.reset();
        CDovidBrushProgram::Init(this);
        p.width = 1.0;
        p.widthMax = 1.0;
        p.widthMin = 0.5;
        p.opacity = 1.0;
        if (brush)
            for (int k = 0; k < CBrushProperty::SlotNum; ++k)
                p.values[k] = brush->property.slots[k].value;
        // At most one layer-depth scratch image is made, chosen by layerType. For types 2 and 1,
        // protectAlpha alone does not call for one.
        const bool mask = buffer.mask != nullptr;
        switch (layerType) {
        case 5:
            if (mask || tmpEraser || protectAlpha) p.work64 = std::make_unique<CImageTile64>(w, h);
            break;
        case 4:
            if (mask || tmpEraser || protectAlpha) p.work32 = std::make_unique<CImageTile32>(w, h);
            break;
        case 2:
            if (mask || tmpEraser) p.work8 = std::make_unique<CImageTile8>(w, h);
            break;
        case 1:
            if (mask || tmpEraser) p.work1 = std::make_unique<CImageTile1>(w, h);
            break;
        default:
            break;
        }
        // Coverage takes the document's size when there is a document, otherwise the target's.
        int cw = w, ch = h;
        if (buffer.engine) {
            cw = buffer.engine->Width();
            ch = buffer.engine->Height();
        }
        p.workCoverage = std::make_unique<CImageTile8>(cw, ch);
    }
    // Growing may relocate the slots, so the reference to one is taken only afterwards.
    if (size_t(i) >= lua.size()) lua.resize(size_t(i) + 1);
    CDovidBrushLuaState& slot = lua[size_t(i)];
    CDovidBrushProgram::CloseState(slot.state);
    slot.state = nullptr;
    slot.debugLines.clear();
    slot.strokeDirty.Resize(w, h, 128, true);
    slot.dirty.Resize(w, h, 128, true);
    slot.dabRect = NRECT();
    slot.state = CDovidBrushProgram::NewState(this, i);
    slot.loaded = false;
    p.error.clear();
    const nstring name =
        brush ? nstring(brush->property.script.begin(), brush->property.script.end()) : nstring();
    if (!slot.state) {
        p.error = "no interpreter could be made for the brush script";
        return;
    }
    // A brush without a script name is no error: the copy stays unloaded with an empty error text,
    // and later calls skip it.
    if (name.empty()) return;
    const nstring path = CDovidBrushProgram::ScriptPath(name);
    std::string text;
    if (path.empty()) {
        p.error = "the brush script name \"" + nstring_to_utf8(name) + "\" names no file";
        return;
    }
    if (!CDovidBrushProgram::ReadScript(path, text, p.error)) return;
    // Lua names a chunk from a string by its text, which is what error messages quote.
    slot.loaded = CDovidBrushProgram::Run(slot.state, text, text, p.error);
}

// Records a drawn area in three regions with different lifetimes: dabRect restarts with each
// CallLuaMain, strokeDirty collects the whole stroke for LastProgram, and dirty is also reset by
// InitLua.
void CDovidBrush::AddLuaRect(const NRECT& r)
{
    const size_t i = size_t(std::max(SymmIndex(), 0));
    if (i >= lua.size() || r.IsNull()) return;
    CDovidBrushLuaState& slot = lua[i];
    slot.dabRect.Add(&r);
    slot.strokeDirty.Add(&r);
    slot.dirty.Add(&r);
}

void CDovidBrush::AddLuaRect(int x, int y)
{
    AddLuaRect(NRECT(x, y, 1, 1));
}

// Runs the script's main for one dab on the current copy. Its one result is popped unread; the
// return value only says whether the call succeeded.
bool CDovidBrush::CallLuaMain(double x, double y, double pressure)
{
    const size_t i = size_t(std::max(SymmIndex(), 0));
    if (i >= lua.size()) return false;
    CDovidBrushLuaState& slot = lua[i];
    if (!slot.loaded || !slot.state) return false;
    lua_State* L = slot.state;
    slot.dabRect = NRECT();
    GetGlobal(L, "main");
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, pressure);
    bool stopped = false;
    // An ordinary script error, such as a missing main, leaves the interpreter loaded, so the next
    // dab tries again. Only a limit closes it.
    if (!CDovidBrushProgram::Call(L, 3, 1, programParam.error, &stopped)) {
        if (stopped) {
            // The copy is done for this stroke; what it drew so far stays.
            CDovidBrushProgram::CloseState(slot.state);
            slot.state = nullptr;
            slot.loaded = false;
        }
        return false;
    }
    lua_pop(L, 1);
    return true;
}

// Trial run: loads the script and draws one dab at 0, 0 with full pressure. InitLua for copy 0 and
// FreeLua close all interpreters of this engine, so this must not be called in the middle of a
// stroke.
bool CDovidBrush::CheckProgram(CBrushStroke* stroke)
{
    const int keep = SymmIndex();
    SetSymmIndex(0);
    InitLua(stroke);
    const bool ok = lua[0].loaded && CallLuaMain(0, 0, 1);
    FreeLua();
    SetSymmIndex(keep);
    return ok;
}

// On success the results stay on the stack of lua[0], so the caller has to read them before
// FreeLua. The callers run FreeLua after a failure too, because the interpreter may still be open.
// Like CheckProgram, it ends any stroke's scripts on this engine.
bool CDovidBrush::ProgramQuery(CBrushStroke* stroke, const char* name, int nresults)
{
    const int keep = SymmIndex();
    SetSymmIndex(0);
    InitLua(stroke);
    SetSymmIndex(keep);
    CDovidBrushLuaState& slot = lua[0];
    if (!slot.loaded || !slot.state) return false;
    GetGlobal(slot.state, name);
    // A description the script does not give is no error.
    if (lua_type(slot.state, -1) != LUA_TFUNCTION) {
        lua_pop(slot.state, 1);
        return false;
    }
    bool stopped = false;
    return CDovidBrushProgram::Call(slot.state, 0, nresults, programParam.error, &stopped);
}

bool CDovidBrush::GetProgramParam(CBrushStroke* stroke, int slot, std::wstring& label, int& min, int& max,
                                  int& def)
{
    // Slots count from 0 and the script's functions from 1: slot 0 asks for param1.
    if (slot < 0 || slot >= CBrushProperty::SlotNum) return false;
    const std::string name = "param" + std::to_string(slot + 1);
    const bool ok = ProgramQuery(stroke, name.c_str(), 4);
    if (ok) {
        lua_State* L = lua[0].state;
        size_t n = 0;
        // Results lie in the order label, minimum, maximum, default at -4 ... -1. The text belongs
        // to Lua and is copied into label before FreeLua; a value that is neither string nor
        // number gives an empty label.
        const char* s = lua_tolstring(L, -4, &n);
        label = s ? utf8_to_unicode(std::string(s, n)) : std::wstring();
        int lo = int(lua_tointeger(L, -3));
        int hi = int(lua_tointeger(L, -2));
        def = int(lua_tointeger(L, -1));
        // A script returning 120 and -5 is swapped to -5 and 120 and then limited to 0 ... 100.
        // The default is not limited here.
        if (lo > hi) std::swap(lo, hi);
        min = std::max(lo, 0);
        max = std::min(hi, 100);
    }
    FreeLua();
    return ok;
}

bool CDovidBrush::GetProgramBase(CBrushStroke* stroke, bool& useBase)
{
    const bool ok = ProgramQuery(stroke, "use_base", 1);
    if (ok) useBase = lua_toboolean(lua[0].state, -1) != 0;
    FreeLua();
    return ok;
}

bool CDovidBrush::GetProgramDefaultSize(CBrushStroke* stroke, double& size, double& minRatio)
{
    const bool ok = ProgramQuery(stroke, "default_size", 2);
    if (ok) {
        lua_State* L = lua[0].state;
        // Lua fills missing results with nil, which reads as 0: a script returning only 30 gives
        // size 30 and ratio 0, and one returning nothing gives size 0.1.
        size = std::clamp(double(lua_tonumber(L, -2)), 0.1, 2000.0);
        minRatio = std::clamp(double(lua_tonumber(L, -1)), 0.0, 1.0);
    }
    FreeLua();
    return ok;
}

bool CDovidBrush::GetProgramDefaultName(CBrushStroke* stroke, std::wstring& name)
{
    const bool ok = ProgramQuery(stroke, "default_name", 1);
    if (ok) {
        size_t n = 0;
        const char* s = lua_tolstring(lua[0].state, -1, &n);
        name = s ? utf8_to_unicode(std::string(s, n)) : std::wstring();
    }
    FreeLua();
    return ok;
}

// Calls the script's last function on each loaded copy and blits what that copy changed during the
// stroke. Returns true once such a call was attempted, even if it failed.
bool CDovidBrush::LastProgram(CBrushStroke* stroke, CDovidBrushUpdateInfo* info, double x, double y,
                              double pressure)
{
    CBrushInfo* brush = BrushOf(stroke);
    // With this flag still set, the script is loaded here before last can be called.
    if (firstDab[0]) InitLua(stroke);
    CDovidBrushProgramParam& p = programParam;
    if (info) {
        p.foreground = info->foreColor;
        p.background = info->backColor;
        p.antiAlias = info->antiAlias;
    }
    if (brush) {
        p.opacity = brush->alpha;
        p.width = p.widthMax = brush->Size(1.0);
        p.widthMin = brush->Size(0.0);
    }
    if (lua.empty()) return false;
    pressure = std::clamp(pressure, 0.0, 1.0);
    const int keep = SymmIndex();
    bool ran = false;
    for (size_t k = 0; k < lua.size(); ++k) {
        SetSymmIndex(int(k));
        CDovidBrushLuaState& slot = lua[k];
        if (!slot.loaded || !slot.state) continue;
        lua_State* L = slot.state;
        GetGlobal(L, "last");
        // The first loaded copy without a last function ends the whole pass, so the copy index has
        // to be restored here too.
        if (lua_type(L, -1) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            SetSymmIndex(keep);
            return false;
        }
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        lua_pushnumber(L, pressure);
        bool stopped = false;
        if (CDovidBrushProgram::Call(L, 3, 1, p.error, &stopped)) {
            lua_pop(L, 1);
        } else if (stopped) {
            // Only the interpreter goes; strokeDirty stays in the slot, so the blit below still
            // shows what the copy drew.
            CDovidBrushProgram::CloseState(slot.state);
            slot.state = nullptr;
            slot.loaded = false;
        }
        ran = true;
        if (brush && info)
            for (const NRECT& r : lua[k].strokeDirty.GetRectsMinChunk())
                Blit(brush, info, r);
    }
    SetSymmIndex(keep);
    return ran;
}

} // namespace vesk
