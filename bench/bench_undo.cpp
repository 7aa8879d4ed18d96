// Undo snapshots: packing and unpacking 4096 x 4096 32- and 64-bit layer images (half the tiles uniform,
// half a noisy gradient) in bytes of the raw image per second, beside the compressors themselves on the
// same present tiles (snappy raw, zstd level 1, lz4 where present) and memcpy as the floor; and a
// whole-document snapshot of 20 such 2048 x 2048 layers on 1, 4 and 8 workers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <snappy.h>
#include <zstd.h>
#ifdef KV_HAVE_LZ4
#include <lz4.h>
#endif

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/snapshot.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// Builds seeded tile images, then times three things over them: packing and unpacking a whole
// image through CImageTilePacked, the same present tiles one by one through the peer compressors,
// and a twenty-layer document through CDovidEnginePacked. Image and Doc keep their fixtures in
// function statics, so each is built on first use, ahead of the timed loop, and later rows reuse
// it. Rows differ by image type, by peer number or by worker count. The document rows change the
// global thread limit and put it back after the loop.
constexpr int kSize = 4096;
constexpr int kDocSize = 2048;
constexpr int kDocLayers = 20;

template <class P> P Pixel(uint32_t v, uint32_t noise);
template <> TBpp32 Pixel<TBpp32>(uint32_t v, uint32_t noise)
{
    // The masks make the ramp wrap instead of spilling into the neighbouring byte. With v = 300
    // and noise = 5, g is 305 & 255 = 49, the next byte is 89 and the lowest 150, giving the word
    // 0xff315996.
    const uint32_t g = (v + noise) & 0xff;
    return TBpp32::FromWord(0xff000000u | g << 16 | ((g + 40) & 0xff) << 8 | ((v >> 1) & 0xff));
}
template <> TBpp64 Pixel<TBpp64>(uint32_t v, uint32_t noise)
{
    TBpp64 p = Bpp64(Pixel<TBpp32>(v, noise));
    // Fill passes noise below 6, so the XOR touches just the low three bits of r. Noise 0 changes
    // nothing, which leaves uniform tiles at the plainly widened colour.
    p.r = uint16_t(p.r ^ (noise & 0x3f));
    return p;
}

// Checkerboard of tiles: even tiles uniform, odd tiles a gradient with a little noise, as paint looks.
template <class TImage> void Fill(TImage& image, int size, uint32_t seed)
{
    using P = typename TImage::P;
    image.Resize(size, size);
    // Just the noisy tiles draw from rng, tile by tile and row by row, so one seed gives the same
    // picture in every run. Another visiting order would change the data and with it the ratios.
    std::mt19937 rng(seed);
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            // A side of 4096 pixels is 32 tiles, so 512 of the 1024 tiles take this branch and 512
            // get pixels of their own.
            if ((r + c) % 2 == 0) {
                image.SetTileColor(c, r, Pixel<P>(uint32_t(c * 7 + r), 0));
                continue;
            }
            auto* tile = image.AllocTile(c, r);
            for (int y = 0; y < 128; ++y) {
                P* row = tile->PixelAddress(0, y);
                for (int x = 0; x < 128; ++x)
                    row[x] = Pixel<P>(uint32_t(x + y + c * 3), rng() % 6);
            }
        }
    }
}

template <class TImage> int64_t RawBytes(const TImage& image)
{
    // The cast comes first so that the products are computed in 64 bits. The 32-bit fixture gives
    // 4096 * 4096 * 4 = 67,108,864 bytes, uniform tiles counted in full.
    return int64_t(image.width) * image.height * int64_t(sizeof(typename TImage::P));
}

template <class TImage> TImage& Image(uint32_t seed)
{
    // One image per TImage, shared by the encode, decode and peer rows. Width 0 means not yet
    // filled, so the seed counts in the first call alone; a later call with another seed would
    // still get the first picture.
    static TImage image;
    if (image.width == 0) Fill(image, kSize, seed);
    return image;
}

template <class TImage> void BM_Encode(benchmark::State& state)
{
    TImage& image = Image<TImage>(1);
    CImageTilePacked<typename TImage::TTile> packed;
    // Made before the loop, like packed, and handed to each Encode, so its construction is not
    // timed.
    CBitBuffer work(1 << 20, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packed.Encode(image, nullptr, true, work));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RawBytes(image));
    // packed holds the last round's result, which stands for the others because each round encodes
    // the same image.
    state.counters["ratio"] = double(packed.Length()) / double(RawBytes(image));
}

