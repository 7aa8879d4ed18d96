#include "vesk/memory/image_memory.h"
#include "vesk/memory/image_runs.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "vesk/memory/mem_handle_internal.h"
#include "vesk/memory/tile_alloc_internal.h"
#include "vesk/memory/tile_block_cache_internal.h"
#include "vesk/memory/tile_runs_internal.h"
#include "vesk/memory/zeroed_blocks_internal.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace vesk {

std::atomic<bool> NFLAGS_enable_tile_alloc{true};
std::atomic<bool> NFLAGS_enable_img_handle{false};

std::atomic<int64_t> g_lowWaterMarkValue{0x60000000};
std::atomic<int64_t> g_highWaterMarkValue{0x140000000};

namespace {

std::atomic<bool> g_nImageMallocFailed{false};
HeapStats g_stats;
std::atomic<HeapStats*> g_statsPtr{&g_stats};

constexpr size_t kTile8 = 16384;
constexpr size_t kTile32 = 65536;
constexpr size_t kTile64 = 131072;
constexpr size_t kHeapHandleLimit = 4096;
constexpr size_t kTrimAvailableLimit = 0x20000000; // 512 MiB
constexpr size_t kTrimAvailableGoal = 0x30000000;  // 768 MiB

// Back ends behind the two flags.
bool TileAllocatorPresent()
{
    return true;
}
void* TileAllocate(size_t r)
{
    return ThreadLocalTileAllocator::ForThread(r).AllocateBlock();
}
void TileFree(void* p, size_t)
{
    ThreadLocalTileAllocator::FreeBlock(p);
}
bool TileAllocatorStats(std::map<std::string, size_t>& stats, size_t& segments)
{
    CollectTileAllocStats(stats);
    segments = stats["Heap: Segments"];
    return true;
}

using paged_allocator::PagedHandleAllocator;
bool PagedHandlesPresent()
{
    return true;
}
NMemHandle* PagedAllocNormalHandle(HeapStats& s)
{
    return PagedHandleAllocator::Get()->AllocHandle(65536, s);
}
void PagedFreeNormalHandle(NMemHandle* h)
{
    PagedHandleAllocator::Get()->FreeHandle(h, 65536);
}
NMemHandle* PagedAllocHandle(size_t r, HeapStats& s)
{
    return PagedHandleAllocator::Get()->AllocHandle(r, s);
}
void PagedFreeHandle(NMemHandle* h, size_t r)
{
    PagedHandleAllocator::Get()->FreeHandle(h, r);
}
int64_t PagedCleanFreeList(HeapStats& s)
{
    return PagedHandleAllocator::Get()->CleanFreeList(s);
}
int64_t PagedPurgeHandles(HeapStats& s)
{
    return PagedHandleAllocator::Get()->PurgeHandles(s);
}
size_t PagedTrimUnlockedMemory(HeapStats& s, size_t amount)
{
    return PagedHandleAllocator::Get()->TrimUnlockedMemory(s, amount, {});
}
void PagedDebugDump(std::basic_ostream<nchar>& out, HeapStats& s)
{
    PagedHandleAllocator::Get()->DebugDump(out, s);
}

struct TMode
{
    bool tileAlloc;
    bool imgHandle;
};

TMode ReadFlags()
{
    return {NFLAGS_enable_tile_alloc.load() && TileAllocatorPresent(),
            NFLAGS_enable_img_handle.load() && PagedHandlesPresent()};
}

std::once_flag g_modeOnce;
TMode g_mode{false, false};
std::atomic<bool> g_modeFixed{false};

// Fixes the mode at its first use; every later call sees the same values.
const TMode& Mode()
{
    std::call_once(g_modeOnce, [] {
        g_mode = ReadFlags();
        g_modeFixed.store(true, std::memory_order_release);
    });
    return g_mode;
}

// The free tile blocks of the plain path: at most a sixteenth of the machine's memory and never more than
// 1 GiB, about the tiles of two densely painted 8K layers with their pyramids.
int64_t TileBlockCacheLimit()
{
    constexpr int64_t kMost = int64_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return std::min(kMost, int64_t(pages) * pageSize / 16);
}

// Made at the first use on the plain path and never destroyed: tiles of static images are freed late.
CTileBlockCache& TileBlocks()
{
    static CTileBlockCache* cache = new CTileBlockCache(TileBlockCacheLimit());
    return *cache;
}

// Set once the program's start-up memory policy is in force (NInitImageMemory).
std::atomic<bool> g_policyInForce{false};
// Set by the same start-up call, whether or not the C library took its thresholds (a sanitizer's allocator
// takes none): the tile runs serve the plain path from then on.
std::atomic<bool> g_tileRunsOn{false};

// The runs that tile blocks of the plain path come from: an address range the size of the machine's memory
// (no more than 64 GiB), reserved at the first tile; past it tiles come from the C heap. Free blocks stay
// mapped up to the block cache's limit. Made at the first use and never destroyed, like the cache.
std::atomic<CTileRuns*> g_runsMade{nullptr};

CTileRuns& TileRuns()
{
    static CTileRuns* runs = [] {
        constexpr size_t kMost = size_t(64) << 30;
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        const size_t memory = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
        CTileRuns* made = new CTileRuns(std::min(kMost, memory), TileBlockCacheLimit());
        g_runsMade.store(made, std::memory_order_release);
        return made;
    }();
    return *runs;
}

void ReleasePlain(void* p, size_t r);

// A block for the cleared reserve to refill from, taken as NImageMalloc takes one but not counted in use
// until a tile takes it; it goes back through ReleasePlain.
void* FreshBlock(size_t r)
{
    void* p = CTileBlockCache::Kept(r) ? TileBlocks().Take(r) : nullptr;
    if (!p && CTileRuns::Serves(r)) p = TileRuns().Take(r);
    if (!p) p = std::malloc(r);
    return p;
}

// Freed tile stores cleared in advance for the next tiles that start as zeros, under the program's policy:
// 32 MiB of each size, never more than the block cache may keep. Once tiles of a size are taken, a quarter
// of that is kept cleared from fresh memory as well, so that a long stroke over new ground keeps finding
// its tiles cleared past the blocks freed before it. Made at the first use and never destroyed, like the
// cache.
CZeroedBlocks& ZeroedBlocks()
{
    static CZeroedBlocks* blocks = [] {
        const int64_t limit = std::min<int64_t>(int64_t(32) << 20, TileBlockCacheLimit());
        return new CZeroedBlocks(limit, &FreshBlock, limit / 4);
    }();
    return *blocks;
}

bool RoundSize(size_t n, size_t& r)
{
    if (n > std::numeric_limits<size_t>::max() - 7) return false;
    r = (n + 7) & ~size_t(7);
    return true;
}

bool IsTileSize(size_t r)
{
    return r == kTile8 || r == kTile32 || r == kTile64;
}

void Count(HeapStats& s, int64_t delta)
{
    s.total.fetch_add(delta);
    s.malloced.fetch_add(delta);
}

// A block of the plain path back where it came from: the runs, the block cache or the C heap.
void ReleasePlain(void* p, size_t r)
{
    // A block freed before the runs were made cannot be theirs, and freeing must not make them: their
    // table is allocated, and a tile's destructor that meets refused memory would end the program.
    CTileRuns* runs = CTileRuns::Serves(r) ? g_runsMade.load(std::memory_order_acquire) : nullptr;
    if (runs && runs->Owns(p))
        runs->Give(p, r);
    else if (!CTileBlockCache::Kept(r) || !TileBlocks().Keep(p, r))
        std::free(p);
}

void FreeRaw(void* p, size_t r, const TMode& mode)
{
    if (mode.tileAlloc && IsTileSize(r)) TileFree(p, r);
    // Kept to be cleared for a later tile; it goes back its own way when the cleared ones are released.
    else if (mode.tileAlloc || !CZeroedBlocks::Serves(r) || !g_tileRunsOn.load(std::memory_order_relaxed) ||
             !ZeroedBlocks().Keep(p, r))
        ReleasePlain(p, r);
    Count(g_stats, -int64_t(r));
}

void Widen(std::basic_ostream<nchar>& out, const std::string& text)
{
    for (char c : text)
        out << nchar(c);
}

std::string ByteText(size_t v)
{
    if (v > 1048575) return std::to_string(v / 1048576) + "MB";
    if (v > 1023) return std::to_string(v / 1024) + "KB";
    return std::to_string(v);
}

void TileAllocatorReport(std::basic_ostream<nchar>& out)
{
    std::map<std::string, size_t> stats;
    size_t segments = 0;
    TileAllocatorStats(stats, segments);
    std::string text;
    for (const auto& [key, value] : stats) {
        bool bytes = key == "Chunk: management block" || key == "Chunk: non-owner free block" ||
                     key == "Chunk: owner free block" || key == "Chunk: total free block";
        text += key + ": " + (bytes ? ByteText(value) : std::to_string(value)) + "\n";
    }
    size_t manage = stats.count("Chunk: management block") ? stats["Chunk: management block"] : 0;
    size_t freeList = stats.count("Chunk: total free block") ? stats["Chunk: total free block"] : 0;
    text += "Total manage: " + ByteText(manage) + "\n";
    text += "Total freeList: " + ByteText(freeList) + "\n";
    text += "Total tilealloc used: " + (segments ? std::to_string(segments * 16) + "MB" : std::string("0")) +
            "\n";
    int64_t total = g_stats.total.load();
    text += "Total app used: " + ByteText(manage + freeList + size_t(total > 0 ? total : 0)) + "\n\n";
    Widen(out, text);
}

} // namespace

