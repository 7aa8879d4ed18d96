// The unified brush's blit: three stroke layers merged in the working image and composited into a 32-bit
// layer over a 1024 x 1024 rectangle, on one and eight workers; and one layer straight into the layer.
// Beside it, when pixman is present, the same chain on flat premultiplied images in 128-row bands on the
// same task runner and worker count: the layer restored from its copy, the three merges into a working
// image (a solid colour OVER with the first coverage as an a8 mask, MULTIPLY with the second, the third
// taken away with OUT_REVERSE) and the working image composited OVER the layer at the brush opacity.
//
// Erase-through: a classic eraser erasing the same rectangle through five 32-bit layers, each restored
// from its saved tiles before the coverage is taken off; the pixman row restores each flat layer from its
// copy and takes the a8 coverage off with OUT_REVERSE.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/unified_settings.h"
#include "engine/unified/unified_tip.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// Pixman needs a stride that is a whole number of 32-bit words. The a8 rows are kSide bytes long,
// so kSide has to stay a multiple of 4.
constexpr int kSide = 1024;
// This is the height of one image tile as well, and it splits the 1024 rows into 1024 / 128 = 8
// tasks.
constexpr int kBand = 128;
constexpr int kThroughLayers = 5;

// The coverage of stroke layer L at (x, y), 16-bit.
uint16_t Coverage(int L, int x, int y)
{
    // Multiplying by 257 spreads 0..255 over the full 0..65535 and leaves the 8-bit value in the
    // high byte, where A8 reads it back. For L = 0 at (10, 20): 50 + 220 = 270, which wraps to 14
    // and gives 14 * 257 = 3598.
    return uint16_t(((x * (5 + L) + y * (11 + 3 * L)) % 256) * 257);
}

// Red and blue wrap every 256 pixels. Alpha is 255, so the premultiplied form used by the pixman
// rows has the same colour values.
TBpp32 LayerPixel(int x, int y)
{
    return TBpp32(uint8_t(x), 100, uint8_t(y), 255);
}

// The brush is given the addresses of the images and the density held here, so a scene must stay
// where it was built. The benchmark keeps it behind a unique_ptr for that reason.
struct CUnifiedScene
{
    CDovidBrushDensity density{kSide, kSide};
    CImageTile32 layer{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;

    // Takes 1 to 3 stroke layers. The second is multiplied in and the third acts as a mask, the
    // same chain that CPixmanBand::Func spells out in separate composites.
    explicit CUnifiedScene(int layers)
    {
        record.SetType(kBrushUnified);
        brush.SetType(kBrushUnified);
        // The pixman chain carries the same opacity as 0xCCCC and the same foreground as 0x6060,
        // 0x4040, 0x2020. A change on one side needs the same change on the other, or the rows
        // stop being comparable.
        record.alpha = 0.8;
        record.unified.SetDest(CBrushUnified::kDestMono);
        info.foreColor = TBpp32(0x60, 0x40, 0x20, 0xFF);
        for (int L = 1; L < layers; ++L)
            record.unified.strokes[L].SetEnabled(true);
        if (layers > 1) record.unified.strokes[1].SetBlend(kBlendMul);
        if (layers > 2) record.unified.strokes[2].SetMerge(CBrushUnifiedStroke::kMergeMask);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Only the left half is painted, so the blit meets both opaque pixels and empty
                // ones. CPixmanUnified paints the same half.
                if (x < kSide / 2)
                    if (auto* t = layer.AllocTile(x / 128, y / 128))
                        t->PixelSet(x % 128, y % 128, LayerPixel(x, y));
                for (int L = 0; L < layers; ++L)
                    if (auto* t = density.densU16[L].AllocTile(x / 128, y / 128))
                        t->PixelSet(x % 128, y % 128, TBpp16(Coverage(L, x, y)));
            }
        // Taken after the painting loop, since the copy has to hold the finished layer that a
        // stroke starts from.
        copy.Copy(layer);
        brush.Set32(nullptr, &layer, &copy, nullptr, &density);
    }
};

void SetWorkers(int n)
{
    // The setting outlives the call and is not put back, so each benchmark in this file calls
    // SetWorkers before anything else.
    NSetMultiThread(n > 1);
    NSetMaxThread(n);
}

