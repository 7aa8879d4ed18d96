// Saving the 8K 20-layer document into a new page store (through the commit) on 1 and 8 workers, in MB/s
// of raw pixels, beside zstd level 1 over the same stored tiles on as many threads (ZSTD_compressCCtx, one
// context per thread) followed by pwrite and fsync of the compressed bytes; and the latency of an
// incremental save plus commit after one changed tile, with tile groups off (the layer's one group is
// rewritten) and on (one group of about 128 KiB).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include "bench/bench_files/bench_threads.h"
#include "bench/bench_files/qvz_doc.h"
#include "bench/support/scratch_folder.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagedoc/tile_group.h"
#include "vesk/core/string_convert.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kTile = CImageTile32::kTile;

// Owns the folder that the benchmarks here write their files into. It is removed when this object
// is destroyed.
struct TScratch
{
    std::string dir;
    TScratch()
    {
        dir = vesk_bench::NScratchFolder("kv_bench_qvz_");
        // The slash goes only onto a non-empty name. Otherwise an empty dir would become "/", pass
        // the destructor's test and be handed to rm -rf.
        if (!dir.empty()) dir += "/";
    }
    ~TScratch()
    {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    nstring Path(const std::string& name) const { return utf8_to_nstring(dir + name); }
};

// A function-local static, so the folder is made on first use and stays until normal program exit,
// across all repetitions.
TScratch& Scratch()
{
    static TScratch s;
    return s;
}

void BM_QvzSave(benchmark::State& state)
{
    // Fetched ahead of the loop, so building the document is not part of the measured time.
    vesk_bench::TBenchDocument& doc = vesk_bench::BenchDocument();
    vesk_bench::CPoolWorkers workers(int(state.range(0)));
    const std::string file = Scratch().dir + "save.qvz";
    for (auto _ : state) {
        std::remove(file.c_str());
        // A new encoder for each iteration. Its destructor runs at the end of the loop body, so
        // that cost is timed too.
        pxvpack::PXVPackerEncode encoder;
        PXVSaveInfo info;
        if (!encoder.Open(utf8_to_nstring(file)) || !SaveAsPXVAndAttach(&doc.engine, encoder, &info))
            state.SkipWithError("save failed");
    }
    // At full size this is 7680 x 4320 x 4 x 20 = 2,654,208,000 bytes per save. Empty tiles count
    // as well, and the zstd peer uses the same figure, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.RawBytes());
}

// The stored tiles of every layer as raw 32-bit pixels (uniform non-zero tiles expanded, as the save does).
struct TTileSet
{
    // One buffer of kTile x kTile x 4 bytes per stored tile, layer by layer and row by row within
    // a layer.
    std::vector<std::vector<uint8_t>> tiles;
    TTileSet()
    {
        const CDovidEngine& e = vesk_bench::BenchDocument().engine;
        for (int n = 0; n < e.LayerTable().Count(); ++n) {
            const CImageTile32& img = e.LayerTable().LayerAt(n)->Img32();
            for (int r = 0; r < img.rows; ++r)
                for (int c = 0; c < img.cols; ++c) {
                    TBpp32 colour;
                    const CImage32* tile = img.GetTile(c, r, &colour);
                    // With neither a pixel tile nor a colour there is nothing to store. A null
                    // tile with a non-zero colour goes on and is filled with that colour below.
                    if (tile == nullptr && colour.Word() == 0) continue;
                    std::vector<uint8_t> raw(size_t(kTile) * kTile * 4);
                    for (int y = 0; y < kTile; ++y)
                        for (int x = 0; x < kTile; ++x) {
                            const TBpp32 p = tile ? *tile->PixelAddressNC(x, y) : colour;
                            std::memcpy(raw.data() + (size_t(y) * kTile + size_t(x)) * 4, &p, 4);
                        }
                    tiles.push_back(std::move(raw));
                }
        }
    }
};

TTileSet& Tiles()
{
    static TTileSet t;
    return t;
}

// Compresses all tiles in memory on the threads, then writes the buffers one after another from
// the calling thread. The file has no index and follows thread order, not tile order: it exists to
// be timed, not read back.
void BM_ZstdTilesSave(benchmark::State& state)
{
    vesk_bench::TBenchDocument& doc = vesk_bench::BenchDocument();
    const TTileSet& set = Tiles();
    const int threads = int(state.range(0));
    const std::string file = Scratch().dir + "peer.zst";
    // The largest size one compressed tile can take, used as the capacity of each compression
    // call.
    const size_t bound = ZSTD_compressBound(size_t(kTile) * kTile * 4);
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(threads));
    for (auto _ : state) {
        std::atomic<bool> ok{true};
        vesk_bench::NRunOnThreads(threads, [&](int t) {
            ZSTD_CCtx* cctx = ZSTD_createCCtx();
            std::vector<uint8_t>& buf = out[size_t(t)];
            // Room for the largest share a thread can get. With 10 tiles on 8 threads, 10 / 8 + 1
            // = 2 slots: threads 0 and 1 take two tiles, the others one. As each tile advances at
            // by no more than bound, every call still has bound bytes ahead of it.
            buf.resize(bound * (set.tiles.size() / size_t(threads) + 1));
            size_t at = 0;
            // Strided shares need no common counter: of 8 threads, thread 1 takes tiles 1, 9, 17
            // and so on, which spreads dense and sparse layers over all of them.
            for (size_t i = size_t(t); i < set.tiles.size(); i += size_t(threads)) {
                const size_t n = ZSTD_compressCCtx(cctx, buf.data() + at, bound, set.tiles[i].data(),
                                                   set.tiles[i].size(), 1);
                if (ZSTD_isError(n))
                    ok = false;
                else
                    at += n;
            }
            // Cut to the bytes really produced, since the write loop takes its lengths and offsets
            // from size().
            buf.resize(at);
            ZSTD_freeCCtx(cctx);
        });
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        off_t offset = 0;
        for (const std::vector<uint8_t>& b : out) {
            // A short write counts as a failure and is not retried.
            if (fd < 0 || ::pwrite(fd, b.data(), b.size(), offset) != ssize_t(b.size())) ok = false;
            offset += off_t(b.size());
        }
        // Inside the timed loop, so the peer also pays for flushing its data to storage, not just
        // for filling the page cache.
        if (fd < 0 || ::fsync(fd) != 0) ok = false;
        if (fd >= 0) ::close(fd);
        if (!ok) state.SkipWithError("peer failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.RawBytes());
}

// The auto-save's rounds over every layer, then the description and the commit.
bool IncrementalSave(CDovidEngine& e, pxvpack::PXVPackerEncode& encoder)
{
    PXVSaveInfo info;
    info.onlyEdited = true;
    info.attach = true;
    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> offsets;
    for (int i = 0; i < e.LayerTable().Count(); ++i)
        offsets.push_back(CreateFLayerOneAsync(builder, e.LayerTable().LayerAt(i), false, &encoder, &info));
    // The layers' work must have finished before the description is built and committed. On
    // failure this returns before both steps.
    if (!WaitSaveFutures(info)) return false;
    // The offsets are valid only in the builder that made them, so the same builder has to be
    // passed on here.
    SavePXVWithLayerVec(&e, builder, offsets, encoder, &info);
    CommitPXVSave(encoder, info);
    return true;
}

void BM_QvzIncrementalOneTile(benchmark::State& state)
{
    vesk_bench::TBenchDocument& doc = vesk_bench::BenchDocument();
    const bool groups = state.range(0) != 0;
    vesk_bench::CPoolWorkers workers(8);
    // Set before the full save, so the preparing saves and the timed ones run in the same mode. It
    // is switched off at the end so that later benchmarks do not inherit it.
    NEnableTileGroupSave(groups);
    const std::string file = Scratch().dir + "incremental.qvz";
    std::remove(file.c_str());
    // Stays open for the whole run, so every timed save goes to the store that the full save
    // filled.
    pxvpack::PXVPackerEncode encoder;
    {
        PXVSaveInfo info;
        if (!encoder.Open(utf8_to_nstring(file)) || !SaveAsPXVAndAttach(&doc.engine, encoder, &info))
            state.SkipWithError("save failed");
    }
    // The first incremental save splits the grid by the sizes the full save recorded.
    if (!IncrementalSave(doc.engine, encoder)) state.SkipWithError("save failed");
    CImageTile32& img = doc.engine.LayerTable().LayerAt(0)->Img32();
    uint32_t k = 0;
    for (auto _ : state) {
        ++k;
        // Both position and colour follow k: the first pass writes x = 257 with colour (1, 0, 7),
        // the second x = 258 with (2, 0, 7). x stays within 256 to 383.
        img.PixelSet(int(k % 128) + 256, 300, TBpp32(uint8_t(k), uint8_t(k >> 8), 7, 255));
        if (!IncrementalSave(doc.engine, encoder)) state.SkipWithError("save failed");
    }
    NEnableTileGroupSave(false);
}

} // namespace

// Real time is reported because the calling thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_QvzSave)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_ZstdTilesSave)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
// Each repetition calls the function anew, so the untimed full save is repeated before every group
// of five timed saves.
BENCHMARK(BM_QvzIncrementalOneTile)
    ->ArgName("tilegroups")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->UseRealTime();
