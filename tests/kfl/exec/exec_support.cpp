/*
 * Runs a compiled script's units in order on the compute backend and gathers the bytes they leave
 * for the tests. One map of 32-bit words by name carries parameters, engine state, extents and
 * block outputs; another keeps each tensor's buffers, so what one kernel writes is what a later
 * one reads. Order matters: extents are recorded before buffers are sized from them, and inputs
 * and constant tensors are filled before the first dispatch. After a group's wait, the outputs of
 * its closing block enter the word map, where later groups find them.
 */
#include "tests/kfl/exec/exec_support.h"

#include "kfl/back/finish.h"
#include "kfl/exec/msl_generator.h"

#include <cstring>
#include <stdexcept>

namespace kfl_test {

using namespace kfl_internal;
using kfl_msl_converter::LayoutOf;

std::unique_ptr<kfl::KFLBinary> CompileText(const std::string& script)
{
    return kfl::CompileScript(script, {}, nullptr);
}

namespace {

struct TRun
{
    // Held by reference, so the program must outlive the run.
    kfl::KFLBinary& p;
    kfl_runtime_metal::MetalBackend backend;
    // Raw words whatever their type. Parts of a colour, a point or an engine state value are keyed
    // with a dot, as in name.0.
    std::map<std::string, uint32_t> values;
    std::map<std::string, std::vector<std::shared_ptr<kv_metal::CMetalBuffer>>> buffers;
    std::map<std::string, std::shared_ptr<kv_metal::CMetalBuffer>> blockOut;

    explicit TRun(kfl::KFLBinary& p) : p(p) {}

    // Declared bounds come first, then a constant tensor's own extents. A bound that names a value
    // needs it in the map already, otherwise at() throws.
    std::vector<uint64_t> Extents(const TensorInfo& info)
    {
        std::vector<uint64_t> out;
        auto it = p.bounds.find(info.name);
        if (it != p.bounds.end()) {
            for (const kfl_binary::BoundRecord& b : it->second)
                out.push_back(b.kind == 0 ? uint64_t(b.value) : values.at(b.name));
        } else {
            for (const kfl_internal::ConstTensor& c : p.constTensors)
                if (c.TensorInfo().name == info.name) out = c.extents;
        }
        // Inputs and the result end up here when nothing is declared: RunProgram has stored their
        // width and height under these names.
        if (out.empty()) out = {values.at(ExtentName(info.name, 0)), values.at(ExtentName(info.name, 1))};
        // Written back so that kernels taking an extent as a scalar argument find it by name.
        for (size_t i = 0; i < out.size(); ++i)
            values[ExtentName(info.name, i)] = uint32_t(out[i]);
        return out;
    }

