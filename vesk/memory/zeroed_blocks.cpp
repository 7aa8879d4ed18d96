/*
 * Keeps freed blocks of four fixed sizes and hands them out again zeroed, with one background
 * thread doing the clearing. A block goes from Keep to the dirty list of its size, is cleared by
 * Run with the lock released, then joins the ready list that Take pops. Refill feeds the same
 * ready list from the source once a take has set the wanted flag. The held_ counters rise before a
 * block is listed and fall after it is unlisted, so they never run below the lists' contents.
 */
#include "vesk/memory/zeroed_blocks_internal.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "vesk/memory/poison_internal.h"

namespace vesk {

namespace {

constexpr size_t kSizes[CZeroedBlocks::kClasses] = {16384, 32768, 65536, 131072};

} // namespace

// A negative limit becomes 0, which makes Keep refuse every block. limit_ has to be declared
// before refill_, since the clamp reads it.
CZeroedBlocks::CZeroedBlocks(int64_t limit, TSource source, int64_t refill)
    : limit_(limit < 0 ? 0 : limit), source_(source),
      refill_(source ? std::clamp<int64_t>(refill, 0, limit_) : 0)
{
    // Room for every block the limit allows, so that keeping a block never allocates.
    for (int c = 0; c < kClasses; ++c) {
        // A limit of 1 MiB gives 64 slots for 16 KiB blocks and 8 for 128 KiB. held_ bounds both
        // lists together, so neither outgrows its slots.
        dirty_[c].reserve(size_t(limit_ / int64_t(kSizes[c])));
        ready_[c].reserve(size_t(limit_ / int64_t(kSizes[c])));
    }
}

CZeroedBlocks::~CZeroedBlocks()
{
    {
        // Set under the lock, so that the thread cannot check the flag, miss the notification and
        // then sleep for good. It still clears the dirty blocks before it exits, and the join
        // waits for that.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

int CZeroedBlocks::Class(size_t size)
{
    for (int c = 0; c < kClasses; ++c)
        if (size == kSizes[c]) return c;
    return -1;
}

void* CZeroedBlocks::Take(size_t size)
{
    const int c = Class(size);
    if (c < 0) return nullptr;
    // Without a refill nothing can be ready where nothing is held.
    if (refill_ == 0 && held_[c].load(std::memory_order_relaxed) <= 0) return nullptr;
    void* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_[c].empty()) {
            p = ready_[c].back();
            ready_[c].pop_back();
        }
        // Called on a miss as well, so the first take of a size already starts its refill.
        WantLocked(c);
    }
    if (!p) return nullptr;
    held_[c].fetch_sub(int64_t(size), std::memory_order_relaxed);
    NUnpoisonKeptMemory(p, size);
    return p;
}

void* CZeroedBlocks::TakeAny(size_t size)
{
    const int c = Class(size);
    if (c < 0 || held_[c].load(std::memory_order_relaxed) <= 0) return nullptr;
    void* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<void*>& from = dirty_[c].empty() ? ready_[c] : dirty_[c];
        if (from.empty()) return nullptr;
        p = from.back();
        from.pop_back();
    }
    held_[c].fetch_sub(int64_t(size), std::memory_order_relaxed);
    NUnpoisonKeptMemory(p, size);
    return p;
}

bool CZeroedBlocks::Keep(void* p, size_t size)
{
    const int c = Class(size);
    if (!p || c < 0) return false;
    // The place is claimed before the lock is taken and handed back on refusal. With a limit of
    // 65536, a fifth 16 KiB block raises the sum to 81920 and is refused.
    if (held_[c].fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size) > limit_) {
        held_[c].fetch_sub(int64_t(size), std::memory_order_relaxed);
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Comes before the poisoning, so that a refused block goes back to the caller still
    // accessible.
    if (!StartLocked()) {
        // Without the background thread nothing would ever clear it: the caller frees it as before.
        lock.unlock();
        held_[c].fetch_sub(int64_t(size), std::memory_order_relaxed);
        return false;
    }
    NPoisonKeptMemory(p, size);
    dirty_[c].push_back(p);
    wake_.notify_one();
    return true;
}

bool CZeroedBlocks::StartLocked()
{
    if (!started_) {
        // Set before the attempt, so a failed start is not tried again.
        started_ = true;
        try {
            thread_ = std::thread([this] { Run(); });
            running_ = true;
        } catch (const std::system_error&) {
            running_ = false;
        }
    }
    return running_;
}

