// Huge-page runs for the tile stores of the plain allocation path (16, 64 and 128 KiB blocks).
//
// Opening a document writes every one of its tiles into memory the process has not touched yet. Taken from
// the C heap a block at a time, each 4 KiB page of it then costs the system a separate fault (a page
// allocation, its zeroing and a trap), and with several workers decoding at once those faults meet on the
// system's page lists: for a large document they cost more than decoding its pixels. Here tile blocks are
// carved instead from 2 MiB runs, aligned to 2 MiB, of one address range reserved at the first tile and
// advised for huge pages, so that where the system has a huge page to spare a whole run costs one fault.
//
// A run serves one block size at a time; its free blocks are marked in a bitmap beside it, never inside the
// blocks, so that a wholly free run can be given back to the system (its pages discarded, the addresses
// kept for a later run) without anything of the allocator living in it. Free blocks stay mapped for the next
// tile, up to a limit: a run that becomes wholly free while more than the limit is free is given back at
// once, and ReleaseFree gives back every wholly free run. When the range is full, or cannot be had, Take
// yields null and the caller takes the block from the C heap as before.
//
// Any thread may take and give blocks; each block size has its own lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

class CTileRuns
{
public:
    static constexpr size_t kRunSize = size_t(2) << 20;

    // reserve: bytes of address range to reserve at the first Take (rounded down to whole runs; under a
    // limit on the address space no more than half of what it leaves then); limit: bytes of free blocks
    // kept mapped.
    CTileRuns(size_t reserve, int64_t limit);
    ~CTileRuns();
    CTileRuns(const CTileRuns&) = delete;
    CTileRuns& operator=(const CTileRuns&) = delete;

    // Whether blocks of this many bytes are served at all.
    static bool Serves(size_t size) { return Class(size) >= 0; }
    // A block of `size` bytes (one of the served sizes), aligned to its size; null when no run can be had.
    // Its content is undefined, as a block fresh from the C heap.
    void* Take(size_t size);
    // Whether p lies in the reserved range, so that it came from Take.
    bool Owns(const void* p) const
    {
        const uintptr_t base = base_.load(std::memory_order_acquire);
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return base && a >= base && a - base < bytes_;
    }
    // Returns a block from Take, with the size it was taken with, from any thread.
    void Give(void* p, size_t size);
    // Gives every wholly free run back to the system; returns the bytes given back.
    int64_t ReleaseFree();

    int64_t FreeBytes() const { return free_.load(std::memory_order_relaxed); }
    // Bytes of the runs open for access now (carved and not given back), free blocks in them included:
    // what the runs hold of the system's memory beside the C heap.
    int64_t MappedBytes() const { return inUse_.load(std::memory_order_relaxed); }
    int64_t Limit() const { return limit_; }

private:
    static constexpr int kClasses = 3;

    struct TRun
    {
        std::atomic<int> cls{-1}; // the size class it serves; -1 while unused or given back
        uint64_t bits[2] = {};    // free blocks, under the class lock
        int free = 0;
        bool listed = false; // in its class's list of runs with a free block
    };

    struct TClass
    {
        std::mutex mutex;
        std::vector<uint32_t> partial; // runs with a free block
    };

    static int Class(size_t size);
    static int BlocksPerRun(int c);
    uint8_t* RunAddress(uint32_t run) const
    {
        return reinterpret_cast<uint8_t*>(base_.load(std::memory_order_relaxed) + size_t(run) * kRunSize);
    }
    // A run carved for class c with every block free, or false; the class lock is held.
    bool NewRun(int c, uint32_t& run);
    // Discards the pages of a wholly free run and puts it with the unused ones; the class lock is held and
    // the run is taken out of the class's list by the caller.
    void Retire(uint32_t run);
    bool Reserve();

    const size_t wanted_;
    const int64_t limit_;
    std::atomic<uintptr_t> base_{0};
    size_t bytes_ = 0; // of the reserved range, set before base_ is published
    void* mapping_ = nullptr;
    size_t mapped_ = 0;
    uint32_t runCount_ = 0;
    std::unique_ptr<TRun[]> runs_;
    std::atomic<int64_t> free_{0};
    std::atomic<int64_t> inUse_{0}; // bytes of the runs open for access
    TClass classes_[kClasses];
    std::mutex unusedMutex_; // guards next_, unused_ and the reservation
    uint32_t next_ = 0;      // first run never carved
    std::vector<uint32_t> unused_;
    bool reserveTried_ = false;
};

} // namespace vesk
