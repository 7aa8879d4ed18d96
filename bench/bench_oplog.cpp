// The operation log's asset path: a pasted 5000 x 5000 picture encoded to its asset bytes and hashed for its
// key (flat image and tile image), and the tip and texture encoders through the row-parallel conversion on
// 1 and 8 workers. Peers on the same bytes: memcpy (the floor of any conversion) and libxxhash's XXH3.
// Throughput is in source bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <xxhash.h>

#include "engine/unified/material.h"
#include "formats/oplog/oplog.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

namespace {

using namespace vesk;

// Measures encoding, hashing and copying over one shared set of pseudo-random inputs. The first
// call of Inputs builds the flat image, the tile image, the texture, the tip and a packed byte
// copy, and each benchmark makes that call before its timed loop. Output vectors live outside the
// loops, so later passes can reuse their capacity instead of paying for allocation. The two worker
// benchmarks also change the process's thread limit and set it again when they finish.
constexpr int kSide = 5000;
// Must not exceed kSide, because the tip's rows are copied from the start of the big image's rows.
constexpr int kTipSide = 2048;

struct TInputs
{
    CImage32 image{kSide, kSide};
    CImageTile<CImage32> tiles{kSide, kSide};
    CImage8 texture{kSide, kSide};
    CStrokeMaterial tip;
    std::vector<uint8_t> raw; // the image's bytes, for the peers
    TInputs()
    {
        // The fixed seed makes the content identical in every run. Each generated word fills one
        // image pixel, and its top byte the texture pixel at the same place.
        uint32_t x = 12345;
        for (int y = 0; y < kSide; ++y) {
            TBpp32* row = image.PixelAddressNC(0, y);
            for (int i = 0; i < kSide; ++i) {
                x = x * 1664525u + 1013904223u;
                row[i] = TBpp32::FromWord(x);
                texture.PixelSet(i, y, uint8_t(x >> 24));
            }
        }
        // 5000 is not a multiple of 128, so this makes 40 tiles per axis and the last one starts
        // at 4992 with only 8 real columns. Clamping to 4999 repeats the edge pixel over the other
        // 120 and keeps reads inside the image. A tile that comes back null is skipped.
        for (int r = 0; r * 128 < kSide; ++r)
            for (int c = 0; c * 128 < kSide; ++c)
                if (CImage32* t = tiles.AllocTile(c, r))
                    for (int y = 0; y < 128; ++y)
                        for (int i = 0; i < 128; ++i)
                            t->PixelSet(i, y,
                                        image.PixelAddress(std::min(c * 128 + i, kSide - 1),
                                                           std::min(r * 128 + y, kSide - 1))[0]);
        CImage32 tipImage(kTipSide, kTipSide);
        for (int y = 0; y < kTipSide; ++y)
            std::memcpy(tipImage.PixelAddressNC(0, y), image.PixelAddressNC(0, y), size_t(kTipSide) * 4);
        tip.Set(tipImage, 0);
        // Rows are packed without gaps, row y starting at byte y * 20000, so the peers can treat
        // the picture as one run of 100,000,000 bytes.
        raw.resize(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(raw.data() + size_t(y) * kSide * 4, image.PixelAddressNC(0, y), size_t(kSide) * 4);
    }
};

TInputs& Inputs()
{
    // Built on first use and never deleted, so no destructor runs for it at exit.
    static TInputs* in = new TInputs;
    return *in;
}

// 64-bit because it is multiplied by the iteration count: 22 passes of 100,000,000 bytes already
// exceed a 32-bit int.
const int64_t kImageBytes = int64_t(kSide) * kSide * 4;

void BM_Image32EncodeAndHash(benchmark::State& state)
{
    TInputs& in = Inputs();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CTimelapseOpLog::EncodeAssetImage32ToBinary(&in.image, out);
        // The key is computed from the bytes just encoded, so the order is fixed and both steps
        // are timed. Set against BM_Image32Encode, the difference shows the cost of the key.
        auto key = CTimelapseOpLog::MakeAssetKey(CTimelapseOpLog::AssetType::PastedImage, out);
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_Tile32EncodeAndHash(benchmark::State& state)
{
    TInputs& in = Inputs();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CTimelapseOpLog::EncodeAssetImageTile32ToBinary(in.tiles, out);
        auto key = CTimelapseOpLog::MakeAssetKey(CTimelapseOpLog::AssetType::RasterizedText, out);
        benchmark::DoNotOptimize(key);
    }
    // Counts the picture's 5000 x 5000 pixels, not the 5120 x 5120 that the 40 x 40 tiles span, so
    // the rate compares directly with the flat image's.
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_Image32Encode(benchmark::State& state)
{
    TInputs& in = Inputs();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CTimelapseOpLog::EncodeAssetImage32ToBinary(&in.image, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_XXH64(benchmark::State& state)
{
    TInputs& in = Inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH64(in.raw.data(), in.raw.size(), 0));
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// Peers.
void BM_Memcpy(benchmark::State& state)
{
    TInputs& in = Inputs();
    // Sizing the vector zero-fills it, so its memory is already touched before timing starts.
    std::vector<uint8_t> out(in.raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.raw.data(), in.raw.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy as a
        // dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_XXH3(benchmark::State& state)
{
    TInputs& in = Inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_64bits(in.raw.data(), in.raw.size()));
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// Argument: workers.
void BM_TipEncode(benchmark::State& state)
{
    TInputs& in = Inputs();
    // The limit applies beyond this function, hence the second call after the loop; otherwise the
    // last argument would carry over into later benchmarks.
    NSetMaxThread(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CTimelapseOpLog::EncodeTipImageToBinary(&in.tip, out);
        benchmark::DoNotOptimize(out.data());
    }
    NSetMaxThread(0);
    // The tip has its own size: 2048 * 2048 * 4 = 16,777,216 source bytes per pass.
    state.SetBytesProcessed(state.iterations() * int64_t(kTipSide) * kTipSide * 4);
}

void BM_TextureEncode(benchmark::State& state)
{
    TInputs& in = Inputs();
    NSetMaxThread(int(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        CTimelapseOpLog::EncodeTextureImageToBinary(&in.texture, out);
        benchmark::DoNotOptimize(out.data());
    }
    NSetMaxThread(0);
    // The texture has one byte per pixel, so a pass counts 25,000,000 bytes, a quarter of the
    // colour image.
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide);
}

} // namespace

BENCHMARK(BM_Image32EncodeAndHash)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tile32EncodeAndHash)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Image32Encode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XXH64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XXH3)->UseRealTime()->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run and arrives as state.range(0), the worker count. Wall-clock
// time lets the two runs show the gain from more workers.
BENCHMARK(BM_TipEncode)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureEncode)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
