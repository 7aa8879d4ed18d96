/*
 * Carries a filter run from kernel source to finished results. A library from CompileLibrary
 * yields pipelines through MakePipeline; BeginCommand opens a command buffer and encoder for one
 * of them, DispatchAndCommit sizes the thread groups and commits, and Wait polls the buffer until
 * it completes, fails or is cancelled. A CommandHolder holds raw pointers, so the pipeline has to
 * stay alive until the command is dispatched. Failures leave as SystemError, while a cancel comes
 * back as false.
 */
#include "kfl/exec/metal_backend.h"

#include "kfl/ir/errors.h"

#include <algorithm>
#include <cstdio>

namespace kfl_runtime_metal {

using kfl_internal::SystemError;
using namespace kfl_resource;

// The integer division comes first, so the pause climbs in steps: poll 7 gives 7 / 5 * 100 + 1 =
// 101 ms, and from poll 25 on the cap holds it at 501 ms.
uint32_t WaitPauseMs(uint32_t poll)
{
    return std::min<uint32_t>(poll / 5 * 100, 500) + 1;
}

MetalBackend::MetalBackend()
    : sleep([](kv_metal::CCommandBuffer& b, uint32_t ms) { b.WaitFor(ms); }),
      device(std::make_unique<kv_metal::CMetalDevice>())
{
    queue = device->NewCommandQueue();
    if (!queue) throw SystemError(METAL_CREATION_FAILURE, "Command Queue");
    if (!device->SupportsFamily(kv_metal::kGpuFamilyCommon3)) throw SystemError(NON_SUPPORTED_GPU_FAMILY);
}

MetalBackend::~MetalBackend()
{
    // Joining comes first because running bands may still use what the queue and device hold; the
    // queue then goes before the device that made it.
    if (queue) queue->CancelAndJoin();
    queue.reset();
    device.reset();
}

std::unique_ptr<Library> MetalBackend::CompileLibrary(kv_metal::CMetalDevice*, const std::string& source,
                                                      const std::vector<kfl_msl_converter::TGroupUnit>& units)
{
    return kfl_exec::CompileGroup(source, units);
}

std::unique_ptr<PipelineHolder> MetalBackend::MakePipeline(kv_metal::CMetalDevice* dev, Library* library,
                                                           const std::string& name)
{
    // Without a library the iterator is only a placeholder: the test below stops at the null
    // library and never compares it.
    auto it = library ? library->kernels.find(name) : decltype(library->kernels.end()){};
    if (!library || it == library->kernels.end() || !it->second)
        throw SystemError(METAL_CREATION_FAILURE, "Function");
    auto holder = std::make_unique<PipelineHolder>();
    holder->device = dev;
    holder->function = it->second;
    holder->pipelineState = std::make_shared<kv_metal::CComputePipelineState>(it->second);
    if (!holder->pipelineState) {
        std::fprintf(stderr, "compute pipeline of %s could not be made\n", name.c_str());
        throw SystemError(METAL_CREATION_FAILURE, "PipelineState");
    }
    return holder;
}

CommandHolder MetalBackend::BeginCommand(PipelineHolder& pipeline, int32_t gridWidth, int32_t gridHeight,
                                         kv_metal::CCommandQueue* q)
{
    CommandHolder command;
    command.pipeline = &pipeline;
    command.gridWidth = gridWidth;
    command.gridHeight = gridHeight;
    command.commandBuffer = q ? q->CommandBuffer() : nullptr;
    if (!command.commandBuffer) throw SystemError(METAL_CREATION_FAILURE, "CommandBuffer");
    command.encoder = command.commandBuffer->ComputeCommandEncoder();
    if (!command.encoder) throw SystemError(METAL_CREATION_FAILURE, "ComputeCommandEncoder");
    command.encoder->SetComputePipelineState(pipeline.pipelineState);
    return command;
}

kv_metal::CCommandBuffer* MetalBackend::DispatchAndCommit(CommandHolder& command)
{
    if (command.gridWidth > 0 && command.gridHeight > 0) {
        const kv_metal::CComputePipelineState& state = *command.pipeline->pipelineState;
        const int32_t w = state.ThreadExecutionWidth();
        const int32_t m = state.MaxTotalThreadsPerThreadgroup();
        // Both grid sides are above zero here, which keeps tw from becoming a zero divisor. For a
        // grid 20 wide, an execution width of 32 and a maximum of 1024 threads, tw is 20 and th at
        // most 1024 / 20 = 51.
        const int32_t tw = std::min(command.gridWidth, w);
        const int32_t th = std::min(m / tw, command.gridHeight);
        command.encoder->DispatchThreads({command.gridWidth, command.gridHeight, 1}, {tw, th, 1});
    }
    command.encoder->EndEncoding();
    command.commandBuffer->Commit();
    return command.commandBuffer;
}

bool MetalBackend::Wait(kv_metal::CCommandBuffer* commandBuffer, vesk::TProgressCallback callback)
{
    if (!commandBuffer)
        throw SystemError(METAL_COMMAND_BUFFER_ERROR, int32_t(kv_metal::CommandBufferNotEnqueued));
    for (uint32_t n = 0;; ++n) {
        // The status is read before the callback is asked, so a run that has already finished
        // counts as completed even if the callback would now cancel.
        const int32_t status = commandBuffer->Status();
        if (status == kv_metal::CommandBufferCompleted) return true;
        if (status == kv_metal::CommandBufferNotEnqueued || status == kv_metal::CommandBufferError)
            throw SystemError(METAL_COMMAND_BUFFER_ERROR, status);
        if (!vesk::CallbackPercent(callback, 0.0)) {
            // Nothing of the run may be freed while a band still works on it.
            queue->CancelAndJoin();
            return false;
        }
        sleep(*commandBuffer, WaitPauseMs(n));
    }
}

std::shared_ptr<kv_metal::CMetalBuffer> MetalBackend::NewBuffer(size_t length)
{
    std::shared_ptr<kv_metal::CMetalBuffer> buffer = device->NewBuffer(length);
    if (!buffer) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
    return buffer;
}

} // namespace kfl_runtime_metal
