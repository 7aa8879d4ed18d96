/*
 * Checks the tile allocator from the block level up to the process-wide heap behind the
 * image-memory calls. A thread's cache takes a chunk from a heap, hands out its blocks, and gives
 * the chunk up when it is exhausted, released or the cache ends; chunks come from segments of
 * eight. Most tests build a Heap of their own, so their segment counts start at zero, while the
 * TileAllocator tests share the global heap and run their allocations on short-lived threads.
 * Where a freed block goes depends on who owns its chunk at that moment, and many of the expected
 * counts follow from that.
 */
#include "vesk/memory/tile_alloc_internal.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "vesk/memory/image_memory.h"

using namespace vesk;
using namespace vesk::tile_allocator;

namespace {

// The tile path is chosen once, before the first image allocation.
class TileAllocEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        NFLAGS_enable_tile_alloc = true;
        NFLAGS_enable_img_handle = false;
    }
};
// Registered during static initialization, so SetUp runs before the first test; googletest takes
// ownership of the object and deletes it.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new TileAllocEnvironment);

// CollectStats adds to the map it is given, so a new map each time yields the present counts
// rather than a running sum.
TileAllocatorStats Stats(Heap& heap)
{
    TileAllocatorStats s;
    heap.CollectStats(s);
    return s;
}

TileAllocatorStats GlobalStats()
{
    TileAllocatorStats s;
    CollectTileAllocStats(s);
    return s;
}

// Joins before it returns, so callables may capture the caller's locals by reference, and the
// thread's own cache has ended by the next statement.
template <class F> void OnThread(F f)
{
    std::thread t(f);
    t.join();
}

} // namespace

TEST(ThreadLocalTileAllocator, FreshChunkGivesItsBlocksInAscendingOrder)
{
    // A chunk spans 2 MiB and its first slot holds the header, so it has 2 MiB / size - 1 blocks:
    // for 65536 that is 32 - 1 = 31.
    const struct
    {
        size_t size;
        size_t blocks;
    } cases[] = {{16384, 127}, {65536, 31}, {131072, 15}};
    for (const auto& c : cases) {
        // Declared before the cache and so destroyed after it: the cache's destructor still gives
        // its chunk back to this heap.
        Heap heap;
        ThreadLocalTileAllocator cache(c.size, &heap);
        std::vector<uint8_t*> blocks;
        for (size_t i = 0; i < c.blocks; ++i)
            blocks.push_back(static_cast<uint8_t*>(cache.AllocateBlock()));
        Chunk* chunk = Chunk::Of(blocks[0]);
        EXPECT_EQ(chunk->blockSize, c.size);
        EXPECT_EQ(chunk->owner.load(), ThreadLocalTileAllocator::ThreadIdentity());
        for (size_t i = 0; i < c.blocks; ++i)
            ASSERT_EQ(blocks[i], reinterpret_cast<uint8_t*>(chunk) + (i + 1) * c.size) << c.size << " " << i;

        // Every block is usable whole; writing them all disturbs neither the others nor the bookkeeping
        // kept in the first chunk's header slot.
        for (size_t i = 0; i < c.blocks; ++i)
            std::memset(blocks[i], int(i & 0xFF), c.size);
        uint8_t* next = static_cast<uint8_t*>(cache.AllocateBlock());
        EXPECT_NE(Chunk::Of(next), chunk) << "the exhausted chunk is given up";
        for (size_t i = 0; i < c.blocks; ++i)
            ASSERT_TRUE(blocks[i][0] == uint8_t(i) && blocks[i][c.size - 1] == uint8_t(i))
                << c.size << " " << i;

        // These frees come from the thread that allocated the blocks, yet they land on the remote
        // list: what decides is the chunk's current owner, and that was cleared when the chunk ran
        // out.
        for (uint8_t* b : blocks)
            ThreadLocalTileAllocator::FreeBlock(b);
        ThreadLocalTileAllocator::FreeBlock(next);
        EXPECT_EQ(chunk->RemoteCount(), c.blocks) << "the chunk has no owner any more";
    }
}

