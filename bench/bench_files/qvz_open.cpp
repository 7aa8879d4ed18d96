// Opening the 8K document (7680 x 4320, 20 layers of 32 bits: painted, line art and flat fills) from a QVZ
// page store with OpenPXVWithoutAttach at 1 and 8 CPU workers, beside the same tiles as zstd level-1
// frames decoded with ZSTD_decompressDCtx on as many threads (one context each, frames in memory, no image
// built, which favours the peer). Rates are MB/s of raw pixels. KV_BENCH_FILES_SCALE=n divides the sides.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <zstd.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/pagestore/doc_open.h"
#include "formats/pagestore/tile_group.h"
#include "vesk/core/string_convert.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kLayers = 20;
constexpr int kTile = 128;

int OpenScale()
{
    const char* s = std::getenv("KV_BENCH_FILES_SCALE");
    const int n = s ? std::atoi(s) : 1;
    return n >= 1 ? n : 1;
}

// Layer n of the document, painted into a fresh image of its size.
void PaintLayer(CImageTile32& img, int n, int width, int height, uint32_t& seed)
{
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    img.Resize(width, height);
    if (n < 3) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t g = next() >> 29;
                img.PixelSet(x, y,
                             TBpp32(uint8_t((x / 16 + n * 40 + g) & 255), uint8_t((y / 12 + g) & 255),
                                    uint8_t(((x + y) / 30) & 255), 255));
            }
    } else if (n < 13) {
        for (int k = 0; k < 300; ++k) {
            const int x0 = int(next() % uint32_t(width)), y0 = int(next() % uint32_t(height));
            const int len = 50 + int(next() % 400);
            const bool across = (next() & 1) != 0;
            for (int t = 0; t < len; ++t)
                for (int w = 0; w < 3; ++w) {
                    const int x = across ? x0 + t : x0 + w, y = across ? y0 + w : y0 + t;
                    if (x < width && y < height)
                        img.PixelSet(x, y, TBpp32(20, 20, 20, uint8_t(255 - w * 60)));
                }
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            const int x0 = int(next() % uint32_t(width / 2)), y0 = int(next() % uint32_t(height / 2));
            const TBpp32 c{uint8_t(next()), uint8_t(next()), uint8_t(next()), 255};
            for (int y = y0; y < y0 + height / 3; ++y)
                for (int x = x0; x < x0 + width / 3; ++x)
                    img.PixelSet(x, y, c);
        }
    }
    img.Optimize();
}

struct TQvzOpen
{
    std::string dir;
    nstring path;
    int width = 7680 / OpenScale();
    int height = 4320 / OpenScale();
    // The peer's input: one level-1 frame per stored tile.
    std::vector<std::vector<char>> frames;

    TQvzOpen()
    {
        char tmpl[] = "/tmp/kv_bench_qvz_open_XXXXXX";
        if (::mkdtemp(tmpl)) dir = std::string(tmpl) + "/";
        path = utf8_to_nstring(dir + "doc.qvz");
        pxvpack::PXVPackerEncode packer;
        if (!packer.Open(path)) return;
        packer.AllocVidx();
        scoped_allocator::SegmentPool segments;
        std::atomic<uint64_t> written{0};
        flatbuffers::FlatBufferBuilder b(1024);
        std::vector<flatbuffers::Offset<pxvinfo::Layer>> layers;
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        std::vector<char> raw(kTile * kTile * 4);
        uint32_t seed = 12345;
        for (int n = 0; n < kLayers; ++n) {
            CImageTile32 img;
            PaintLayer(img, n, width, height, seed);
            const CImageTileX image(&img);
            const pxvimpl::TGInfoGrid grid = image.GetTGGrid();
            const FTGVidxVec slots = AllocVidxVec(packer, grid);
            Future<bool> f = SaveTileGroupsAsync(image, grid, packer, slots, segments, written);
            FutureBlocker::Wait(f);
            std::vector<int64_t> groups;
            for (const pxvpack::SVidx& s : slots)
                groups.push_back(s.vidx);
            for (int i = 0; i < img.tileCount; ++i) {
                const CImage32* tile = img.tiles[i];
                if (!tile) continue;
                for (int y = 0; y < kTile; ++y)
                    std::memcpy(raw.data() + y * kTile * 4, tile->PixelAddressNC(0, y), kTile * 4);
                std::vector<char> frame(ZSTD_compressBound(raw.size()));
                const size_t size =
                    ZSTD_compressCCtx(cctx, frame.data(), frame.size(), raw.data(), raw.size(), 1);
                frame.resize(ZSTD_isError(size) ? 0 : size);
                frames.push_back(std::move(frame));
            }
            const auto v = b.CreateVector(groups);
            pxvinfo::LayerBuilder l(b);
            l.add_kind(kPXVLayer32);
            l.add_width(width);
            l.add_height(height);
            l.add_id(n);
            l.add_tileGroupVidx(v);
            layers.push_back(l.Finish());
        }
        ZSTD_freeCCtx(cctx);
        const auto table = pxvinfo::CreateLayers(b, 0, b.CreateVector(layers));
        pxvinfo::PXVInfoBuilder info(b);
        info.add_width(width);
        info.add_height(height);
        info.add_layers(table);
        b.Finish(info.Finish());
        pagestream::StreamWriter writer(packer.Store(), 0, pagestream::StreamWriter::TStart::Fresh);
        writer.Write(b.GetBufferPointer(), int(b.GetSize()));
        writer.Close();
        packer.CommitWithStreamGc();
    }
    ~TQvzOpen()
    {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    int64_t RawBytes() const { return int64_t(width) * height * 4 * kLayers; }
};

TQvzOpen& OpenBench()
{
    static TQvzOpen bench;
    return bench;
}

void BM_QvzOpen(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    const int before = NCPUPool().MaxThreadCount();
    NCPUPool().SetMaxThreadCount(int(state.range(0)));
    for (auto _ : state) {
        CDovidEngineParam param;
        CDovidEngine e(param);
        PXVOpenInfo info;
        if (!OpenPXVWithoutAttach(&e, b.path, nullptr, &info, nullptr) || e.LayerCount() != kLayers)
            state.SkipWithError("open failed");
    }
    NCPUPool().SetMaxThreadCount(before);
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

void BM_QvzOpenZstdPeer(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    const int threads = int(state.range(0));
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&b, &next] {
                ZSTD_DCtx* dctx = ZSTD_createDCtx();
                std::vector<char> raw(kTile * kTile * 4);
                for (size_t i = next++; i < b.frames.size(); i = next++)
                    benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, raw.data(), raw.size(),
                                                                 b.frames[i].data(), b.frames[i].size()));
                ZSTD_freeDCtx(dctx);
            });
        for (std::thread& t : pool)
            t.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

} // namespace

BENCHMARK(BM_QvzOpen)
    ->Arg(1)
    ->Arg(8)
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
