// Saving and opening an 8K document (7680 x 4320, 20 layers of 32 bits: three densely painted layers, ten
// of sparse line art and seven of flat fills) as a single-file document, beside the same pixels written
// and read as zstd frames (one per 128-pixel tile, levels 1 and 3) and as PNG files (libpng, default level,
// one per layer) into one folder. Every write ends with fsync. Rates are MB/s of raw pixels
// (width x height x 4 x 20 bytes); the peers read into a reused buffer and build no image, which favours
// them. The single-file document saves and opens on 1 and 8 workers of the task runner, the zstd peer
// compresses and decodes on as many threads; file sizes are given beside the rates. The document is built in
// bench_files/qvz_doc.h; KV_BENCH_FILES_SCALE=n divides its sides by n.
//
// BM_QvpFlatLayersOpen: a 1920 x 1080 document of 100 layers of one colour each, opened on the road that
// inflates a repeated one-colour record once and on the reference that inflates every record.
//
// BM_QvpLayersSave / BM_QvpLayersOpen: a 512 x 512 document of 100, 300 and 1,000 layers, each painted in
// one tile, with or without a mask, saved and opened on the indexed container lookups (road 0) and on the
// walk from the container's start for each lookup (road 1, the reference); the log-log slope of time
// against layers is read from the three sizes of one road.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <atomic>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include "bench/bench_files/bench_threads.h"
#include "bench/bench_files/qvz_doc.h"
#include "bench/support/scratch_folder.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

#if KV_HAVE_LIBPNG
#include <png.h>
#endif

using namespace vesk;

namespace {

constexpr int kLayers = vesk_bench::kBenchLayers;
constexpr int kTile = CImageTile32::kTile;

struct TBench
{
    CDovidEngine& engine = vesk_bench::BenchDocument().engine;
    std::string dir;
    int width = vesk_bench::BenchDocument().width;
    int height = vesk_bench::BenchDocument().height;

    TBench()
    {
        dir = vesk_bench::NScratchFolder("kv_bench_files_");
        if (!dir.empty()) dir += "/";
    }
    ~TBench()
    {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    int64_t RawBytes() const { return int64_t(width) * height * 4 * kLayers; }

    // Row y of tile (c, r) of layer n: 128 pixels (absent tiles give their uniform value).
    void TileRow(int n, int c, int r, int y, TBpp32* out) const
    {
        const CImageTile32& img = engine.LayerAt(n)->Img32();
        TBpp32 color;
        const CImage32* tile = img.GetTile(c, r, &color);
        if (tile == nullptr) {
            for (int x = 0; x < kTile; ++x)
                out[x] = color;
        } else {
            std::memcpy(out, tile->PixelAddressNC(0, y), kTile * 4);
        }
    }
    int Cols() const { return (width + kTile - 1) / kTile; }
    int Rows() const { return (height + kTile - 1) / kTile; }
};

TBench& Bench()
{
    static TBench bench;
    return bench;
}

int64_t FileBytes(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

bool SyncFile(FILE* f)
{
    return std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
}

void Finish(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * Bench().RawBytes());
}

void BM_QvpSave(benchmark::State& state)
{
    const vesk_bench::CPoolWorkers workers(int(state.range(0)));
    TBench& b = Bench();
    const nstring path = utf8_to_nstring(b.dir + "doc.qvp");
    for (auto _ : state) {
        CQVISaveInfo info;
        if (!CDovidFileQVP::Save(&b.engine, path, &info)) state.SkipWithError("save failed");
    }
    state.counters["file MB"] = double(FileBytes(nstring_to_utf8(path))) / 1e6;
    Finish(state);
}

void BM_QvpOpen(benchmark::State& state)
{
    const vesk_bench::CPoolWorkers workers(int(state.range(0)));
    TBench& b = Bench();
    const nstring path = utf8_to_nstring(b.dir + "doc.qvp");
    CQVISaveInfo save;
    if (!CDovidFileQVP::Save(&b.engine, path, &save)) state.SkipWithError("save failed");
    for (auto _ : state) {
        CDovidEngineParam param;
        CDovidEngine e(param);
        CQVIOpenInfo info;
        if (!CDovidFileQVP::Open(&e, path, nullptr, &info, nullptr) || !info.missingLayers.empty())
            state.SkipWithError("open failed");
    }
    Finish(state);
}

template <class TTile> void PaintTile(TTile& image, int c, int r, int w, typename TTile::P v)
{
    if (auto* t = image.AllocTile(c, r))
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                t->PixelSet(x, y, v);
}

// Layers of 32 bits, one painted 128 x 128 tile each (placed round the canvas), masks painted likewise.
struct TManyLayers
{
    CDovidEngineParam param;
    CDovidEngine engine{param};