bool NIsTileAllocEnabled()
{
    return Mode().tileAlloc;
}

bool NIsImageHandleEnabled()
{
    return Mode().imgHandle;
}

void HeapStats::RefreshWatermarks()
{
    if (reload.load()) {
        lowWatermark.store(NLowWatermark());
        highWatermark.store(NHighWatermark());
        reload.store(false);
    }
}

int64_t HeapStats::TrimGoal() const
{
    int64_t resident = Resident();
    int64_t high = highWatermark.load();
    return resident > high ? resident - high * 8 / 10 : 0;
}

bool HeapStats::IsPagingTarget(size_t size)
{
    if (size == kTile32) return true;
    if (size <= 256) return false;
    std::lock_guard<NMutex> lock(sizeMutex);
    return sizeTable[size] > 0x9FFFFF;
}

HeapHandle::~HeapHandle()
{
    std::free(data_);
}

void* NImageMalloc(size_t n)
{
    const TMode& mode = Mode();
    size_t r = 0;
    void* p = nullptr;
    if (RoundSize(n, r)) {
        if (mode.tileAlloc && IsTileSize(r)) {
            p = TileAllocate(r);
        } else {
            // Blocks the cache kept (from the C heap while the runs were full), then the runs, then the heap.
            if (CTileBlockCache::Kept(r)) p = TileBlocks().Take(r);
            // Then the blocks kept to be cleared, before new memory is carved.
            if (!p && CZeroedBlocks::Serves(r) && g_tileRunsOn.load(std::memory_order_relaxed))
                p = ZeroedBlocks().TakeAny(r);
            // The runs serve the program, whose start-up sets the memory policy. A process that never set
            // it (a tool, a test) keeps the heap's blocks, which an address-space limit set later still
            // bounds; the runs' reservation, made at the first tile, would already lie inside such a limit.
            if (!p && CTileRuns::Serves(r) && g_tileRunsOn.load(std::memory_order_relaxed))
                p = TileRuns().Take(r);
            if (!p) p = std::malloc(r == 0 ? 1 : r);
        }
    }
    if (!p) {
        g_nImageMallocFailed.store(true);
        return nullptr;
    }
    Count(g_stats, int64_t(r));
    return p;
}

