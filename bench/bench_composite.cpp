// Flattening a 3840 x 2160 document in megapixels per second on 1, 4, 8 and 16 workers.
//
// Dense: 20 full-canvas 32-bit layers in normal, multiply, screen, overlay and soft light, with one
// clipping group (a base and two clipped layers) and one normal folder of five layers, through
// RasterizeFast. Beside it, pixman composites the same pixels, premultiplied a8r8g8b8, with the same
// operators in the same 128-row bands on the same task runner and thread counts: per band the white
// background, then each layer with pixman_image_composite32, the clipping group assembled in a band buffer
// (base SRC, clipped layers ATOP, the buffer OVER) and the folder in another (its layers onto a clear
// buffer, the buffer OVER).
// Sparse: 20 32-bit layers holding a dozen 200 x 200 patches each. Deep: the dense stack as 64-bit
// layers composited into 64-bit slices (RasterizeSlice per band on the task runner, laid into a tiled
// 64-bit image).
//
// The documents are built once per family (about 1.3 GB for the dense family with its pixman copy) and
// dropped when the next family starts.
#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "vesk/image/image_blit.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kW = 3840;
constexpr int kH = 2160;
constexpr int kLayers = 20;
constexpr int kBand = 128;
constexpr int kBands = (kH + kBand - 1) / kBand;
constexpr double kMpx = double(kW) * kH / 1e6;

// Roles in the dense stack, bottom first (raster layer numbers; the folder entry comes after layer 14).
constexpr int kClipBase = 4;
constexpr int kClipFirst = 5;
constexpr int kClipLast = 6;
constexpr int kFolderFirst = 10;
constexpr int kFolderLast = 14;

const TBlendMode kModes[] = {kBlendNormal, kBlendMul, kBlendScreen, kBlendOverlay, kBlendSoftLight};

TBlendMode ModeOf(int i)
{
    if (i == 0 || (i >= kClipBase && i <= kClipLast)) return kBlendNormal;
    return kModes[i % 5];
}

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Layer i's pixel (x, y): smooth colour bands with noise, alpha from about a quarter to full (the bottom
// layer opaque), so solid, soft and see-through pixels all occur.
TBpp32 Pixel(int i, int x, int y)
{
    const uint32_t h = Hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(i) * 83492791u);
    const uint8_t b = uint8_t((x / 7 + i * 31) ^ (h & 0x1F));
    const uint8_t g = uint8_t((y / 5 + i * 17) ^ ((h >> 5) & 0x1F));
    const uint8_t r = uint8_t(((x + y) / 9 + i * 59) ^ ((h >> 10) & 0x1F));
    const uint8_t a = i == 0 ? 255 : uint8_t(64 + ((h >> 16) % 192));
    return TBpp32(b, g, r, a);
}

struct CScene
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    int nextID = 1;
#if KV_HAVE_PIXMAN
    std::vector<std::vector<uint32_t>> premultiplied; // one full canvas per raster layer
