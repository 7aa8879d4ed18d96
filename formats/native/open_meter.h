// What an open of a layered document builds, counted against its memory budget. What the file declares is
// taken before it is made: every layer's and mask's grids for its declared size, the painted tiles of each
// pixel entry. What the open then really grows (the C heap and the tile stores' runs beside it, and under an
// address-space limit the space mapped) is taken as it goes, less what was taken ahead for it, so that a
// part the declaration does not foresee still counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "vesk/memory/image_runs.h"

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

// Bytes the process holds for images and everything else: the heap and the runs that tile stores are
// carved from, which the heap's count never sees.
inline uint64_t NOpenMemoryInUse()
{
    const int64_t runs = NImageRunBytes();
    return NHeapInUse() + uint64_t(runs > 0 ? runs : 0);
}

// Bytes of address space the process has mapped, as the kernel counts them against RLIMIT_AS; 0 when
// they cannot be read.
inline uint64_t NAddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Whether an address-space limit (ulimit -v) is in force: then what counts is the space mapped, which
// grows by more than the heap (a thread's stack and malloc arena, the tile runs).
inline bool NAddressSpaceCapped()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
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
    explicit CBudgetMeter(COpenBudget& budget)
        : budget(budget), high(NOpenMemoryInUse()), capped(NAddressSpaceCapped()),
          highSpace(capped ? NAddressSpaceInUse() : 0)
    {
    }

    // Bytes the file declares the open will make, taken before any of them is made; the growth they
    // cause is not taken again. Throws TOverBudget.
    void Take(uint64_t bytes)
    {
        if (!budget.Take(bytes)) throw TOverBudget();
        ahead += bytes;
        aheadInSpace += bytes;
    }
    // Tiles of that depth about to be decoded, as Take.
    void TakeTiles(uint64_t tiles, int depth) { Take(tiles * NTileBytes(depth)); }
    // Takes what the process grew past its highest mark since counting started, less what was taken
    // ahead, so that what the open frees on the way is not counted again; throws TOverBudget. Under an
    // address-space limit the mapped space is counted too, and the larger growth taken.
    void Charge()
    {
        uint64_t grown = Growth(NOpenMemoryInUse(), high, ahead);
        if (capped) grown = std::max(grown, Growth(NAddressSpaceInUse(), highSpace, aheadInSpace));
        if (grown > 0 && !budget.Take(grown)) throw TOverBudget();
    }

private:
    // What a count grew past its highest mark, less what was taken ahead for it; moves the mark.
    static uint64_t Growth(uint64_t now, uint64_t& mark, uint64_t& ahead)
    {
        if (now <= mark) return 0;
        uint64_t grown = now - mark;
        mark = now;
        const uint64_t known = std::min(grown, ahead);
        ahead -= known;
        return grown - known;
    }

    COpenBudget& budget;
    uint64_t high = 0;
    uint64_t ahead = 0;
    bool capped = false;
    uint64_t highSpace = 0;
    uint64_t aheadInSpace = 0;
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
