// Opening the 8K document of qvz_doc.h, saved into a QVZ page store, with OpenPXVWithoutAttach at 1 and 8
// CPU workers, beside the zstd peer on as many threads. The peer does the open's share that it can do alike:
// it reads from a file of its own the very frames the store holds (zstd level 1, one per stored tile, the
// uniform non-zero tiles included as whole tiles of their value, the pixels beyond the image blanked), each
// thread reading the next frame with pread and decoding it with ZSTD_decompressDCtx into a reused buffer.
// It builds no image and no pyramid, which favours it. Closing the opened document is left out of the timed
// region. Rates are MB/s of raw pixels; each row also gives the CPU time of the whole process per open, the
// memory the open made resident (the pages the system had to hand over and clear, which the peer never
// needs) and the size of the file it reads. KV_BENCH_FILES_SCALE=n divides the sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include "bench/bench_files/bench_threads.h"
#include "bench/bench_files/qvz_doc.h"
#include "bench/support/scratch_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "vesk/core/byte_order.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/tile_edge.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kTile = CImageTile32::kTile;

struct TQvzOpen
{
    std::string dir;
    nstring path;
    // The peer's file: a u32 frame count, per frame its u64 offset and u32 size, then the frames.
    std::string peerPath;
    bool peerReady = false;

