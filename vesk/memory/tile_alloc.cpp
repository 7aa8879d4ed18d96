#include "vesk/memory/tile_alloc_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "vesk/memory/image_memory.h"

namespace vesk {

namespace tile_allocator {

namespace {

void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void SetNext(void* block, void* next)
{
    std::memcpy(block, &next, sizeof next);
}

// Length of a free list. Every link is checked to name a block slot of this chunk and the walk stops
// after the chunk's capacity, so a list that the owner changes during a statistics walk can give a wrong
// count but never a read outside the chunk.
size_t CountList(const Chunk* chunk, void* head)
{
    const size_t size = chunk->blockSize;
    const size_t limit = chunk->BlocksPerChunk();
    const auto base = reinterpret_cast<uintptr_t>(chunk);
    size_t count = 0;
    for (void* p = head; p && count < limit; p = NextOf(p)) {
        auto a = reinterpret_cast<uintptr_t>(p);
        if (a < base + size || a >= base + kChunkSize || (a - base) % size != 0) break;
        ++count;
    }
    return count;
}

void Add(TileAllocatorStats& stats, const char* key, size_t value)
{
    stats[key] += value;
}

} // namespace

Chunk* Chunk::Of(const void* block)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunkSize - 1));
}

void Chunk::Carve(size_t size)
{
    blockSize = size;
    local = nullptr;
    remote.exchange(nullptr);
    auto* base = reinterpret_cast<uint8_t*>(this);
    void* next = nullptr;
    // Linked from the top down so that the list runs in ascending address order.
    for (size_t offset = (kChunkSize / size - 1) * size; offset >= size; offset -= size) {
        SetNext(base + offset, next);
        next = base + offset;
    }
    local = next;
}

size_t Chunk::LocalCount() const
{
    return blockSize ? CountList(this, local) : 0;
}

size_t Chunk::RemoteCount() const
{
    return blockSize ? CountList(this, remote.load(std::memory_order_acquire)) : 0;
}

bool Chunk::IsCompletelyFree() const
{
    if (owner.load(std::memory_order_relaxed) != 0) return false;
    return blockSize == 0 || LocalCount() + RemoteCount() + 1 == kChunkSize / blockSize;
}

void Chunk::CollectStats(TileAllocatorStats& stats) const
{
    const size_t l = LocalCount();
    const size_t r = RemoteCount();
    Add(stats, "Chunk: total free block", (l + r) * blockSize);
    Add(stats, "Chunk: owner free block", l * blockSize);
    Add(stats, "Chunk: non-owner free block", r * blockSize);
    Add(stats, "Chunk: management block", blockSize);
}

Chunk* ChunkPool::TryAllocateChunk()
{
    {
        std::lock_guard<NMutex> lock(availableMutex);
        if (!available.empty()) {
            Chunk* c = available.front();
            available.pop_front();
            return c;
        }
    }
    return TryAllocateChunkSlowPath();
}

Chunk* ChunkPool::TryAllocateChunkSlowPath()
{
    std::lock_guard<NMutex> lock(fullMutex);
    if (full.empty()) return nullptr;
    // Other threads may have freed blocks into chunks that were full when they were returned.
    std::vector<Chunk*> candidates;
    std::vector<Chunk*> stillFull;
    while (!full.empty()) {
        Chunk* c = full.front();
        full.pop_front();
        (c->HasFreeBlock() ? candidates : stillFull).push_back(c);
    }
    for (Chunk* c : stillFull)
        full.push_back(c);
    if (candidates.empty()) return nullptr;
    Chunk* result = candidates.back();
    candidates.pop_back();
    if (!candidates.empty()) {
        std::lock_guard<NMutex> availableLock(availableMutex);
        for (Chunk* c : candidates)
            available.push_back(c);
    }
    return result;
}

Chunk* ChunkPool::TryStealChunk()
{
    {
        std::lock_guard<NMutex> lock(availableMutex);
        if (Chunk* c = TryStealFromQueue(available)) return c;
    }
    std::lock_guard<NMutex> lock(fullMutex);
    return full.empty() ? nullptr : TryStealFromQueue(full);
}

Chunk* ChunkPool::TryStealFromQueue(Queue<Chunk>& queue)
{
    for (auto it = queue.items.begin(); it != queue.items.end(); ++it) {
        Chunk* c = *it;
        if (c->IsCompletelyFree()) {
            queue.items.erase(it);
            return c;
        }
    }
    return nullptr;
}

