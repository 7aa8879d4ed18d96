// Tile memory: the tile allocator against the C heap (glibc's own malloc) and jemalloc for the three tile
// block sizes, on one thread and handed from producers to consumers across 8 threads, and the paging
// file's purge (write out, release) and remap (map back, read) throughput.
//
// The allocator and paging-file classes are internal to vesk/memory; the benchmark includes their
// internal headers to measure them without the image layer above.
//
// With jemalloc present it is linked into this program and so stands behind malloc for the whole process;
// the glibc rows call glibc's allocator by its own entry points, and the jemalloc rows use mallocx.
#include "bench/support/scratch_folder.h"
#include "vesk/core/string_convert.h"
#include "vesk/memory/mem_handle_internal.h"
#include "vesk/memory/tile_alloc_internal.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#if KV_HAVE_JEMALLOC
#include <jemalloc/jemalloc.h>
#endif

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);

namespace {

struct TileAlloc
{
    static void* Alloc(size_t size)
    {
        return vesk::ThreadLocalTileAllocator::ForThread(size).AllocateBlock();
    }
    static void Free(void* p, size_t) { vesk::ThreadLocalTileAllocator::FreeBlock(p); }
};

struct GlibcAlloc
{
    static void* Alloc(size_t size) { return __libc_malloc(size); }
    static void Free(void* p, size_t) { __libc_free(p); }
};

#if KV_HAVE_JEMALLOC
struct JeAlloc
{
    static void* Alloc(size_t size) { return mallocx(size, 0); }
    static void Free(void* p, size_t size) { sdallocx(p, size, 0); }
};
#endif

// A tile store is written as soon as it is allocated: one word per 4 KiB page makes the allocator's
// memory real without measuring a fill.
inline void Touch(void* p, size_t size)
{
    auto* b = static_cast<uint8_t*>(p);
    for (size_t o = 0; o < size; o += 4096)
        b[o] = uint8_t(o >> 12);
}

// One thread: a burst of 64 blocks (one 8 x 8-tile region), then all of them freed, oldest first.
template <class A> void BM_SingleThread(benchmark::State& state)
{
    const size_t size = size_t(state.range(0)) << 10;
    constexpr int kBurst = 64;
    void* blocks[kBurst];
    for (auto _ : state) {
        for (void*& b : blocks) {
            b = A::Alloc(size);
            Touch(b, size);
        }
        benchmark::ClobberMemory();
        for (void* b : blocks)
            A::Free(b, size);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// A ring of pointers from one producer to one consumer.
struct Handoff
{
    static constexpr size_t kSlots = 64;
    std::atomic<size_t> head{0}, tail{0};
    void* slots[kSlots];

    void Push(void* p)
    {
        const size_t h = head.load(std::memory_order_relaxed);
        while (h - tail.load(std::memory_order_acquire) == kSlots)
            std::this_thread::yield();
        slots[h % kSlots] = p;
        head.store(h + 1, std::memory_order_release);
    }
    void* Pop()
    {
        const size_t t = tail.load(std::memory_order_relaxed);
        while (head.load(std::memory_order_acquire) == t)
            std::this_thread::yield();
        void* p = slots[t % kSlots];
        tail.store(t + 1, std::memory_order_release);
        return p;
    }
};

// Four producers allocate and fill, four consumers read and free on their own threads: every block is
// freed by a thread other than the one that allocated it, as when a worker drops a tile the UI made.
template <class A> void BM_ProducerConsumer(benchmark::State& state)
{
    const size_t size = size_t(state.range(0)) << 10;
    constexpr int kPairs = 4;
    constexpr int kPerProducer = 4096;
    std::atomic<uint64_t> sink{0};
    for (auto _ : state) {
        std::vector<Handoff> rings(kPairs);
        std::vector<std::thread> threads;
        for (int k = 0; k < kPairs; ++k) {
            threads.emplace_back([&ring = rings[k], size] {
                for (int i = 0; i < kPerProducer; ++i) {
                    void* b = A::Alloc(size);
                    Touch(b, size);
                    ring.Push(b);
                }
            });
            threads.emplace_back([&ring = rings[k], size, &sink] {
                uint64_t sum = 0;
                for (int i = 0; i < kPerProducer; ++i) {
                    void* b = ring.Pop();
                    sum += static_cast<uint8_t*>(b)[size - 4096];
                    A::Free(b, size);
                }
                sink.fetch_add(sum, std::memory_order_relaxed);
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    benchmark::DoNotOptimize(sink.load());
    state.SetItemsProcessed(state.iterations() * kPairs * kPerProducer);
}

// clang-format off
BENCHMARK(BM_SingleThread<TileAlloc>)->Name("BM_SingleThread/tile")->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_SingleThread<GlibcAlloc>)->Name("BM_SingleThread/glibc")->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_ProducerConsumer<TileAlloc>)->Name("BM_ProducerConsumer/tile")->Arg(16)->Arg(64)->Arg(128)
    ->UseRealTime();
BENCHMARK(BM_ProducerConsumer<GlibcAlloc>)->Name("BM_ProducerConsumer/glibc")->Arg(16)->Arg(64)->Arg(128)
    ->UseRealTime();
#if KV_HAVE_JEMALLOC
BENCHMARK(BM_SingleThread<JeAlloc>)->Name("BM_SingleThread/jemalloc")->Arg(16)->Arg(64)->Arg(128);
BENCHMARK(BM_ProducerConsumer<JeAlloc>)->Name("BM_ProducerConsumer/jemalloc")->Arg(16)->Arg(64)->Arg(128)
    ->UseRealTime();
#endif
// clang-format on

using vesk::NormalHandle;
using vesk::paged_allocator::NormalHandleAllocator;
using vesk::paged_allocator::PagerMapper;

// A private folder for the paging file, removed with everything in it.
class PagerFolder
{
public:
    PagerFolder()
    {
        dir_ = vesk_bench::NScratchFolder("kv_bench_memory_");
        if (!dir_.empty()) dir_ += "/";
    }
    ~PagerFolder()
    {
        if (dir_.empty()) return;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    ::unlink((dir_ + e->d_name).c_str());
            ::closedir(d);
        }
        ::rmdir(dir_.c_str());
    }
    PagerFolder(const PagerFolder&) = delete;
    PagerFolder& operator=(const PagerFolder&) = delete;
    const std::string& Path() const { return dir_; }

private:
    std::string dir_;
};

constexpr int kPagerHandles = 256;

void Fill(NormalHandle* h)
{
    uint8_t* p = h->Lock();
    std::memset(p, 0x5A, h->Size());
    h->Unlock();
}

// Purge: heap blocks written to the paging file and their memory released (64 and 128 KiB handles).
void BM_PagerPurge(benchmark::State& state)
{
    PagerFolder folder;
    if (folder.Path().empty()) return state.SkipWithError("no temporary folder");
    PagerMapper mapper;
    mapper.Open(vesk::utf8_to_nstring(folder.Path()));
    NormalHandleAllocator alloc(&mapper, size_t(state.range(0)) / 64);
    vesk::HeapStats stats;
    std::vector<NormalHandle*> handles(kPagerHandles);
    for (auto _ : state) {
        state.PauseTiming();
        for (NormalHandle*& h : handles) {
            h = alloc.AllocNormalHandle(stats);
            Fill(h);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(alloc.PurgeHandles(stats, INT64_MAX));
        state.PauseTiming();
        for (NormalHandle* h : handles)
            alloc.FreeNormalHandle(h);
        alloc.CleanFreeList(stats, INT64_MAX);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPagerHandles * int64_t(alloc.HandleSize()));
}
BENCHMARK(BM_PagerPurge)->Arg(64)->Arg(128)->UseRealTime();

// Remap: paged-out blocks mapped back by a lock and read through, then their views dropped again.
void BM_PagerRemap(benchmark::State& state)
{
    PagerFolder folder;
    if (folder.Path().empty()) return state.SkipWithError("no temporary folder");
    PagerMapper mapper;
    mapper.Open(vesk::utf8_to_nstring(folder.Path()));
    NormalHandleAllocator alloc(&mapper, size_t(state.range(0)) / 64);
    vesk::HeapStats stats;
    std::vector<NormalHandle*> handles(kPagerHandles);
    for (NormalHandle*& h : handles) {
        h = alloc.AllocNormalHandle(stats);
        Fill(h);
    }
    alloc.PurgeHandles(stats, INT64_MAX);
    uint64_t sum = 0;
    for (auto _ : state) {
        for (NormalHandle* h : handles) {
            const uint8_t* p = h->Lock();
            for (size_t o = 0; o < h->Size(); o += 4096)
                sum += p[o];
            h->Unlock();
        }
        alloc.PurgeHandles(stats, INT64_MAX);
    }
    benchmark::DoNotOptimize(sum);
    for (NormalHandle* h : handles)
        alloc.FreeNormalHandle(h);
    alloc.CleanFreeList(stats, INT64_MAX);
    state.SetBytesProcessed(state.iterations() * kPagerHandles * int64_t(alloc.HandleSize()));
}
BENCHMARK(BM_PagerRemap)->Arg(64)->Arg(128)->UseRealTime();

} // namespace
