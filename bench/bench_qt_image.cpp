// Engine images to and from QImage on 100 MB images (32-bit 5000 x 5000, 8-bit 10000 x 10000, one-bit
// 28000 x 28000) beside the toolkit's own conversion between the same formats and a plain memcpy of the
// same bytes; and the stroke benchmark's presets 0 to 3 through the canvas controller beside the same
// 1000 samples sent to the input controller directly. Conversions report bytes per second; strokes the
// milliseconds of the 1000 samples.
#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/glue/qt_image.h"
#include "app/glue/vormel_bench.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_presets.h"
#include "engine/document/dovid_control.h"
#include "engine/input/event.h"
#include "engine/unified/unified_presets.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"

using namespace vesk;

namespace {

constexpr int k32 = 5000; // 100 MB at 4 bytes a pixel
constexpr int k8 = 10000; // 100 MB at 1 byte
constexpr int k1 = 28000; // 98 MB at 1 bit
constexpr size_t kBytes32 = size_t(k32) * k32 * 4;

// Deterministic fill, so runs compare equal data. The product is formed in 64 bits and cut to its
// low 32: Word(0) is 0 and Word(1) is 2654435761.
uint32_t Word(uint64_t i)
{
    return uint32_t(i * 2654435761u) ^ uint32_t(i >> 5);
}

// One shared set of sources, each engine image paired with a QImage of the same size. The
// conversion benchmarks read from it and write to outputs of their own; memcpy writes to dst,
// which nothing else reads. With the tiles allocated it holds close to 800 MB, so a second
// instance is costly.
struct Images
{
    CImage32 flat32{k32, k32};
    QImage argb{k32, k32, QImage::Format_ARGB32};
    CImageTile8 tiles8{k8, k8};
    QImage indexed{k8, k8, QImage::Format_Indexed8};
    CImageTile1 tiles1{k1, k1};
    QImage mono{k1, k1, QImage::Format_Mono};
    // Parentheses make kBytes32 a length; braces, as on the members above, would select the
    // initializer-list constructor and treat it as an element.
    std::vector<uint8_t> src = std::vector<uint8_t>(kBytes32);
    // The zero fill touches the pages here, before BM_Memcpy32 starts its timed loop.
    std::vector<uint8_t> dst = std::vector<uint8_t>(kBytes32);

    // Order matters: the engine images and the colour tables are filled first, because the
    // SetQtImage calls at the end read them to produce the QImage sources. A QImage built from a
    // size and format has undefined pixels until then.
    Images()
    {
        for (int y = 0; y < k32; ++y)
            for (int x = 0; x < k32; ++x)
                flat32.PixelSetNC(x, y, TBpp32::FromWord(Word(uint64_t(y) * k32 + x)));
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i)
            grey.push_back(qRgba(i, i, i, 255));
        // A new Indexed8 image has no colour table. With entry i set to grey i, an index and its
        // grey level are the same number, so Qt's conversion to Grayscale8 has a table to look up.
        indexed.setColorTable(grey);
        // Index 0 is white and index 1 black, so a set bit shows as black.
        mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Every tile present and varied, as a drawn layer holds them.
        for (int r = 0; r < tiles8.rows; ++r)
            for (int c = 0; c < tiles8.cols; ++c)
                if (CImage8* t = tiles8.AllocTile(c, r))
                    for (int y = 0; y < 128; ++y) {
                        TBpp8* row = t->PixelAddress(0, y);
                        for (int x = 0; x < 128; ++x)
                            row[x] = TBpp8(Word(uint64_t(r * 131 + c) * 16384 + y * 128 + x));
                    }
        for (int r = 0; r < tiles1.rows; ++r)
            for (int c = 0; c < tiles1.cols; ++c)
                if (CImage1* t = tiles1.AllocTile(c, r))
                    for (int y = 0; y < 128; ++y) {
                        TBpp1* row = t->PixelAddressY(y);
                        // Eight pixels share a byte, so 16 bytes cover the 128 pixels of a tile
                        // row.
                        for (int b = 0; b < 16; ++b)
                            row[b].v = uint8_t(Word(uint64_t(r * 257 + c) * 2048 + y * 16 + b));
                    }
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7);
        // Sources for the reading direction.
        SetQtImage(flat32, argb, 0);
        SetQtImage(tiles8, indexed, 0);
        SetQtImage(tiles1, mono, 0);
    }
};

