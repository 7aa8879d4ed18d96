// Compile latency of filter scripts: the script editor recompiles on every edit. Generated scripts of 50,
// 500 and 5000 lines (parameters, box sums and colour chains) and the test corpus are parsed; straight-line
// generated filters of 200 and 500 lines and the corpus scripts that reach kernel form are compiled whole
// (parsing and the finish step). The peer loads Lua sources of the same byte size in the same program.
#include "kfl/back/finish.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// About one line in ten declares a parameter; the rest are lets of box sums (or, for a straight-line
// filter, sums of neighbours written out) and colour chains inside the result's body.
std::string MakeScript(int lines, bool loops = true)
{
    std::string params, body;
    int n = 0;
    for (int i = 0; i < lines - 3; ++i) {
        if (i % 10 == 0) {
            params +=
                "@param_f32 p" + std::to_string(i) + "(SLIDER, label=\"P\", min=0.0, max=1.0, init=0.5)\n";
            continue;
        }
        const std::string name = "c" + std::to_string(n++);
        if (i % 2 == 0 && loops)
            body += "    let " + name +
                    " = rsum(0..<3, 0..<3) |a, b| { to_ncolor(input_u8(x + a - 1, y + b - 1)) } / 9.0\n";
        else if (i % 2 == 0)
            body +=
                "    let " + name +
                " = clamp((to_ncolor(input_u8(x - 1, y)) + to_ncolor(input_u8(x + 1, y))) * 0.5, 0.0, 1.0)\n";
        else
            body += "    let " + name + " = xyza_to_u8color(to_xyza(input_u8(x, y)) * 0.5)\n";
    }
    return params + "def result_u8 |x, y| {\n" + body + "    input_u8(x, y)\n}\n";
}

// Lua source of at least the given size: simple assignments and arithmetic, as a script of that length
// would hold.
std::string MakeLua(size_t bytes)
{
    std::string out;
    // A chunk holds at most 200 locals: every few lines open a block of their own.
    for (int i = 0; out.size() < bytes; ++i) {
        if (i % 50 == 0) out += i == 0 ? "do\n" : "end\ndo\n";
        out += "local v" + std::to_string(i % 50) + " = math.max(" + std::to_string(i) +
               " * 0.5, 1) + (x or 0) / 9.0\n";
    }
    return out + "end\n";
}

void ParseText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto program = kfl::ParseScript(text, {}, std::make_unique<kfl_parser::NullLoader>());
        benchmark::DoNotOptimize(program.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_KflParse(benchmark::State& state)
{
    ParseText(state, MakeScript(int(state.range(0))));
}
BENCHMARK(BM_KflParse)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// (lines, 1 the whole compile, 0 parsing alone): the difference is the finish step.
void BM_KflCompile(benchmark::State& state)
{
    const std::string text = MakeScript(int(state.range(0)), false);
    const bool finish = state.range(1) != 0;
    int64_t nodes = 0;
    for (auto _ : state) {
        const int32_t before = kfl_forest::g_node_alloc_count.load();
        auto program = finish ? kfl::CompileScript(text, {}, std::make_unique<kfl_parser::NullLoader>())
                              : kfl::ParseScript(text, {}, std::make_unique<kfl_parser::NullLoader>());
        nodes = kfl_forest::g_node_alloc_count.load() - before;
        benchmark::DoNotOptimize(program.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_KflCompile)
    ->Args({200, 1})
    ->Args({500, 1})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Unit(benchmark::kMillisecond);

void BM_LuaLoad(benchmark::State& state)
{
    const std::string text = MakeLua(MakeScript(int(state.range(0)), state.range(1) != 0).size());
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadbuffer(L, text.data(), text.size(), "bench") != 0) {
            state.SkipWithError("Lua refused the source");
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// (lines, 1 the size of the parsed scripts, 0 the size of the straight-line ones)
BENCHMARK(BM_LuaLoad)
    ->Args({50, 1})
    ->Args({500, 1})
    ->Args({5000, 1})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Unit(benchmark::kMillisecond);

std::vector<std::string> CorpusScripts(bool finishingOnly)
{
    std::vector<std::string> scripts;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/tests/data/kfl")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (finishingOnly) {
            try {
                kfl::CompileScript(s.str(), {}, std::make_unique<kfl_parser::NullLoader>());
            } catch (const kfl_internal::Error&) {
                continue;
            }
        }
        scripts.push_back(s.str());
    }
    return scripts;
}

template <class F> void RunCorpus(benchmark::State& state, const std::vector<std::string>& scripts, F compile)
{
    size_t bytes = 0;
    for (const std::string& s : scripts)
        bytes += s.size();
    for (auto _ : state)
        for (const std::string& s : scripts) {
            auto program = compile(s, kfl::ScriptStrings(), std::make_unique<kfl_parser::NullLoader>());
            benchmark::DoNotOptimize(program.get());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["scripts"] = double(scripts.size());
}

void BM_KflParseCorpus(benchmark::State& state)
{
    RunCorpus(state, CorpusScripts(false), kfl::ParseScript);
}
BENCHMARK(BM_KflParseCorpus)->Unit(benchmark::kMillisecond);

// The scripts whose constructs all reach kernel form.
void BM_KflCompileCorpus(benchmark::State& state)
{
    RunCorpus(state, CorpusScripts(true), kfl::CompileScript);
}
BENCHMARK(BM_KflCompileCorpus)->Unit(benchmark::kMillisecond);

} // namespace