    TManyLayers(int layers, bool masks)
    {
        engine.Initialize(512, 512);
        for (int i = 0; i < layers; ++i) {
            CDovidLayer* l = engine.AddLayer32(false, false);
            const int c = i % 4, r = i / 4 % 4;
            PaintTile(l->Img32(), c, r, 128, TBpp32::FromWord(0xFF000000u | uint32_t(i * 2654435761u)));
            if (masks)
                if (CDovidLayerMask* m = l->CreateMask()) PaintTile(m->img, c, r, 64, TBpp16(i * 61));
        }
    }
};

// Sets the container's lookup road for one benchmark and puts the indexed one back after it.
struct CLookupRoad
{
    explicit CLookupRoad(int64_t road) { CPackerDecode::walkEachLookup = road != 0; }
    ~CLookupRoad() { CPackerDecode::walkEachLookup = false; }
};

void LayersArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"layers", "masks", "road"});
    for (int road : {0, 1})
        for (int masks : {0, 1})
            for (int layers : {100, 300, 1000})
                b->Args({layers, masks, road});
}

void BM_QvpLayersSave(benchmark::State& state)
{
    const std::string dir = vesk_bench::NScratchFolder("kv_bench_layers_");
    const nstring path = utf8_to_nstring(dir + "/doc.qvp");
    TManyLayers doc(int(state.range(0)), state.range(1) != 0);
    const CLookupRoad road(state.range(2));
    const int64_t before = CPackerDecode::HeadersRead();
    for (auto _ : state) {
        CQVISaveInfo info;
        if (!CDovidFileQVP::Save(&doc.engine, path, &info)) state.SkipWithError("save failed");
    }
    state.counters["headers read"] =
        double(CPackerDecode::HeadersRead() - before) / double(std::max<int64_t>(state.iterations(), 1));
    std::system(("rm -rf " + dir).c_str());
}

void BM_QvpLayersOpen(benchmark::State& state)
{
    const std::string dir = vesk_bench::NScratchFolder("kv_bench_layers_");
    const nstring path = utf8_to_nstring(dir + "/doc.qvp");
    const int layers = int(state.range(0));
    {
        TManyLayers doc(layers, state.range(1) != 0);
        CQVISaveInfo info;
        if (!CDovidFileQVP::Save(&doc.engine, path, &info)) state.SkipWithError("save failed");
    }
    const CLookupRoad road(state.range(2));
    const int64_t before = CPackerDecode::HeadersRead();
    for (auto _ : state) {
        CDovidEngineParam param;
        CDovidEngine e(param);
        CQVIOpenInfo info;
        if (!CDovidFileQVP::Open(&e, path, nullptr, &info, nullptr) || !info.missingLayers.empty() ||
            e.LayerCount() != layers)
            state.SkipWithError("open failed");
    }
    state.counters["headers read"] =
        double(CPackerDecode::HeadersRead() - before) / double(std::max<int64_t>(state.iterations(), 1));
    std::system(("rm -rf " + dir).c_str());
}

