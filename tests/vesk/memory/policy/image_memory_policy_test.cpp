#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vesk/memory/image_memory.h"

using namespace vesk;

namespace {

// What the program's main does before anything else.
class ProgramStartUp : public ::testing::Environment
{
public:
    void SetUp() override { started = NInitImageMemory(); }
    static inline bool started = false;
};
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ProgramStartUp);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator in place of the C heap, which the policy sets up.
constexpr bool kCHeap = false;
#else
constexpr bool kCHeap = true;
#endif

int64_t ThreadMinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return int64_t(u.ru_minflt);
}

int64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? int64_t(resident) * sysconf(_SC_PAGESIZE) : -1;
}

// Blocks of one size: tile stores through the image-memory entry points, anything else through the C heap
// as the packed undo rows take it.
struct TBlocks
{
    size_t size;
    bool image;
    std::vector<void*> blocks;

    bool Allocate(size_t count, uint8_t fill)
    {
        for (size_t i = 0; i < count; ++i) {
            void* p = image ? NImageMalloc(size) : std::malloc(size);
            if (!p) return false;
            std::memset(p, fill, size);
            blocks.push_back(p);
        }
        return true;
    }
    bool Holds(uint8_t fill) const
    {
        for (void* p : blocks) {
            const auto* b = static_cast<const uint8_t*>(p);
            if (b[0] != fill || b[size / 2] != fill || b[size - 1] != fill) return false;
        }
        return true;
    }
    void Free()
    {
        for (void* p : blocks)
            image ? NImageFree(p, size) : std::free(p);
        blocks.clear();
    }
};

constexpr size_t kWorkingSet = size_t(48) << 20; // below what the policy keeps free per heap arena

} // namespace

TEST(ImageMemoryPolicy, StartUpPutsItInForce)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator refuses the C library's thresholds: the policy says so.
    constexpr bool kThresholdsTaken = false;
#else
    constexpr bool kThresholdsTaken = true;
#endif
    EXPECT_EQ(ProgramStartUp::started, kThresholdsTaken);
    EXPECT_EQ(NImageMemoryPolicyInForce(), kThresholdsTaken);
    EXPECT_FALSE(NIsTileAllocEnabled());
    EXPECT_EQ(NInitImageMemory(), kThresholdsTaken) << "a second start-up call reports the same";
}