// args: stroke layers, workers.
void BM_UnifiedBlit32(benchmark::State& state)
{
    const int layers = int(state.range(0));
    SetWorkers(int(state.range(1)));
    // The array is indexed by the layer count itself, so slot 0 stays empty and 3 is the highest
    // valid argument. A scene is built on first use and shared by later calls and worker counts,
    // which keeps the slow pixel-by-pixel setup out of the timed loop.
    static std::unique_ptr<CUnifiedScene> scenes[4];
    if (!scenes[layers]) scenes[layers] = std::make_unique<CUnifiedScene>(layers);
    CUnifiedScene& s = *scenes[layers];
    const NRECT rect(0, 0, kSide, kSide);
    for (auto _ : state) {
        s.brush.UpdateBlt32(&s.record, &s.info, rect);
        // Makes the compiler assume that memory was read and written, so the blit's stores can't
        // be dropped as unused.
        benchmark::ClobberMemory();
    }
    // Counts rectangle pixels, 1,048,576 a run, whatever the number of stroke layers. The rate for
    // three layers is therefore per finished pixel, not per merge.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Five painted layers and a classic eraser erasing through all of them.
struct CThroughScene
{
    // Members are initialised in the order they are declared, so param has to stand before the
    // engine that is built from it.
    CDovidEngineParam param;
    CDovidEngine engine{param};
    CDovidBrushDensity density{kSide, kSide};
    CImageTile32 scratch{kSide, kSide};
    CImageTile32 scratchCopy{kSide, kSide};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;

    CThroughScene()
    {
        record.SetType(kBrushEraser);
        record.property.slots[0].value = 1; // erase through every layer
        brush.SetType(kBrushEraser);
        for (int i = 0; i < kThroughLayers; ++i) {
            // The table adds the layer first. It is then given its ID (1 to 5), its type and its
            // size before its pixels are written.
            CDovidLayer* l = engine.LayerTable().Add();
            l->SetID(i + 1);
            l->SetType(kLayer32Bpp);
            l->Resize(kSide, kSide);
            CImageTile32& img = l->Img32();
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    if (auto* t = img.AllocTile(x / 128, y / 128))
                        t->PixelSet(x % 128, y % 128, LayerPixel(x + i, y));
            // Runs after the pixel loops, so the bounds are taken from the painted content.
            l->UpdateBoundRect();
        }
        engine.LayerTable().UpdateLayerParentIndex();
        // Only stroke layer 0 gets coverage, with the formula that A8(0) uses for the pixman row.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (auto* t = density.densU16[0].AllocTile(x / 128, y / 128))
                    t->PixelSet(x % 128, y % 128, TBpp16(Coverage(0, x, y)));
        // Unlike the blit scene, this one passes the engine, through which the brush reaches the
        // five layers. The two scratch images fill the target and copy arguments and are left
        // unpainted here.
        brush.Set32(&engine, &scratch, &scratchCopy, nullptr, &density);
    }
};

// args: workers.
void BM_EraseThrough32(benchmark::State& state)
{
    SetWorkers(int(state.range(0)));
    static std::unique_ptr<CThroughScene> scene;
    if (!scene) scene = std::make_unique<CThroughScene>();
    CThroughScene& s = *scene;
    const NRECT rect(0, 0, kSide, kSide);
    for (auto _ : state) {
        s.brush.UpdateBlt32(&s.record, &s.info, rect);
        benchmark::ClobberMemory();
    }
    // Each run erases five layers, so it counts 5 * 1,048,576 = 5,242,880 pixels.
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide * kThroughLayers);
}

#if KV_HAVE_PIXMAN
// Flat premultiplied a8r8g8b8 and a8 images of kSide x kSide.
struct CFlat
{
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> alpha;
};

// Packs alpha, red, green and blue from the high byte down, as PIXMAN_a8r8g8b8 expects in a native
// 32-bit word.
uint32_t Premultiplied(const TBpp32& c)
{
    // Adding 127 rounds to the nearest value instead of down: 100 at alpha 129 is 12900 / 255 =
    // 50.6, and 13027 / 255 gives 51.
    auto mul = [&](int v) { return uint32_t((v * c.a + 127) / 255); };
    return uint32_t(c.a) << 24 | mul(c.r) << 16 | mul(c.g) << 8 | mul(c.b);
}