void ChunkPool::FreeChunk(Chunk* chunk)
{
    if (chunk->HasFreeBlock()) {
        std::lock_guard<NMutex> lock(availableMutex);
        available.push_back(chunk);
    } else {
        std::lock_guard<NMutex> lock(fullMutex);
        full.push_back(chunk);
    }
}

void ChunkPool::CollectStats(TileAllocatorStats& stats)
{
    {
        std::lock_guard<NMutex> lock(availableMutex);
        Add(stats, "ChunkPool: FreeChunk Num", available.size());
    }
    std::lock_guard<NMutex> lock(fullMutex);
    Add(stats, "ChunkPool: FullChunk Num", full.size());
}

Segment::Segment() = default;

Segment* Segment::Of(const void* address)
{
    auto base = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(kSegmentSize - 1);
    return reinterpret_cast<Segment*>(base + sizeof(Chunk));
}

Chunk* Segment::TryAllocateChunk(size_t size)
{
    {
        std::lock_guard<NMutex> lock(unusedMutex);
        if (!unused.empty()) {
            Chunk* c = unused.front();
            unused.pop_front();
            c->Carve(size);
            return c;
        }
    }
    if (Chunk* c = GetChunkPool(size)->TryAllocateChunk()) return c;
    return TryStealChunkFromOtherPool(size);
}

ChunkPool* Segment::GetChunkPool(size_t size)
{
    std::lock_guard<NMutex> lock(poolMutex);
    return &pools.try_emplace(size, size).first->second;
}

Chunk* Segment::TryStealChunkFromOtherPool(size_t size)
{
    std::lock_guard<NMutex> lock(poolMutex);
    for (auto& [poolSize, pool] : pools) {
        if (poolSize == size) continue;
        if (Chunk* c = pool.TryStealChunk()) {
            c->Carve(size);
            return c;
        }
    }
    return nullptr;
}

void Segment::SetupChunks()
{
    std::lock_guard<NMutex> lock(unusedMutex);
    for (int i = 0; i < kChunksPerSegment; ++i) {
        if (i > 0) new (ChunkAt(i)) Chunk();
        unused.push_back(ChunkAt(i));
    }
}

bool Segment::CanReclaim()
{
    // The pool-table mutex is also held while an owner gives a chunk up, so a chunk is never seen
    // unowned here while its former owner is still handing it to a pool.
    std::lock_guard<NMutex> lock(poolMutex);
    for (int i = 0; i < kChunksPerSegment; ++i)
        if (!ChunkAt(i)->IsCompletelyFree()) return false;
    return true;
}

void Segment::CollectStats(TileAllocatorStats& stats)
{
    {
        std::lock_guard<NMutex> lock(unusedMutex);
        Add(stats, "Segment: Unused Chunk Num", unused.size());
    }
    std::lock_guard<NMutex> lock(poolMutex);
    for (auto& entry : pools)
        entry.second.CollectStats(stats);
    bool all = true;
    for (int i = 0; i < kChunksPerSegment; ++i) {
        const Chunk* c = ChunkAt(i);
        c->CollectStats(stats);
        Add(stats, "Chunk: vacancy", c->HasFreeBlock() ? 1 : 0);
        bool reclaimable = c->IsCompletelyFree();
        Add(stats, "Chunk: reclaimable", reclaimable ? 1 : 0);
        all = all && reclaimable;
    }
    Add(stats, "Segment: reclaimable", all ? 1 : 0);
}

ScopedAMalloc::~ScopedAMalloc()
{
    NAlignedFree(ptr);
}

ScopedAMalloc& ScopedAMalloc::operator=(ScopedAMalloc&& other) noexcept
{
    if (this != &other) {
        NAlignedFree(ptr);
        ptr = other.ptr;
        other.ptr = nullptr;
    }
    return *this;
}

void* ScopedAMalloc::Release()
{
    void* p = ptr;
    ptr = nullptr;
    return p;
}

ScopedSegment::~ScopedSegment()
{
    Destroy();
}

ScopedSegment& ScopedSegment::operator=(ScopedSegment&& other) noexcept
{
    if (this != &other) {
        Destroy();
        mem = std::move(other.mem);
        seg = other.seg;
        other.seg = nullptr;
    }
    return *this;
}

