#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "vesk/memory/image_memory.h"
#include "vesk/memory/poison_internal.h"
#include "vesk/memory/tile_runs_internal.h"

namespace vesk {

namespace {

constexpr size_t kSizes[] = {16384, 65536, 131072};

std::atomic<uint64_t> g_keptForProgram{0};

// Under a limit on the process's address space the range takes no more than half of what the limit leaves
// above the program's own (what it holds now, and never less than what it keeps for itself): the rest stays
// for the heaps, the threads and the libraries, which a range the size of the machine's memory would leave
// without room. Reserved during the start, the range would otherwise take half of the room that the
// threads still to come need. Without a limit the range is as wanted.
size_t RoomForRange(size_t wanted)
{
    rlimit cap{};
    if (getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY) return wanted;
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t used = std::max<size_t>(size_t(pages) * size_t(pageSize > 0 ? pageSize : 4096),
                                         size_t(g_keptForProgram.load(std::memory_order_relaxed)));
    const size_t limit = size_t(cap.rlim_cur);
    return limit > used ? std::min(wanted, (limit - used) / 2) : 0;
}

} // namespace

void NKeepAddressSpaceFromTileRange(uint64_t bytes)
{
    g_keptForProgram.store(bytes, std::memory_order_relaxed);
}

CTileRuns::CTileRuns(size_t reserve, int64_t limit) : wanted_(reserve), limit_(limit < 0 ? 0 : limit) {}

CTileRuns::~CTileRuns()
{
    if (mapping_) munmap(mapping_, mapped_);
}

int CTileRuns::Class(size_t size)
{
    for (int c = 0; c < kClasses; ++c)
        if (size == kSizes[c]) return c;
    return -1;
}

int CTileRuns::BlocksPerRun(int c)
{
    return int(kRunSize / kSizes[c]);
}

bool CTileRuns::Reserve()
{
    if (reserveTried_) return base_.load(std::memory_order_relaxed) != 0;
    reserveTried_ = true;
    const uint32_t count = uint32_t(std::min<size_t>(RoomForRange(wanted_) / kRunSize, UINT32_MAX));
    if (count == 0) return false;
    // No access and no commitment until a run is carved; one run more than asked for, to align the range.
    const size_t mapped = (size_t(count) + 1) * kRunSize;
    void* p = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    const uintptr_t base = (reinterpret_cast<uintptr_t>(p) + kRunSize - 1) & ~uintptr_t(kRunSize - 1);
#if defined(MADV_HUGEPAGE)
    // Advice only, kept by the runs as they are opened for access: where the system refuses it or has no
    // huge page to spare, the runs get small pages.
    (void)madvise(reinterpret_cast<void*>(base), size_t(count) * kRunSize, MADV_HUGEPAGE);
#endif
    runs_.reset(new TRun[count]);
    runCount_ = count;
    mapping_ = p;
    mapped_ = mapped;
    bytes_ = size_t(count) * kRunSize;
    base_.store(base, std::memory_order_release);
    return true;
}

bool CTileRuns::NewRun(int c, uint32_t& run)
{
    {
        std::lock_guard<std::mutex> lock(unusedMutex_);
        if (!unused_.empty()) {
            run = unused_.back();
            unused_.pop_back();
        } else {
            if (!Reserve() || next_ >= runCount_) return false;
            // A system that commits memory strictly may refuse it: the caller then uses the C heap.
            if (mprotect(RunAddress(next_), kRunSize, PROT_READ | PROT_WRITE) != 0) return false;
            run = next_++;
            NPoisonKeptMemory(RunAddress(run), kRunSize);
        }
    }
    TRun& r = runs_[run];
    const int n = BlocksPerRun(c);
    r.bits[0] = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    r.bits[1] = n >= 128 ? ~uint64_t(0) : n > 64 ? (uint64_t(1) << (n - 64)) - 1 : 0;
    r.free = n;
    r.listed = false;
    r.cls.store(c, std::memory_order_relaxed);
    free_.fetch_add(int64_t(kRunSize), std::memory_order_relaxed);
    inUse_.fetch_add(int64_t(kRunSize), std::memory_order_relaxed);
    return true;
}

void CTileRuns::Retire(uint32_t run)
{
    TRun& r = runs_[run];
    // The addresses stay reserved and accessible; the pages go back and read as zeros when touched again.
    (void)madvise(RunAddress(run), kRunSize, MADV_DONTNEED);
    r.cls.store(-1, std::memory_order_relaxed);
    r.listed = false;
    r.free = 0;
    r.bits[0] = r.bits[1] = 0;
    free_.fetch_sub(int64_t(kRunSize), std::memory_order_relaxed);
    inUse_.fetch_sub(int64_t(kRunSize), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(unusedMutex_);
    unused_.push_back(run);
}

void* CTileRuns::Take(size_t size)
{
    const int c = Class(size);
    if (c < 0) return nullptr;
    TClass& k = classes_[c];
    std::lock_guard<std::mutex> lock(k.mutex);
    uint32_t run = 0;
    if (k.partial.empty()) {
        if (!NewRun(c, run)) return nullptr;
        runs_[run].listed = true;
        k.partial.push_back(run);
    }
    run = k.partial.back();
    TRun& r = runs_[run];
    const int word = r.bits[0] ? 0 : 1;
    const int bit = __builtin_ctzll(r.bits[word]);
    r.bits[word] &= r.bits[word] - 1;
    if (--r.free == 0) {
        k.partial.pop_back();
        r.listed = false;
    }
    free_.fetch_sub(int64_t(size), std::memory_order_relaxed);
    void* p = RunAddress(run) + size_t(word * 64 + bit) * size;
    NUnpoisonKeptMemory(p, size);
    return p;
}

void CTileRuns::Give(void* p, size_t size)
{
    const int c = Class(size);
    if (!p || c < 0) return;
    const size_t offset = size_t(reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed));
    const uint32_t run = uint32_t(offset / kRunSize);
    const int slot = int((offset % kRunSize) / size);
    NPoisonKeptMemory(p, size);
    TClass& k = classes_[c];
    std::lock_guard<std::mutex> lock(k.mutex);
    TRun& r = runs_[run];
    r.bits[slot / 64] |= uint64_t(1) << (slot % 64);
    ++r.free;
    const int64_t freeNow = free_.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    if (r.free == BlocksPerRun(c) && freeNow > limit_) {
        if (r.listed) k.partial.erase(std::find(k.partial.begin(), k.partial.end(), run));
        Retire(run);
        return;
    }
    if (!r.listed) {
        r.listed = true;
        k.partial.push_back(run);
    }
}

int64_t CTileRuns::ReleaseFree()
{
    int64_t released = 0;
    for (int c = 0; c < kClasses; ++c) {
        TClass& k = classes_[c];
        std::lock_guard<std::mutex> lock(k.mutex);
        const int n = BlocksPerRun(c);
        auto kept = std::remove_if(k.partial.begin(), k.partial.end(), [&](uint32_t run) {
            if (runs_[run].free != n) return false;
            Retire(run);
            released += int64_t(kRunSize);
            return true;
        });
        k.partial.erase(kept, k.partial.end());
    }
    return released;
}

} // namespace vesk
