// The one memory check of the open roads: every opener asks it before it allocates what a file asks for, so
// that a file that would need more memory than the machine has free is refused with its size named,
// instead of the kernel ending the program (and every open document with it) part way through.
#pragma once

#include <cstdint>

namespace vesk {

// Bytes the process can still take: the kernel's MemAvailable, and no more than the address-space limit
// (ulimit -v) leaves above the process's present size. UINT64_MAX when neither can be read.
uint64_t NAvailableMemoryBytes();
// The room that the address-space limit (ulimit -v) leaves above the process's present size; UINT64_MAX
// when there is no limit or it cannot be read.
uint64_t NAddressSpaceRoomBytes();

// What one open may still allocate, read once when the open starts; each allocation the open makes for the
// file is taken from it first.
class COpenBudget
{
public:
    // A share of what was free is kept back for the rest of the program (its view, its undo, its caches).
    static constexpr uint64_t kReserveBytes = uint64_t(64) << 20;

    COpenBudget();
    explicit COpenBudget(uint64_t available) : available(available) {}

    // False, taking nothing, when bytes more would pass what is free; Needed() then says how much the open
    // wanted in all.
    bool Take(uint64_t bytes);
    void Give(uint64_t bytes) { used = bytes < used ? used - bytes : 0; }
    // The allocator refused what the budget still allowed (another thread took the room, or an
    // allocation the open could not count ahead): the open is refused as one the budget refused, naming
    // what it had counted. That is no more than was free, so the words say the memory ran out rather
    // than a need nobody knows raised to just past what was free.
    void Exhausted()
    {
        refused = true;
        if (needed < used) needed = used;
    }

    // The open was refused and has counted what it needs at the least: Needed() says that, whatever was
    // asked for when the room ran out (which follows the room). A count not past what is free says the
    // room ran out although the count fitted, and the refusal names no need.
    void RefuseNeeding(uint64_t bytes)
    {
        refused = true;
        needed = bytes;
    }

    uint64_t Used() const { return used; }
    uint64_t Needed() const { return needed; }
    uint64_t Available() const { return available; }
    bool Refused() const { return refused; }

private:
    uint64_t available = 0;
    uint64_t used = 0;
    uint64_t needed = 0;
    bool refused = false;
};

} // namespace vesk
