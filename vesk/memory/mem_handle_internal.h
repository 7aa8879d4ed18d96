// Pageable memory handles and the paging file, used by NImageHMalloc while image handles are on.
//
// A pageable handle keeps its block in process memory while resident image memory stays below the high
// watermark. Above it, the blocks of unlocked handles are written to the paging file and their memory is
// released; a paged-out block comes back, as a shared read-write mapping of its place in the file, the
// next time its handle is locked. Handles given back are parked and reused before new memory is taken,
// and parked memory is released before anything is written out. Blocks are whole 64 KiB pages; small
// sizes are slots of larger master blocks.
//
// Lock order: size table, allocator, handle (purging only try-locks handles), paging file, hole list.
// NormalHandle::Lock holds its handle while it trims and remaps; that cannot deadlock because purging
// skips any handle it cannot lock at once. A handle with a lock period in progress is never paged out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

namespace paged_allocator {
class NormalHandleAllocator;
class PagerMapper;
constexpr size_t kPageSize = 65536;
} // namespace paged_allocator

// A block of whole pages, in heap memory (state 0), mapped from the paging file (1) or only in the file
// (2); 3 while it is being destroyed.
class NormalHandle : public NMemHandle
{
public:
    enum { kHeap = 0, kMapped = 1, kPagedOut = 2, kDestroyed = 3 };

    NormalHandle(uint8_t* memory, size_t bytes, paged_allocator::NormalHandleAllocator* allocator);
    ~NormalHandle() override; // the block has been released by FinalizeMemory before
    NormalHandle(const NormalHandle&) = delete;
    NormalHandle& operator=(const NormalHandle&) = delete;

    // Brings a paged-out block back first. Raises std::runtime_error when it cannot be mapped; the handle
    // then stays paged out and unlocked.
    uint8_t* Lock() override;
    void Unlock() override;
    bool IsPagedHandle() override { return true; }

    // 0 not paged out (locked, busy or the file could not take it), 1 a mapped view was dropped, 2 heap
    // memory was written to the file and released.
    int TryPurgeMemory(paged_allocator::PagerMapper& mapper);
    // Releases the block and its file pages whatever the state; returns the state found.
    int FinalizeMemory(paged_allocator::PagerMapper& mapper);

    size_t Size() const { return size; }
    int State();
    int LockCount() const { return lockCount.load(); }

protected:
    friend class paged_allocator::NormalHandleAllocator;

    uint8_t* data;
    size_t size;
    std::atomic<int32_t> lockCount{0};
    int64_t fileOffset = 0;
    int state = kHeap;
    paged_allocator::NormalHandleAllocator* owner;
    NMutex mutex;
};

// A block shared by slaves of one slot size; the bitmap (set = free) is guarded by the mutex of the
// master allocator.
class MasterHandle : public NormalHandle
{
public:
    MasterHandle(uint8_t* memory, size_t bytes, paged_allocator::NormalHandleAllocator* allocator,
                 size_t slotBytes);

    size_t SlotSize() const { return slotSize; }
    int SlotCount() const { return slotCount; }
    // Clears the lowest set bit and returns its index; -1 when no slot is free.
    int TakeFirstFreeSlot();
    bool IsSlotFree(size_t index) const { return index < freeSlots.size() && freeSlots[index]; }
    void SetSlotFree(size_t index) { freeSlots[index] = true; }
    size_t FreeSlotCount() const;
    bool AllSlotsFree() const { return FreeSlotCount() == size_t(slotCount); }

private:
    size_t slotSize;
    int slotCount;
    std::vector<bool> freeSlots;
};

// One slot of a master; locking it locks the master.
class SlaveHandle : public NMemHandle
{
public:
    SlaveHandle(MasterHandle* m, int32_t bytesFromStart) : master(m), offset(bytesFromStart) {}
    uint8_t* Lock() override { return master->Lock() + offset; }
    void Unlock() override { master->Unlock(); }
    bool IsPagedHandle() override { return true; }

    MasterHandle* master;
    int32_t offset;
};