TEST(ThreadLocalTileAllocator, ForeignFreesComeBackAfterTheLocalList)
{
    Heap heap;
    ThreadLocalTileAllocator cache(65536, &heap);
    void* b0 = cache.AllocateBlock();
    void* b1 = cache.AllocateBlock();
    void* b2 = cache.AllocateBlock();
    Chunk* chunk = Chunk::Of(b0);

    OnThread([&] { ThreadLocalTileAllocator::FreeBlock(b1); });
    EXPECT_EQ(chunk->RemoteCount(), 1u);
    ThreadLocalTileAllocator::FreeBlock(b0); // the owner's own free goes to the local list
    EXPECT_EQ(chunk->RemoteCount(), 1u);

    EXPECT_EQ(cache.AllocateBlock(), b0);
    // Of the 31 blocks three were taken, which leaves 28 on the local list once b0 has been handed
    // out again.
    for (int i = 0; i < 28; ++i) {
        void* p = cache.AllocateBlock();
        ASSERT_EQ(Chunk::Of(p), chunk);
        ASSERT_NE(p, b1) << "handed out before the local list ran empty";
    }
    // With the local list empty the cache collects the remote one, which holds just b1. As b2 is
    // still out, the chunk then has nothing left and the next block must come from another.
    EXPECT_EQ(cache.AllocateBlock(), b1);
    EXPECT_NE(Chunk::Of(cache.AllocateBlock()), chunk);
    (void)b2;
}

TEST(ThreadLocalTileAllocator, GivenUpChunkIsReusedBeforeNewMemory)
{
    Heap heap;
    // Eight caches take the segment's eight chunks.
    std::vector<std::unique_ptr<ThreadLocalTileAllocator>> caches;
    std::vector<void*> first;
    for (int i = 0; i < 8; ++i) {
        caches.push_back(std::make_unique<ThreadLocalTileAllocator>(131072, &heap));
        first.push_back(caches.back()->AllocateBlock());
    }
    Chunk* given = Chunk::Of(first[3]);
    caches[3].reset(); // as at the end of its thread
    EXPECT_EQ(given->owner.load(), 0u);

    ThreadLocalTileAllocator next(131072, &heap);
    void* p = next.AllocateBlock();
    EXPECT_EQ(Chunk::Of(p), given);
    // A given-up chunk keeps its free list. Its first block, at offset 131072, is still out, so
    // the new owner continues with the second one at offset 262144.
    EXPECT_EQ(p, static_cast<uint8_t*>(first[3]) + 131072);
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u);
}

TEST(TileHeap, CompletelyFreeChunkIsRecarvedForAnotherSize)
{
    Heap heap;
    {
        std::vector<std::unique_ptr<ThreadLocalTileAllocator>> caches;
        // All eight chunks have to be carved for 16 KiB, or the later request would simply get an
        // unused one. Each block is freed before its cache ends, so the chunks end up both unowned
        // and wholly free.
        for (int i = 0; i < 8; ++i) {
            caches.push_back(std::make_unique<ThreadLocalTileAllocator>(16384, &heap));
            ThreadLocalTileAllocator::FreeBlock(caches.back()->AllocateBlock());
        }
    }
    // No unused chunk and no 64 KiB chunk: a free 16 KiB chunk is taken over.
    ThreadLocalTileAllocator cache(65536, &heap);
    void* p = cache.AllocateBlock();
    Chunk* chunk = Chunk::Of(p);
    EXPECT_EQ(chunk->blockSize, 65536u);
    // The header slot grows with the block size: after recarving the first block lies at 65536,
    // not at 16384, and 30 of the 31 blocks remain.
    EXPECT_EQ(p, reinterpret_cast<uint8_t*>(chunk) + 65536);
    EXPECT_EQ(chunk->LocalCount(), 30u);
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u);
}