#endif

    CScene()
    {
        e.Initialize(kW, kH);
    }

    CDovidLayer* Push(TLayerType type)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, kW, kH, &e);
        l->SetID(nextID++);
        return l;
    }

    // The dense stack with its clipping group and folder, as 32-bit or 64-bit layers.
    void Dense(bool deep, bool withPeer)
    {
        std::vector<CDovidLayer*> folderContents;
        CImage32 flat(kW, kH);
        for (int i = 0; i < kLayers; ++i) {
            for (int y = 0; y < kH; ++y) {
                TBpp32* row = flat.PixelAddressNC(0, y);
                for (int x = 0; x < kW; ++x)
                    row[x] = Pixel(i, x, y);
            }
            CDovidLayer* l = Push(deep ? kLayer64Bpp : kLayer32Bpp);
            l->SetMode(ModeOf(i));
            l->SetClipping(i >= kClipFirst && i <= kClipLast);
            if (deep) {
                CImage64 wide(kW, kH);
                for (int y = 0; y < kH; ++y) {
                    const TBpp32* s = flat.PixelAddressNC(0, y);
                    TBpp64* d = wide.PixelAddressNC(0, y);
                    for (int x = 0; x < kW; ++x)
                        d[x] = Bpp64(s[x]);
                }
                Blt(&l->Img64(), &wide);
            } else {
                l->Img32().Set(flat);
            }
            if (i >= kFolderFirst && i <= kFolderLast) folderContents.push_back(l);
            if (i == kFolderLast) {
                CDovidLayer* folder = Push(kLayerFolder);
                folder->SetMode(kBlendNormal);
                for (CDovidLayer* c : folderContents)
                    c->SetParentID(folder->ID());
            }
#if KV_HAVE_PIXMAN
            if (withPeer) {
                std::vector<uint32_t> pm(size_t(kW) * kH);
                for (int y = 0; y < kH; ++y) {
                    const TBpp32* s = flat.PixelAddressNC(0, y);
                    uint32_t* d = pm.data() + size_t(y) * kW;
                    for (int x = 0; x < kW; ++x) {
                        const uint32_t a = s[x].a;
                        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
                        d[x] = a << 24 | mul(s[x].r) << 16 | mul(s[x].g) << 8 | mul(s[x].b);
                    }
                }
                premultiplied.push_back(std::move(pm));
            }
#else
            (void)withPeer;
#endif
        }
        e.SetActive(e.LayerCount() - 1);
    }

    void Sparse()
    {
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = Hash(seed + 0x9e3779b9u); };
        for (int i = 0; i < kLayers; ++i) {
            CDovidLayer* l = Push(kLayer32Bpp);
            l->SetMode(i % 4 == 3 ? kBlendMul : kBlendNormal);
            for (int k = 0; k < 12; ++k) {
                CBltInfo<TBpp32> info(kBltCopy);
                info.color = Pixel(i + 1, int(next() % kW), int(next() % kH));
                l->Img32().Fill(&info, int(next() % (kW - 200)), int(next() % (kH - 200)), 200, 200);
            }
        }
        e.SetActive(e.LayerCount() - 1);
    }
};

enum TFamily { kNone, kDense, kSparse, kDeep };

CScene& Scene(TFamily family)
{
    static std::unique_ptr<CScene> scene;
    static TFamily built = kNone;
    if (built != family) {
        scene.reset();
        scene = std::make_unique<CScene>();
        if (family == kDense) scene->Dense(false, true);
        if (family == kSparse) scene->Sparse();
        if (family == kDeep) scene->Dense(true, false);
        built = family;
    }
    return *scene;
}

