// The compute back end of a filter run: the device, its command queue, kernel libraries built from a
// group's source and units, pipelines, one dispatch per command buffer and the wait that keeps the
// progress callback served. One backend lives for exactly one run.
#pragma once

#include "kfl/exec/cpu_executor.h"
#include "platform/metal/metal_device.h"
#include "vesk/core/progress.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kfl_runtime_metal {

using Library = kfl_exec::TLibrary;

struct PipelineHolder
{
    kv_metal::CMetalDevice* device = nullptr;
    std::shared_ptr<const kv_metal::CComputeFunction> function;
    std::shared_ptr<kv_metal::CComputePipelineState> pipelineState;
};

struct CommandHolder
{
    PipelineHolder* pipeline = nullptr;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    kv_metal::CCommandBuffer* commandBuffer = nullptr;
    kv_metal::CComputeEncoder* encoder = nullptr;
};

class MetalBackend
{
public:
    // The device and its queue; SystemError NON_SUPPORTED_GPU_FAMILY when the device lacks the family
    // every kernel needs.
    MetalBackend();
    // Stops and joins whatever still runs before the queue and the device go.
    ~MetalBackend();
    MetalBackend(const MetalBackend&) = delete;
    MetalBackend& operator=(const MetalBackend&) = delete;

    // One kernel per unit of the group, found by the names the source declares them under;
    // SystemError METAL_COMPILATION_ERROR with the reason for anything that cannot run.
    std::unique_ptr<Library> CompileLibrary(kv_metal::CMetalDevice* device, const std::string& source,
                                            const std::vector<kfl_msl_converter::TGroupUnit>& units);
    // SystemError METAL_CREATION_FAILURE "Function" for a name the library lacks.
    std::unique_ptr<PipelineHolder> MakePipeline(kv_metal::CMetalDevice* device, Library* library,
                                                 const std::string& name);
    CommandHolder BeginCommand(PipelineHolder& pipeline, int32_t gridWidth, int32_t gridHeight,
                               kv_metal::CCommandQueue* queue);
    // Dispatches one thread per grid point in thread groups of min(width, execution width) by
    // min(max threads / that, height) and commits. A grid without points dispatches nothing; its command
    // buffer is committed all the same, so that waiting on it waits for what went before.
    kv_metal::CCommandBuffer* DispatchAndCommit(CommandHolder& command);
    // True once the command buffer has completed; false when the callback asked to cancel, after every
    // band of the queue has stopped. SystemError METAL_COMMAND_BUFFER_ERROR with the status for a buffer
    // that failed or was never committed.
    bool Wait(kv_metal::CCommandBuffer* commandBuffer, vesk::TProgressCallback callback);

    // A buffer of the device; SystemError GPU_BUFFER_ALLOCATION_FAILURE when it cannot be had.
    std::shared_ptr<kv_metal::CMetalBuffer> NewBuffer(size_t length);

    // The pause between two polls of Wait; by default a sleep on the command buffer that its completion
    // ends early.
    std::function<void(kv_metal::CCommandBuffer&, uint32_t ms)> sleep;

    std::unique_ptr<kv_metal::CMetalDevice> device;
    std::unique_ptr<kv_metal::CCommandQueue> queue;
};

// The pause before poll n + 1 of a wait: 1 ms for the first five polls, then 100 ms more every five
// polls, at most 501 ms.
uint32_t WaitPauseMs(uint32_t poll);

} // namespace kfl_runtime_metal