// A 1920 x 1080 document of one-colour layers (each its own colour), saved once and opened on the road of
// today (road 0: a record that repeats the bytes of one that decoded to one value takes that value) and on
// the road of every record inflated and placed (road 1, the reference). KV_BENCH_FLAT_LAYERS=n opens n
// layers instead of the argument's.
void BM_QvpFlatLayersOpen(benchmark::State& state)
{
    const char* env = std::getenv("KV_BENCH_FLAT_LAYERS");
    const int layers = env && std::atoi(env) > 0 ? std::atoi(env) : int(state.range(0));
    const std::string dir = vesk_bench::NScratchFolder("kv_bench_flat_");
    const nstring path = utf8_to_nstring(dir + "/doc.qvp");
    {
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(1920, 1080);
        for (int i = 0; i < layers; ++i) {
            CDovidLayer* l = doc.AddLayer32(false, false);
            if (l) l->Img32().Fill(TBpp32::FromWord(0xFF000000u | uint32_t(i * 2654435761u)));
        }
        CQVISaveInfo info;
        if (!CDovidFileQVP::Save(&doc, path, &info)) state.SkipWithError("save failed");
    }
    CDovidFileQVI::inflateEveryRecord = state.range(1) != 0;
    for (auto _ : state) {
        CDovidEngineParam param;
        CDovidEngine e(param);
        CQVIOpenInfo info;
        if (!CDovidFileQVP::Open(&e, path, nullptr, &info, nullptr) || !info.missingLayers.empty() ||
            e.LayerCount() != layers)
            state.SkipWithError("open failed");
    }
    CDovidFileQVI::inflateEveryRecord = false;
    state.counters["layers"] = layers;
    state.counters["file MB"] = double(FileBytes(dir + "/doc.qvp")) / 1e6;
    std::system(("rm -rf " + dir).c_str());
}

// One file: per tile a u32 frame size and the frame, in layer, row, column order. The tiles are
// compressed on `threads` threads (tile i on thread i mod threads, each with its own context), then
// written in order, so that the peer works on as many cores as the document's save.
bool WriteZstd(TBench& b, const std::string& path, int level, int threads)
{
    const int perLayer = b.Rows() * b.Cols();
    const int total = kLayers * perLayer;
    std::vector<std::vector<char>> frames(static_cast<size_t>(total));
    std::atomic<bool> ok{true};
    auto work = [&](int t) {
        std::vector<TBpp32> raw(kTile * kTile);
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        for (int i = t; i < total; i += threads) {
            const int n = i / perLayer, r = (i % perLayer) / b.Cols(), c = i % b.Cols();
            for (int y = 0; y < kTile; ++y)
                b.TileRow(n, c, r, y, raw.data() + y * kTile);
            std::vector<char>& frame = frames[size_t(i)];
            frame.resize(ZSTD_compressBound(raw.size() * 4));
            const size_t size =
                ZSTD_compressCCtx(cctx, frame.data(), frame.size(), raw.data(), raw.size() * 4, level);
            if (ZSTD_isError(size))
                ok = false;
            else
                frame.resize(size);
        }
        ZSTD_freeCCtx(cctx);
    };
    vesk_bench::NRunOnThreads(threads, work);
    FILE* f = std::fopen(path.c_str(), "wb");
    bool written = ok && f != nullptr;
    for (const std::vector<char>& frame : frames) {
        const uint32_t s32 = uint32_t(frame.size());
        written = written && std::fwrite(&s32, 4, 1, f) == 1 &&
                  std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    }
    written = written && SyncFile(f);
    if (f) std::fclose(f);
    return written;
}

std::string ZstdPath(int level)
{
    return Bench().dir + "doc" + std::to_string(level) + ".zst";
}

void BM_ZstdSave(benchmark::State& state)
{
    TBench& b = Bench();
    const int level = int(state.range(0)), threads = int(state.range(1));
    for (auto _ : state)
        if (!WriteZstd(b, ZstdPath(level), level, threads)) state.SkipWithError("write failed");
    state.counters["file MB"] = double(FileBytes(ZstdPath(level))) / 1e6;
    Finish(state);
}