void CZeroedBlocks::WantLocked(int c)
{
    // With a mark of 65536, three ready 16 KiB blocks make 49152 and ask for more; four do not.
    if (refill_ == 0 || wanted_[c] || int64_t(ready_[c].size()) * int64_t(kSizes[c]) >= refill_) return;
    wanted_[c] = true;
    if (StartLocked()) wake_.notify_one();
}

void CZeroedBlocks::Run()
{
    // Background work: the painting and decoding threads come first.
    (void)setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        int c = -1;
        for (int k = 0; k < kClasses && c < 0; ++k)
            if (!dirty_[k].empty()) c = k;
        // Freed blocks go first: Refill adds at most one block per call, so those freed meanwhile
        // are seen before the next.
        if (c < 0 && !stopping_ && Refill(lock)) continue;
        if (c < 0) {
            cleared_.notify_all();
            if (stopping_) break;
            wake_.wait(lock);
            continue;
        }
        void* p = dirty_[c].back();
        dirty_[c].pop_back();
        // The block is on neither list now: clearing_ makes WaitCleared wait for it, while Drain
        // passes it by.
        ++clearing_;
        lock.unlock();
        NUnpoisonKeptMemory(p, kSizes[c]);
        std::memset(p, 0, kSizes[c]);
        NPoisonKeptMemory(p, kSizes[c]);
        lock.lock();
        --clearing_;
        ready_[c].push_back(p);
    }
    running_ = false;
    cleared_.notify_all();
}

bool CZeroedBlocks::Refill(std::unique_lock<std::mutex>& lock)
{
    for (int c = 0; c < kClasses; ++c) {
        if (!wanted_[c]) continue;
        const int64_t size = int64_t(kSizes[c]);
        // Freed blocks still to clear count toward the mark: they will be ready first.
        const int64_t coming = int64_t(ready_[c].size() + dirty_[c].size()) * size;
        if (coming >= refill_) {
            wanted_[c] = false;
            continue;
        }
        // Keep raises this counter without the lock, so the place must be claimed before the
        // source is asked.
        if (held_[c].fetch_add(size, std::memory_order_relaxed) + size > limit_) {
            held_[c].fetch_sub(size, std::memory_order_relaxed);
            wanted_[c] = false;
            continue;
        }
        ++clearing_;
        lock.unlock();
        void* p = source_(kSizes[c]);
        if (p) {
            std::memset(p, 0, kSizes[c]);
            NPoisonKeptMemory(p, kSizes[c]);
        }
        lock.lock();
        --clearing_;
        if (p) {
            ready_[c].push_back(p);
        } else {
            // No memory to be had: the takers clear their own blocks until the next take asks again.
            held_[c].fetch_sub(size, std::memory_order_relaxed);
            wanted_[c] = false;
        }
        // True even on failure, because the lock was released and Run must look at the dirty lists
        // again; the dropped flag prevents endless retries.
        return true;
    }
    return false;
}

size_t CZeroedBlocks::Drain(void (*release)(void*, size_t))
{
    std::vector<void*> taken[kClasses];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int c = 0; c < kClasses; ++c) {
            wanted_[c] = false;
            // Copied and then cleared, not moved out, so the lists retain the capacity reserved in
            // the constructor.
            taken[c] = ready_[c];
            taken[c].insert(taken[c].end(), dirty_[c].begin(), dirty_[c].end());
            ready_[c].clear();
            dirty_[c].clear();
        }
    }
    size_t n = 0;
    for (int c = 0; c < kClasses; ++c)
        for (void* p : taken[c]) {
            held_[c].fetch_sub(int64_t(kSizes[c]), std::memory_order_relaxed);
            NUnpoisonKeptMemory(p, kSizes[c]);
            release(p, kSizes[c]);
            ++n;
        }
    return n;
}

void CZeroedBlocks::WaitCleared()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cleared_.wait(lock, [this] {
        // Without a running thread a wanted flag could stay set forever, so this test comes first.
        if (!running_) return true;
        if (clearing_ > 0) return false;
        for (int c = 0; c < kClasses; ++c)
            if (!dirty_[c].empty() || wanted_[c]) return false;
        return true;
    });
}

int64_t CZeroedBlocks::ReadyBytes(size_t size) const
{
    const int c = Class(size);
    if (c < 0) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t(ready_[c].size()) * int64_t(size);
}

} // namespace vesk