void ScopedSegment::Destroy()
{
    if (seg) {
        seg->~Segment();
        seg = nullptr;
    }
    mem = ScopedAMalloc();
}

Segment* SegmentsContainer::AddNewSegment()
{
    segments.reserve(segments.size() + 1);
    ScopedAMalloc mem(NAlignedMalloc(kSegmentSize, kSegmentSize));
    if (!mem.ptr) throw std::bad_alloc();
    auto* base = static_cast<uint8_t*>(mem.ptr);
    std::memset(base, 0, sizeof(Chunk));
    new (base) Chunk();
    auto* seg = new (base + sizeof(Chunk)) Segment();
    static_assert(sizeof(Chunk) + sizeof(Segment) <= 16384, "the bookkeeping fits the smallest header slot");
    ScopedSegment owned(std::move(mem), seg);
    seg->SetupChunks();
    segments.push_back(std::move(owned));
    return seg;
}

void SegmentsContainer::ReclaimSegments(const std::vector<Segment*>& reclaim)
{
    std::vector<ScopedSegment> kept;
    kept.reserve(segments.size());
    std::vector<ScopedSegment> gone;
    for (ScopedSegment& s : segments) {
        bool release = std::find(reclaim.begin(), reclaim.end(), s.Get()) != reclaim.end();
        (release ? gone : kept).push_back(std::move(s));
    }
    segments = std::move(kept);
}

Chunk* Heap::AllocateChunk(size_t size, uint64_t owner)
{
    std::lock_guard<NMutex> lock(mutex);
    // The owner is set before the heap mutex is released, so a concurrent reclaim never takes the
    // segment of a chunk that is about to be used.
    auto take = [owner](Chunk* c) {
        c->owner.store(owner, std::memory_order_relaxed);
        return c;
    };
    const size_t fullAtStart = fullSegments.size();
    while (!freeSegments.empty()) {
        Segment* seg = freeSegments.front();
        if (Chunk* c = seg->TryAllocateChunk(size)) return take(c);
        freeSegments.pop_front();
        fullSegments.push_back(seg);
    }
    if (skipCount > 0) {
        --skipCount;
    } else {
        if (fullAtStart > 0 && !fullSegments.empty()) {
            const size_t n = std::min(fullAtStart, fullSegments.size());
            ScopedQueueVector<Segment> tried(fullSegments);
            for (size_t i = 0; i < n; ++i) {
                Segment* seg = fullSegments.front();
                fullSegments.pop_front();
                if (Chunk* c = seg->TryAllocateChunk(size)) {
                    freeSegments.push_back(seg);
                    return take(c);
                }
                tried.items.push_back(seg);
            }
        }
        skipCount = std::min(skipLimit, fullSegments.size() / 5);
    }
    Segment* seg = segments.AddNewSegment();
    freeSegments.push_back(seg);
    return take(seg->TryAllocateChunk(size));
}

void Heap::ReclaimSegmentsFromQueue(Queue<Segment>& queue, std::vector<Segment*>& reclaim)
{
    std::vector<Segment*> all(queue.items.begin(), queue.items.end());
    queue.items.clear();
    for (Segment* seg : all) {
        if (seg->CanReclaim())
            reclaim.push_back(seg);
        else
            queue.push_back(seg);
    }
}

void Heap::ReclaimSegmentsWL()
{
    std::lock_guard<NMutex> lock(mutex);
    std::vector<Segment*> reclaim;
    ReclaimSegmentsFromQueue(freeSegments, reclaim);
    ReclaimSegmentsFromQueue(fullSegments, reclaim);
    segments.ReclaimSegments(reclaim);
}

void Heap::CollectStats(TileAllocatorStats& stats)
{
    std::lock_guard<NMutex> lock(mutex);
    Add(stats, "Heap: Segments", segments.size());
    Add(stats, "Heap: Free Segments", freeSegments.size());
    Add(stats, "Heap: Full Segments", fullSegments.size());
    for (Queue<Segment>* queue : {&freeSegments, &fullSegments}) {
        ScopedQueueVector<Segment> walked(*queue);
        while (!queue->empty())
            queue->PopWith(walked.items);
        for (Segment* seg : walked.items)
            seg->CollectStats(stats);
    }
}