// Built on the first call and deliberately kept until the process ends. The conversion benchmarks
// call it before their loops, so the long construction stays out of the timings, and a run
// filtered to the strokes never allocates the images.
Images& I()
{
    static Images* images = new Images();
    return *images;
}

// Call after the timed loop, when iterations() is the final count. Both factors are widened
// because the product outgrows 32 bits quickly: 100 iterations of 100 MB are 10,000,000,000 bytes.
void Bytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// 32-bit.

void BM_Memcpy32(benchmark::State& state)
{
    Images& im = I();
    for (auto _ : state) {
        std::memcpy(im.dst.data(), im.src.data(), kBytes32);
        // Makes the compiler assume the written bytes may be read, so it cannot drop the copy as a
        // dead store.
        benchmark::ClobberMemory();
    }
    Bytes(state, kBytes32);
}
BENCHMARK(BM_Memcpy32)->Name("Conv32/memcpy_100MB")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Set32(benchmark::State& state)
{
    Images& im = I();
    // Allocated once outside the loop, so the engine figures leave out the cost of creating the
    // destination.
    QImage out(k32, k32, QImage::Format_ARGB32);
    for (auto _ : state) {
        SetQtImage(im.flat32, out, 350);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBytes32);
}
BENCHMARK(BM_Set32)->Name("Conv32/SetQtImage_ARGB32")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get32(benchmark::State& state)
{
    Images& im = I();
    CImage32 out(k32, k32);
    for (auto _ : state) {
        GetQtImage(im.argb, out);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBytes32);
}
BENCHMARK(BM_Get32)->Name("Conv32/GetQtImage_ARGB32")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Qt32(benchmark::State& state)
{
    Images& im = I();
    for (auto _ : state) {
        // Called on an lvalue, convertToFormat returns a new image and leaves the source intact
        // for the next pass. Allocating and freeing that image is therefore part of the Qt figure,
        // unlike the SetQtImage and GetQtImage loops, which reuse their output.
        QImage out = im.argb.convertToFormat(QImage::Format_RGB32);
        benchmark::DoNotOptimize(out.constBits());
    }
    Bytes(state, kBytes32);
}
BENCHMARK(BM_Qt32)
    ->Name("Conv32/QImage_convert_ARGB32_to_RGB32")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 8-bit.

void BM_Set8(benchmark::State& state)
{
    Images& im = I();
    // A deep copy brings the colour table along and detaches the pixels at once, so the writes
    // below neither alter the shared source nor trigger a copy inside the timed loop.
    QImage out = im.indexed.copy();
    for (auto _ : state) {
        SetQtImage(im.tiles8, out, 350);
        benchmark::ClobberMemory();
    }
    Bytes(state, size_t(k8) * k8);
}
BENCHMARK(BM_Set8)->Name("Conv8/SetQtImage_tiles_to_Indexed8")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get8(benchmark::State& state)
{
    Images& im = I();
    CImage8 out(k8, k8);
    for (auto _ : state) {
        GetQtImage(im.indexed, out);
        benchmark::ClobberMemory();
    }
    Bytes(state, size_t(k8) * k8);
}
BENCHMARK(BM_Get8)->Name("Conv8/GetQtImage_Indexed8")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Qt8(benchmark::State& state)
{
    Images& im = I();
    for (auto _ : state) {
        QImage out = im.indexed.convertToFormat(QImage::Format_Grayscale8);
        benchmark::DoNotOptimize(out.constBits());
    }
    Bytes(state, size_t(k8) * k8);
}
BENCHMARK(BM_Qt8)
    ->Name("Conv8/QImage_convert_Indexed8_to_Grayscale8")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One bit.

void BM_Set1(benchmark::State& state)
{
    Images& im = I();
    QImage out = im.mono.copy();
    for (auto _ : state) {
        SetQtImage(im.tiles1, out, 350);
        benchmark::ClobberMemory();
    }
    // 28000 x 28000 is 784,000,000 pixels, or 98,000,000 bytes. A row takes 3500 bytes, a multiple
    // of four, so QImage adds no padding to its scanlines.
    Bytes(state, size_t(k1) * k1 / 8);
}
BENCHMARK(BM_Set1)->Name("Conv1/SetQtImage_tiles_to_Mono")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Get1(benchmark::State& state)
{
    Images& im = I();
    CImage1 out(k1, k1);
    for (auto _ : state) {
        GetQtImage(im.mono, out);
        benchmark::ClobberMemory();
    }
    Bytes(state, size_t(k1) * k1 / 8);
}
BENCHMARK(BM_Get1)->Name("Conv1/GetQtImage_Mono")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Qt1(benchmark::State& state)
{
    Images& im = I();
    for (auto _ : state) {
        // Reverses the bit order within each byte: 0x01 becomes 0x80.
        QImage out = im.mono.convertToFormat(QImage::Format_MonoLSB);
        benchmark::DoNotOptimize(out.constBits());
    }
    Bytes(state, size_t(k1) * k1 / 8);
}
BENCHMARK(BM_Qt1)->Name("Conv1/QImage_convert_Mono_to_MonoLSB")->Unit(benchmark::kMillisecond)->UseRealTime();

