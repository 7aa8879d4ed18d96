// The run of a finished filter program over a target tile image: the table of named 32-bit values, the
// tensors' extents and buffers, the groups of units (each ending at a top-level block) with one source,
// one kernel build and one wait per group, the block results read back, and the result copied into the
// target. Everything the device holds lives for one run.
#pragma once

#include "kfl/exec/msl_generator.h"
#include "kfl/front/program.h"
#include "kfl/ir/errors.h"
#include "kfl/run/tensor_buffers.h"
#include "vesk/core/progress.h"
#include "vesk/core/tick.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kfl {

// Named 32-bit words of one run; floats are kept as their bits.
class CRunValues
{
public:
    void Set(const std::string& name, uint32_t word) { words[name] = word; }
    // InternalError naming the entry when it is not there.
    uint32_t At(const std::string& name) const;

    std::map<std::string, uint32_t> words;
};

// Enters the program's parameters (a colour four lanes, a pointer position two, anything else its first
// word) and its engine-state colours (four lanes each).
void EnterProgramValues(const KFLBinary& program, CRunValues& values);

// The entries of each group: from start up to and including the first top-level block, or to the end.
std::vector<std::pair<size_t, size_t>> SplitGroups(const KFLBinary& program);

// Keeps two runs of one program apart for its lifetime: a run writes the program's shape table and run seed.
class CProgramRunLock
{
public:
    explicit CProgramRunLock(const KFLBinary* program);
    ~CProgramRunLock();
    CProgramRunLock(const CProgramRunLock&) = delete;
    CProgramRunLock& operator=(const CProgramRunLock&) = delete;

private:
    const KFLBinary* program;
};

// The state of one run, shared by every backend the facade is used with.
class CRunContext
{
public:
    CRunContext(KFLBinary& program, kv_metal::CMetalDevice* device, std::ostream& log, bool logSource)
        : program(program), store(device), log(log), logSource(logSource)
    {
    }

    // The extents of the tensor from the shape table (or a constant's own).
    std::vector<int64_t> Extents(const kfl_internal::TensorInfo& info);
    // The tensor's buffers, made when missing; its extents are entered as its extent values.
    kfl_runtime_metal::TTensorBuffers& Buffers(const kfl_internal::TensorInfo& info);
    // Shapes and buffers of the inputs, the result and the constants, inputs filled from the tiles.
    void Prepare(const kfl_runtime_common::InputTiles& inputs, int32_t width, int32_t height);
    // Writes the block's outputs into the value table and its print values into the log.
    void ReadBack(const kfl_msl_converter::TGroupUnit& block);
    // Releases what no entry from limit on reads any more, and the group's block outputs.
    void ReleaseAfter(const std::vector<kfl_msl_converter::TGroupUnit>& units, int32_t limit);

    KFLBinary& program;
    kfl_runtime_metal::CBufferStore store;
    CRunValues values;
    std::ostream& log;
    const bool logSource;
};

template <class Backend> class KFLFacade
{
public:
    // True when the result was written into the target; false when the callback cancelled a wait, the
    // target then untouched. Failures are SystemError and InternalError; the failed run's log is dropped.
    bool Run(KFLBinary& program, kfl_runtime_common::InputTiles& inputs, kfl_binary::TileReference& target,
             vesk::TProgressCallback callback);

    // Collects the log of every run that did not fail; the host takes its text after each run.
    std::ostringstream log;
    // Writes each group's generated source into the log.
    bool logSource = false;
    // Of the last run that did not fail, in milliseconds; never negative.
    int64_t prepareMs = 0;
    int64_t kernelMs = 0;
    int64_t downloadMs = 0;

private:
    bool RunGroup(Backend& backend, CRunContext& run, size_t start, size_t end,
                  vesk::TProgressCallback callback);
    template <class TLibrary>
    kv_metal::CCommandBuffer* DispatchTensor(Backend& backend, CRunContext& run, TLibrary* library,
                                             const kfl_msl_converter::TGroupUnit& unit);
    template <class TLibrary>
    kv_metal::CCommandBuffer* DispatchBlock(Backend& backend, CRunContext& run, TLibrary* library,
                                            const kfl_msl_converter::TGroupUnit& unit);
};

namespace run_detail {
inline int64_t Since(uint64_t start)
{
    const uint64_t now = vesk::NTick();
    return now > start ? int64_t(now - start) : 0;
}
} // namespace run_detail

template <class Backend>
bool KFLFacade<Backend>::Run(KFLBinary& program, kfl_runtime_common::InputTiles& inputs,
                             kfl_binary::TileReference& target, vesk::TProgressCallback callback)
{
    if (!program.resultTensor) throw kfl_internal::InternalError("the program has no result");
    CProgramRunLock guard(&program);
    Backend backend;
    std::ostringstream runLog;
    CRunContext run(program, backend.device.get(), runLog, logSource);
    EnterProgramValues(program, run.values);

    int64_t times[3] = {0, 0, 0};
    program.runSeed = program.seed + 1;
    uint64_t start = vesk::NTick();
    run.Prepare(inputs, target.Width(), target.Height());
    times[0] = run_detail::Since(start);

    auto finish = [&] {
        log << runLog.str();
        prepareMs = times[0];
        kernelMs = times[1];
        downloadMs = times[2];
    };
    start = vesk::NTick();
    for (const auto& [first, end] : SplitGroups(program)) {
        if (!RunGroup(backend, run, first, end, callback)) {
            // Cancelled: the log so far and the times are kept, the target is not touched.
            times[1] = run_detail::Since(start);
            finish();
            return false;
        }
    }
    times[1] = run_detail::Since(start);

    start = vesk::NTick();
    const kfl_internal::TensorInfo result = program.resultTensor->TensorInfo();
    kfl_runtime_metal::TTensorBuffers* buffers = run.store.FindTensorBuffers(result.name);
    if (!buffers) throw kfl_internal::InternalError("no buffers of the result " + result.name);
    kfl_runtime_metal::DownloadResult(*buffers, target);
    times[2] = run_detail::Since(start);
    finish();
    return true;
}