// Reads the whole file, finds the frames and decodes them on `threads` threads into a reused buffer each.
void BM_ZstdOpen(benchmark::State& state)
{
    TBench& b = Bench();
    const int level = int(state.range(0)), threads = int(state.range(1));
    const std::string path = ZstdPath(level);
    if (!WriteZstd(b, path, level, threads)) state.SkipWithError("write failed");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) {
            state.SkipWithError("no file");
            break;
        }
        std::vector<char> data(size_t(FileBytes(path)));
        const bool read = std::fread(data.data(), 1, data.size(), f) == data.size();
        std::fclose(f);
        std::vector<std::pair<size_t, uint32_t>> frames;
        for (size_t at = 0; read && at + 4 <= data.size();) {
            uint32_t size = 0;
            std::memcpy(&size, data.data() + at, 4);
            if (size > data.size() - at - 4) break;
            frames.emplace_back(at + 4, size);
            at += 4 + size_t(size);
        }
        auto work = [&](int t) {
            std::vector<char> raw(kTile * kTile * 4);
            ZSTD_DCtx* dctx = ZSTD_createDCtx();
            for (size_t i = size_t(t); i < frames.size(); i += size_t(threads))
                benchmark::DoNotOptimize(ZSTD_decompressDCtx(
                    dctx, raw.data(), raw.size(), data.data() + frames[i].first, frames[i].second));
            ZSTD_freeDCtx(dctx);
        };
        vesk_bench::NRunOnThreads(threads, work);
    }
    Finish(state);
}

#if KV_HAVE_LIBPNG
// Layer n as one PNG into f; the rows are built from the layer's tiles.
bool WritePng(FILE* f, TBench& b, int n)
{
    std::vector<TBpp32> bgra(size_t(b.Cols()) * kTile);
    std::vector<uint8_t> rgba(size_t(b.width) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(b.width), png_uint_32(b.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < b.height; ++y) {
        for (int c = 0; c < b.Cols(); ++c)
            b.TileRow(n, c, y / kTile, y % kTile, bgra.data() + c * kTile);
        for (int x = 0; x < b.width; ++x) {
            rgba[size_t(x) * 4 + 0] = bgra[size_t(x)].r;
            rgba[size_t(x) * 4 + 1] = bgra[size_t(x)].g;
            rgba[size_t(x) * 4 + 2] = bgra[size_t(x)].b;
            rgba[size_t(x) * 4 + 3] = bgra[size_t(x)].a;
        }
        png_write_row(png, rgba.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePngs(TBench& b)
{
    for (int n = 0; n < kLayers; ++n) {
        FILE* f = std::fopen((b.dir + "layer" + std::to_string(n) + ".png").c_str(), "wb");
        if (f == nullptr) return false;
        const bool ok = WritePng(f, b, n) && SyncFile(f);
        std::fclose(f);
        if (!ok) return false;
    }
    return true;
}

// Decodes one PNG from f row by row into a reused row.
bool ReadPng(FILE* f, std::vector<uint8_t>& row)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int h = int(png_get_image_height(png, info));
    row.resize(png_get_rowbytes(png, info));
    for (int y = 0; y < h; ++y)
        png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_PngSave(benchmark::State& state)
{
    TBench& b = Bench();
    for (auto _ : state)
        if (!WritePngs(b)) state.SkipWithError("write failed");
    Finish(state);
}

void BM_PngOpen(benchmark::State& state)
{
    TBench& b = Bench();
    if (!WritePngs(b)) state.SkipWithError("write failed");
    std::vector<uint8_t> row;
    for (auto _ : state) {
        for (int n = 0; n < kLayers; ++n) {
            FILE* f = std::fopen((b.dir + "layer" + std::to_string(n) + ".png").c_str(), "rb");
            if (f == nullptr) continue;
            if (!ReadPng(f, row)) state.SkipWithError("png failed");
            std::fclose(f);
        }
    }
    Finish(state);
}
#endif

} // namespace

BENCHMARK(BM_QvpSave)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_QvpOpen)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_QvpLayersSave)->Apply(LayersArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvpLayersOpen)->Apply(LayersArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QvpFlatLayersOpen)
    ->ArgNames({"layers", "road"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_ZstdSave)
    ->ArgNames({"level", "threads"})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Args({1, 8})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_ZstdOpen)
    ->ArgNames({"level", "threads"})
    ->Args({1, 1})
    ->Args({3, 1})
    ->Args({1, 8})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
#if KV_HAVE_LIBPNG
BENCHMARK(BM_PngSave)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_PngOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
#endif
