// Free blocks of the three tile sizes (16, 64 and 128 KiB) on the plain allocation path, kept for the next
// tile instead of going back to the C heap. A document's tiles come from the heap arenas of the workers that
// decoded or painted them; freed there, whole arena heaps are unmapped at once and the next document faults
// every page of its tiles in again. A kept block is still mapped and was written before, so taking it costs
// no page fault. The cache never holds more than its limit (a block past it goes to the C heap at once) and
// gives back what it holds when asked (a closing canvas asks, through NReleaseFreeImageMemory).
//
// A kept block holds whatever its last tile left in it, as a block fresh from the C heap may: every caller
// writes a tile's pixels before it reads them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vesk {

class CTileBlockCache
{
public:
    explicit CTileBlockCache(int64_t limit) : limit_(limit < 0 ? 0 : limit) {}
    ~CTileBlockCache() { ReleaseDownTo(0); }
    CTileBlockCache(const CTileBlockCache&) = delete;
    CTileBlockCache& operator=(const CTileBlockCache&) = delete;

    // Whether blocks of this many bytes are kept at all.
    static bool Kept(size_t size) { return Class(size) >= 0; }
    // A block of exactly `size` bytes kept earlier, or null when none is.
    void* Take(size_t size);
    // Keeps a block from std::malloc of `size` bytes for a later Take; false when it is no tile size or would
    // pass the limit, and the caller frees it.
    bool Keep(void* p, size_t size);
    // Frees kept blocks until at most `keep` bytes remain; returns the bytes freed.
    int64_t ReleaseDownTo(int64_t keep);

    int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }
    int64_t Limit() const { return limit_; }

private:
    static constexpr int kClasses = 3;
    // Workers keep and take on shards of their own, so that the many workers of an open or a tile-parallel
    // command rarely meet on one lock; a worker whose shard is empty takes from the others.
    static constexpr int kShards = 16;

    struct alignas(64) TShard
    {
        std::mutex mutex;
        void* head[kClasses] = {};
    };

    static int Class(size_t size);
    static int ThreadShard();
    void* Pop(TShard& shard, int c);

    const int64_t limit_;
    std::atomic<int64_t> bytes_{0};
    std::atomic<int64_t> classBytes_[kClasses] = {};
    TShard shards_[kShards];
};

} // namespace vesk