template <class Backend>
bool KFLFacade<Backend>::RunGroup(Backend& backend, CRunContext& run, size_t start, size_t end,
                                  vesk::TProgressCallback callback)
{
    const std::vector<std::pair<kfl_internal::TLRoot*, int32_t>> entries(
        run.program.unitOrder.begin() + long(start), run.program.unitOrder.begin() + long(end));
    const std::vector<kfl_msl_converter::TGroupUnit> units = kfl_msl_converter::MakeGroupUnits(entries);
    const std::string source = kfl_msl_converter::GroupSource(units, run.program.runSeed);
    if (run.logSource) run.log << "=== Metal Shader Source ===\n" << source << "\n";
    auto library = backend.CompileLibrary(backend.device.get(), source, units);
    kv_metal::CCommandBuffer* last = nullptr;
    for (const kfl_msl_converter::TGroupUnit& u : units) {
        kv_metal::CCommandBuffer* b = u.kind == 2 ? DispatchBlock(backend, run, library.get(), u)
                                                  : DispatchTensor(backend, run, library.get(), u);
        if (b) last = b;
    }
    if (last && !backend.Wait(last, callback)) return false;
    if (!units.empty() && units.back().kind == 2) run.ReadBack(units.back());
    run.ReleaseAfter(units, int32_t(end));
    return true;
}

template <class Backend>
template <class TLibrary>
kv_metal::CCommandBuffer* KFLFacade<Backend>::DispatchTensor(Backend& backend, CRunContext& run,
                                                             TLibrary* library,
                                                             const kfl_msl_converter::TGroupUnit& u)
{
    auto* t = static_cast<kfl_internal::TLTensor*>(u.unit);
    if (t->LastReader() < 0) return nullptr;
    const kfl_internal::TensorInfo info = t->TensorInfo();
    kfl_runtime_metal::TTensorBuffers& own = run.Buffers(info);
    const std::vector<uint64_t>& ext = own.extents;
    const uint64_t gw = ext.empty() ? 1 : ext[0];
    const uint64_t gh = ext.size() == 2 ? ext[1] : 1;
    // An empty tensor has nothing to compute.
    if (gw == 0 || gh == 0) return nullptr;
    auto pipeline = backend.MakePipeline(backend.device.get(), library, u.kernelName);
    auto command = backend.BeginCommand(*pipeline, int32_t(gw), int32_t(gh), backend.queue.get());
    std::vector<uint32_t> words;
    if (!ext.empty()) words.push_back(uint32_t(ext[0]));
    if (ext.size() == 2) words.push_back(uint32_t(ext[1]));
    size_t index = 0;
    for (const kfl_runtime_metal::TTensorBuffer& b : own.buffers)
        command.encoder->SetBuffer(b.buffer, 0, index++);
    for (const kfl_internal::ScalarArg& a : t->scalarArgs)
        words.push_back(run.values.At(a.name));
    for (kfl_internal::GlobalTensorLike* arg : t->tensorArgs) {
        const kfl_runtime_metal::TTensorBuffers& in = run.Buffers(arg->TensorInfo());
        for (uint64_t e : in.extents)
            words.push_back(uint32_t(e));
        for (const kfl_runtime_metal::TTensorBuffer& b : in.buffers)
            command.encoder->SetBuffer(b.buffer, 0, index++);
    }
    command.encoder->SetBytes(words.data(), words.size() * 4, index);
    return backend.DispatchAndCommit(command);
}

template <class Backend>
template <class TLibrary>
kv_metal::CCommandBuffer* KFLFacade<Backend>::DispatchBlock(Backend& backend, CRunContext& run,
                                                            TLibrary* library,
                                                            const kfl_msl_converter::TGroupUnit& u)
{
    auto* b = static_cast<kfl_internal::TLBlock*>(u.unit);
    auto pipeline = backend.MakePipeline(backend.device.get(), library, u.kernelName);
    auto command = backend.BeginCommand(*pipeline, 1, 1, backend.queue.get());
    command.encoder->SetBuffer(
        run.store.GetBlockOutputBuffer(u.kernelName, kfl_msl_converter::BlockOutputs(*b).size()), 0, 0);
    std::vector<uint32_t> words;
    for (const kfl_internal::ScalarArg& a : b->scalarArgs)
        words.push_back(run.values.At(a.name));
    size_t index = 1;
    for (kfl_internal::GlobalTensorLike* arg : b->tensorArgs) {
        const kfl_runtime_metal::TTensorBuffers& in = run.Buffers(arg->TensorInfo());
        for (uint64_t e : in.extents)
            words.push_back(uint32_t(e));
        for (const kfl_runtime_metal::TTensorBuffer& tb : in.buffers)
            command.encoder->SetBuffer(tb.buffer, 0, index++);
    }
    command.encoder->SetBytes(words.data(), words.size() * 4, index);
    return backend.DispatchAndCommit(command);
}

} // namespace kfl
