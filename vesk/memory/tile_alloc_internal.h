// Tile allocator: serves the three block sizes of 128 x 128-pixel tile stores (16, 64 and 128 KiB) from
// per-thread chunks, without locks on the common path.
//
// Memory comes from the system in 16 MiB segments aligned to 16 MiB, each cut into eight 2 MiB chunks, so
// the chunk and segment of any block are found by masking its address. A chunk serves one block size at a
// time and is owned by at most one thread, which pops and pushes its local free list with plain stores;
// every other thread frees onto the chunk's lock-free remote list, which the owner takes over as a whole.
// Exhausted chunks and the chunks of ended threads go back to per-segment pools and are reused before new
// memory is taken; whole segments go back to the system only through TryReclaimTileSegment.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/memory/tile_alloc.h"

namespace vesk {

namespace tile_allocator {

constexpr size_t kChunkSize = size_t(2) << 20;
constexpr size_t kSegmentSize = size_t(16) << 20;
constexpr int kChunksPerSegment = int(kSegmentSize / kChunkSize);

// Text key -> count, in ascending byte order of the keys.
using TileAllocatorStats = std::map<std::string, size_t>;

// The header of a 2 MiB chunk, in the first 32 bytes of its first block slot. A free block's first word
// points to the next free block.
struct Chunk
{
    std::atomic<uint64_t> owner{0}; // identity of the allocating thread; 0 when unowned
    void* local = nullptr;          // touched by the owner only
    std::atomic<void*> remote{nullptr};
    size_t blockSize = 0; // 0 while never carved

    static Chunk* Of(const void* block);
    // Sets the block size and links every whole slot after the header slot, in ascending order.
    void Carve(size_t size);
    size_t BlocksPerChunk() const { return blockSize ? kChunkSize / blockSize - 1 : 0; }
    bool HasFreeBlock() const { return local || remote.load(std::memory_order_acquire); }
    // Unowned and without an outstanding block (or never carved): may be re-carved or released.
    bool IsCompletelyFree() const;
    size_t LocalCount() const;
    size_t RemoteCount() const;
    void CollectStats(TileAllocatorStats& stats) const;
};
static_assert(sizeof(Chunk) == 32, "the chunk header fills 32 bytes");

// First-in first-out queue of pointers.
template <class T> class Queue
{
public:
    bool empty() const { return items.empty(); }
    size_t size() const { return items.size(); }
    T* front() const { return items.front(); }
    void pop_front() { items.pop_front(); }
    void push_back(T* p) { items.push_back(p); }
    // Removes the front element and appends it to out.
    void PopWith(std::vector<T*>& out)
    {
        out.push_back(items.front());
        items.pop_front();
    }
    std::deque<T*> items;
};

// The elements taken from one queue with PopWith; they go back to its end, in their order, when the holder
// is destroyed, so a walk restores the queue even when an exception leaves it.
template <class T> class ScopedQueueVector
{
public:
    explicit ScopedQueueVector(Queue<T>& q) : queue(q) {}
    ~ScopedQueueVector()
    {
        for (T* p : items)
            queue.push_back(p);
    }
    ScopedQueueVector(const ScopedQueueVector&) = delete;
    ScopedQueueVector& operator=(const ScopedQueueVector&) = delete;
    Queue<T>& queue;
    std::vector<T*> items;
};

// The chunks of one segment that serve one block size and have no owner.
class ChunkPool
{
public:
    explicit ChunkPool(size_t size) : blockSize(size) {}
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    Chunk* TryAllocateChunk();
    Chunk* TryAllocateChunkSlowPath();
    Chunk* TryStealChunk();
    Chunk* TryStealFromQueue(Queue<Chunk>& queue);
    void FreeChunk(Chunk* chunk);
    void CollectStats(TileAllocatorStats& stats);

    size_t blockSize;
    NMutex availableMutex;
    NMutex fullMutex;
    Queue<Chunk> available; // returned while they still had a free block
    Queue<Chunk> full;      // returned without any free block
};

// Bookkeeping of a 16 MiB segment; it lives in chunk 0's header slot, right after that chunk's header.
class Segment
{
public:
    Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    static Segment* Of(const void* address);
    uint8_t* Base() { return reinterpret_cast<uint8_t*>(this) - sizeof(Chunk); }
    Chunk* ChunkAt(int index) { return reinterpret_cast<Chunk*>(Base() + size_t(index) * kChunkSize); }