template <class TImage> void BM_Decode(benchmark::State& state)
{
    TImage& image = Image<TImage>(1);
    CImageTilePacked<typename TImage::TTile> packed;
    packed.Encode(image, nullptr, true);
    // The target has its full size before timing starts, and from the second round on Decode
    // writes over an image that was already decoded.
    TImage target(image.width, image.height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packed.Decode(target));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * RawBytes(image));
}

// The present tiles of the fixture, for the peers.
template <class TImage> std::vector<const char*> Tiles(const TImage& image)
{
    // The pointers look into the image and last no longer than its tiles. The peers read
    // kTileBytes consecutive bytes from each, which relies on a tile's rows lying back to back
    // from pixel (0, 0).
    std::vector<const char*> out;
    for (int i = 0; i < image.tileCount; ++i)
        if (image.tiles[i]) out.push_back(reinterpret_cast<const char*>(image.tiles[i]->PixelAddress(0, 0)));
    return out;
}

template <class TImage> constexpr size_t kTileBytes = size_t(128) * 128 * sizeof(typename TImage::P);

// The values double as benchmark arguments. Compress and Uncompress must treat a value alike,
// since one reads what the other wrote.
enum TPeer { kSnappy, kZstd, kLz4, kMemcpy };

template <class TImage> size_t Compress(TPeer peer, const char* src, char* dst, size_t cap, ZSTD_CCtx* cctx)
{
    const size_t n = kTileBytes<TImage>;
    switch (peer) {
    case kSnappy: {
        size_t len = 0;
        snappy::RawCompress(src, n, dst, &len);
        return len;
    }
    case kZstd:
        return ZSTD_compressCCtx(cctx, dst, cap, src, n, 1);
#ifdef KV_HAVE_LZ4
    case kLz4:
        return size_t(LZ4_compress_default(src, dst, int(n), int(cap)));
#endif
    default:
        std::memcpy(dst, src, n);
        return n;
    }
}

template <class TImage> void Uncompress(TPeer peer, const char* src, size_t len, char* dst, ZSTD_DCtx* dctx)
{
    const size_t n = kTileBytes<TImage>;
    switch (peer) {
    case kSnappy:
        snappy::RawUncompress(src, len, dst);
        break;
    case kZstd:
        ZSTD_decompressDCtx(dctx, dst, n, src, len);
        break;
#ifdef KV_HAVE_LZ4
    case kLz4:
        LZ4_decompress_safe(src, dst, int(len), int(n));
        break;
#endif
    default:
        // len is not needed here, because Compress stored the tile whole and returned n.
        std::memcpy(dst, src, n);
        break;
    }
}

// Each present tile compressed into one buffer of the worst-case size per tile.
template <class TImage> void BM_PeerCompress(benchmark::State& state)
{
    const TPeer peer = TPeer(state.range(0));
    TImage& image = Image<TImage>(1);
    const std::vector<const char*> tiles = Tiles(image);
    const size_t cap = ZSTD_compressBound(kTileBytes<TImage>) + 1024;
    std::vector<char> out(cap * tiles.size());
    // One context serves all tiles and rounds, so its allocation stays out of the timing. It is
    // created in each row, though just the kZstd case uses it.
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    size_t total = 0;
    for (auto _ : state) {
        // Reset each round so that total describes one image and not the sum over rounds. The
        // ratio divides by the whole raw image although the uniform tiles are left out, so kMemcpy
        // shows 512 / 1024 = 0.5, not 1.
        total = 0;
        for (size_t i = 0; i < tiles.size(); ++i)
            total += Compress<TImage>(peer, tiles[i], out.data() + i * cap, cap, cctx);
        benchmark::ClobberMemory();
    }
    ZSTD_freeCCtx(cctx);
    // Credits the whole raw image, not just the tiles compressed, to keep the rate on the same
    // scale as BM_Encode.
    state.SetBytesProcessed(state.iterations() * RawBytes(image));
    state.counters["ratio"] = double(total) / double(RawBytes(image));
}