    // Buffers are made on first use and then kept, so their size is fixed by the extents known at
    // that moment.
    std::vector<std::shared_ptr<kv_metal::CMetalBuffer>>& Buffers(const TensorInfo& info)
    {
        auto it = buffers.find(info.name);
        if (it != buffers.end()) return it->second;
        const std::vector<uint64_t> extents = Extents(info);
        uint64_t count = 1;
        for (uint64_t e : extents)
            count *= e;
        auto layout = LayoutOf(info.elementType);
        std::vector<std::shared_ptr<kv_metal::CMetalBuffer>> made;
        // Widths are in bits: 5 x 3 pixels of four 8-bit lanes take 15 * 4 * 1 = 60 bytes.
        for (const Lane& l : layout.bufferLanes)
            made.push_back(backend.NewBuffer(size_t(count * layout.lanes * ((l.width + 7) / 8))));
        return buffers[info.name] = std::move(made);
    }
};

} // namespace

TRunResult RunProgram(kfl::KFLBinary& p, const TRunImage& input, const TRunOptions& options)
{
    kfl_exec::SetSegmentWidth(options.segmentWidth);
    TRun run(p);
    run.backend.device->SetWorkerCount(options.workers);
    for (const kfl_binary::ParamInfo& param : p.params) {
        std::vector<uint32_t> words = param.values;
        auto given = options.params.find(param.name);
        // Given words replace the program's as a whole; they are not merged part by part.
        if (given != options.params.end()) words = given->second;
        const size_t lanes = param.kind == kfl_binary::PARAM_COLOR     ? 4
                             : param.kind == kfl_binary::PARAM_POINTER ? 2
                                                                       : 0;
        if (lanes == 0) run.values[param.name] = words.empty() ? 0 : words[0];
        // Missing parts become 0, so a colour given three words gets 0 for its fourth.
        for (size_t i = 0; i < lanes; ++i)
            run.values[param.name + "." + std::to_string(i)] = i < words.size() ? words[i] : 0;
    }
    for (const kfl_binary::EngineStateEntry& e : p.engineState)
        for (size_t i = 0; i < 4; ++i)
            run.values[e.name + "." + std::to_string(i)] = i < e.values.size() ? e.values[i] : 0;
    // Inputs and the result take the image's size.
    for (auto& [name, in] : p.inputsByName) {
        run.values[ExtentName(name, 0)] = uint32_t(input.width);
        run.values[ExtentName(name, 1)] = uint32_t(input.height);
        auto& b = run.Buffers(in->TensorInfo());
        const size_t pixelBytes = in->ioType == IO_U16 ? 8 : 4;
        // The copy needs both sizes to match exactly. Otherwise, as with an 8-bit image for a
        // 16-bit input, the buffer keeps the contents NewBuffer gave it.
        if (b[0]->Length() == input.bytes.size() &&
            input.bytes.size() == size_t(input.width) * input.height * pixelBytes)
            std::memcpy(b[0]->Contents(), input.bytes.data(), input.bytes.size());
    }
    const TensorInfo result = p.resultTensor->TensorInfo();
    run.values[ExtentName(result.name, 0)] = uint32_t(input.width);
    run.values[ExtentName(result.name, 1)] = uint32_t(input.height);
    for (const kfl_internal::ConstTensor& c : p.constTensors) {
        auto& b = run.Buffers(c.TensorInfo());
        // The smaller size limits the copy, which keeps it inside both blocks of memory.
        std::memcpy(b[0]->Contents(), c.DataStart(), std::min(b[0]->Length(), c.data.size() * 4));
    }

    TRunResult out;
    p.runSeed = p.seed + 1;
    size_t start = 0;
    while (start < p.unitOrder.size()) {
        size_t end = start;
        // A group runs up to and including the next entry of kind 2, a block. Kinds 1, 1, 2, 1
        // give the ranges [0, 3) and [3, 4); the min covers a last group with no block.
        while (end < p.unitOrder.size() && p.unitOrder[end].second != 2)
            ++end;
        end = std::min(end + 1, p.unitOrder.size());
        std::vector<std::pair<TLRoot*, int32_t>> entries(p.unitOrder.begin() + long(start),
                                                         p.unitOrder.begin() + long(end));
        const auto units = kfl_msl_converter::MakeGroupUnits(entries);
        const std::string source = kfl_msl_converter::GroupSource(units, p.runSeed);
        out.sources.push_back(source);
        auto library = run.backend.CompileLibrary(run.backend.device.get(), source, units);
        kv_metal::CCommandBuffer* last = nullptr;
        for (const auto& u : units) {
            auto pipeline = run.backend.MakePipeline(run.backend.device.get(), library.get(), u.kernelName);
            std::vector<int32_t> words;
            size_t index = 0;
            kfl_runtime_metal::CommandHolder command;
            if (u.kind == 1) {
                auto* t = static_cast<TLTensor*>(u.unit);
                // A tensor nobody reads gets no command. If a whole group is skipped, last stays
                // null and there is no wait.
                if (t->LastReader() < 0) continue;
                const std::vector<uint64_t> ext = run.Extents(t->TensorInfo());
                command =
                    run.backend.BeginCommand(*pipeline, int32_t(ext[0]),
                                             ext.size() == 2 ? int32_t(ext[1]) : 1, run.backend.queue.get());
                for (uint64_t e : ext)
                    words.push_back(int32_t(e));
                // Slots are filled in a fixed order: the unit's own output, its argument tensors,
                // then the words, which hold the extents followed by the scalars. One output and
                // two single-buffer arguments put the words in slot 3.
                for (auto& b : run.Buffers(t->TensorInfo()))
                    command.encoder->SetBuffer(b, 0, index++);
            } else {
                command = run.backend.BeginCommand(*pipeline, 1, 1, run.backend.queue.get());
                auto& b = run.blockOut[u.kernelName];
                b = run.backend.NewBuffer(
                    4 * kfl_msl_converter::BlockOutputs(*static_cast<TLBlock*>(u.unit)).size());
                command.encoder->SetBuffer(b, 0, index++);
            }
            for (const ScalarArg& a : u.unit->scalarArgs)
                words.push_back(int32_t(run.values.at(a.name)));
            for (GlobalTensorLike* t : u.unit->tensorArgs)
                for (auto& b : run.Buffers(t->TensorInfo()))
                    command.encoder->SetBuffer(b, 0, index++);
            command.encoder->SetBytes(words.data(), words.size() * 4, index);
            last = run.backend.DispatchAndCommit(command);
        }
        // The wait must come before the block's outputs are read below.
        if (last && !run.backend.Wait(last, nullptr)) throw std::runtime_error("cancelled");
        const auto& lastUnit = units.back();
        if (lastUnit.kind == 2) {
            const auto outputs = kfl_msl_converter::BlockOutputs(*static_cast<TLBlock*>(lastUnit.unit));
            const auto& b = run.blockOut[lastUnit.kernelName];
            // Each output is one raw word. Storing them now lets the next group use them as bounds
            // or scalar arguments.
            for (size_t i = 0; i < outputs.size(); ++i)
                std::memcpy(&run.values[outputs[i].name], static_cast<uint8_t*>(b->Contents()) + 4 * i, 4);
        }
        start = end;
    }
    auto& r = run.Buffers(result);
    // Only the first buffer is returned, so a result type spread over several lane buffers would
    // show just its first.
    out.result.assign(static_cast<uint8_t*>(r[0]->Contents()),
                      static_cast<uint8_t*>(r[0]->Contents()) + r[0]->Length());
    out.values = run.values;
    for (auto& [name, list] : run.buffers)
        if (!list.empty())
            out.tensors[name].assign(static_cast<uint8_t*>(list[0]->Contents()),
                                     static_cast<uint8_t*>(list[0]->Contents()) + list[0]->Length());
    return out;
}

} // namespace kfl_test
