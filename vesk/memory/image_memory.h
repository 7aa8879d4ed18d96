// Image memory: every block of pixel memory is obtained and returned here, as a raw block
// (NImageMalloc/NImageFree) or wrapped in a handle (NImageHMalloc/NImageHFree), together with the
// process-wide statistics record, the watermarks that decide when pageable memory is released, aligned
// allocation and the developer memory report.
//
// Two flags choose what stands behind the entry points: the tile allocator and the pageable handles. They
// are read once, at the first image allocation (or the first query of NIsTileAllocEnabled /
// NIsImageHandleEnabled), and stay fixed for the rest of the run, so a block is always freed by the path
// that allocated it. A change asked for later takes effect at the next start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>

#include "vesk/core/base.h"

namespace vesk {

// Requested settings; see the header comment for when they are read.
extern std::atomic<bool> NFLAGS_enable_tile_alloc; // initially on; NInitImageMemory switches it off
extern std::atomic<bool> NFLAGS_enable_img_handle; // initially off

// The settings in force for this run. Callers of NImageHMalloc test NIsImageHandleEnabled to know whether
// they hold a real handle (Lock/Unlock) or plain pixel memory.
bool NIsTileAllocEnabled();
bool NIsImageHandleEnabled();

extern std::atomic<int64_t> g_lowWaterMarkValue;  // 1.5 GiB
extern std::atomic<int64_t> g_highWaterMarkValue; // 5 GiB

// Image-memory statistics. The counters change only by atomic add and subtract; readers take them
// without a lock, so a trim decision may act on slightly stale values.
class HeapStats
{
public:
    std::atomic<int64_t> total{0};    // bytes of image memory accounted
    std::atomic<int64_t> malloced{0}; // the part of total held in process heap memory
    std::atomic<int64_t> purged{0};   // the part of total that lives only in the paging file
    std::atomic<int64_t> lowWatermark{0};
    std::atomic<bool> reload{true}; // take the watermark values over at the next comparison
    std::atomic<int64_t> highWatermark{0};
    NMutex sizeMutex;                   // guards sizeTable
    std::map<size_t, size_t> sizeTable; // rounded allocation size -> bytes

    int64_t Resident() const { return total.load() - purged.load(); }
    // Copies the watermark values when the reload flag is set, then clears it.
    void RefreshWatermarks();
    // Bytes to release so that resident memory falls back to 80 % of the high watermark; 0 while resident
    // memory is not above it.
    int64_t TrimGoal() const;
    // Whether blocks of this rounded size go to the pageable allocators rather than the plain heap.
    bool IsPagingTarget(size_t size);
};

// The owner of one block of image memory. The content is valid from Lock to the matching Unlock; the
// address may differ between lock periods.
class NMemHandle
{
public:
    virtual uint8_t* Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~NMemHandle() = default;
    virtual bool IsPagedHandle() { return true; }
};

// A handle over plain C-heap memory (released with free by the destructor).
class HeapHandle : public NMemHandle
{
public:
    explicit HeapHandle(uint8_t* data) : data_(data) {}
    ~HeapHandle() override;
    HeapHandle(const HeapHandle&) = delete;
    HeapHandle& operator=(const HeapHandle&) = delete;
    uint8_t* Lock() override { return data_; }
    void Unlock() override {}
    bool IsPagedHandle() override { return false; }

private:
    uint8_t* data_;
};

// Sizes are rounded up to a multiple of 8; a block is freed with the same size (or any size with the same
// rounding) it was allocated with. Null on failure; failures never raise the counters.
void* NImageMalloc(size_t n);
void NImageFree(void* p, size_t n); // null does nothing
// A block of n bytes (a tile store's size) that reads as zeros, when one is ready, else null and the caller
// takes one from NImageMalloc and clears it itself. Under the program's memory policy freed tile stores are
// cleared in advance by a background thread, so that a new tile need not be cleared by the thread that
// paints into it. Freed with NImageFree.
void* NImageTakeZeroed(size_t n);
// Until the tile stores freed so far have been cleared, for a caller that measures or checks what a new
// tile gets.
void NWaitZeroedImageMemory();
bool NImageMallocFailed(); // whether any raw allocation has failed since start

// With image handles off the result is not a handle but the raw block of NImageMalloc, to be used directly
// as pixel memory (null on failure). With them on it is a real handle.
NMemHandle* NImageHMalloc(size_t n);
void NImageHFree(NMemHandle* h, size_t n); // null does nothing

// posix_memalign; align is raised to the pointer size when smaller. Null on failure.
void* NAlignedMalloc(size_t size, size_t align);
void NAlignedFree(void* p);

// The current record, used by handle locking and trimming; the allocation entry points always count in the
// built-in record. Null restores the built-in record.
HeapStats* NImageHeapStats();
void NSetImageHeapStats(HeapStats* p);

int64_t NLowWatermark();
int64_t NHighWatermark();
void NSetLowWatermark(int64_t value);
void NSetHighWatermark(int64_t value);

// Releases pageable memory when the machine has less than 512 MiB available; returns the bytes released.
size_t NTrimImageMemoryForAvailableMemory(size_t available);
void NCheckImageMemoryPressure(size_t size); // reserved; does nothing

// The process's image-memory policy, set once by the program's start-up before the first image
// allocation: the shipped allocator choice (the tile allocator off, so image memory is plain memory: tile
// stores from huge-page runs of their own, everything else from the C heap)
// and C-heap thresholds under which blocks up to 32 MiB (tile stores, packed undo rows, pyramid levels)
// always come from the heap, and up to 64 MiB of free memory at the top of each heap arena stays
// mapped, so that freed memory is reused by the next edit instead of being given back and faulted in
// again; the threads share eight heap arenas (two under a limit on the address space), whose address
// space such a limit must hold. False when the image-memory mode was already fixed by an earlier
// allocation or the C library refused a threshold; the policy is then not (or not wholly) in force.
bool NInitImageMemory();
// Under a limit on the address space, what the tile range leaves to the rest of the program at the least:
// its libraries, heaps and the stacks of every thread, made or still to come. 0 (the default) leaves it
// what it holds when the range is reserved.
void NKeepAddressSpaceFromTileRange(uint64_t bytes);
// Whether NInitImageMemory has put its policy in force.
bool NImageMemoryPolicyInForce();
// Gives the free pages of the C heap back to the system, except what the policy keeps at the top of each
// worker's heap arena: called when a document closes, so that what its pixels held does not stay with the
// process.
void NReleaseFreeImageMemory();

// Asks the system to back the whole 2 MiB stretches of a freshly allocated block of at least 32 MiB (one
// that the C heap maps apart) with huge pages where it offers them, before the block is first written: a
// stream of tens of megabytes read into it then faults a few dozen times instead of once per 4 KiB page.
// Contents and ownership do not change; smaller blocks and systems without huge pages are left as they are.
void NAdviseHugePages(void* p, size_t n);

// Appends the developer memory report (wide characters in the application, narrow without Qt).
void NDebugMemoryDump(std::basic_ostream<nchar>& out);

} // namespace vesk