template <class TImage> void BM_PeerUncompress(benchmark::State& state)
{
    const TPeer peer = TPeer(state.range(0));
    TImage& image = Image<TImage>(1);
    const std::vector<const char*> tiles = Tiles(image);
    const size_t cap = ZSTD_compressBound(kTileBytes<TImage>) + 1024;
    std::vector<char> packed(cap * tiles.size());
    std::vector<size_t> lengths(tiles.size());
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    for (size_t i = 0; i < tiles.size(); ++i)
        lengths[i] = Compress<TImage>(peer, tiles[i], packed.data() + i * cap, cap, cctx);
    // Tiles land kTileBytes apart here, while packed spaces them cap apart. The vector zero-fills
    // its memory, so the loop does not pay for touching it the first time.
    std::vector<char> out(kTileBytes<TImage> * tiles.size());
    for (auto _ : state) {
        for (size_t i = 0; i < tiles.size(); ++i)
            Uncompress<TImage>(peer, packed.data() + i * cap, lengths[i], out.data() + i * kTileBytes<TImage>,
                               dctx);
        benchmark::ClobberMemory();
    }
    ZSTD_freeCCtx(cctx);
    ZSTD_freeDCtx(dctx);
    state.SetBytesProcessed(state.iterations() * RawBytes(image));
}

void PeerArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("peer")->Arg(kSnappy)->Arg(kZstd);
#ifdef KV_HAVE_LZ4
    b->Arg(kLz4);
#endif
    b->Arg(kMemcpy);
}

// Rates follow wall time. By default the library would use the main thread's CPU time, which
// leaves out work done on other threads.
BENCHMARK(BM_Encode<CImageTile32>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode<CImageTile32>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerCompress<CImageTile32>)->Apply(PeerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerUncompress<CImageTile32>)->Apply(PeerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode<CImageTile64>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode<CImageTile64>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerCompress<CImageTile64>)->Apply(PeerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerUncompress<CImageTile64>)->Apply(PeerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Document
{
    // Must stay above engine: members are initialised in declaration order, and engine is
    // constructed from param.
    CDovidEngineParam param;
    CDovidEngine engine{param};

    Document()
    {
        engine.Initialize(kDocSize, kDocSize, kLayer32Bpp);
        // Starts at 1 because Initialize already made layer 0; the 19 added here bring the count
        // to kDocLayers.
        for (int i = 1; i < kDocLayers; ++i) {
            CDovidLayer* l = engine.LayerTable().Add();
            l->Initialize(kLayer32Bpp, kDocSize, kDocSize, &engine);
        }
        // Seeds 1 to 20 give each layer its own noise, while the uniform tiles have the same
        // colours in all of them.
        for (int i = 0; i < kDocLayers; ++i)
            Fill(engine.LayerAt(i)->Img32(), kDocSize, uint32_t(i + 1));
    }
};

Document& Doc()
{
    static Document d;
    return d;
}

void BM_DocumentEncode(benchmark::State& state)
{
    CDovidEngine& e = Doc().engine;
    // The limit is global, so it is put back after the loop; otherwise this row's worker count
    // would carry over into later benchmarks.
    const int32_t saved = g_maxThread.load();
    NSetMaxThread(int(state.range(0)));
    CDovidEnginePacked packed;
    for (auto _ : state)
        benchmark::DoNotOptimize(packed.Encode(&e, nullptr));
    NSetMaxThread(saved);
    // One round counts 20 * 2048 * 2048 * 4 = 335,544,320 raw bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kDocLayers) * kDocSize * kDocSize * 4);
}
BENCHMARK(BM_DocumentEncode)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DocumentDecode(benchmark::State& state)
{
    CDovidEngine& e = Doc().engine;
    CDovidEnginePacked packed;
    // Packed before the worker count is set and outside the loop, so the rows differ in Decode
    // alone.
    packed.Encode(&e, nullptr);
    CDovidEngineParam param;
    CDovidEngine target{param};
    // Starts as a small document, so the first Decode meets another size and the later ones a
    // target that has already been decoded into.
    target.Initialize(16, 16);
    const int32_t saved = g_maxThread.load();
    NSetMaxThread(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(packed.Decode(&target, nullptr));
    NSetMaxThread(saved);
    state.SetBytesProcessed(state.iterations() * int64_t(kDocLayers) * kDocSize * kDocSize * 4);
}
BENCHMARK(BM_DocumentDecode)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