namespace paged_allocator {

// The holes of the paging file: file offset -> length in pages. Adjacent holes are always merged.
class FreeList
{
public:
    // The first hole, in ascending offset, that is long enough; a longer one gives away its tail. -1
    // when none fits.
    int64_t AllocFreePage(size_t pages);
    void FreePage(int64_t offset, size_t pages);
    std::map<int64_t, size_t> Holes();

private:
    NMutex mutex;
    std::map<int64_t, size_t> holes;
};

// The paging file. It only grows; freed pages become holes that later blocks reuse.
class PagerMapper
{
public:
    static constexpr const char* kFileName = "_libvesk_pager_.dat";

    PagerMapper() = default;
    ~PagerMapper(); // closes and removes the file
    PagerMapper(const PagerMapper&) = delete;
    PagerMapper& operator=(const PagerMapper&) = delete;

    // Creates this process's paging file in folder (a private folder, path ending in a separator), after
    // removing files left there by runs that have ended. The name starts with kFileName and is unique to
    // the process; the file is created exclusively, never through a link. Raises std::runtime_error
    // "can't open file " with the path.
    void Open(const nstring& folder);
    // Writes pages x 64 KiB bytes and returns their file offset. Raises std::runtime_error
    // "fail to enlarge paging file." or "fail to write paging file." (the pages go back to the holes).
    int64_t StorePage(const void* memory, size_t pages);

    int Descriptor() const { return fd; }
    int64_t FileLength();
    const nstring& Path() const { return path; }
    FreeList& Holes() { return freeList; }

private:
    int fd = -1;
    int64_t fileLength = 0;
    nstring path;
    nstring openedIn;    // the folder Open was given
    int signalSlot = -1; // in the table of what an end by a signal removes
    NMutex mutex;
    FreeList freeList;
};

class HandleAllocator
{
public:
    enum { kNormal = 0, kMaster = 1, kSlave = 2 };
    virtual ~HandleAllocator() = default;
    virtual NMemHandle* AllocHandle(HeapStats& stats) = 0;
    virtual void FreeHandle(NMemHandle* handle) = 0;
    // Releases parked handles until goal bytes of memory are released; returns the bytes released.
    virtual int64_t CleanFreeList(HeapStats& stats, int64_t goal) = 0;
    // Pages unlocked handles out until goal bytes are paged out; returns the bytes paged out.
    virtual int64_t PurgeHandles(HeapStats& stats, int64_t goal) = 0;
    // Releases every parked handle; whether nothing is left.
    virtual bool TryCleanUp(HeapStats& stats) = 0;
    virtual int GetAllocatorType() const = 0;
    virtual void DebugDump(std::basic_ostream<nchar>& out) = 0;
};

// Handles of one size in whole pages.
class NormalHandleAllocator : public HandleAllocator
{
public:
    NormalHandleAllocator(PagerMapper* pager, size_t pagesPerHandle);
    ~NormalHandleAllocator() override; // releases the parked handles
    NormalHandleAllocator(const NormalHandleAllocator&) = delete;
    NormalHandleAllocator& operator=(const NormalHandleAllocator&) = delete;

    NMemHandle* AllocHandle(HeapStats& stats) override { return AllocNormalHandle(stats); }
    void FreeHandle(NMemHandle* handle) override;
    int64_t CleanFreeList(HeapStats& stats, int64_t goal) override;
    int64_t PurgeHandles(HeapStats& stats, int64_t goal) override;
    bool TryCleanUp(HeapStats& stats) override;
    int GetAllocatorType() const override { return kNormal; }
    void DebugDump(std::basic_ostream<nchar>& out) override;
    virtual NormalHandle* CreateHeapHandle(uint8_t* memory);

    // A parked handle, as it is (content undefined), or a new one. Raises std::bad_alloc.
    NormalHandle* AllocNormalHandle(HeapStats& stats);
    // Parks the handle; the counters do not change until it is released.
    void FreeNormalHandle(NormalHandle* handle);
    // Maps a paged-out handle's pages back; raises std::runtime_error and leaves it paged out on failure.
    uint8_t* RemapHandle(NormalHandle* handle, int64_t offset, size_t pages);
    void DebugDumpWithoutType(std::basic_ostream<nchar>& out);

