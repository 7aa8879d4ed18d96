// The document and engine-object benchmarks: compositing, whole-document snapshots, layer bounds, brush
// record copies and the rendered-string cache.
#include <QString>

#include <memory>
#include <vector>

#include "app/dialogs/developer/dialog_bench.h"
#include "app/dialogs/developer/dialog_bench_run.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/undo/snapshot.h"
#include "vesk/core/tick.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/text/text_render.h"

using namespace vesk;

namespace {

// A missing canvas and a canvas without an engine end the same way: one line in the results and a
// null return. Callers can then simply return, since the user has already been told. The engine
// stays owned by its canvas.
CDovidEngine* ActiveEngineOrSay()
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    CDovidEngine* engine = canvas ? canvas->Engine() : nullptr;
    if (!engine) NBenchAdd(QStringLiteral("No Active Canvas"));
    return engine;
}

// The last two figures are the size, not the right and bottom edges: x 10, y 20, width 30, height
// 40 gives [10,20,30,40].
QString RectText(const NRECT& r)
{
    return QStringLiteral("[%1,%2,%3,%4]").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
}

// A scratch manager and a controller over a new empty document of it, for a snapshot to land in.
struct TScratch
{
    // Members are initialized in the order they are declared, so the manager has to stand before
    // the canvas, whose constructor takes its pointer.
    std::unique_ptr<VormelManager> manager = std::make_unique<VormelManager>();
    std::unique_ptr<VormelCanvas> canvas = std::make_unique<VormelCanvas>(manager.get());
    std::unique_ptr<CDovidEnginePacked> packed = std::make_unique<CDovidEnginePacked>();

    // The controller, then its manager, then the snapshot.
    ~TScratch()
    {
        // Left to itself, C++ would destroy the members in reverse order and drop the snapshot
        // first. The resets keep the snapshot alive until the document it was decoded into has
        // gone.
        canvas.reset();
        manager.reset();
        packed.reset();
    }
};

} // namespace

// Composites the active document three ways into one image of the document's size. The plain
// rasterizer runs with the threading switch as it was found, the fast one with it forced on and
// then off. Only the two fast runs enter the speed-up line.
void DialogBench::funcRasterize()
{
    CDovidEngine* engine = ActiveEngineOrSay();
    if (!engine) return;
    addTestString(QStringLiteral("[Rasterize]"));
    CImageTile32 image;
    if (!image.Resize(engine->Width(), engine->Height())) return;
    const CRasterizeOption option;
    CBenchMultiThreadScope keep;

    NBenchBegin();
    // The clear is inside the timed span here and in both runs below, so all three times carry the
    // same extra cost and stay comparable.
    image.Clear();
    engine->Raster()->Rasterize(&image, option);
    NBenchEnd(QStringLiteral("Rasterize: "));

    NSetMultiThread(true);
    NBenchBegin();
    image.Clear();
    RasterizeFast(&image, nullptr, engine, option, nullptr);
    const uint64_t mt = NBenchEnd(QStringLiteral("RasterizeFast MT: "));

    NSetMultiThread(false);
    NBenchBegin();
    image.Clear();
    RasterizeFast(&image, nullptr, engine, option, nullptr);
    const uint64_t st = NBenchEnd(QStringLiteral("RasterizeFast ST: "));
    addImprovement(st, mt);
}

// Takes the active document through a snapshot and back, once with threads and once without.
// Decoding goes into the scratch document, so the user's document is only the source. Both
// scratches live until the sizes are printed, so two snapshots and two decoded copies are in
// memory at once.
void DialogBench::funcCore()
{
    CDovidEngine* engine = ActiveEngineOrSay();
    if (!engine) return;
    addTestString(QStringLiteral("[EnginePacked]"));
    CBenchMultiThreadScope keep;
    // The scratch manager, document and snapshot are built before the clock starts, so the encode
    // time holds none of their setup.
    auto a = std::make_unique<TScratch>();
    NSetMultiThread(true);
    NBenchBegin();
    a->packed->Encode(engine, nullptr);
    NBenchEnd(QStringLiteral("Encode MT: "));
    NBenchBegin();
    a->packed->Decode(a->canvas->Engine(), nullptr);
    NBenchEnd(QStringLiteral("Decode MT: "));
    NBenchAdd(QString());

    auto b = std::make_unique<TScratch>();
    NSetMultiThread(false);
    NBenchBegin();
    b->packed->Encode(engine, nullptr);
    NBenchEnd(QStringLiteral("Encode ST: "));
    NBenchBegin();
    b->packed->Decode(b->canvas->Engine(), nullptr);
    NBenchEnd(QStringLiteral("Decode ST: "));
    NBenchAdd(QString());

    // The divisions are in whole numbers and round down: a size of 1,500,000 prints as 1 MB, and
    // anything under 1,048,576 as 0 MB.
    constexpr uint64_t kMiB = 1048576;
    NBenchAdd(QStringLiteral("Core Size: %1 MB").arg(engine->Size() / kMiB));
    NBenchAdd(QStringLiteral("EnginePacked MT Size: %1 MB").arg(a->packed->Size() / kMiB));
    NBenchAdd(QStringLiteral("EnginePacked ST Size: %1 MB").arg(b->packed->Size() / kMiB));
    // The scratches are torn down while the switch is still off; keep restores it only when the
    // function ends.
    b.reset();
    a.reset();
}

