// The brush-script host: script brushes run a Lua 5.1 script per dab, one interpreter per symmetric copy of
// the stroke. Every interpreter is a sandbox: the base library without dofile, loadfile and require, with a
// load/loadstring that refuses binary chunks, plus math, string and table; never io, os, debug or package.
// Every call into a script runs under an instruction budget and every interpreter under a memory cap; a
// script stopped by either keeps its error text and stays unloaded for the rest of the stroke, while the
// stroke itself goes on. The string library's pattern functions are our own (brush_program_patterns.cpp),
// as the interpreter's backtrack inside one native call where the budget never looks.
//
// Script state belongs to the engine whose script runs (CDovidBrush: mode, guide, interval, preview flag,
// the parameter record and a random generator), so two canvases or a canvas and a preview can run scripts
// on two threads at once. A native function finds its engine from the lua_State it was called with:
// CDovidBrushProgram::Engine(L) reads the engine pointer stored in the state's registry when the state was
// made; the engine's SymmIndex() is the copy being drawn.
//
// The script functions (bs_*) are registered by RegisterBrushScriptFunctions, defined with their table in
// brush_program_functions.cpp; the functions themselves are in brush_program_functions_*.cpp by group.
#pragma once

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct lua_State;

namespace vesk {

class CBrushInfo;
class CBrushStroke;
class CDovidBrush;

// Registers the script functions as globals of L (each a C closure without upvalues stored in the globals
// table), in their fixed order. Defined in brush_program_functions.cpp.
void RegisterBrushScriptFunctions(lua_State* L);

// Puts the budgeted pattern functions (find, match, gmatch, gsub) into L's string table. Defined in
// brush_program_patterns.cpp.
void InstallBrushScriptPatterns(lua_State* L);

// The generator behind bs_srand, bs_rand and bs_grand: one per engine, so a script's random numbers neither
// disturb nor depend on other threads. Values as the C library's generator gives them: 0 ... 2147483647.
class CDovidBrushScriptRandom
{
public:
    static constexpr int kMax = 2147483647;
    void Seed(unsigned long seed) { gen.seed(uint32_t(seed)); }
    int Rand() { return int(gen() % (uint32_t(kMax) + 1)); }
    double FRand() { return Rand() / double(kMax); }
    // 48 uniform draws in (-0.5, 0.5) summed, times deviation / 2, plus mean.
    double GRand(double mean, double deviation);

private:
    std::mt19937 gen{1};
};

// What the script functions read and write for one engine: the current dab's direction, colours, sizes and
// options, the point list and path being built, the scratch tiles of the primitives and the last error.
class CDovidBrushProgramParam
{
public:
    double dirX = 0, dirY = 0;       // unit stroke direction at the dab; 0, 0 when the stroke stands still
    double normalX = 0, normalY = 0; // the direction turned by +90 degrees: (-dirY, dirX)
    std::vector<CVector2<double>> polygon;
    CBezierPath path;
    TBpp32 foreground;
    TBpp32 background;
    double width = 1.0;    // dab diameter in pixels
    double widthMax = 1.0; // brush size at full pressure
    double widthMin = 0.5; // brush size at zero pressure
    double opacity = 1.0;  // 0..1
    bool antiAlias = true;
    int32_t values[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // the option slots' values, copied at stroke start
    double baseX = -1, baseY = -1;                       // the user's base point, canvas pixels; -1: unset
    // Scratch images of the primitives, each the size of the target (coverage: of the document). The first
    // copy's load makes the ones the stroke needs; FreeLua drops the four layer-depth ones.
    std::unique_ptr<CImageTile64> work64;
    std::unique_ptr<CImageTile32> work32;
    std::unique_ptr<CImageTile8> work8;
    std::unique_ptr<CImageTile1> work1;
    std::unique_ptr<CImageTile8> workCoverage;
    std::string error; // the last Lua error (load, run or call); cleared at the start of each load

    CDovidBrushProgramParam();
    ~CDovidBrushProgramParam();
    CDovidBrushProgramParam(const CDovidBrushProgramParam&) = delete;
    CDovidBrushProgramParam& operator=(const CDovidBrushProgramParam&) = delete;
    void FreeWork(); // the four layer-depth work tiles
};

// Process-wide parts of the host and the helpers every interpreter goes through.
class CDovidBrushProgram
{
public:
    static constexpr int64_t kInstructionLimit = 10'000'000; // per call into a script
    static constexpr size_t kMemoryLimit = size_t(64) << 20; // per interpreter

