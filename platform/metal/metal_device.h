// A compute device over the CPU, standing in for the GPU interface the filter language was written
// against: aligned host buffers under a memory budget, a command queue whose command buffers run in commit
// order, and compute encoders that bind buffers and parameter bytes and dispatch a grid. A dispatch runs a
// CComputeFunction over bands of the grid on the task runner; the function is what the caller compiled.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "vesk/runtime/task.h"

namespace kv_metal {

// Command buffer states, as callers of the GPU interface know them.
enum TCommandBufferStatus : int32_t {
    CommandBufferNotEnqueued = 0,
    CommandBufferEnqueued = 1,
    CommandBufferCommitted = 2,
    CommandBufferScheduled = 3,
    CommandBufferCompleted = 4,
    CommandBufferError = 5,
};

// The family every kernel of the filter language needs; this device has it.
constexpr int32_t kGpuFamilyCommon3 = 3003;

struct CDeviceShared;

// Host memory a kernel reads and writes, aligned for vector loads. Zero length is allowed.
class CMetalBuffer
{
public:
    ~CMetalBuffer();
    CMetalBuffer(const CMetalBuffer&) = delete;
    CMetalBuffer& operator=(const CMetalBuffer&) = delete;

    void* Contents() const { return data_; }
    size_t Length() const { return length_; }

private:
    friend class CMetalDevice;
    CMetalBuffer(std::shared_ptr<CDeviceShared> shared, void* data, size_t length);
    std::shared_ptr<CDeviceShared> shared_;
    void* data_;
    size_t length_;
};

// One argument slot of a dispatch: a buffer's memory or a copy of parameter bytes.
struct TBinding
{
    uint8_t* data = nullptr;
    size_t length = 0;
};

// The grid points one call of a compute function covers: x in [x0, x1), y in [y0, y1).
struct TBand
{
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct TDispatch
{
    std::vector<TBinding> bindings;
    int32_t width = 0;
    int32_t height = 0;
};

// What a dispatch runs: one call per band, from any worker; worker is below WorkerCount(). Answers false
// for a trap (a fault of the kernel, which then touched nothing out of bounds). cancel is read between
// pieces of work; once it is set the function may stop early, and what it wrote no longer counts.
class CComputeFunction
{
public:
    virtual ~CComputeFunction() = default;
    // Once per dispatch, before any band: what every band shares (null when nothing).
    virtual std::shared_ptr<const void> Prepare(const TDispatch& dispatch) const
    {
        (void)dispatch;
        return nullptr;
    }
    virtual bool Run(const TDispatch& dispatch, const void* prepared, const TBand& band, int32_t worker,
                     const std::atomic<bool>& cancel) const = 0;
};

class CComputePipelineState
{
public:
    explicit CComputePipelineState(std::shared_ptr<const CComputeFunction> function)
        : function(std::move(function))
    {
    }
    int32_t ThreadExecutionWidth() const { return 32; }
    int32_t MaxTotalThreadsPerThreadgroup() const { return 1024; }

    const std::shared_ptr<const CComputeFunction> function;
};

struct TSize3
{
    int32_t width = 0, height = 0, depth = 0;
    bool operator==(const TSize3&) const = default;
};

class CCommandBuffer;

// Records one dispatch of a command buffer.
class CComputeEncoder
{
public:
    void SetComputePipelineState(std::shared_ptr<CComputePipelineState> pipeline);
    // The buffer's memory from offset on (an offset past the end binds nothing). The command buffer keeps
    // the buffer alive until it has run.
    void SetBuffer(std::shared_ptr<const CMetalBuffer> buffer, size_t offset, size_t index);
    // The bytes are copied; an empty block binds one zero word, so a kernel's parameter slot always has
    // memory behind it.
    void SetBytes(const void* bytes, size_t length, size_t index);
    void DispatchThreads(TSize3 threads, TSize3 threadsPerThreadgroup);
    void EndEncoding();

    TSize3 Threads() const { return threads_; }
    TSize3 ThreadsPerThreadgroup() const { return group_; }

private:
    friend class CCommandBuffer;
    friend class CCommandQueue;
    std::shared_ptr<CComputePipelineState> pipeline_;
    std::vector<TBinding> bindings_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes_;
    std::vector<std::shared_ptr<const CMetalBuffer>> retained_;
    TSize3 threads_;
    TSize3 group_;
    bool dispatched_ = false;
};

class CCommandQueue;

class CCommandBuffer
{
public:
    // Null once the buffer is committed.
    CComputeEncoder* ComputeCommandEncoder();
    // Queues the encoded dispatches behind every buffer committed before; nothing waits here.
    void Commit();
    int32_t Status() const { return status_.load(std::memory_order_acquire); }
    // Sleeps up to ms milliseconds or until the buffer has completed or failed; true when it has.
    bool WaitFor(uint32_t ms);

private:
    friend class CCommandQueue;
    explicit CCommandBuffer(CCommandQueue& queue) : queue_(queue) {}
    void Execute();

    CCommandQueue& queue_;
    std::vector<std::unique_ptr<CComputeEncoder>> encoders_;
    std::atomic<int32_t> status_{CommandBufferNotEnqueued};
};

// Runs committed command buffers one after the other on a task of the pool, each dispatch over bands
// shared by the device's workers.
class CCommandQueue
{
public:
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // The queue owns its command buffers until it is destroyed.
    CCommandBuffer* CommandBuffer();
    // Stops every committed buffer at its next band or loop back-edge and returns once nothing of them runs
    // any more; buffers that had not finished end in the error state.
    void CancelAndJoin();

private:
    friend class CMetalDevice;
    friend class CCommandBuffer;
    CCommandQueue(std::shared_ptr<CDeviceShared> shared) : shared_(std::move(shared)) {}
    void Enqueue(CCommandBuffer* buffer);
    static void RunnerMain(void* self);
    void RunDispatch(const CComputeEncoder& encoder, bool& trapped);
    void Finish(CCommandBuffer* buffer, int32_t status);

    std::shared_ptr<CDeviceShared> shared_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<CCommandBuffer*> pending_;
    std::vector<std::unique_ptr<CCommandBuffer>> buffers_;
    std::vector<vesk::CPlatformThread> runners_;
    bool running_ = false;
    std::atomic<bool> cancel_{false};
};

class CMetalDevice
{
public:
    CMetalDevice();
    CMetalDevice(const CMetalDevice&) = delete;
    CMetalDevice& operator=(const CMetalDevice&) = delete;

    // Null when the memory cannot be had or would pass the memory budget.
    std::shared_ptr<CMetalBuffer> NewBuffer(size_t length);
    std::unique_ptr<CCommandQueue> NewCommandQueue();
    bool SupportsFamily(int32_t family) const { return family <= kGpuFamilyCommon3; }

    // Bytes all buffers of the device may hold together; 4 GiB unless set.
    void SetMemoryBudget(uint64_t bytes);
    uint64_t MemoryBudget() const;
    uint64_t BytesInUse() const;
    // Workers of one dispatch, 1 or more; the task runner's thread count unless set.
    void SetWorkerCount(int32_t workers);
    int32_t WorkerCount() const;

private:
    std::shared_ptr<CDeviceShared> shared_;
};

// The budget a new device starts with; the application's setting replaces it.
void NSetDefaultMemoryBudget(uint64_t bytes);
uint64_t NDefaultMemoryBudget();

} // namespace kv_metal
