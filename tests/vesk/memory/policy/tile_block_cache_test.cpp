#include "vesk/memory/tile_block_cache_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace vesk;

namespace {

constexpr size_t kSizes[] = {16384, 65536, 131072};

} // namespace

// A kept block comes back only for its own size, each at most once, and the cache never holds more than its
// limit: what would pass it is left to the caller to free.
TEST(CTileBlockCache, GivesBlocksBackBySizeWithinItsLimit)
{
    constexpr int64_t kLimit = 16384 + 65536 + 2 * 131072;
    CTileBlockCache cache(kLimit);
    void* small = std::malloc(4096);
    EXPECT_FALSE(cache.Keep(small, 4096)) << "not a tile size";
    std::free(small);
    std::vector<void*> kept;
    for (size_t size : kSizes) {
        void* p = std::malloc(size);
        ASSERT_TRUE(cache.Keep(p, size));
        kept.push_back(p);
    }
    EXPECT_EQ(cache.Bytes(), 16384 + 65536 + 131072);
    void* big = std::malloc(131072);
    EXPECT_TRUE(cache.Keep(big, 131072));
    void* over = std::malloc(131072);
    EXPECT_FALSE(cache.Keep(over, 131072)) << "past the limit";
    std::free(over);
    EXPECT_LE(cache.Bytes(), kLimit);

    EXPECT_EQ(cache.Take(32768), nullptr);
    EXPECT_EQ(cache.Take(16384), kept[0]);
    EXPECT_EQ(cache.Take(16384), nullptr) << "taken once only";
    EXPECT_EQ(cache.Take(65536), kept[1]);
    std::set<void*> large{cache.Take(131072), cache.Take(131072)};
    EXPECT_EQ(large, (std::set<void*>{kept[2], big}));
    EXPECT_EQ(cache.Take(131072), nullptr);
    EXPECT_EQ(cache.Bytes(), 0);
    for (void* p : large)
        std::free(p);
    std::free(kept[0]);
    std::free(kept[1]);
}

TEST(CTileBlockCache, ReleasesDownToWhatItIsAskedToKeep)
{
    CTileBlockCache cache(int64_t(64) << 20);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(cache.Keep(std::malloc(kSizes[i % 3]), kSizes[i % 3]));
    const int64_t held = cache.Bytes();
    const int64_t keep = held / 3;
    const int64_t freed = cache.ReleaseDownTo(keep);
    EXPECT_EQ(freed, held - cache.Bytes());
    EXPECT_LE(cache.Bytes(), keep);
    EXPECT_GT(cache.Bytes(), keep - 131072);
    const int64_t left = cache.Bytes();
    EXPECT_EQ(cache.ReleaseDownTo(0), left);
    EXPECT_EQ(cache.Bytes(), 0);
    EXPECT_EQ(cache.Take(65536), nullptr);
}

// Workers keep and take blocks of every size at once, each on its own blocks and then on blocks another
// worker kept: a block is never handed to two workers, and what one wrote stays until it lets go.
TEST(CTileBlockCache, WorkersNeverShareABlock)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    CTileBlockCache cache(int64_t(8) << 20);
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            struct THeld
            {
                void* p;
                size_t size;
                uint8_t stamp;
            };
            std::vector<THeld> mine;
            for (int round = 0; round < kRounds; ++round) {
                const size_t size = kSizes[size_t(round + t) % 3];
                void* p = cache.Take(size);
                if (!p) p = std::malloc(size);
                const auto stamp = uint8_t(t * 31 + round);
                std::memset(p, stamp, size);
                mine.push_back({p, size, stamp});
                if (mine.size() == 4) {
                    for (const THeld& h : mine) {
                        const auto* b = static_cast<const uint8_t*>(h.p);
                        for (size_t i = 0; i < h.size; i += 4096)
                            if (b[i] != h.stamp) ++bad[size_t(t)];
                        if (!cache.Keep(h.p, h.size)) std::free(h.p);
                    }
                    mine.clear();
                }
            }
            for (const THeld& h : mine)
                std::free(h.p);
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(bad[size_t(t)], 0) << "worker " << t;
    EXPECT_LE(cache.Bytes(), int64_t(8) << 20);
}

#if defined(__SANITIZE_ADDRESS__)
// A kept block stays with the process, but a tile read or written after it was freed is still reported.
TEST(CTileBlockCache, KeptBlocksArePoisonedUntilTaken)
{
    CTileBlockCache cache(int64_t(1) << 20);
    for (size_t size : kSizes) {
        auto* p = static_cast<char*>(std::malloc(size));
        ASSERT_TRUE(cache.Keep(p, size));
        EXPECT_TRUE(__asan_address_is_poisoned(p + size / 2));
        EXPECT_TRUE(__asan_address_is_poisoned(p + size - 1));
        ASSERT_EQ(cache.Take(size), p);
        EXPECT_EQ(__asan_region_is_poisoned(p, size), nullptr);
        std::free(p);
    }
}
#endif