// Rows are packed without padding, so the stride is kSide bytes, as Band8 states it.
std::vector<uint8_t> A8(int L)
{
    std::vector<uint8_t> out(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            out[size_t(y) * kSide + size_t(x)] = uint8_t(Coverage(L, x, y) >> 8);
    return out;
}

// The bands work directly in these buffers. The copy keeps the untouched layer, and both layer and
// work are rewritten at the start of each run, so their zero fill only sets the size.
struct CPixmanUnified
{
    std::vector<uint32_t> layer, copy, work;
    std::vector<uint8_t> cover[3];

    CPixmanUnified()
        : layer(size_t(kSide) * kSide, 0), copy(size_t(kSide) * kSide, 0), work(size_t(kSide) * kSide, 0)
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide / 2; ++x)
                copy[size_t(y) * kSide + size_t(x)] = Premultiplied(LayerPixel(x, y));
        for (int L = 0; L < 3; ++L)
            cover[L] = A8(L);
    }
};

// Wraps rows of the vector without copying them: the vector must outlive the image and must not be
// resized meanwhile. The offset counts pixels while the stride counts bytes. The caller unrefs the
// result.
pixman_image_t* Band32(std::vector<uint32_t>& v, int top, int rows)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, rows, v.data() + size_t(top) * kSide, kSide * 4);
}

pixman_image_t* Band8(std::vector<uint8_t>& v, int top, int rows)
{
    return pixman_image_create_bits(PIXMAN_a8, kSide, rows,
                                    reinterpret_cast<uint32_t*>(v.data() + size_t(top) * kSide), kSide);
}

// One task's share of the chain. A task writes only its own rows of layer and work and creates its
// own pixman images, so bands can run at the same time without locking.
struct CPixmanBand
{
    CPixmanUnified* scene;
    int top;

    static void Func(void* task)
    {
        auto* r = static_cast<CPixmanBand*>(GetTaskFuncParam(task));
        CPixmanUnified& s = *r->scene;
        // All eight bands get 128 rows at the present sizes. The min shortens the last one if
        // kSide stops being a multiple of kBand.
        const int rows = std::min(kBand, kSide - r->top);
        pixman_image_t* layer = Band32(s.layer, r->top, rows);
        pixman_image_t* copy = Band32(s.copy, r->top, rows);
        pixman_image_t* work = Band32(s.work, r->top, rows);
        pixman_image_t* m0 = Band8(s.cover[0], r->top, rows);
        pixman_image_t* m1 = Band8(s.cover[1], r->top, rows);
        pixman_image_t* m2 = Band8(s.cover[2], r->top, rows);
        const pixman_color_t fore = {0x6060, 0x4040, 0x2020, 0xFFFF};
        const pixman_color_t clear = {0, 0, 0, 0};
        // Only the alpha of this fill counts, since OUT_REVERSE scales the destination by one
        // minus source alpha times mask. Coverage 64 leaves 191/255 of the pixel.
        const pixman_color_t opaque = {0, 0, 0, 0xFFFF};
        const pixman_color_t opacity = {0, 0, 0, 0xCCCC}; // 0.8
        pixman_image_t* foreFill = pixman_image_create_solid_fill(&fore);
        pixman_image_t* clearFill = pixman_image_create_solid_fill(&clear);
        pixman_image_t* opaqueFill = pixman_image_create_solid_fill(&opaque);
        pixman_image_t* opacityFill = pixman_image_create_solid_fill(&opacity);

        // SRC replaces instead of blending, so each run starts from the same layer and paint does
        // not build up over the iterations.
        pixman_image_composite32(PIXMAN_OP_SRC, copy, nullptr, layer, 0, 0, 0, 0, 0, 0, kSide, rows);
        // The working image still holds the previous run's merge and has to be emptied before the
        // first OVER.
        pixman_image_composite32(PIXMAN_OP_SRC, clearFill, nullptr, work, 0, 0, 0, 0, 0, 0, kSide, rows);
        pixman_image_composite32(PIXMAN_OP_OVER, foreFill, m0, work, 0, 0, 0, 0, 0, 0, kSide, rows);
        pixman_image_composite32(PIXMAN_OP_MULTIPLY, foreFill, m1, work, 0, 0, 0, 0, 0, 0, kSide, rows);
        pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, opaqueFill, m2, work, 0, 0, 0, 0, 0, 0, kSide, rows);
        // The working image must be complete by now, because the opacity applies once to the
        // merged result and not to the separate merges.
        pixman_image_composite32(PIXMAN_OP_OVER, work, opacityFill, layer, 0, 0, 0, 0, 0, 0, kSide, rows);

