// Script brushes per dab: a script drawing one bs_ellipse per dab and the polka-dot built-in, each with the
// instruction-count hook on (as every stroke runs them) and off, beside the pen renderer's dab of the same
// size. All draw into the coverage buffer of a 32-bit layer over a 2048 x 2048 document, dab after dab
// along rows 1 pixel apart; dabs per second. BM_ScriptHookCost runs the two hook settings in alternating
// batches and reports the hook's share of the script brush's time.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <string>

#include "engine/brush/brush_info.h"
#include "engine/dab/brush_draw.h"
#include "engine/script/brush_program.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

#include <QFile>

using namespace vesk;

namespace {

constexpr int kSide = 2048;
constexpr double kDiameter = 20;

const char* const kEllipseScript = "bs_setmode(1)\n"
                                   "function main(x, y, p)\n"
                                   "  local w = bs_width()\n"
                                   "  bs_ellipse(x, y, w, w, 0, 0, 0, 0, 255)\n"
                                   "  return 1\n"
                                   "end\n";

struct CScriptScene
{
    CDovidBrushDensity density{kSide, kSide};
    CImageTile32 layer{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrush brush;
    CBrushInfo record;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo update;
    lua_State* L = nullptr;
    std::string text;
    int dab = 0;

    CScriptScene()
    {
        record.SetPen();
        record.SetSize(kDiameter, true);
        record.alpha = 1.0;
        stroke.SetInfo(&record);
        update = CDovidBrushUpdateInfo(record);
        brush.SetCanvas(kSide, kSide, 600, 0, 1);
        brush.Set32(nullptr, &layer, &copy, nullptr, &density);
    }
    ~CScriptScene() { CDovidBrushProgram::CloseState(L); }
    CScriptScene(const CScriptScene&) = delete;
    CScriptScene& operator=(const CScriptScene&) = delete;

    // A fresh interpreter with the script's top level run: its globals start over.
    bool Load(const std::string& script)
    {
        text = script;
        CDovidBrushProgram::CloseState(L);
        brush.SetType(kBrushProgram);
        CDovidBrushProgram::Init(&brush);
        L = CDovidBrushProgram::NewState(&brush, 0);
        std::string error;
        return L && CDovidBrushProgram::Run(L, text, "bench", error);
    }

    // The next dab: rows of 1-pixel steps, a row every 24 pixels, back to the top (and the script's
    // globals reset) once the canvas is covered.
    void Next(double& x, double& y)
    {
        const int perRow = kSide - 64;
        const int rows = (kSide - 64) / 24;
        if (dab >= perRow * rows) {
            dab = 0;
            if (L) Load(text);
        }
        x = 32 + dab % perRow;
        y = 32 + (dab / perRow) * 24;
        ++dab;
    }

    bool CallMain(double x, double y)
    {
        CDovidBrushProgramParam& p = brush.ProgramParam();
        p.width = p.widthMax = kDiameter;
        p.dirX = 1;
        p.normalY = 1;
        lua_getfield(L, LUA_GLOBALSINDEX, "main");
        lua_pushnumber(L, x);
        lua_pushnumber(L, y);
        lua_pushnumber(L, 1.0);
        std::string error;
        if (!CDovidBrushProgram::Call(L, 3, 1, error)) return false;
        lua_pop(L, 1);
        return true;
    }
};

std::string BuiltIn(const char* name)
{
    QFile f(QString(":/bs/") + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

void RunScript(benchmark::State& state, const std::string& script)
{
    const bool hook = state.range(0) != 0;
    // The switch takes effect for interpreters made after it.
    CDovidBrushProgram::SetBudgetHook(hook);
    CScriptScene s;
    const bool loaded = !script.empty() && s.Load(script);
    if (!loaded) {
        CDovidBrushProgram::SetBudgetHook(true);
        state.SkipWithError("the script did not load");
        return;
    }
    for (auto _ : state) {
        double x = 0, y = 0;
        s.Next(x, y);
        if (!s.CallMain(x, y)) {
            state.SkipWithError("main failed");
            break;
        }
    }
    CDovidBrushProgram::SetBudgetHook(true);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(hook ? "hook on" : "hook off");
}

// arg: hook on (1) or off (0).
void BM_ScriptEllipseDab(benchmark::State& state)
{
    RunScript(state, kEllipseScript);
}

void BM_ScriptPolkaDotDab(benchmark::State& state)
{
    RunScript(state, BuiltIn("mizutama.bs"));
}

// The pen renderer's dab of the same diameter into the same coverage buffer.
void BM_PenDab(benchmark::State& state)
{
    CScriptScene s;
    s.brush.SetType(kBrushPen);
    CDovidBrushFragment frag;
    frag.stroke = &s.stroke;
    frag.info = &s.update;
    frag.radius = kDiameter / 2;
    for (auto _ : state) {
        double x = 0, y = 0;
        s.Next(x, y);
        frag.x = x;
        frag.y = y;
        bool drew = false;
        CDovidBrushDraw::DrawPen(&s.brush, &frag, drew);
        benchmark::DoNotOptimize(drew);
    }
    state.SetItemsProcessed(state.iterations());
}

// The hook's share measured side by side: two interpreters of one script, made with the hook on and off,
// take turns drawing batches of dabs, so that the load of a shared machine falls on both alike.
// arg: 0 the one-ellipse script, 1 the polka-dot built-in.
void BM_ScriptHookCost(benchmark::State& state)
{
    const std::string script = state.range(0) == 0 ? std::string(kEllipseScript) : BuiltIn("mizutama.bs");
    CScriptScene on, off;
    CDovidBrushProgram::SetBudgetHook(false);
    const bool offLoaded = !script.empty() && off.Load(script);
    CDovidBrushProgram::SetBudgetHook(true);
    if (!offLoaded || !on.Load(script)) {
        state.SkipWithError("the script did not load");
        return;
    }
    constexpr int kBatch = 64;
    double onTime = 0, offTime = 0;
    int64_t dabs = 0;
    auto batch = [](CScriptScene& s) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            double x = 0, y = 0;
            s.Next(x, y);
            if (!s.CallMain(x, y)) return -1.0;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        // Each interpreter reloads on its own when its canvas is covered, which the hook-off one does with
        // the hook off.
        CDovidBrushProgram::SetBudgetHook(true);
        const double a = batch(on);
        CDovidBrushProgram::SetBudgetHook(false);
        const double b = batch(off);
        CDovidBrushProgram::SetBudgetHook(true);
        if (a < 0 || b < 0) {
            state.SkipWithError("main failed");
            break;
        }
        onTime += a;
        offTime += b;
        dabs += kBatch;
    }
    state.SetItemsProcessed(2 * dabs);
    if (dabs > 0 && offTime > 0) {
        state.counters["on_ns_per_dab"] = onTime * 1e9 / double(dabs);
        state.counters["off_ns_per_dab"] = offTime * 1e9 / double(dabs);
        state.counters["hook_cost_pct"] = (onTime / offTime - 1) * 100;
    }
}

} // namespace

BENCHMARK(BM_PenDab);
BENCHMARK(BM_ScriptHookCost)->Arg(0)->Arg(1);
BENCHMARK(BM_ScriptEllipseDab)->Arg(1)->Arg(0);
BENCHMARK(BM_ScriptPolkaDotDab)->Arg(1)->Arg(0);
