// What an open of a layered document has built so far, counted against its memory budget: the growth of
// the process heap, so that a layer is charged what it really takes in the image classes of the day (an
// empty layer little), plus the painted tiles the file declares, before they are made.
#pragma once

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
    explicit CBudgetMeter(COpenBudget& budget) : budget(budget), start(NHeapInUse()) {}

    // Bytes about to be allocated for the file, taken before they are: painted tiles, which the image
    // memory keeps in runs of its own beside the heap; throws TOverBudget.
    void Take(uint64_t bytes)
    {
        if (!budget.Take(bytes)) throw TOverBudget();
    }
    // Takes what the heap grew by since the last charge (the tile grids, row caches and the rest; another
    // thread of the open may have freed meanwhile: a shrunk heap takes nothing); throws TOverBudget.
    void Charge()
    {
        const uint64_t now = NHeapInUse();
        const uint64_t grown = now > start ? now - start : 0;
        start = now;
        if (!budget.Take(grown)) throw TOverBudget();
    }
    // Forgets the growth so far (what the open freed before the next step).
    void Restart() { start = NHeapInUse(); }

private:
    COpenBudget& budget;
    uint64_t start = 0;
};

} // namespace vesk
