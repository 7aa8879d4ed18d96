/*
 * Runs compute dispatches on CPU threads. An encoder records a pipeline, its bindings and a grid;
 * Commit hands the command buffer to its queue, where one runner at a time takes buffers in order
 * and executes their encoders one by one. RunDispatch cuts the grid into bands that workers claim
 * from a shared counter. The queue's mutex guards the pending list, the runner flag and the end
 * states that WaitFor sleeps on, while budget, bytes in use and worker count sit in a block shared
 * by device, queues and buffers.
 */
#include "platform/metal/metal_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kv_metal {

namespace {

constexpr size_t kAlignment = 64;
// Grid points per band: small enough that a cancel is seen soon and the workers share the load evenly,
// large enough that handing out a band costs nothing against running it.
constexpr int64_t kBandPoints = 16384;

std::atomic<uint64_t> g_defaultBudget{uint64_t(4) << 30};

// What one worker needs for a dispatch. The pointers are borrowed from RunDispatch's frame and the
// encoder's pipeline, so a record is good only while that call lasts.
struct TWorkerRecord
{
    const CComputeFunction* function = nullptr;
    const TDispatch* dispatch = nullptr;
    const void* prepared = nullptr;
    const std::vector<TBand>* bands = nullptr;
    std::atomic<size_t>* next = nullptr;
    std::atomic<bool>* trapped = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    int32_t worker = 0;
};

void WorkerMain(void* task)
{
    auto* r = static_cast<TWorkerRecord*>(vesk::GetTaskFuncParam(task));
    for (;;) {
        if (r->cancel->load(std::memory_order_relaxed) || r->trapped->load(std::memory_order_relaxed)) return;
        // Each index goes to one worker. Relaxed order is enough, as the bands are fixed before
        // the workers start.
        const size_t i = r->next->fetch_add(1, std::memory_order_relaxed);
        if (i >= r->bands->size()) return;
        bool ok = false;
        try {
            ok = r->function->Run(*r->dispatch, r->prepared, (*r->bands)[i], r->worker, *r->cancel);
        } catch (...) {
            ok = false;
        }
        // A false answer after a cancel is an early stop, not a trap. The first trap makes the
        // other workers quit at their next claim.
        if (!ok && !r->cancel->load(std::memory_order_relaxed)) r->trapped->store(true);
    }
}

// Bands are whole rows when the width is below kBandPoints: 1000 x 1000 gives 16 rows a band, so
// 63 bands, the last with y from 992 to 1000. Wider grids are cut inside each row: 40000 x 2 gives
// three bands a row, six in all. An empty grid gives none.
std::vector<TBand> CutBands(int32_t width, int32_t height)
{
    std::vector<TBand> bands;
    if (width <= 0 || height <= 0) return bands;
    if (int64_t(width) >= kBandPoints || height == 1) {
        const int32_t step = int32_t(std::min<int64_t>(width, kBandPoints));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; x += step)
                bands.push_back({x, int32_t(std::min<int64_t>(int64_t(x) + step, width)), y, y + 1});
        return bands;
    }
    const int32_t rows = int32_t(std::max<int64_t>(1, kBandPoints / width));
    for (int32_t y = 0; y < height; y += rows)
        bands.push_back({0, width, y, int32_t(std::min<int64_t>(int64_t(y) + rows, height))});
    return bands;
}

} // namespace

// Held by the device, its queues and its buffers together, so a buffer that outlives its device
// can still give its bytes back. A worker count of 0 means not set.
struct CDeviceShared
{
    std::atomic<uint64_t> budget{NDefaultMemoryBudget()};
    std::atomic<uint64_t> inUse{0};
    std::atomic<int32_t> workers{0};
};

void NSetDefaultMemoryBudget(uint64_t bytes)
{
    g_defaultBudget.store(bytes);
}

uint64_t NDefaultMemoryBudget()
{
    return g_defaultBudget.load();
}

CMetalBuffer::CMetalBuffer(std::shared_ptr<CDeviceShared> shared, void* data, size_t length)
    : shared_(std::move(shared)), data_(data), length_(length)
{
}

// Gives back the length asked for, which is what NewBuffer charged, not the rounded size.
CMetalBuffer::~CMetalBuffer()
{
    std::free(data_);
    shared_->inUse.fetch_sub(length_);
}

CMetalDevice::CMetalDevice() : shared_(std::make_shared<CDeviceShared>()) {}

