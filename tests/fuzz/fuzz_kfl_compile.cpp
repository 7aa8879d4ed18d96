// Whole filter scripts come from the editor and from downloaded packages: any bytes must compile to a
// program or end in one of the compiler's own errors, never a crash, a hang or a read past the text. A
// program that compiles has its kernel source generated and its kernels built for the CPU executor, which
// must refuse what it cannot run with an error of its own. Then the program runs on a 4 x 4 layer under a
// small device budget, cancelled once it has taken 50 ms: extents the script chooses must be refused before
// anything is allocated, and a cancelled run must leave the layer as it was.
#include "kfl/back/finish.h"
#include "kfl/exec/cpu_executor.h"
#include "kfl/exec/metal_backend.h"
#include "kfl/exec/msl_generator.h"
#include "kfl/run/run_engine.h"
#include "vesk/core/tick.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

uint64_t gRunStart = 0;

bool CancelAfter50ms(vesk::CCallbackInfo)
{
    return vesk::NTick() - gRunStart < 50;
}

void RunOnLayer(kfl::KFLBinary& program)
{
    kv_metal::NSetDefaultMemoryBudget(uint64_t(64) << 20);
    vesk::CImageTile32 layer(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            layer.PixelSet(x, y, vesk::TBpp32(uint8_t(x * 60), uint8_t(y * 60), 128, 255));
    const vesk::CImageTile32 before(layer);
    kfl_runtime_common::InputTiles tiles{{0, {kfl_binary::TileReference::Image32, &layer}}};
    kfl_binary::TileReference target{kfl_binary::TileReference::Image32, &layer};
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    gRunStart = vesk::NTick();
    bool completed = true;
    try {
        completed = facade.Run(program, tiles, target, &CancelAfter50ms);
    } catch (const kfl_internal::Error&) {
        completed = false;
    }
    if (!completed)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (layer.PixelGet(x, y).Word() != before.PixelGet(x, y).Word()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<kfl::KFLBinary> program;
    try {
        program = kfl::CompileScript(std::string(reinterpret_cast<const char*>(data), size), {},
                                     std::make_unique<kfl_parser::NullLoader>());
    } catch (const kfl_internal::Error&) {
        return 0;
    }
    // The groups a run makes: each ends just after a top-level block.
    int32_t runSeed = program->seed + 1;
    size_t start = 0;
    while (start < program->unitOrder.size()) {
        size_t end = start;
        while (end < program->unitOrder.size() && program->unitOrder[end].second != 2)
            ++end;
        end = std::min(end + 1, program->unitOrder.size());
        const std::vector<std::pair<kfl_internal::TLRoot*, int32_t>> entries(
            program->unitOrder.begin() + long(start), program->unitOrder.begin() + long(end));
        try {
            const auto units = kfl_msl_converter::MakeGroupUnits(entries);
            const std::string source = kfl_msl_converter::GroupSource(units, runSeed);
            kfl_exec::CompileGroup(source, units);
        } catch (const kfl_internal::Error&) {
        }
        start = end;
    }
    RunOnLayer(*program);
    return 0;
}