void DialogBench::funcLayerRect()
{
    CDovidEngine* engine = ActiveEngineOrSay();
    if (!engine) return;
    addTestString(QStringLiteral("[Layer Bound Rect]"));
    NBenchBegin();
    const CDovidLayerTable& table = engine->LayerTable();
    // Empty table positions are skipped but still counted, so the printed indexes match the layer
    // table and may have gaps.
    for (int i = 0; i < engine->LayerCount(); ++i) {
        const CDovidLayer* layer = table.LayerAt(i);
        if (!layer) continue;
        NBenchAdd(QStringLiteral("[%1] ").arg(i) + QString::fromStdWString(layer->Name()));
        // The two rectangles are timed with plain tick differences because the NBenchBegin and
        // NBenchEnd pair is already in use for the total around the loop. That total also includes
        // the time spent adding the result lines.
        uint64_t t0 = NTick();
        const NRECT draft = layer->ColoredRectCanvas();
        const uint64_t draftMs = NTick() - t0;
        t0 = NTick();
        const NRECT detail = layer->ColoredRectCanvasDetail();
        const uint64_t detailMs = NTick() - t0;
        NBenchAdd(QStringLiteral("Draft Rect ") + RectText(draft) + QStringLiteral(" %1 ms").arg(draftMs));
        NBenchAdd(QStringLiteral("Detail Rect ") + RectText(detail) + QStringLiteral(" %1 ms").arg(detailMs));
        NBenchAdd(QString());
    }
    NBenchEnd(QStringLiteral("Total: "));
}

void DialogBench::funcBrushInfo()
{
    addTestString(QStringLiteral("[push CBrushInfo]"));
    const int n = sizes.brushCount;
    std::vector<CBrushInfo> records;
    // Pushing a named object copies it rather than moving it, so each round costs one default
    // construction and one copy, plus any growth of the vector.
    auto append = [&records](int count) {
        for (int i = 0; i < count; ++i) {
            CBrushInfo temporary;
            records.push_back(temporary);
        }
    };
    NBenchBegin();
    append(n);
    NBenchEnd(QStringLiteral("push_back %1 times CBrushInfo: ").arg(n));

    NBenchBegin();
    for (int i = 0; i < n; ++i) {
        auto* record = new CBrushInfo;
        record->name = L"abc";
        delete record;
    }
    NBenchEnd(QStringLiteral("new %1 times CBrushInfo: ").arg(n));

    // Clearing destroys the records but keeps the vector's capacity, so the shorter run below
    // copies without reallocating. With n below 10, n / 10 is 0 and nothing is pushed.
    records.clear();
    NBenchBegin();
    append(n / 10);
    NBenchEnd(QStringLiteral("push_back %1 times CBrushInfo: ").arg(n / 10));

    records.clear();
    records.reserve(size_t(n));
    NBenchBegin();
    append(n);
    NBenchEnd(QStringLiteral("reserve & push_back %1 times CBrushInfo: ").arg(n));
}

// Requests 1000 strings that repeat with period modulo: 10 gives the prefixes 0 to 9, each asked
// for 100 times. The flag starts false in each round, so a call that leaves it alone counts as a
// miss.
static int NBenchCacheHits(CTextRenderCache& cache, const CTextRender& style, int modulo)
{
    int hits = 0;
    for (int i = 0; i < 1000; ++i) {
        CImage8 image;
        bool hit = false;
        cache.GetString(style, image, std::to_wstring(i % modulo) + L"ABCDEFGHIJKLMN", hit);
        hits += hit;
    }
    return hits;
}

void DialogBench::funcTextRenderCache()
{
    CTextRender render;
    render.SetCharSize(30);
    NBenchBegin();
    for (int i = 0; i < 1000; ++i) {
        CImage32 image;
        render.DrawString(image, std::to_wstring(i % 10) + L"ABCDEFGHIJKLMN");
    }
    NBenchEnd(QStringLiteral("TextRender 1000 times: "));

    CTextRenderCache cache;
    cache.SetMax(30);
    NBenchBegin();
    // The cache is new, so the first ten strings cannot be hits and the count can reach 990 at
    // most.
    const int hits = NBenchCacheHits(cache, render, 10);
    NBenchEnd(QStringLiteral("TextRenderCache 1000 times: "));
    NBenchAdd(QStringLiteral("Cached Count: %1").arg(hits));
    NBenchBegin();
    // The same cache is used again without clearing, so it starts with what the previous run left.
    // A hundred different strings now compete under a limit of 30, and each returns only after 99
    // others.
    const int overflow = NBenchCacheHits(cache, render, 100);
    NBenchEnd(QStringLiteral("TextRenderCache (Overflow) 1000 times: "));
    NBenchAdd(QStringLiteral("Cached Count: %1").arg(overflow));
}