std::shared_ptr<CMetalBuffer> CMetalDevice::NewBuffer(size_t length)
{
    if (length > SIZE_MAX - kAlignment) return nullptr;
    uint64_t used = shared_->inUse.load();
    // Bytes are reserved before the allocation, so two threads after the last free bytes cannot
    // both get them. A failed exchange reloads used and the budget test runs again.
    do {
        if (length > shared_->budget.load() || used > shared_->budget.load() - length) return nullptr;
    } while (!shared_->inUse.compare_exchange_weak(used, used + length));
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 0 become 64, so
    // an empty buffer still has memory.
    const size_t rounded = std::max(kAlignment, (length + kAlignment - 1) / kAlignment * kAlignment);
    void* data = std::aligned_alloc(kAlignment, rounded);
    if (!data) {
        shared_->inUse.fetch_sub(length);
        return nullptr;
    }
    std::memset(data, 0, rounded);
    return std::shared_ptr<CMetalBuffer>(new CMetalBuffer(shared_, data, length));
}

std::unique_ptr<CCommandQueue> CMetalDevice::NewCommandQueue()
{
    return std::unique_ptr<CCommandQueue>(new CCommandQueue(shared_));
}

void CMetalDevice::SetMemoryBudget(uint64_t bytes)
{
    shared_->budget.store(bytes);
}

uint64_t CMetalDevice::MemoryBudget() const
{
    return shared_->budget.load();
}

uint64_t CMetalDevice::BytesInUse() const
{
    return shared_->inUse.load();
}

void CMetalDevice::SetWorkerCount(int32_t workers)
{
    shared_->workers.store(std::max(1, workers));
}

int32_t CMetalDevice::WorkerCount() const
{
    const int32_t n = shared_->workers.load();
    return n > 0 ? n : std::max(1, vesk::NMaxThread());
}

void CComputeEncoder::SetComputePipelineState(std::shared_ptr<CComputePipelineState> pipeline)
{
    pipeline_ = std::move(pipeline);
}

void CComputeEncoder::SetBuffer(std::shared_ptr<const CMetalBuffer> buffer, size_t offset, size_t index)
{
    if (bindings_.size() <= index) bindings_.resize(index + 1);
    if (buffer) retained_.push_back(buffer);
    if (!buffer || offset > buffer->Length()) {
        bindings_[index] = {};
        return;
    }
    bindings_[index] = {static_cast<uint8_t*>(buffer->Contents()) + offset, buffer->Length() - offset};
}

void CComputeEncoder::SetBytes(const void* bytes, size_t length, size_t index)
{
    // Each block sits in its own heap vector, so the pointer in the binding holds while bytes_
    // grows. Two bytes give a four-byte slot with zeros behind.
    auto copy = std::make_unique<std::vector<uint8_t>>(std::max<size_t>(length, 4), 0);
    if (length) std::memcpy(copy->data(), bytes, length);
    if (bindings_.size() <= index) bindings_.resize(index + 1);
    bindings_[index] = {copy->data(), copy->size()};
    bytes_.push_back(std::move(copy));
}

void CComputeEncoder::DispatchThreads(TSize3 threads, TSize3 threadsPerThreadgroup)
{
    threads_ = threads;
    group_ = threadsPerThreadgroup;
    dispatched_ = true;
}

void CComputeEncoder::EndEncoding() {}

CComputeEncoder* CCommandBuffer::ComputeCommandEncoder()
{
    if (Status() != CommandBufferNotEnqueued) return nullptr;
    encoders_.push_back(std::make_unique<CComputeEncoder>());
    return encoders_.back().get();
}

void CCommandBuffer::Commit()
{
    if (Status() != CommandBufferNotEnqueued) return;
    queue_.Enqueue(this);
}

bool CCommandBuffer::WaitFor(uint32_t ms)
{
    // End states are stored under this mutex before the notify, so a wake-up cannot slip between
    // the test and the sleep.
    std::unique_lock<std::mutex> lock(queue_.mutex_);
    return queue_.done_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        const int32_t s = Status();
        return s == CommandBufferCompleted || s == CommandBufferError;
    });
}

CCommandQueue::~CCommandQueue()
{
    CancelAndJoin();
}

CCommandBuffer* CCommandQueue::CommandBuffer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.push_back(std::unique_ptr<CCommandBuffer>(new CCommandBuffer(*this)));
    return buffers_.back().get();
}

void CCommandQueue::Enqueue(CCommandBuffer* buffer)
{
    std::vector<vesk::CPlatformThread> finished;
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer->status_.store(CommandBufferEnqueued, std::memory_order_release);
        pending_.push_back(buffer);
        // The active runner will reach this buffer, since a runner clears running_ only under this
        // lock and with nothing pending.
        if (running_) return;
        running_ = true;
        // Runners that ran out of work have returned or are returning: joined below, outside the lock.
        finished.swap(runners_);
        runners_.emplace_back();
        refused = vesk::NStartRefused(
            [&] { vesk::CreatePlatformThread(&runners_.back(), &CCommandQueue::RunnerMain, this); });
        // The slot holds no thread, so it must not be left for a later join. running_ stays true,
        // as this thread now becomes the runner.
        if (refused) runners_.pop_back();
    }
    if (!finished.empty()) vesk::WaitPlatformThreads(finished.data(), int(finished.size()));
    // No runner could be had (the pool has no worker and cannot make one): the committing thread runs the
    // queue itself, so that this buffer and the ones queued behind it complete instead of waiting for a
    // runner that never comes.
    if (refused) RunnerMain(this);
}