// Memory freed by one edit is taken again by the next without the system faulting it in afresh: the tile
// stores of every depth and the packed undo rows, on the main heap and on a worker's.
TEST(ImageMemoryPolicy, FreedMemoryIsReusedWithoutFaultingItInAgain)
{
    struct TCase
    {
        size_t size;
        bool image;
        bool worker;
    };
    const TCase cases[] = {{16384, true, false},
                           {65536, true, false},
                           {131072, true, false},
                           {65536, true, true},
                           {131072, true, true},
                           {size_t(2600) << 10, false, false},
                           {size_t(2600) << 10, false, true},
                           {size_t(24) << 20, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes" << (c.worker ? " on a worker" : ""));
        int64_t faults = -1;
        bool ok = false;
        auto run = [&] {
            TBlocks blocks{c.size, c.image, {}};
            const size_t count = std::max<size_t>(1, kWorkingSet / c.size);
            ok = blocks.Allocate(count, 0x11);
            blocks.Free();
            const int64_t before = ThreadMinorFaults();
            ok = ok && blocks.Allocate(count, 0x22);
            faults = ThreadMinorFaults() - before;
            ok = ok && blocks.Holds(0x22);
            blocks.Free();
        };
        if (c.worker)
            std::thread(run).join();
        else
            run();
        ASSERT_TRUE(ok);
        const int64_t pages = int64_t(kWorkingSet / size_t(sysconf(_SC_PAGESIZE)));
        if (kCHeap) {
            EXPECT_LT(faults, pages / 50) << "of " << pages << " pages";
        }
    }
}

// A document's tiles come from the heaps of the workers that decoded it; freed there, they are taken by the
// next document's workers without the system faulting them in again, far past what a heap keeps at its top.
TEST(ImageMemoryPolicy, TilesFreedOnWorkersAreTakenAgainWithoutFaults)
{
    NReleaseFreeImageMemory();
    constexpr size_t kLarge = size_t(192) << 20;
    for (size_t size : {size_t(65536), size_t(131072)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        bool ok = false;
        std::thread([&] {
            TBlocks blocks{size, true, {}};
            ok = blocks.Allocate(kLarge / size, 0x55);
            blocks.Free();
        }).join();
        ASSERT_TRUE(ok);
        int64_t faults = -1;
        std::thread([&] {
            TBlocks blocks{size, true, {}};
            const int64_t before = ThreadMinorFaults();
            ok = blocks.Allocate(kLarge / size, 0x66);
            faults = ThreadMinorFaults() - before;
            ok = ok && blocks.Holds(0x66);
            blocks.Free();
        }).join();
        ASSERT_TRUE(ok);
        const int64_t pages = int64_t(kLarge / size_t(sysconf(_SC_PAGESIZE)));
        if (kCHeap) {
            EXPECT_LT(faults, pages / 50) << "of " << pages << " pages";
        }
        NReleaseFreeImageMemory();
    }
}

// What a closed document held goes back to the system at the release a closing canvas calls, and not
// before, but for what the policy keeps at the top of a worker's heap.
TEST(ImageMemoryPolicy, FreedMemoryGoesBackWithinTheBound)
{
    NReleaseFreeImageMemory(); // what earlier cases left free
    {
        TBlocks blocks{65536, true, {}};
        const int64_t start = ResidentBytes();
        ASSERT_TRUE(blocks.Allocate(kWorkingSet / 65536, 0x33));
        const int64_t held = ResidentBytes() - start;
        blocks.Free();
        const int64_t kept = ResidentBytes() - start;
        NReleaseFreeImageMemory();
        const int64_t left = ResidentBytes() - start;
        if (kCHeap) {
            EXPECT_GE(held, int64_t(kWorkingSet) * 9 / 10);
            EXPECT_GE(kept, held * 9 / 10) << "freed tiles stay mapped until the release";
            EXPECT_LE(left, held / 10);
        }
    }
    // On a worker's heap the release leaves at most the kept top.
    constexpr int64_t kBound = int64_t(64) << 20;
    constexpr size_t kLarge = size_t(192) << 20;
    bool ok = false;
    const int64_t start = ResidentBytes();
    std::thread([&] {
        TBlocks blocks{65536, true, {}};
        ok = blocks.Allocate(kLarge / 65536, 0x44);
        blocks.Free();
    }).join();
    ASSERT_TRUE(ok);
    NReleaseFreeImageMemory();
    if (kCHeap) {
        EXPECT_LE(ResidentBytes() - start, kBound + (int64_t(4) << 20));
    }
}

// Tiles are allocated on many workers at once and freed on others, as the tile-parallel commands do.
TEST(ImageMemoryPolicy, TilesAllocatedAndFreedAcrossWorkersKeepTheirContent)
{
    constexpr int kThreads = 8;
    constexpr size_t kPerThread = 256;
    std::vector<TBlocks> made;
    for (int t = 0; t < kThreads; ++t)
        made.push_back(TBlocks{t % 2 ? size_t(65536) : size_t(131072), true, {}});
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        std::vector<int> ok(kThreads, 0);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                TBlocks& mine = made[size_t(t)];
                const auto fill = uint8_t(round * kThreads + t + 1);
                ok[size_t(t)] = mine.Allocate(kPerThread, fill) && mine.Holds(fill);
            });
        for (auto& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_TRUE(ok[size_t(t)]);
            EXPECT_TRUE(made[size_t(t)].Holds(uint8_t(round * kThreads + t + 1)));
        }
        // Each worker frees what its neighbour made.
        threads.clear();
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { made[size_t((t + 1) % kThreads)].Free(); });
        for (auto& th : threads)
            th.join();
    }
}

namespace {

// The flags of the mapping that holds p, as the system lists them; empty when none does.
std::string MappingFlags(const void* p)
{
    const auto a = reinterpret_cast<uintptr_t>(p);
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return {};
    char line[512];
    bool inside = false;
    std::string flags;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long begin = 0, end = 0;
        if (std::sscanf(line, "%lx-%lx ", &begin, &end) == 2 &&
            std::strchr(line, '-') < std::strchr(line, ' '))
            inside = a >= begin && a < end;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

} // namespace

// The tile stores of every depth lie in memory advised for huge pages, so a document's tiles, written into
// fresh memory when it opens, fault once per 2 MiB where the system has huge pages to spare; what is not a
// tile store stays in the C heap.
TEST(ImageMemoryPolicy, TileStoresLieInMemoryAdvisedForHugePages)
{
    if (::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_FAIL() << "the system offers no huge pages to advise";
    for (size_t size : {size_t(16384), size_t(65536), size_t(131072)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        void* tile = NImageMalloc(size);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tile) % size, 0u);
        EXPECT_NE(MappingFlags(tile).find(" hg"), std::string::npos) << MappingFlags(tile);
        NImageFree(tile, size);
    }
    void* other = NImageMalloc(4096);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(MappingFlags(other).find(" hg"), std::string::npos);
    NImageFree(other, 4096);
}
