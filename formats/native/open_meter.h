// What an open of a layered document has built so far, counted against its memory budget: the growth of
// the process heap, so that a layer is charged what it really takes in the image classes of the day (an
// empty layer little), plus the painted tiles the file declares, before they are made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_OPEN_METER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_OPEN_METER_SANITIZER 1
#endif
#endif
#if KV_OPEN_METER_SANITIZER
#include <cstddef>
// Part of every sanitizer's runtime; g++ ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/base/open_memory.h"

namespace vesk {

// Bytes of the process heap in use: the C library's count, or the sanitizer's where one stands in for
// the C library's allocator.
inline uint64_t NHeapInUse()
{
#if KV_OPEN_METER_SANITIZER
    return uint64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
#endif
}

// Bytes of one 128 x 128 tile of that many bits per pixel.
inline uint64_t NTileBytes(int depth)
{
    return uint64_t(128) * 128 * uint64_t(depth) / 8;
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

    // Tiles of that depth about to be decoded, taken before they are made. Tiles of 8, 32 and 64 bits live in
    // the image memory's runs beside the heap; the others come from the heap, where Charge would see them
    // again: their bytes are kept back from the next growth. Throws TOverBudget.
    void TakeTiles(uint64_t tiles, int depth)
    {
        const uint64_t bytes = tiles * NTileBytes(depth);
        if (!budget.Take(bytes)) throw TOverBudget();
        if (depth != 8 && depth != 32 && depth != 64) aheadInHeap += bytes;
    }
    // Takes what the heap grew past its highest mark since counting started (the tile grids, row caches and
    // the rest), so that what the open frees on the way is not counted again; throws TOverBudget.
    void Charge()
    {
        const uint64_t now = NHeapInUse();
        if (now <= high) return;
        uint64_t grown = now - high;
        high = now;
        const uint64_t known = std::min(grown, aheadInHeap);
        aheadInHeap -= known;
        grown -= known;
        if (!budget.Take(grown)) throw TOverBudget();
    }

private:
    COpenBudget& budget;
    uint64_t high = 0;
    uint64_t aheadInHeap = 0;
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

// The tiles of an image of that size (a row layout fills them all).
inline uint64_t NTilesOf(int64_t width, int64_t height)
{
    return width > 0 && height > 0 ? uint64_t((width + 127) / 128) * uint64_t((height + 127) / 128) : 0;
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