namespace {

// The process-wide heap, made at the first tile request. Once it has released its segments at exit, late
// frees (from objects destroyed after it) and late chunk returns do nothing.
std::atomic<bool> g_tileHeapMade{false};
std::atomic<bool> g_tileHeapGone{false};

// Held while the heap is taken down at exit and while an ending thread gives its chunks back: a thread
// whose wait the exit did not see (a Qt thread reports finished before its thread-local destructors run)
// either returns its chunk before the segments go or finds the heap gone, never a segment being freed.
// Never destroyed, so it outlives every thread-local destructor.
NMutex& HeapLifeMutex()
{
    static NMutex* const mutex = new NMutex;
    return *mutex;
}

struct HeapHolder
{
    HeapHolder() { g_tileHeapMade.store(true); }
    ~HeapHolder()
    {
        std::lock_guard<NMutex> lock(HeapLifeMutex());
        g_tileHeapGone.store(true);
        heap.reset();
    }
    std::optional<Heap> heap{std::in_place};
};

Heap& TileHeap()
{
    static HeapHolder g_tileHeap;
    return *g_tileHeap.heap;
}

// Takes a block from the chunk's local list, refilled from its remote list as a whole.
void* PopBlock(Chunk* c)
{
    if (!c->local) c->local = c->remote.exchange(nullptr, std::memory_order_acquire);
    void* p = c->local;
    if (p) c->local = NextOf(p);
    return p;
}

// Gives an owned chunk up. The pool-table mutex is held throughout (see Segment::CanReclaim).
void ReturnChunk(Chunk* c)
{
    Segment* seg = Segment::Of(c);
    std::lock_guard<NMutex> lock(seg->poolMutex);
    c->owner.store(0, std::memory_order_relaxed);
    seg->pools.try_emplace(c->blockSize, c->blockSize).first->second.FreeChunk(c);
}

struct ThreadTileCaches
{
    ThreadLocalTileAllocator large{131072};
    ThreadLocalTileAllocator medium{65536};
    ThreadLocalTileAllocator small{16384};
};

} // namespace

} // namespace tile_allocator

using namespace tile_allocator;

ThreadLocalTileAllocator::ThreadLocalTileAllocator(size_t size, Heap* h) : blockSize(size), heap(h) {}

ThreadLocalTileAllocator::~ThreadLocalTileAllocator()
{
    if (heap) {
        ReleaseChunk();
        return;
    }
    if (!current) return;
    std::lock_guard<NMutex> lock(HeapLifeMutex());
    if (g_tileHeapGone.load()) return;
    ReleaseChunk();
}

void ThreadLocalTileAllocator::ReleaseChunk()
{
    if (current) {
        ReturnChunk(current);
        current = nullptr;
    }
}

void* ThreadLocalTileAllocator::AllocateBlock()
{
    if (current) {
        if (void* p = PopBlock(current)) return p;
        ReleaseChunk();
    }
    Heap& h = heap ? *heap : TileHeap();
    current = h.AllocateChunk(blockSize, ThreadIdentity());
    return PopBlock(current);
}

ThreadLocalTileAllocator& ThreadLocalTileAllocator::ForThread(size_t size)
{
    thread_local ThreadTileCaches caches;
    if (size == 131072) return caches.large;
    if (size == 65536) return caches.medium;
    return caches.small;
}

void ThreadLocalTileAllocator::FreeBlock(void* block)
{
    if (!block || g_tileHeapGone.load(std::memory_order_relaxed)) return;
    Chunk* c = Chunk::Of(block);
    if (c->owner.load(std::memory_order_relaxed) == ThreadIdentity()) {
        SetNext(block, c->local);
        c->local = block;
        return;
    }
    void* head = c->remote.load(std::memory_order_relaxed);
    do {
        SetNext(block, head);
    } while (
        !c->remote.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

uint64_t ThreadLocalTileAllocator::ThreadIdentity()
{
    thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

void TryReclaimTileSegment()
{
    // The heap exists only once the tile path has served a block, and the mode is fixed by then.
    if (!g_tileHeapMade.load() || !NIsTileAllocEnabled()) return;
    TileHeap().ReclaimSegmentsWL();
}

void CollectTileAllocStats(TileAllocatorStats& stats)
{
    TileHeap().CollectStats(stats);
}

} // namespace vesk