void* NImageTakeZeroed(size_t n)
{
    size_t r = 0;
    if (!RoundSize(n, r) || !CZeroedBlocks::Serves(r) || Mode().tileAlloc ||
        !g_tileRunsOn.load(std::memory_order_relaxed))
        return nullptr;
    void* p = ZeroedBlocks().Take(r);
    if (p) Count(g_stats, int64_t(r));
    return p;
}

void NWaitZeroedImageMemory()
{
    if (g_tileRunsOn.load(std::memory_order_relaxed)) ZeroedBlocks().WaitCleared();
}

void NImageFree(void* p, size_t n)
{
    size_t r = 0;
    if (!p || !RoundSize(n, r)) return;
    FreeRaw(p, r, Mode());
}

bool NImageMallocFailed()
{
    return g_nImageMallocFailed.load();
}

NMemHandle* NImageHMalloc(size_t n)
{
    const TMode& mode = Mode();
    if (!mode.imgHandle) return static_cast<NMemHandle*>(NImageMalloc(n));

    size_t r = 0;
    if (!RoundSize(n, r)) throw std::bad_alloc();
    g_stats.RefreshWatermarks();
    if (g_stats.Resident() > g_stats.highWatermark.load()) {
        PagedCleanFreeList(g_stats);
        g_stats.RefreshWatermarks();
        if (g_stats.Resident() > g_stats.highWatermark.load()) PagedPurgeHandles(g_stats);
    }
    if (r == kTile32) return PagedAllocNormalHandle(g_stats);
    if (r < kHeapHandleLimit &&
        (g_stats.malloced.load() <= g_stats.lowWatermark.load() || !g_stats.IsPagingTarget(r))) {
        // A failed heap allocation still yields a handle; its Lock gives null, which images treat as
        // failure. Such a handle is not counted.
        auto* data = static_cast<uint8_t*>(std::malloc(r == 0 ? 1 : r));
        auto* h = new HeapHandle(data);
        if (data) Count(g_stats, int64_t(r));
        return h;
    }
    return PagedAllocHandle(r, g_stats);
}

void NImageHFree(NMemHandle* h, size_t n)
{
    size_t r = 0;
    if (!h || !RoundSize(n, r)) return;
    const TMode& mode = Mode();
    if (!mode.imgHandle) {
        FreeRaw(h, r, mode);
        return;
    }
    if (r == kTile32) {
        PagedFreeNormalHandle(h);
    } else if (h->IsPagedHandle()) {
        PagedFreeHandle(h, r);
    } else {
        bool counted = h->Lock() != nullptr;
        h->Unlock();
        delete h;
        if (counted) Count(g_stats, -int64_t(r));
    }
}