void CCommandQueue::RunnerMain(void* self)
{
    auto* q = static_cast<CCommandQueue*>(self);
    for (;;) {
        CCommandBuffer* buffer = nullptr;
        {
            std::lock_guard<std::mutex> lock(q->mutex_);
            if (q->pending_.empty()) {
                // Cleared under the same lock as the empty test: a later commit finds false and
                // starts a new runner, so no buffer is left stranded.
                q->running_ = false;
                return;
            }
            buffer = q->pending_.front();
            q->pending_.pop_front();
            // cancel_ is never reset, so buffers committed after a cancel also end here in the
            // error state.
            if (q->cancel_.load()) {
                buffer->status_.store(CommandBufferError, std::memory_order_release);
                q->done_.notify_all();
                continue;
            }
            buffer->status_.store(CommandBufferScheduled, std::memory_order_release);
        }
        // Runs without the lock, so other threads can commit and wait meanwhile.
        buffer->Execute();
    }
}

void CCommandBuffer::Execute()
{
    bool trapped = false;
    for (const auto& encoder : encoders_) {
        if (trapped || queue_.cancel_.load()) break;
        if (encoder->dispatched_) queue_.RunDispatch(*encoder, trapped);
    }
    const bool failed = trapped || queue_.cancel_.load();
    // What the dispatches bound is given back before anyone learns that the buffer is done.
    for (const auto& encoder : encoders_) {
        encoder->retained_.clear();
        encoder->bytes_.clear();
        encoder->bindings_.clear();
    }
    queue_.Finish(this, failed ? CommandBufferError : CommandBufferCompleted);
}

void CCommandQueue::Finish(CCommandBuffer* buffer, int32_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    buffer->status_.store(status, std::memory_order_release);
    done_.notify_all();
}

void CCommandQueue::RunDispatch(const CComputeEncoder& encoder, bool& trapped)
{
    if (!encoder.pipeline_ || !encoder.pipeline_->function) {
        trapped = true;
        return;
    }
    TDispatch dispatch;
    dispatch.bindings = encoder.bindings_;
    dispatch.width = encoder.threads_.width;
    dispatch.height = encoder.threads_.height;
    const std::vector<TBand> bands = CutBands(dispatch.width, dispatch.height);
    // An empty grid counts as done: Prepare is not called and nothing traps.
    if (bands.empty()) return;
    std::shared_ptr<const void> prepared;
    try {
        prepared = encoder.pipeline_->function->Prepare(dispatch);
    } catch (...) {
        trapped = true;
        return;
    }

    // No more workers than bands: two bands on eight threads use two.
    const int32_t workers = int32_t(std::min<size_t>(
        bands.size(),
        size_t(std::max(1, shared_->workers.load() > 0 ? shared_->workers.load() : vesk::NMaxThread()))));
    std::atomic<size_t> next{0};
    std::atomic<bool> trap{false};
    // Sized once up front, because params keeps pointers into it.
    std::vector<TWorkerRecord> records(static_cast<size_t>(workers));
    std::vector<void*> params;
    for (int32_t w = 0; w < workers; ++w) {
        records[size_t(w)] = {
            encoder.pipeline_->function.get(), &dispatch, prepared.get(), &bands, &next, &trap, &cancel_, w};
        params.push_back(&records[size_t(w)]);
    }
    vesk::NRunInfo info(&WorkerMain);
    vesk::NRunTask(&info, params);
    if (trap.load()) trapped = true;
}

void CCommandQueue::CancelAndJoin()
{
    std::vector<vesk::CPlatformThread> runners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_.store(true);
        runners.swap(runners_);
    }
    // Joined without the lock, which a runner needs to finish its buffer and to leave; holding it
    // here would deadlock.
    if (!runners.empty()) vesk::WaitPlatformThreads(runners.data(), int(runners.size()));
    std::lock_guard<std::mutex> lock(mutex_);
    // Whatever a runner had not reached is given up.
    for (CCommandBuffer* b : pending_)
        b->status_.store(CommandBufferError, std::memory_order_release);
    pending_.clear();
    running_ = false;
    done_.notify_all();
}

} // namespace kv_metal