// Strokes: the brush of a preset as the named runs set it up.

void SetUpBrush(int preset, CBrushInfo& brush)
{
    if (preset == 0) CDovidBrushPreset::SetPen(&brush, L"Pen");
    if (preset >= 1 && preset <= 3) CUnifiedPreset::SetOldBrushPen(&brush);
    // Presets 2 and 3 are preset 1 with one setting changed, so these lines must follow the call
    // that sets up the base brush.
    if (preset == 2) brush.unified.SetDest(CBrushUnified::kDestColor);
    if (preset == 3) brush.unified.strokes[0].aaSoftness = 3;
    // Comes last so that the size of 50 holds for whichever preset ran before it.
    brush.SetSize(50.0, true);
}

void BM_StrokeController(benchmark::State& state)
{
    const int preset = int(state.range(0));
    for (auto _ : state) {
        CBrushInfo brush;
        SetUpBrush(preset, brush);
        CImageTile32 result;
        std::vector<nstring> strokeLines, viewLines;
        const int64_t ms = VormelBench::Stroke(5000, 5000, 2000, 2000, brush, result, strokeLines, viewLines);
        // SetIterationTime expects seconds, and Stroke returns whole milliseconds: 42 becomes
        // 0.042. Anything finer than a millisecond is lost here, while the direct run keeps the
        // clock's resolution.
        state.SetIterationTime(double(ms) / 1000.0);
    }
}
BENCHMARK(BM_StrokeController)
    ->Name("Stroke/controller")
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same document, view and samples, each sent to the input controller's mouse calls.
void BM_StrokeDirect(benchmark::State& state)
{
    const int preset = int(state.range(0));
    for (auto _ : state) {
        CBrushInfo brush;
        SetUpBrush(preset, brush);
        auto manager = std::make_unique<VormelManager>();
        // The brush is passed by address; it is declared before the manager and outlives it within
        // the iteration.
        manager->Control()->SetBrushInfo(&brush);
        auto canvas = std::make_unique<VormelCanvas>(manager.get());
        canvas->Initialize(5000, 5000, kLayer32Bpp, 350);
        canvas->OnResize(2000, 2000);
        // The view has to be sized and zoomed before sampling, because ImageToClient maps each
        // point through it.
        canvas->View()->Event()->OnZoomAdjust();
        CDovidEvent* event = canvas->Event();
        const double cx = 2500, cy = 2500;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            // One turn around a circle of radius 2250 about (2500, 2500), with the pen value
            // rising from 0.1. Sample 250 has t = 0.25, which gives image point (2500, 4750) and
            // pen value 0.325. The mapping to client coordinates is inside the timed span.
            const double t = i / 1000.0;
            const CStylusParam pen(0.1 + 0.9 * t);
            double px = 0, py = 0;
            canvas->View()->ImageToClient(cx + 0.9 * cx * std::cos(2 * M_PI * t),
                                          cy + 0.9 * cy * std::sin(2 * M_PI * t), px, py);
            // Sample 0 presses, samples 1 to 998 move and sample 999 releases, so the stroke is
            // complete when the clock is read.
            if (i == 0)
                event->OnMouseDown(ButtonLeft, px, py, pen);
            else if (i < 999)
                event->OnMouseMove(ButtonLeft, px, py, pen);
            else
                event->OnMouseUp(ButtonLeft, px, py, pen);
        }
        // Read before the teardown, which stays untimed like the set-up. The canvas is then
        // destroyed ahead of the manager whose raw pointer it was given.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        canvas.reset();
        manager.reset();
    }
}
BENCHMARK(BM_StrokeDirect)
    ->Name("Stroke/direct_event")
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