void* NAlignedMalloc(size_t size, size_t align)
{
    if (align < sizeof(void*)) align = sizeof(void*);
    if (align & (align - 1)) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0) return nullptr;
    return p;
}

void NAlignedFree(void* p)
{
    std::free(p);
}

HeapStats* NImageHeapStats()
{
    return g_statsPtr.load();
}

void NSetImageHeapStats(HeapStats* p)
{
    g_statsPtr.store(p ? p : &g_stats);
}

int64_t NLowWatermark()
{
    return g_lowWaterMarkValue.load();
}

int64_t NHighWatermark()
{
    return g_highWaterMarkValue.load();
}

void NSetLowWatermark(int64_t value)
{
    g_lowWaterMarkValue.store(value);
}

void NSetHighWatermark(int64_t value)
{
    g_highWaterMarkValue.store(value);
}

size_t NTrimImageMemoryForAvailableMemory(size_t available)
{
    if (!Mode().imgHandle || available >= kTrimAvailableLimit) return 0;
    return PagedTrimUnlockedMemory(*NImageHeapStats(), kTrimAvailableGoal - available);
}

void NCheckImageMemoryPressure(size_t) {}

namespace {

// The C library's defaults map every block of 128 KiB or more afresh and give the top of a heap back as
// soon as 128 KiB of it are free, so each edit of a large layer faults its tiles and undo rows in again.
bool ApplyHeapThresholds()
{
#if defined(__GLIBC__)
    constexpr int kMappedFrom = 32 << 20; // the largest threshold the C library accepts
    // The C library gives each thread that allocates at once a heap arena of its own, up to eight per
    // processor, and each arena holds 64 MiB of address space however little it uses: the program's dozens
    // of threads (ours, Qt's pools, the web engine's) would hold gigabytes, which an address-space limit of
    // a few gigabytes refuses at start. Eight arenas serve the workers' few allocations between tiles; under
    // a limit on the address space two, each of whose 64 MiB the limit has more need of than the workers.
    rlimit cap{};
    const bool capped = getrlimit(RLIMIT_AS, &cap) == 0 && cap.rlim_cur != RLIM_INFINITY;
    const int arenas = capped ? 2 : 8;
    // Free memory kept at the top of each heap arena, also after a document closes: at most 512 MiB with
    // the eight arenas, and never more than the process used at its peak. Free memory elsewhere in the
    // heaps goes back when a document closes.
    constexpr int kKeptFree = 64 << 20;
    return mallopt(M_ARENA_MAX, arenas) == 1 && mallopt(M_MMAP_THRESHOLD, kMappedFrom) == 1 &&
           mallopt(M_TRIM_THRESHOLD, kKeptFree) == 1;
#else
    return false;
#endif
}

} // namespace

bool NInitImageMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NFLAGS_enable_tile_alloc.store(false);
        const bool modeFree = !g_modeFixed.load(std::memory_order_acquire);
        g_tileRunsOn.store(true);
        g_policyInForce.store(ApplyHeapThresholds() && modeFree);
    });
    return g_policyInForce.load();
}

int64_t NImageRunBytes()
{
    return TileRuns().MappedBytes();
}

bool NImageMemoryPolicyInForce()
{
    return g_policyInForce.load();
}

void NReleaseFreeImageMemory()
{
    if (g_modeFixed.load(std::memory_order_acquire) && !g_mode.tileAlloc) {
        ZeroedBlocks().Drain(&ReleasePlain);
        TileBlocks().ReleaseDownTo(0);
        TileRuns().ReleaseFree();
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator keeps freed blocks mapped for a while to catch late uses of them: in
    // its builds they go back here too, as the C heap's do.
    __sanitizer_purge_allocator();
#endif
}

void NAdviseHugePages(void* p, size_t n)
{
#if defined(MADV_HUGEPAGE)
    // Below the size the C heap maps apart the block lies inside a heap arena, whose later tiles would
    // inherit the advice.
    constexpr size_t kFrom = size_t(32) << 20;
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!p || n < kFrom) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
    // Advice only: where the system refuses it the block keeps small pages.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void NDebugMemoryDump(std::basic_ostream<nchar>& out)
{
    // Reporting does not fix the mode: before the first allocation it shows what the flags would select.
    TMode mode = g_modeFixed.load(std::memory_order_acquire) ? g_mode : ReadFlags();
    if (mode.imgHandle)
        PagedDebugDump(out, g_stats);
    else if (!mode.tileAlloc)
        Widen(out, "No stats available for standard malloc.");
    else
        TileAllocatorReport(out);
}

} // namespace vesk
