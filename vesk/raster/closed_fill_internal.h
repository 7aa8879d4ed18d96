// Internal to the closed-area fill (closed_fill.cpp, closed_fill_bridge.cpp): pixel states, counted working
// memory, progress and phase timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "vesk/raster/closed_fill.h"

namespace vesk::closedfill {

using TIdx = int64_t;

enum : uint8_t {
    kFree = 0,
    kLine = 1,
    kGap = 2,
    kOutside = 3,
    kLeak = 4,
    kFilled = 5,
    kExcluded = 6,
    kPending = 7,
    kBridge = 8,
    kSmall = 9,
};

// The row of a pixel index without a 64-bit division, which the floods and walks would otherwise pay per
// pixel. The estimate through the reciprocal is off by at most one for indices below 2^52.
class CRowOf
{
public:
    explicit CRowOf(int64_t width) : w_(width), inv_(1.0 / static_cast<double>(width)) {}
    int64_t operator()(TIdx i) const
    {
        int64_t y = static_cast<int64_t>(static_cast<double>(i) * inv_);
        if (y * w_ > i) {
            --y;
        } else if ((y + 1) * w_ <= i) {
            ++y;
        }
        return y;
    }

private:
    int64_t w_;
    double inv_;
};

extern thread_local CClosedFillStats g_stats;

// Counted in g_stats; throws std::bad_alloc past the ceiling or when the system refuses.
void* WorkAllocate(size_t bytes);
void WorkRelease(void* p, size_t bytes);

template <class T> struct CWorkAlloc
{
    using value_type = T;
    CWorkAlloc() = default;
    template <class U> CWorkAlloc(const CWorkAlloc<U>&) {}
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(WorkAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { WorkRelease(p, n * sizeof(T)); }
    // Maps are written in full before they are read, so growing one leaves its elements uninitialised.
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    bool operator==(const CWorkAlloc&) const { return true; }
    bool operator!=(const CWorkAlloc&) const { return false; }
};

template <class T> using TWork = std::vector<T, CWorkAlloc<T>>;

template <class T> void Release(TWork<T>& v)
{
    TWork<T>().swap(v);
}

// Adds the time since the last switch to the running phase of g_stats.
class CPhaseTimer
{
public:
    CPhaseTimer() = default;
    ~CPhaseTimer();
    CPhaseTimer(const CPhaseTimer&) = delete;
    CPhaseTimer& operator=(const CPhaseTimer&) = delete;
    void Phase(int32_t phase);

private:
    int32_t phase_ = -1;
    double start_ = 0;
};

// Progress of one fill as percentages: each step owns a band, and reports a fraction of it. Once the
// callback has asked to cancel, every later report answers false.
class CFillProgress
{
public:
    explicit CFillProgress(TProgressCallback callback) : callback_(callback) {}

    bool Band(double lo, double hi)
    {
        lo_ = lo;
        hi_ = hi;
        return At(0.0);
    }
    bool At(double f);
    bool Rows(int64_t y, int64_t h) { return callback_ == nullptr || At(static_cast<double>(y) / h); }
    // For loops that visit many small items: a report every 1024 calls.
    bool Pixels(int64_t i, int64_t n)
    {
        if (callback_ == nullptr) return true;
        if ((++ticks_ & 1023) != 0) return !cancelled_;
        return At(static_cast<double>(i) / n);
    }
    bool Tick()
    {
        if (callback_ == nullptr) return true;
        if ((++ticks_ & 1023) != 0) return !cancelled_;
        return At(last_);
    }

private:
    TProgressCallback callback_;
    double lo_ = 0, hi_ = 0, last_ = 0;
    uint32_t ticks_ = 0;
    bool cancelled_ = false;
};

// false only when prog cancels.
bool Chamfer(uint16_t* map, int64_t width, int64_t height, CFillProgress* prog);

// The line-end bridging with progress and phase timing; false only when prog cancels. Throws
// std::bad_alloc.
bool BridgeEnds(uint8_t* state, const uint8_t* lines, const uint16_t* depth, int64_t width, int64_t height,
                int32_t gapLevel, CFillProgress* prog, CPhaseTimer* timer);

} // namespace vesk::closedfill