TEST(TileHeap, ReclaimFreesOnlySegmentsWithNothingInUse)
{
    Heap heap;
    ThreadLocalTileAllocator cache(16384, &heap);
    void* p = cache.AllocateBlock();
    heap.ReclaimSegmentsWL();
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u) << "a block is outstanding";

    ThreadLocalTileAllocator::FreeBlock(p);
    heap.ReclaimSegmentsWL();
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u) << "a chunk still has its owner";

    p = cache.AllocateBlock();
    cache.ReleaseChunk();
    heap.ReclaimSegmentsWL();
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u) << "unowned, but a block is outstanding";

    // The chunk has no owner now, so this free goes to the remote list; the reclaim has to count
    // such blocks as free as well.
    ThreadLocalTileAllocator::FreeBlock(p);
    heap.ReclaimSegmentsWL();
    TileAllocatorStats s = Stats(heap);
    EXPECT_EQ(s["Heap: Segments"], 0u);
    EXPECT_EQ(s["Heap: Free Segments"], 0u);

    // The heap still serves after giving everything back.
    void* again = cache.AllocateBlock();
    std::memset(again, 1, 16384);
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 1u);
}

TEST(TileHeap, FullSegmentsAreNotRescannedForAWhileAfterAFruitlessScan)
{
    // Chunks handed out and never returned fill one segment per eight requests.
    Heap heap;
    auto take = [&heap] { return heap.AllocateChunk(131072, 1); };
    Chunk* inFirst = take();
    for (int i = 1; i < 80; ++i)
        take();
    ASSERT_EQ(Stats(heap)["Heap: Segments"], 10u);

    // A chunk of the first segment becomes available again.
    inFirst->owner = 0;
    // No cache holds this chunk, so the test returns it by hand: the owner is cleared first, then
    // the chunk goes into its segment's pool for that size.
    Segment::Of(inFirst)->GetChunkPool(131072)->FreeChunk(inFirst);

    // The scan that filled the ninth segment found nothing among eight full ones and set a skip of one,
    // so the next time the free segments run out a new segment comes without looking at the full ones.
    Chunk* c = take();
    EXPECT_NE(Segment::Of(c), Segment::Of(inFirst));
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 11u);
    // With c these seven takes use up the eight chunks of the eleventh segment, so the next
    // request runs out of free segments again.
    for (int i = 1; i < 8; ++i)
        take();
    // The time after that they are scanned again and the returned chunk is found.
    EXPECT_EQ(take(), inFirst);
    EXPECT_EQ(Stats(heap)["Heap: Segments"], 11u);
}

TEST(TileAllocStats, CountsFreeBlocksByListAndChunksByState)
{
    Heap heap;
    ThreadLocalTileAllocator cache(16384, &heap);
    void* blocks[3] = {cache.AllocateBlock(), cache.AllocateBlock(), cache.AllocateBlock()};
    OnThread([&] { ThreadLocalTileAllocator::FreeBlock(blocks[1]); });

    const size_t k16 = 16384;
    // Block entries are in bytes, chunk and segment entries are counts. Of 127 blocks three were
    // taken, leaving 124 on the owner's list; the foreign free adds one, 125 in all, and two stay
    // out. The seven reclaimable chunks are the unused ones.
    TileAllocatorStats expected = {
        {"Heap: Segments", 1},
        {"Heap: Free Segments", 1},
        {"Heap: Full Segments", 0},
        {"Segment: Unused Chunk Num", 7},
        {"Chunk: total free block", 125 * k16},
        {"Chunk: owner free block", 124 * k16},
        {"Chunk: non-owner free block", k16},
        {"Chunk: management block", k16},
        {"Chunk: vacancy", 1},
        {"Chunk: reclaimable", 7},
        {"Segment: reclaimable", 0},
    };
    EXPECT_EQ(Stats(heap), expected);

    cache.ReleaseChunk();
    // The pool's entries appear once a chunk has been returned to it. Releasing moves no blocks
    // between the lists, so the other numbers stay as they were.
    expected["ChunkPool: FreeChunk Num"] = 1;
    expected["ChunkPool: FullChunk Num"] = 0;
    EXPECT_EQ(Stats(heap), expected);

    // Counts add up over calls.
    TileAllocatorStats twice = Stats(heap);
    heap.CollectStats(twice);
    EXPECT_EQ(twice["Heap: Segments"], 2u);
}