    Chunk* TryAllocateChunk(size_t size);
    ChunkPool* GetChunkPool(size_t size);
    Chunk* TryStealChunkFromOtherPool(size_t size);
    void SetupChunks();
    bool CanReclaim();
    void CollectStats(TileAllocatorStats& stats);

    NMutex poolMutex;
    std::map<size_t, ChunkPool> pools;
    NMutex unusedMutex;
    Queue<Chunk> unused; // never carved
};

// Owns one aligned allocation.
class ScopedAMalloc
{
public:
    explicit ScopedAMalloc(void* p = nullptr) : ptr(p) {}
    ~ScopedAMalloc();
    ScopedAMalloc(ScopedAMalloc&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    ScopedAMalloc& operator=(ScopedAMalloc&& other) noexcept;
    ScopedAMalloc(const ScopedAMalloc&) = delete;
    ScopedAMalloc& operator=(const ScopedAMalloc&) = delete;
    void* Release();
    void* ptr;
};

// Owns one segment: its memory and the Segment constructed in it.
class ScopedSegment
{
public:
    explicit ScopedSegment(ScopedAMalloc memory, Segment* segment) : mem(std::move(memory)), seg(segment) {}
    ~ScopedSegment();
    ScopedSegment(ScopedSegment&& other) noexcept : mem(std::move(other.mem)), seg(other.seg)
    {
        other.seg = nullptr;
    }
    ScopedSegment& operator=(ScopedSegment&& other) noexcept;
    ScopedSegment(const ScopedSegment&) = delete;
    ScopedSegment& operator=(const ScopedSegment&) = delete;
    Segment* Get() const { return seg; }

private:
    void Destroy();
    ScopedAMalloc mem;
    Segment* seg;
};

class SegmentsContainer
{
public:
    // Raises std::bad_alloc when the system gives no memory.
    Segment* AddNewSegment();
    // Keeps, in order, the segments not in reclaim and releases the others.
    void ReclaimSegments(const std::vector<Segment*>& reclaim);
    size_t size() const { return segments.size(); }

private:
    std::vector<ScopedSegment> segments;
};

class Heap
{
public:
    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // A chunk carved for size with at least one free block, taken out of circulation and given to owner
    // before the heap mutex is released. Raises std::bad_alloc when a new segment is needed and none can
    // be had.
    Chunk* AllocateChunk(size_t size, uint64_t owner = 0);
    // Releases every segment whose eight chunks are unowned and free.
    void ReclaimSegmentsWL();
    void CollectStats(TileAllocatorStats& stats);

private:
    void ReclaimSegmentsFromQueue(Queue<Segment>& queue, std::vector<Segment*>& reclaim);

    NMutex mutex;
    SegmentsContainer segments;
    Queue<Segment> freeSegments; // expected to yield chunks
    Queue<Segment> fullSegments;
    size_t skipCount = 0;
    size_t skipLimit = 10;
};

} // namespace tile_allocator

// One thread's cache for one block size. Every thread has three, created at its first tile-size request
// and destroyed at its exit, which hands the current chunk back so that its blocks stay valid.
class ThreadLocalTileAllocator
{
public:
    // heap null: the process-wide tile heap.
    explicit ThreadLocalTileAllocator(size_t blockSize, tile_allocator::Heap* heap = nullptr);
    ~ThreadLocalTileAllocator();
    ThreadLocalTileAllocator(const ThreadLocalTileAllocator&) = delete;
    ThreadLocalTileAllocator& operator=(const ThreadLocalTileAllocator&) = delete;

    // A block owned by the calling thread's chunk. Raises std::bad_alloc when no memory can be had.
    void* AllocateBlock();
    // Gives the current chunk back to its pool.
    void ReleaseChunk();

    // The calling thread's cache for a tile size (16,384, 65,536 or 131,072), over the process-wide heap.
    static ThreadLocalTileAllocator& ForThread(size_t blockSize);
    // Returns a block of any of the three sizes to its chunk, from any thread.
    static void FreeBlock(void* block);
    // Non-zero and unique among the live threads.
    static uint64_t ThreadIdentity();

private:
    size_t blockSize;
    tile_allocator::Chunk* current = nullptr;
    tile_allocator::Heap* heap;
};

inline bool IsTileBlockSize(size_t size)
{
    return size == 16384 || size == 65536 || size == 131072;
}

// Adds the process-wide heap's counts to stats. Meant for a quiescent allocator: counts taken while other
// threads allocate are approximate.
void CollectTileAllocStats(tile_allocator::TileAllocatorStats& stats);

} // namespace vesk
