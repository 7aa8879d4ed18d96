// Compile latency of filter scripts: the script editor recompiles on every edit. Generated scripts of 50,
// 500 and 5000 lines (parameters, box sums and colour chains) and the test corpus are tokenized, parsed and
// built; the peer loads Lua sources of the same byte size in the same program.
#include "kfl/front/compile.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// About one line in ten declares a parameter; the rest are lets of box sums and colour chains inside the
// result's body.
std::string MakeScript(int lines)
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
        if (i % 2 == 0)
            body += "    let " + name +
                    " = rsum(0..<3, 0..<3) |a, b| { to_ncolor(input_u8(x + a - 1, y + b - 1)) } / 9.0\n";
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

void CompileText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto program = kfl::CompileScript(text, {}, std::make_unique<kfl_parser::NullLoader>());
        benchmark::DoNotOptimize(program.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_KflCompile(benchmark::State& state)
{
    CompileText(state, MakeScript(int(state.range(0))));
}
BENCHMARK(BM_KflCompile)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LuaLoad(benchmark::State& state)
{
    const std::string text = MakeLua(MakeScript(int(state.range(0))).size());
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
BENCHMARK(BM_LuaLoad)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_KflCompileCorpus(benchmark::State& state)
{
    std::string all;
    std::vector<std::string> scripts;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/tests/data/kfl")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        scripts.push_back(s.str());
    }
    size_t bytes = 0;
    for (const std::string& s : scripts)
        bytes += s.size();
    for (auto _ : state)
        for (const std::string& s : scripts) {
            auto program = kfl::CompileScript(s, {}, std::make_unique<kfl_parser::NullLoader>());
            benchmark::DoNotOptimize(program.get());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["scripts"] = double(scripts.size());
}
BENCHMARK(BM_KflCompileCorpus)->Unit(benchmark::kMillisecond);

} // namespace