// The image-memory entry points on the process-wide heap. Everything runs on threads of its own so that
// no chunk stays owned by the test's main thread.
TEST(TileAllocator, BlocksMoveBetweenThreadsIntact)
{
    // Two of the requests fall just short of a block size, and the free is given the requested
    // size, not the block's.
    const size_t requests[] = {16380, 65536, 131070};
    const int producers = 3;
    const int perProducer = 600;
    // A baseline rather than zero, since the total covers the whole process.
    const int64_t totalBefore = NImageHeapStats()->total.load();

    struct TItem
    {
        uint8_t* p;
        size_t n;
        uint8_t tag;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<TItem> queue;
    int producing = producers;
    std::atomic<int> bad{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < producers; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perProducer; ++i) {
                size_t n = requests[(i + t) % 3];
                auto* p = static_cast<uint8_t*>(NImageMalloc(n));
                if (!p) {
                    ++bad;
                    continue;
                }
                // Wraps at 256: producer 2 at i = 200 gives 328, stored as 72.
                uint8_t tag = uint8_t(t * 64 + i);
                std::memset(p, tag, n);
                // The block is filled before the lock is taken, so the mutex also makes its bytes
                // visible to the consumer that pops it.
                std::lock_guard<std::mutex> lock(m);
                queue.push_back({p, n, tag});
                cv.notify_one();
            }
            std::lock_guard<std::mutex> lock(m);
            --producing;
            // Both consumers may be asleep on an empty queue, and each must wake to see that no
            // producer is left.
            cv.notify_all();
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (;;) {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return !queue.empty() || producing == 0; });
                // Tested after the wait, so items still queued when the last producer ends are
                // drained before a consumer leaves.
                if (queue.empty()) return;
                TItem item = queue.front();
                queue.pop_front();
                lock.unlock();
                for (size_t k = 0; k < item.n; k += 509)
                    if (item.p[k] != item.tag) ++bad;
                // The stride can miss the end: for 16380 bytes the last probe is at 16288, while
                // the last byte is at 16379.
                if (item.p[item.n - 1] != item.tag) ++bad;
                // Consumers never allocate, so every free here comes from a thread other than the
                // one that took the block.
                NImageFree(item.p, item.n);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(NImageHeapStats()->total.load(), totalBefore);

    // All threads have ended and every block is back: nothing is left in use.
    TryReclaimTileSegment();
    TileAllocatorStats s = GlobalStats();
    EXPECT_EQ(s["Heap: Segments"], 0u);
}

TEST(TileAllocator, SegmentsOfEndedThreadsAreReused)
{
    auto churn = [] {
        std::vector<void*> blocks;
        // 200 blocks need seven chunks of 31, more than one chunk but within a single segment's
        // eight.
        for (int i = 0; i < 200; ++i)
            blocks.push_back(NImageMalloc(65536));
        for (void* p : blocks)
            NImageFree(p, 65536);
    };
    OnThread(churn);
    const size_t segments = GlobalStats()["Heap: Segments"];
    ASSERT_GE(segments, 1u);
    OnThread(churn);
    OnThread(churn);
    EXPECT_EQ(GlobalStats()["Heap: Segments"], segments);
}

TEST(TileAllocator, MemoryReportShowsTheTileStatistics)
{
    void* p = nullptr;
    // The block stays out while the report is made, which keeps at least one segment in the heap.
    OnThread([&] { p = NImageMalloc(16384); });
    std::basic_ostringstream<nchar> out;
    NDebugMemoryDump(out);
    std::basic_string<nchar> text = out.str();
    auto has = [&text](const std::string& s) {
        // Widens the ASCII text character by character, so the search works whatever type nchar
        // is.
        return text.find(std::basic_string<nchar>(s.begin(), s.end())) != std::basic_string<nchar>::npos;
    };
    const size_t segments = GlobalStats()["Heap: Segments"];
    ASSERT_GE(segments, 1u);
    // The closing newline keeps a count of 1 from matching a line that says 12.
    EXPECT_TRUE(has("Heap: Segments: " + std::to_string(segments) + "\n"));
    // A segment is eight chunks of 2 MiB, hence 16 MB each.
    EXPECT_TRUE(has("\nTotal tilealloc used: " + std::to_string(segments * 16) + "MB\n"));
    OnThread([&] { NImageFree(p, 16384); });
}
