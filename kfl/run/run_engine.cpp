/*
 * Holds the parts of a run that do not depend on the backend: the named values, the split into
 * groups, the per-program lock and the run context. Prepare enters shapes and uploads inputs and
 * constants; then, for each group, Buffers supplies storage at dispatch, ReadBack takes in the
 * block's results and ReleaseAfter frees storage. Words read back from one block can be the
 * extents or scalar arguments of later groups, which is why a group ends at a block and is waited
 * for.
 */
#include "kfl/run/run_engine.h"

#include "kfl/ir/ir_type.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace kfl {

using kfl_internal::InternalError;
using kfl_internal::TensorInfo;

uint32_t CRunValues::At(const std::string& name) const
{
    auto it = words.find(name);
    if (it == words.end()) throw InternalError("no value named " + name + " in the run");
    return it->second;
}

// Lanes get a numbered suffix, so a colour named tint becomes tint.0 to tint.3. Absent words are
// entered as 0, because At throws on a name that was not entered.
void EnterProgramValues(const KFLBinary& program, CRunValues& values)
{
    for (const kfl_binary::ParamInfo& p : program.params) {
        const size_t lanes = p.kind == kfl_binary::PARAM_COLOR     ? 4
                             : p.kind == kfl_binary::PARAM_POINTER ? 2
                                                                   : 0;
        if (lanes == 0) values.Set(p.name, p.values.empty() ? 0 : p.values[0]);
        for (size_t i = 0; i < lanes; ++i)
            values.Set(p.name + "." + std::to_string(i), i < p.values.size() ? p.values[i] : 0);
    }
    for (const kfl_binary::EngineStateEntry& e : program.engineState)
        for (size_t i = 0; i < 4; ++i)
            values.Set(e.name + "." + std::to_string(i), i < e.values.size() ? e.values[i] : 0);
}

std::vector<std::pair<size_t, size_t>> SplitGroups(const KFLBinary& program)
{
    std::vector<std::pair<size_t, size_t>> groups;
    const size_t n = program.unitOrder.size();
    size_t start = 0;
    while (start < n) {
        size_t end = start;
        while (end < n && program.unitOrder[end].second != 2)
            ++end;
        // Steps past the block so that it belongs to the group it ends; the minimum covers a tail
        // without a block. Kinds 1, 1, 2, 1 give the groups (0, 3) and (3, 4).
        end = std::min(end + 1, n);
        groups.emplace_back(start, end);
        start = end;
    }
    return groups;
}

namespace {
// Guards the set and is not held during a run, so different programs can run at the same time.
std::mutex gRunMutex;
std::condition_variable gRunDone;
std::set<const KFLBinary*> gRunning;
} // namespace

CProgramRunLock::CProgramRunLock(const KFLBinary* program) : program(program)
{
    std::unique_lock<std::mutex> lock(gRunMutex);
    // Not recursive: a thread that already holds the lock for this program would wait here
    // forever.
    gRunDone.wait(lock, [&] { return gRunning.count(program) == 0; });
    gRunning.insert(program);
}

CProgramRunLock::~CProgramRunLock()
{
    {
        std::lock_guard<std::mutex> lock(gRunMutex);
        gRunning.erase(program);
    }
    // Waiters for different programs share one condition, so waking a single one could pick a
    // thread whose program is still running and leave the right one asleep.
    gRunDone.notify_all();
}

std::vector<int64_t> CRunContext::Extents(const TensorInfo& info)
{
    std::vector<int64_t> out;
    auto it = program.bounds.find(info.name);
    if (it != program.bounds.end()) {
        // Kind 0 is a literal extent; other kinds name a word of the value table, read as signed.
        // A word of 0xffffffff becomes -1, which CheckedExtents later refuses.
        for (const kfl_binary::BoundRecord& b : it->second)
            out.push_back(b.kind == 0 ? b.value : int64_t(int32_t(values.At(b.name))));
        return out;
    }
    for (const kfl_internal::ConstTensor& c : program.constTensors)
        if (c.TensorInfo().name == info.name) {
            for (uint64_t e : c.extents)
                out.push_back(e > uint64_t(INT64_MAX) ? -1 : int64_t(e));
            return out;
        }
    throw InternalError("no shape of the tensor " + info.name);
}

kfl_runtime_metal::TTensorBuffers& CRunContext::Buffers(const TensorInfo& info)
{
    kfl_runtime_metal::TTensorBuffers* entry = store.FindTensorBuffers(info.name);
    bool live = entry != nullptr;
    if (entry)
        for (const kfl_runtime_metal::TTensorBuffer& b : entry->buffers)
            live = live && b.buffer != nullptr;
    // A released entry is still found by name but has null buffers, so it is made again from the
    // current extents. The new buffers do not carry over the earlier contents.
    if (!live) entry = &store.CreateTensorBuffers(info, Extents(info));
    for (size_t i = 0; i < entry->extents.size(); ++i)
        values.Set(kfl_internal::ExtentName(info.name, i), uint32_t(entry->extents[i]));
    return *entry;
}

