// The auto-save's cost to the user: a 4000 x 4000 document of 20 layers whose every tile changed, saved by
// the tick driver's own slice loop (the main window's tick gives it about 100 ms while the user pauses).
// Reported per full pass: its wall time and the longest single tick (the UI stall). Peers on the same
// amount of data: write + fsync of the bytes the pass wrote, and zstd at the page store's level (1) over
// the layers' pixels in tile-sized pieces, one thread.
//
// Targets: no tick over 150 ms; a full pass within twice write + fsync + zstd.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include "app/document/qt_auto_save.h"
#include "bench/support/scratch_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "formats/pagedoc/doc_save.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

namespace {

using namespace vesk;

constexpr int kSide = 4000;
constexpr int kLayers = 20;

struct TScratch
{
    std::filesystem::path folder;
    TScratch() { folder = vesk_bench::NScratchFolder("bench_autosave_"); }
    ~TScratch()
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::string File(const char* name) const { return (folder / name).string(); }
};

// A painting's kind of content: soft gradients with strokes of noise, compressible but not trivially.
TBpp32 Pixel(int x, int y, int layer)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(layer) * 83492791u;
    h ^= h >> 13;
    const uint8_t noise = ((y / 16 + layer) % 5 == 0) ? uint8_t(h) : 0;
    return TBpp32(uint8_t(x / 16 + layer), uint8_t(y / 16), uint8_t(noise),
                  uint8_t(((x + y) / 32) % 2 ? 255 : 128));
}

// The document, its auto-save file and the bytes of one full pass, built once for every benchmark.
struct TDocument
{
    TScratch scratch;
    CDovidEngineParam param;
    CDovidEngine engine{param};
    CDovidUndo undo{&engine};
    uint64_t now = 1000000; // the auto-save's timing clock, moved past every wait
    DovidPXVAutoSave autoSave{[this] { return now; }};
    bool ready = false;
    uint64_t passBytes = 0;
    int edit = 0;

    TDocument()
    {
        engine.Initialize(kSide, kSide);
        for (int n = 0; n < kLayers; ++n) {
            CDovidLayer* l = engine.AddLayer32(false, false);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    l->Img32().PixelSet(x, y, Pixel(x, y, n));
        }
        PXVSaveInfo info;
        ready = autoSave.SetupFromEngineAndAttach(&engine, &undo, utf8_to_nstring(scratch.File("doc.qvz")),
                                                  &info);
    }

    // Every tile of every layer counts as unsaved, and the history moves on, so the next pass is full.
    void TouchAll()
    {
        CDovidLayer* l = engine.LayerAt(edit % kLayers);
        const NRECT r{edit % 100, 0, 8, 8};
        undo.PushUndoRect(l->Img32(), &r, edit % kLayers, "edit");
        l->Img32().PixelSet(r.x, 0, TBpp32(uint8_t(edit), 1, 2, 255));
        ++edit;
        for (int i = 0; i < engine.LayerCount(); ++i)
            engine.LayerAt(i)->SavedTiles().Reset(size_t(engine.LayerAt(i)->Img32().tileCount));
    }

    // One full pass through the tick driver's slice loop; the longest tick and the tick count come back.
    bool Pass(uint64_t& longestTickMs, int& ticks)
    {
        longestTickMs = 0;
        ticks = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            now += DovidPXVAutoSave::kSaveIntervalMs;
            if (!autoSave.NeedProcess(&engine, &undo)) continue;
            const uint64_t t0 = NTick();
            const TAutoSaveRun run = NRunAutoSaveSlices([&] { return autoSave.Process(&engine, &undo); },
                                                        [] { return uint64_t(NTick()); });
            longestTickMs = std::max<uint64_t>(longestTickMs, NTick() - t0);
            ++ticks;
            if (run.failed) return false;
            if (run.completed) {
                passBytes = autoSave.PassBytes();
                return true;
            }
        }
        return false;
    }
};

TDocument& Document()
{
    static TDocument* document = new TDocument; // lives for the program: 1.3 GB built once
    return *document;
}

void BM_AutoSaveFullPass(benchmark::State& state)
{
    TDocument& d = Document();
    if (!d.ready) {
        state.SkipWithError("the auto-save file could not be set up");
        return;
    }
    uint64_t longest = 0;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.TouchAll();
        state.ResumeTiming();
        uint64_t passLongest = 0;
        if (!d.Pass(passLongest, ticks)) {
            state.SkipWithError("the pass failed");
            return;
        }
        longest = std::max(longest, passLongest);
    }
    state.counters["longest_tick_ms"] = double(longest);
    state.counters["ticks"] = double(ticks);
    state.counters["pass_MB"] = double(d.passBytes) / double(1 << 20);
}
BENCHMARK(BM_AutoSaveFullPass)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: the pass's bytes written in 3 MiB pieces (the auto-save's slice size) to a plain file, then fsync.
void BM_PeerWriteFsync(benchmark::State& state)
{
    TDocument& d = Document();
    if (d.passBytes == 0) {
        uint64_t longest = 0;
        int ticks = 0;
        d.TouchAll();
        if (!d.Pass(longest, ticks)) {
            state.SkipWithError("the pass failed");
            return;
        }
    }
    const size_t piece = DovidPXVAutoSave::kSliceBytes;
    std::vector<uint8_t> data(piece, 0x5a);
    TScratch scratch;
    for (auto _ : state) {
        const int fd = ::open(scratch.File("plain.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (uint64_t at = 0; at < d.passBytes; at += piece) {
            const size_t n = size_t(std::min<uint64_t>(piece, d.passBytes - at));
            if (::write(fd, data.data(), n) != ssize_t(n)) state.SkipWithError("write");
        }
        if (::fsync(fd) != 0) state.SkipWithError("fsync");
        ::close(fd);
    }
    state.counters["pass_MB"] = double(d.passBytes) / double(1 << 20);
}
BENCHMARK(BM_PeerWriteFsync)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: zstd level 1 over every layer's pixels in 256 x 256 pieces, one reused context, nothing written.
// Each layer's pieces are gathered outside the timing.
void BM_PeerZstd(benchmark::State& state)
{
    TDocument& d = Document();
    constexpr int kTile = 256;
    constexpr size_t kTileBytes = size_t(kTile) * kTile * 4;
    const int across = (kSide + kTile - 1) / kTile;
    std::vector<uint32_t> layer(size_t(across) * across * kTile * kTile);
    std::vector<uint8_t> out(ZSTD_compressBound(kTileBytes));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    uint64_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (int n = 0; n < d.engine.LayerCount(); ++n) {
            state.PauseTiming();
            const CImageTile32& img = d.engine.LayerAt(n)->Img32();
            for (int y = 0; y < across * kTile; ++y)
                for (int x = 0; x < across * kTile; ++x) {
                    const size_t at = (size_t(y / kTile) * across + x / kTile) * kTile * kTile +
                                      size_t(y % kTile) * kTile + x % kTile;
                    layer[at] = (x < kSide && y < kSide) ? img.PixelGet(x, y).Word() : 0;
                }
            state.ResumeTiming();
            for (size_t t = 0; t < size_t(across) * across; ++t)
                packed += ZSTD_compressCCtx(context, out.data(), out.size(), &layer[t * kTile * kTile],
                                            kTileBytes, 1);
        }
    }
    ZSTD_freeCCtx(context);
    state.counters["packed_MB"] = double(packed) / double(1 << 20);
}
BENCHMARK(BM_PeerZstd)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