    // Script-brush strokes begun since program start; never reset.
    static std::atomic<int32_t> m_count;
    // The user-interface language code ("en", "ja", ...); empty means "en". Set once at start-up.
    static void SetLang(const std::string& lang);
    static std::string Lang();

    // The instruction budget's hook on interpreters made from now on; on by default. Off only to measure
    // what the hook costs.
    static void SetBudgetHook(bool on);
    // The script functions, in their fixed order (RegisterBrushScriptFunctions).
    static void Register(lua_State* L);
    // Begins a stroke's script state on the engine: mode, guide and interval back to 0.
    static void Init(CDovidBrush* brush);
    // Reads the script's self-description into the brush record (option slots, base point use, and with
    // resetValues the option values and default size, with setName the default name). Returns the
    // script's load error text, empty when it loaded; brushes of other kinds: empty, nothing changed.
    static std::string SetParam(CBrushInfo* brush, bool resetValues, bool setName);

    // A sandboxed interpreter for copy `copy` of the engine: capped allocator, safe libraries, the script
    // functions registered and the engine in the registry. Null when it cannot be made.
    static lua_State* NewState(CDovidBrush* brush, int copy);
    static void CloseState(lua_State* L);
    // The engine and copy index a state belongs to (from its registry); null / 0 for a foreign state.
    static CDovidBrush* Engine(lua_State* L);
    static int Copy(lua_State* L);
    // Calls the function below its nargs arguments on the stack with lua_pcall under the instruction
    // budget, keeping nresults results on success. On failure the error text is set (a fixed text for a
    // non-string error object), nothing is left on the stack and the result is false; stopped is set when
    // the budget or the memory cap ended the call, which unloads the copy for the rest of the stroke.
    static bool Call(lua_State* L, int nargs, int nresults, std::string& error, bool* stopped = nullptr);
    // Loads and runs a chunk of script text (text, never binary) under the budget.
    static bool Run(lua_State* L, const std::string& text, const std::string& chunkName, std::string& error,
                    bool* stopped = nullptr);
    // Counts steps of native work (the pattern matcher's) against the running call's budget like
    // instructions; raises the budget's error in L once it is spent. Outside a call it counts nothing.
    static void ChargeSteps(lua_State* L, int64_t steps);

    // Where a script name is read from: ":/bs/..." is a built-in; any other name is reduced to its plain
    // file name inside the brush-script folder. Empty for an empty name.
    static nstring ScriptPath(const nstring& name);
    // Reads a script whole through QFile (built-ins and files alike). False with an error naming the file
    // when it is missing or unreadable, or when it starts with the binary-chunk signature.
    static bool ReadScript(const nstring& path, std::string& text, std::string& error);

    // Whether a chunk would be read as precompiled byte code rather than text.
    static bool IsBinaryChunk(const char* s, size_t n);

    // Drawing primitives of the script functions (defined with them in brush_program_functions_draw.cpp).
    // Coordinates are script (layer) coordinates.
    static uint32_t ProgPixelGet(CDovidBrush* brush, int x, int y);
    static uint8_t ProgPixelGetAlpha(CDovidBrush* brush, int x, int y);
    static TBpp32 ProgPixelGetLayer(CDovidBrush* brush, int x, int y, int layerOffset);
    static void ProgPixelSet(CDovidBrush* brush, int x, int y, int r, int g, int b, int a);
    static void ProgRect(CDovidBrush* brush, int x, int y, int w, int h, TBpp32 color, uint8_t alpha);
    static void ProgCircle(CDovidBrush* brush, double cx, double cy, double radius, TBpp32 color,
                           uint8_t alpha, bool hardEdge, double hardness);
    static void ProgPolygon(CDovidBrush* brush, const std::vector<CVector2<double>>& points, TBpp32 color,
                            uint8_t alpha);
    static void ProgPolygons(CDovidBrush* brush, const std::vector<std::vector<CVector2<double>>>& lists,
                             TBpp32 color, uint8_t alpha);
    static TBpp32 ProgCircleAverage(CDovidBrush* brush, double cx, double cy, double radius);
    static TBpp32 ProgCircleAverageF(CDovidBrush* brush, double cx, double cy, double radius, float& r,
                                     float& g, float& b, float& a);
    static void ProgReset(CDovidBrush* brush);
};

} // namespace vesk