void CRunContext::Prepare(const kfl_runtime_common::InputTiles& inputs, int32_t width, int32_t height)
{
    auto shape = [&](const std::string& name) {
        // This overwrites the program's own shape table, so the caller must hold the program's run
        // lock.
        program.bounds[name] = {kfl_binary::BoundRecord{0, width, {}},
                                kfl_binary::BoundRecord{0, height, {}}};
        values.Set(kfl_internal::ExtentName(name, 0), uint32_t(width));
        values.Set(kfl_internal::ExtentName(name, 1), uint32_t(height));
    };
    const TensorInfo result = program.resultTensor->TensorInfo();
    for (const auto& [key, input] : program.inputs)
        shape(input.TensorInfo().name);
    shape(result.name);
    // Made ahead of the groups with the target's size, so that the later lookup by name finds this
    // entry.
    store.CreateTensorBuffers(result, {width, height});
    for (const auto& [key, input] : program.inputs)
        store.UploadInput(input.TensorInfo(), key.first, width, height, inputs);
    for (const kfl_internal::ConstTensor& c : program.constTensors) {
        const std::string name = c.TensorInfo().name;
        std::vector<kfl_binary::BoundRecord> dims;
        for (size_t i = 0; i < c.extents.size(); ++i) {
            values.Set(kfl_internal::ExtentName(name, i), uint32_t(c.extents[i]));
            dims.push_back(kfl_binary::BoundRecord{0, int64_t(c.extents[i]), {}});
        }
        program.bounds[name] = std::move(dims);
    }
    for (const kfl_internal::ConstTensor& c : program.constTensors)
        store.UploadConstant(c);
}

// Call it after the wait for the group, since it reads device memory directly. Output i sits at
// byte 4 * i, so the third one is at offset 8.
void CRunContext::ReadBack(const kfl_msl_converter::TGroupUnit& unit)
{
    const auto& block = *static_cast<const kfl_internal::TLBlock*>(unit.unit);
    const std::vector<kfl_msl_converter::TBlockOutput> outputs = kfl_msl_converter::BlockOutputs(block);
    auto it = store.blockOutputs.find(unit.kernelName);
    if (!outputs.empty() && (it == store.blockOutputs.end() || !it->second.buffer))
        throw InternalError("no output buffer of the block " + unit.kernelName);
    for (size_t i = 0; i < outputs.size(); ++i) {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<const uint8_t*>(it->second.buffer->Contents()) + 4 * i, 4);
        values.Set(outputs[i].name, word);
    }
    // Printed names are looked up in the value table, so the outputs have to be entered first. The
    // lane kind decides how the bits are shown: 0xffffffff prints as 4294967295 for kind 1 and as
    // -1 for the signed case.
    for (const kfl_internal::TLBlock::Printed& p : block.printList) {
        const uint32_t word = values.At(p.name);
        const int32_t kind = p.type.lanes.empty() ? 0 : p.type.lanes[0].kind;
        if (kind == 2) {
            float f = 0.0f;
            std::memcpy(&f, &word, 4);
            log << f << "\n";
        } else if (kind == 1) {
            log << word << "\n";
        } else {
            log << int32_t(word) << "\n";
        }
    }
}

void CRunContext::ReleaseAfter(const std::vector<kfl_msl_converter::TGroupUnit>& units, int32_t limit)
{
    auto release = [&](const kfl_internal::GlobalTensorLike* t) {
        // Readers are positions in the unit order and limit is the end of the finished group. With
        // limit 3, a last reader of 2 releases the tensor and 3 keeps it; a negative one means no
        // reader, and nothing is released. Releasing the same tensor twice does no harm.
        const int32_t last = t->LastReader();
        if (last >= 0 && last < limit) store.ReleaseTensorBuffers(t->TensorInfo().name);
    };
    for (const auto& [key, input] : program.inputs)
        release(&input);
    for (const kfl_msl_converter::TGroupUnit& u : units) {
        for (const kfl_internal::GlobalTensorLike* t : u.unit->tensorArgs)
            release(t);
        if (u.kind == 1) release(static_cast<const kfl_internal::TLTensor*>(u.unit));
        // The block's words are already in the value table by now, so its buffer is no longer
        // needed.
        if (u.kind == 2) store.ReleaseBlockOutputBuffer(u.kernelName);
    }
}

} // namespace kfl