    size_t PagesPerHandle() const { return pages; }
    size_t HandleSize() const { return pages * kPageSize; }
    size_t ResidentCount();
    size_t PagedOutCount();
    size_t FreeListLength();

protected:
    friend class SlaveHandleAllocator;

    PagerMapper* mapper;
    size_t pages;
    NMutex mutex;
    std::set<NormalHandle*> resident; // block in memory, heap or mapped
    std::set<NormalHandle*> pagedOut;
    std::deque<NormalHandle*> freeList; // parked, oldest first
};

class MasterHandleAllocator : public NormalHandleAllocator
{
public:
    MasterHandleAllocator(PagerMapper* pager, size_t pagesPerHandle, size_t slotBytes);
    int GetAllocatorType() const override { return kMaster; }
    NormalHandle* CreateHeapHandle(uint8_t* memory) override;
    void DebugDumpMaster(std::basic_ostream<nchar>& out);
    size_t SlotSize() const { return slotSize; }

private:
    size_t slotSize;
};

// Small sizes: slots of master blocks. The live set holds the masters with a free and a used slot.
class SlaveHandleAllocator : public HandleAllocator
{
public:
    SlaveHandleAllocator(PagerMapper* pager, size_t pagesPerMaster, size_t slotBytes);

    NMemHandle* AllocHandle(HeapStats& stats) override { return AllocSlave(stats); }
    void FreeHandle(NMemHandle* handle) override { FreeSlave(static_cast<SlaveHandle*>(handle)); }
    int64_t CleanFreeList(HeapStats& stats, int64_t goal) override;
    int64_t PurgeHandles(HeapStats& stats, int64_t goal) override;
    bool TryCleanUp(HeapStats& stats) override;
    int GetAllocatorType() const override { return kSlave; }
    void DebugDump(std::basic_ostream<nchar>& out) override;

    SlaveHandle* AllocSlave(HeapStats& stats);
    // Raises std::runtime_error "Never reached here." for a slot that is already free.
    void FreeSlave(SlaveHandle* slave);

    MasterHandleAllocator& Masters() { return master; }
    size_t SlotsPerMaster() const { return master.HandleSize() / slotSize; }
    size_t LiveCount();

private:
    MasterHandleAllocator master;
    size_t slotSize;
    std::set<MasterHandle*> live;
};

// The allocator for a size other than 64 KiB.
std::unique_ptr<HandleAllocator> CreateHandleAllocator(PagerMapper* mapper, size_t size);

// The process-wide pageable allocator: the paging file, the built-in 64 KiB allocator and one allocator per
// other size.
class PagedHandleAllocator
{
public:
    // Made at first use, which creates the paging file. Raises std::runtime_error when it cannot.
    static PagedHandleAllocator* Get();

    NMemHandle* AllocHandle(size_t size, HeapStats& stats);
    void FreeHandle(NMemHandle* handle, size_t size);
    // Both aim at the record's trim goal, computed afresh for each allocator.
    int64_t CleanFreeList(HeapStats& stats);
    int64_t PurgeHandles(HeapStats& stats);
    // Releases up to amount bytes: parked handles first, then pages handles out in steps of at most
    // 16 MiB, asking cancel (when given) before each step.
    size_t TrimUnlockedMemory(HeapStats& stats, size_t amount, const std::function<bool()>& cancel);
    void DebugDump(std::basic_ostream<nchar>& out, HeapStats& stats);

    PagerMapper& Mapper() { return mapper; }
    NormalHandleAllocator& BuiltIn() { return builtIn; }

private:
    PagedHandleAllocator();
    static std::unique_ptr<PagedHandleAllocator> Create();

    PagerMapper mapper;
    NormalHandleAllocator builtIn;
    std::map<size_t, std::unique_ptr<HandleAllocator>> sizeTable;
    NMutex sizeMutex;

    static std::unique_ptr<PagedHandleAllocator> s_instance;
    static NMutex s_mutex;
    static std::atomic<bool> s_isInitialized;
};

} // namespace paged_allocator

} // namespace vesk