    TQvzOpen()
    {
        vesk_bench::TBenchDocument& doc = vesk_bench::BenchDocument();
        dir = vesk_bench::NScratchFolder("kv_bench_qvz_open_");
        if (!dir.empty()) dir += "/";
        path = utf8_to_nstring(dir + "doc.qvz");
        PXVSaveInfo save;
        if (!SaveAsPXVWithoutAttach(&doc.engine, path, &save)) path.clear();
        peerPath = dir + "peer.zst";
        peerReady = WritePeer(doc);
    }
    ~TQvzOpen()
    {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    int64_t RawBytes() const { return vesk_bench::BenchDocument().RawBytes(); }

    // The frames the store holds for the document's layers, written as the peer's file.
    bool WritePeer(vesk_bench::TBenchDocument& doc) const
    {
        std::vector<std::vector<char>> frames;
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        std::vector<TBpp32> raw(size_t(kTile) * kTile);
        for (int n = 0; n < doc.engine.LayerCount(); ++n) {
            const CImageTile32& img = doc.engine.LayerAt(n)->Img32();
            for (int i = 0; i < img.tileCount; ++i) {
                const int c = i % img.cols, r = i / img.cols;
                const CImage32* tile = img.tiles[i];
                const TBpp32 color = img.tileColors[i];
                if (!tile && color.Word() == 0) continue;
                int insideW = kTile, insideH = kTile;
                NTileCutByEdge(img, c, r, insideW, insideH);
                for (int y = 0; y < kTile; ++y)
                    for (int x = 0; x < kTile; ++x)
                        raw[size_t(y) * kTile + size_t(x)] = x >= insideW || y >= insideH ? TBpp32()
                                                             : tile ? *tile->PixelAddressNC(x, y)
                                                                    : color;
                std::vector<char> frame(ZSTD_compressBound(raw.size() * 4));
                const size_t size =
                    ZSTD_compressCCtx(cctx, frame.data(), frame.size(), raw.data(), raw.size() * 4, 1);
                if (ZSTD_isError(size)) {
                    ZSTD_freeCCtx(cctx);
                    return false;
                }
                frame.resize(size);
                frames.push_back(std::move(frame));
            }
        }
        ZSTD_freeCCtx(cctx);
        std::vector<uint8_t> head(4 + frames.size() * 12);
        NPutLE32(head.data(), uint32_t(frames.size()));
        uint64_t at = head.size();
        for (size_t i = 0; i < frames.size(); ++i) {
            NPutLE32(head.data() + 4 + i * 12, uint32_t(at));
            NPutLE32(head.data() + 8 + i * 12, uint32_t(at >> 32));
            NPutLE32(head.data() + 12 + i * 12, uint32_t(frames[i].size()));
            at += frames[i].size();
        }
        FILE* f = std::fopen(peerPath.c_str(), "wb");
        bool ok = f != nullptr && std::fwrite(head.data(), 1, head.size(), f) == head.size();
        for (const std::vector<char>& frame : frames)
            ok = ok && std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        return ok;
    }
};

int64_t FileBytes(const std::string& name)
{
    struct stat st = {};
    return ::stat(name.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

TQvzOpen& OpenBench()
{
    static TQvzOpen bench;
    return bench;
}

// Page faults and CPU time (user and system, in milliseconds) of the whole process, the workers' included,
// since it started, and its resident memory now. On a loaded machine the CPU time of a row varies far less
// than its real time. A fault counts once for a huge page as for a small one, so the growth of resident
// memory tells how much fresh memory the system had to clear.
struct TProcessUse
{
    int64_t faults = 0;
    double cpuMs = 0;
    int64_t residentBytes = 0;

    static TProcessUse Now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {int64_t(u.ru_minflt), ms(u.ru_utime) + ms(u.ru_stime), Resident()};
    }

    static int64_t Resident()
    {
        long long size = 0, resident = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        const bool read = f != nullptr && std::fscanf(f, "%lld %lld", &size, &resident) == 2;
        if (f) std::fclose(f);
        return read ? int64_t(resident) * int64_t(::sysconf(_SC_PAGESIZE)) : 0;
    }
};

void BM_QvzOpen(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    const vesk_bench::CPoolWorkers workers(int(state.range(0)));
    int64_t faults = 0, freshBytes = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const TProcessUse before = TProcessUse::Now();
        CDovidEngineParam param;
        auto e = std::make_unique<CDovidEngine>(param);
        PXVOpenInfo info;
        if (!OpenPXVWithoutAttach(e.get(), b.path, nullptr, &info, nullptr) ||
            e->LayerCount() != vesk_bench::kBenchLayers)
            state.SkipWithError("open failed");
        const TProcessUse after = TProcessUse::Now();
        faults += after.faults - before.faults;
        cpuMs += after.cpuMs - before.cpuMs;
        freshBytes += std::max<int64_t>(0, after.residentBytes - before.residentBytes);
        // The peer frees nothing comparable: closing the document is not part of opening it. The second
        // argument closes it as a canvas does, giving the free memory back, so the next open starts cold.
        state.PauseTiming();
        e.reset();
        if (state.range(1)) {
            TryReclaimTileSegment();
            NReleaseFreeImageMemory();
        }
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["fresh MB"] =
        benchmark::Counter(double(freshBytes) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["file MB"] = double(FileBytes(nstring_to_utf8(b.path))) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

void BM_QvzOpenZstdPeer(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    if (!b.peerReady) state.SkipWithError("no peer file");
    const int threads = int(state.range(0));
    double cpuMs = 0;
    size_t frameCount = 0;
    for (auto _ : state) {
        const TProcessUse before = TProcessUse::Now();
        const int fd = ::open(b.peerPath.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t count[4] = {};
        std::vector<uint8_t> head;
        bool read = fd >= 0 && ::pread(fd, count, 4, 0) == 4;
        if (read) {
            head.resize(size_t(NGetLE32(count)) * 12);
            read = ::pread(fd, head.data(), head.size(), 4) == ssize_t(head.size());
        }
        if (!read) {
            if (fd >= 0) ::close(fd);
            state.SkipWithError("peer file unreadable");
            break;
        }
        frameCount = head.size() / 12;
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        vesk_bench::NRunOnThreads(threads, [&](int) {
            ZSTD_DCtx* dctx = ZSTD_createDCtx();
            std::vector<char> frame, raw(size_t(kTile) * kTile * 4);
            for (size_t i = next++; i < frameCount; i = next++) {
                const uint8_t* e = head.data() + i * 12;
                const off_t at = off_t(uint64_t(NGetLE32(e)) | uint64_t(NGetLE32(e + 4)) << 32);
                frame.resize(NGetLE32(e + 8));
                const bool ok = ::pread(fd, frame.data(), frame.size(), at) == ssize_t(frame.size()) &&
                                ZSTD_decompressDCtx(dctx, raw.data(), raw.size(), frame.data(),
                                                    frame.size()) == raw.size();
                if (!ok) failed = true;
                benchmark::DoNotOptimize(raw.data());
            }
            ZSTD_freeDCtx(dctx);
        });
        ::close(fd);
        if (failed) state.SkipWithError("peer frame failed");
        cpuMs += TProcessUse::Now().cpuMs - before.cpuMs;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = double(frameCount);
    state.counters["file MB"] = double(FileBytes(b.peerPath)) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

} // namespace

BENCHMARK(BM_QvzOpen)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_QvzOpenZstdPeer)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
