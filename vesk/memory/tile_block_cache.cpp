/*
 * Keeps freed blocks on last-in first-out lists, one per shard and size, linked through the blocks
 * themselves. Keep claims room in the byte total before it links a block; Take and ReleaseDownTo
 * unlink one through Pop and subtract its size afterwards. Each shard's mutex guards only its
 * lists, so the relaxed counters may briefly run ahead of them.
 */
#include <cstdlib>
#include <cstring>

#include "vesk/memory/poison_internal.h"
#include "vesk/memory/tile_block_cache_internal.h"

namespace vesk {

namespace {

// A kept block's first bytes hold the link to the next one of its shard and size.
void* Next(void* p)
{
    void* next = nullptr;
    std::memcpy(&next, p, sizeof next);
    return next;
}

void SetNext(void* p, void* next)
{
    std::memcpy(p, &next, sizeof next);
}

// A kept block is poisoned but for its link (see poison_internal.h).
void Poison(void* p, size_t size)
{
    NPoisonKeptMemory(static_cast<char*>(p) + sizeof(void*), size - sizeof(void*));
}

constexpr size_t kSizes[] = {16384, 65536, 131072};

std::atomic<int> g_nextShard{0};

} // namespace

int CTileBlockCache::Class(size_t size)
{
    for (int c = 0; c < kClasses; ++c)
        if (size == kSizes[c]) return c;
    return -1;
}

int CTileBlockCache::ThreadShard()
{
    // Threads get shards in turn at their first call; the seventeenth shares shard 0 with the
    // first.
    thread_local const int shard = g_nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
}

void* CTileBlockCache::Pop(TShard& shard, int c)
{
    std::lock_guard<std::mutex> lock(shard.mutex);
    void* p = shard.head[c];
    if (p) shard.head[c] = Next(p);
    return p;
}

void* CTileBlockCache::Take(size_t size)
{
    const int c = Class(size);
    // Spares a miss the sixteen locks. A block counted but not yet linked passes this test, and
    // the walk may still return null.
    if (c < 0 || classBytes_[c].load(std::memory_order_relaxed) <= 0) return nullptr;
    const int first = ThreadShard();
    for (int i = 0; i < kShards; ++i) {
        void* p = Pop(shards_[(first + i) % kShards], c);
        if (!p) continue;
        classBytes_[c].fetch_sub(int64_t(size), std::memory_order_relaxed);
        bytes_.fetch_sub(int64_t(size), std::memory_order_relaxed);
        NUnpoisonKeptMemory(p, size);
        return p;
    }
    return nullptr;
}

bool CTileBlockCache::Keep(void* p, size_t size)
{
    const int c = Class(size);
    if (!p || c < 0) return false;
    // Adding before testing keeps two threads from claiming the same room: at limit 100,000 with
    // 65,536 held, another 65,536 makes 131,072 and is undone.
    if (bytes_.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size) > limit_) {
        bytes_.fetch_sub(int64_t(size), std::memory_order_relaxed);
        return false;
    }
    classBytes_[c].fetch_add(int64_t(size), std::memory_order_relaxed);
    // Poisoned before it is published: once in the list another thread may take it and unpoison it.
    Poison(p, size);
    TShard& shard = shards_[ThreadShard()];
    std::lock_guard<std::mutex> lock(shard.mutex);
    SetNext(p, shard.head[c]);
    shard.head[c] = p;
    return true;
}

int64_t CTileBlockCache::ReleaseDownTo(int64_t keep)
{
    int64_t freed = 0;
    // Largest size first, so fewer frees reach the target. The last block may overshoot: 131,072
    // held with keep 100,000 ends at 0.
    for (int c = kClasses - 1; c >= 0; --c)
        for (TShard& shard : shards_) {
            while (bytes_.load(std::memory_order_relaxed) > keep) {
                void* p = Pop(shard, c);
                if (!p) break;
                classBytes_[c].fetch_sub(int64_t(kSizes[c]), std::memory_order_relaxed);
                bytes_.fetch_sub(int64_t(kSizes[c]), std::memory_order_relaxed);
                NUnpoisonKeptMemory(p, kSizes[c]);
                std::free(p);
                freed += int64_t(kSizes[c]);
            }
        }
    return freed;
}

} // namespace vesk