void Report(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(kMpx * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunFast(benchmark::State& state, TFamily family)
{
    CScene& s = Scene(family);
    NSetMaxThread(int(state.range(0)));
    CImageTile32 out(kW, kH);
    const CRasterizeOption opt;
    for (auto _ : state) {
        RasterizeFast(&out, nullptr, &s.e, opt, nullptr);
        benchmark::DoNotOptimize(out.tiles);
    }
    NSetMaxThread(0);
    Report(state);
}

void BM_Dense32(benchmark::State& state)
{
    RunFast(state, kDense);
}
void BM_Sparse32(benchmark::State& state)
{
    RunFast(state, kSparse);
}

// The 64-bit walk over the same bands, each laid into a tiled 64-bit image.
struct CDeepRecord
{
    CDovidEngine* e;
    CImageTile64* out;
    std::array<CImage64, 16>* slices;
    int band;

    static void Func(void* task)
    {
        const int worker = GetTaskFuncThreadIndex(task);
        auto* r = static_cast<CDeepRecord*>(GetTaskFuncParam(task));
        CImage64& slice = (*r->slices)[size_t(worker)];
        if (slice.Width() != kW) slice.Resize(kW, kBand);
        r->e->Raster()->RasterizeSlice(nullptr, &slice, CRasterizeOption(), r->band, 0, worker);
        CBltInfo<TBpp64> info(kBltCopy);
        info.thread = worker;
        Blt(&info, r->out, 0, kBand * r->band, &slice, 0, 0, kW, kBand);
    }
};

void BM_Deep64(benchmark::State& state)
{
    CScene& s = Scene(kDeep);
    NSetMaxThread(int(state.range(0)));
    CImageTile64 out(kW, kH);
    std::array<CImage64, 16> slices;
    std::vector<CDeepRecord> records;
    for (int b = 0; b < kBands; ++b)
        records.push_back({&s.e, &out, &slices, b});
    std::vector<void*> params;
    for (CDeepRecord& r : records)
        params.push_back(&r);
    for (auto _ : state) {
        NRunInfo info(&CDeepRecord::Func);
        NRunTask(&info, params);
        benchmark::DoNotOptimize(out.tiles);
    }
    NSetMaxThread(0);
    Report(state);
}

#if KV_HAVE_PIXMAN
pixman_op_t PixmanOp(TBlendMode m)
{
    switch (m) {
    case kBlendMul:
        return PIXMAN_OP_MULTIPLY;
    case kBlendScreen:
        return PIXMAN_OP_SCREEN;
    case kBlendOverlay:
        return PIXMAN_OP_OVERLAY;
    case kBlendSoftLight:
        return PIXMAN_OP_SOFT_LIGHT;
    default:
        return PIXMAN_OP_OVER;
    }
}

struct CPixmanRun
{
    CScene* scene;
    std::vector<uint32_t>* canvas;
    // Per worker: the clipping-group and folder band buffers.
    std::array<std::vector<uint32_t>, 16> clip;
    std::array<std::vector<uint32_t>, 16> folder;
};

struct CPixmanRecord
{
    CPixmanRun* run;
    int band;

    static void Func(void* task)
    {
        const int worker = GetTaskFuncThreadIndex(task);
        auto* r = static_cast<CPixmanRecord*>(GetTaskFuncParam(task));
        CPixmanRun& run = *r->run;
        const int top = kBand * r->band;
        const int rows = std::min(kBand, kH - top);
        const int stride = kW * 4;
        auto bandOf = [&](uint32_t* base) {
            return pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, rows, base + size_t(top) * kW, stride);
        };
        auto scratch = [&](std::vector<uint32_t>& v) {
            v.resize(size_t(kW) * kBand);
            return pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, rows, v.data(), stride);
        };
        pixman_image_t* dst = bandOf(run.canvas->data());
        pixman_image_t* clip = scratch(run.clip[size_t(worker)]);
        pixman_image_t* folder = scratch(run.folder[size_t(worker)]);
        const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        const pixman_color_t clear = {0, 0, 0, 0};
        pixman_image_t* whiteFill = pixman_image_create_solid_fill(&white);
        pixman_image_t* clearFill = pixman_image_create_solid_fill(&clear);
        pixman_image_composite32(PIXMAN_OP_SRC, whiteFill, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, rows);
        for (int i = 0; i < kLayers; ++i) {
            pixman_image_t* src = bandOf(run.scene->premultiplied[size_t(i)].data());
            const pixman_op_t op = PixmanOp(ModeOf(i));
            if (i == kClipBase) {
                pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, clip, 0, 0, 0, 0, 0, 0, kW, rows);
            } else if (i >= kClipFirst && i <= kClipLast) {
                pixman_image_composite32(PIXMAN_OP_ATOP, src, nullptr, clip, 0, 0, 0, 0, 0, 0, kW, rows);
                if (i == kClipLast)
                    pixman_image_composite32(PIXMAN_OP_OVER, clip, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, rows);
            } else if (i >= kFolderFirst && i <= kFolderLast) {
                if (i == kFolderFirst)
                    pixman_image_composite32(PIXMAN_OP_SRC, clearFill, nullptr, folder, 0, 0, 0, 0, 0, 0, kW,
                                             rows);
                pixman_image_composite32(op, src, nullptr, folder, 0, 0, 0, 0, 0, 0, kW, rows);
                if (i == kFolderLast)
                    pixman_image_composite32(PIXMAN_OP_OVER, folder, nullptr, dst, 0, 0, 0, 0, 0, 0, kW,
                                             rows);
            } else {
                pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, rows);
            }
            pixman_image_unref(src);
        }
        pixman_image_unref(clearFill);
        pixman_image_unref(whiteFill);
        pixman_image_unref(folder);
        pixman_image_unref(clip);
        pixman_image_unref(dst);
    }
};

void BM_PixmanDense32(benchmark::State& state)
{
    CScene& s = Scene(kDense);
    NSetMaxThread(int(state.range(0)));
    std::vector<uint32_t> canvas(size_t(kW) * kH);
    CPixmanRun run{&s, &canvas, {}, {}};
    std::vector<CPixmanRecord> records;
    for (int b = 0; b < kBands; ++b)
        records.push_back({&run, b});
    std::vector<void*> params;
    for (CPixmanRecord& r : records)
        params.push_back(&r);
    for (auto _ : state) {
        NRunInfo info(&CPixmanRecord::Func);
        NRunTask(&info, params);
        benchmark::DoNotOptimize(canvas.data());
    }
    NSetMaxThread(0);
    Report(state);
}
#endif

void Threads(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(4)->Arg(8)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Dense32)->Apply(Threads);
#if KV_HAVE_PIXMAN
BENCHMARK(BM_PixmanDense32)->Apply(Threads);
#endif
BENCHMARK(BM_Sparse32)->Apply(Threads);
BENCHMARK(BM_Deep64)->Apply(Threads);
