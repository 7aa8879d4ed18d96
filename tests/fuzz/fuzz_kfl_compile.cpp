// Whole filter scripts come from the editor and from downloaded packages: any bytes must compile to a
// program or end in one of the compiler's own errors, never a crash, a hang or a read past the text. A
// program that compiles has its kernel source generated and its kernels built for the CPU executor, which
// must refuse what it cannot run with an error of its own.
#include "kfl/back/finish.h"
#include "kfl/exec/cpu_executor.h"
#include "kfl/exec/msl_generator.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
    return 0;
}