        // Drops the ten images made for this band. The pixels belong to the scene's vectors and
        // stay.
        for (pixman_image_t* i :
             {layer, copy, work, m0, m1, m2, foreFill, clearFill, opaqueFill, opacityFill})
            pixman_image_unref(i);
    }
};

// args: workers.
void BM_PixmanUnifiedChain(benchmark::State& state)
{
    SetWorkers(int(state.range(0)));
    static std::unique_ptr<CPixmanUnified> scene;
    if (!scene) scene = std::make_unique<CPixmanUnified>();
    std::vector<CPixmanBand> bands;
    for (int top = 0; top < kSide; top += kBand)
        bands.push_back({scene.get(), top});
    std::vector<void*> params;
    // Pointers are taken only once bands has its final size, since a growing vector moves its
    // elements and would leave earlier pointers dangling.
    for (CPixmanBand& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        NRunInfo info(&CPixmanBand::Func);
        NRunTask(&info, params);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Unlike the unified scene, the copies are painted over the full width, matching the five layers
// of CThroughScene.
struct CPixmanThrough
{
    std::vector<uint32_t> layers[kThroughLayers];
    std::vector<uint32_t> copies[kThroughLayers];
    std::vector<uint8_t> cover = A8(0);

    CPixmanThrough()
    {
        for (int i = 0; i < kThroughLayers; ++i) {
            layers[i].assign(size_t(kSide) * kSide, 0);
            copies[i].resize(size_t(kSide) * kSide);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    copies[i][size_t(y) * kSide + size_t(x)] = Premultiplied(LayerPixel(x + i, y));
        }
    }
};

// A band runs through all five layers for its own rows, so the work is split by rows and not by
// layer: eight tasks with five restores and five erases each.
struct CPixmanThroughBand
{
    CPixmanThrough* scene;
    int top;

    static void Func(void* task)
    {
        auto* r = static_cast<CPixmanThroughBand*>(GetTaskFuncParam(task));
        CPixmanThrough& s = *r->scene;
        const int rows = std::min(kBand, kSide - r->top);
        const pixman_color_t opaque = {0, 0, 0, 0xFFFF};
        pixman_image_t* opaqueFill = pixman_image_create_solid_fill(&opaque);
        // The mask and the fill are the same for each layer, so they are made once, outside the
        // loop.
        pixman_image_t* mask = Band8(s.cover, r->top, rows);
        for (int i = 0; i < kThroughLayers; ++i) {
            pixman_image_t* layer = Band32(s.layers[i], r->top, rows);
            pixman_image_t* copy = Band32(s.copies[i], r->top, rows);
            // The restore has to come before the erase. Otherwise each run would thin what the
            // last one left, and the layers would fade towards nothing.
            pixman_image_composite32(PIXMAN_OP_SRC, copy, nullptr, layer, 0, 0, 0, 0, 0, 0, kSide, rows);
            pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, opaqueFill, mask, layer, 0, 0, 0, 0, 0, 0, kSide,
                                     rows);
            pixman_image_unref(layer);
            pixman_image_unref(copy);
        }
        pixman_image_unref(mask);
        pixman_image_unref(opaqueFill);
    }
};

// args: workers.
void BM_PixmanEraseThrough(benchmark::State& state)
{
    SetWorkers(int(state.range(0)));
    static std::unique_ptr<CPixmanThrough> scene;
    if (!scene) scene = std::make_unique<CPixmanThrough>();
    std::vector<CPixmanThroughBand> bands;
    for (int top = 0; top < kSide; top += kBand)
        bands.push_back({scene.get(), top});
    std::vector<void*> params;
    for (CPixmanThroughBand& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        NRunInfo info(&CPixmanThroughBand::Func);
        NRunTask(&info, params);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide * kThroughLayers);
}
#endif

} // namespace

// The arguments are stroke layers, then workers. Real time is used because much of the work may
// run on worker threads, which the calling thread's processor time would miss.
BENCHMARK(BM_UnifiedBlit32)
    ->Args({3, 1})
    ->Args({3, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if KV_HAVE_PIXMAN
BENCHMARK(BM_PixmanUnifiedChain)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(BM_EraseThrough32)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if KV_HAVE_PIXMAN
BENCHMARK(BM_PixmanEraseThrough)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
