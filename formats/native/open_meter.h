// What an open of a layered document has built so far, counted against its memory budget: the growth of
// the process heap, so that a layer is charged what it really takes in the image classes of the day (an
// empty layer little), plus the painted tiles the file declares, before they are made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>

#include <malloc.h>

#include "engine/base/open_memory.h"

namespace vesk {

// Bytes of the process heap in use.
inline uint64_t NHeapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
}

// The open ran past its budget; the open that catches it leaves nothing of the file behind.
struct TOverBudget : std::exception
{
    const char* what() const noexcept override { return "not enough free memory"; }
};

class CBudgetMeter
{
public:
    // Counting starts now.
    explicit CBudgetMeter(COpenBudget& budget) : budget(budget), high(NHeapInUse()) {}

    // Bytes about to be allocated for the file, taken before they are: painted tiles, which the image
    // memory keeps in runs of its own beside the heap; throws TOverBudget.
    void Take(uint64_t bytes)
    {
        if (!budget.Take(bytes)) throw TOverBudget();
    }
    // Takes what the heap grew past its highest mark since counting started (the tile grids, row caches and
    // the rest), so that what the open frees on the way is not counted again; throws TOverBudget.
    void Charge()
    {
        const uint64_t now = NHeapInUse();
        if (now <= high) return;
        const uint64_t grown = now - high;
        high = now;
        if (!budget.Take(grown)) throw TOverBudget();
    }

private:
    COpenBudget& budget;
    uint64_t high = 0;
};

// The meter of the open running on this thread, so that the element readers it calls (masks) count what
// they are about to decode; null outside an open.
inline CBudgetMeter*& NOpenMeterOfThread()
{
    static thread_local CBudgetMeter* meter = nullptr;
    return meter;
}

struct TOpenMeterScope
{
    CBudgetMeter* outer;
    explicit TOpenMeterScope(CBudgetMeter& meter) : outer(NOpenMeterOfThread())
    {
        NOpenMeterOfThread() = &meter;
    }
    ~TOpenMeterScope() { NOpenMeterOfThread() = outer; }
    TOpenMeterScope(const TOpenMeterScope&) = delete;
    TOpenMeterScope& operator=(const TOpenMeterScope&) = delete;
};

// Bytes of one 128 x 128 tile of that many bits per pixel.
inline uint64_t NTileBytes(int depth)
{
    return uint64_t(128) * 128 * uint64_t(depth) / 8;
}

// The tiles a tile block of the native documents declares (its first word), no more than its length can
// hold records for; 0 for anything shorter than a block.
inline uint64_t NDeclaredTiles(const uint8_t* data, int64_t length)
{
    if (data == nullptr || length < 8) return 0;
    const uint32_t count =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return std::min<uint64_t>(count, uint64_t(length - 8) / 16);
}

} // namespace vesk
