// The display-pipeline benchmarks of the active canvas (redraws, view cache, overlays, merging, resizing),
// the rebuilding of a layer's mipmaps and vector buffer, and pen strokes drawn on scratch documents.
#include <QString>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/developer/dialog_bench.h"
#include "app/dialogs/developer/dialog_bench_run.h"
#include "app/glue/vormel_bench.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/bench_host.h"
#include "app/widgets/main_services.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_misc.h"
#include "vesk/core/tick.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

const QString kRule25(25, QLatin1Char('-'));
const QString kRule23(23, QLatin1Char('-'));

QString Ms(const QString& label, uint64_t ms)
{
    return label + QString::number(ms) + QStringLiteral(" [ms]");
}

void AddReport()
{
    for (const nstring& line : VormelCanvas::GetViewBenchResult())
        NBenchAdd(QString::fromStdWString(line));
}

CDovidLayer* ActiveLayer(VormelCanvas* canvas)
{
    CDovidEngine* engine = canvas->Engine();
    return engine ? engine->ActiveLayer() : nullptr;
}

void OpenDrawn(CImageTile32& image)
{
    if (CBenchHost* host = NBenchHost()) host->newCanvasOfImage(&image);
}

} // namespace

void DialogBench::onUpdateView(bool)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas || !canvas->View()) return;
    addTestString(QStringLiteral("[UpdateView]"));
    NBenchPair(this, [&](bool mt) {
        const uint64_t t0 = NTick();
        VormelCanvas::ClearViewBenchResult();
        canvas->View()->UpdateView();
        AddReport();
        const uint64_t ms = NTick() - t0;
        NBenchAdd(Ms(mt ? QStringLiteral("UpdateView (MT): ") : QStringLiteral("UpdateView (ST): "), ms) +
                  QStringLiteral(" ") + NBenchFps(ms));
        NBenchAdd(kRule25);
        return ms;
    });
    NBenchAdd(kRule25);
}

void DialogBench::onUpdateViewDirty(bool)
{
    updateViewDirty(1);
}

void DialogBench::onUpdateViewDirty2(bool)
{
    updateViewDirty(10);
}

void DialogBench::updateViewDirty(int count)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas || !canvas->View()) return;
    addTestString(QStringLiteral("[UpdateViewDirty] * %1").arg(count));
    CBenchMultiThreadScope keep;
    CWaitCursorScope wait;
    auto pass = [&](bool mt, int times, uint32_t& mipMs) {
        const uint64_t t0 = NTick();
        VormelCanvas::ClearViewBenchResult();
        for (int i = 0; i < times; ++i)
            canvas->View()->UpdateViewDirty();
        AddReport();
        mipMs = DovidBench().Ms(3);
        const uint64_t ms = NTick() - t0;
        NBenchAdd(Ms(
            mt ? QStringLiteral("UpdateView Dirty (MT): ") : QStringLiteral("UpdateView Dirty (ST): "), ms));
        NBenchAdd(kRule25);
        return ms;
    };
    uint32_t mipMt = 0, mipSt = 0;
    NSetMultiThread(true);
    const uint64_t mt = pass(true, count, mipMt);
    if (count != 1) return;
    NSetMultiThread(false);
    const uint64_t st = pass(false, 1, mipSt);
    addImprovement(st, mt);
    NBenchAdd(kRule25);
    addImprovement(QStringLiteral("UV_RASTER_MIP "), mipSt, mipMt);
    NBenchAdd(kRule25);
}

void DialogBench::onViewCache(bool)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas || !canvas->View()) return;
    addTestString(QStringLiteral("[GetViewCache]"));
    for (int s : {4096, 2048, 1024}) {
        NBenchPair(this, [&](bool mt) {
            const uint64_t t0 = NTick();
            CImage32& image = canvas->GetViewCache(s, s, CDovidViewMisc::MipmapParam(), false);
            const uint64_t ms = NTick() - t0;
            NBenchAdd(
                Ms(mt ? QStringLiteral("GetViewCache (MT): ") : QStringLiteral("GetViewCache (ST): "), ms));
            NBenchAdd(QStringLiteral("Size: %1 * %2").arg(image.Width()).arg(image.Height()));
            return ms;
        });
        NBenchAdd(kRule25);
    }
}

void DialogBench::onOnUpdate(bool)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas) return;
    CDovidLayer* layer = ActiveLayer(canvas);
    if (!layer) return;
    if (layer->IsFolder()) {
        NBenchAdd(QStringLiteral("Folder mipmap cannot be retrieved"));
        return;
    }
    addTestString(QStringLiteral("[Layer OnUpdate]"));
    NBenchPair(this, [&](bool mt) {
        const uint64_t t0 = NTick();
        layer->OnUpdate(false);
        const uint64_t ms = NTick() - t0;
        NBenchAdd(Ms(mt ? QStringLiteral("Layer Mipmap (MT): ") : QStringLiteral("Layer Mipmap (ST): "), ms));
        return ms;
    });
}

void DialogBench::onVector(bool)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas) return;
    addTestString(QStringLiteral("[UpdateVectorBuffer]"));
    CDovidLayer* layer = ActiveLayer(canvas);
    if (!layer) return;
    NBenchPair(this, [&](bool mt) {
        const uint64_t t0 = NTick();
        // Not a vector layer: the buffer update has nothing to do.
        if (layer->IsVector()) layer->UpdateVectorBuffer();
        const uint64_t ms = NTick() - t0;
        NBenchAdd(
            Ms(mt ? QStringLiteral("UpdateVectorBuffer (MT): ") : QStringLiteral("UpdateVectorBuffer (ST): "),
               ms));
        return ms;
    });
}

void DialogBench::onStroke(bool)
{
    addTestString(QStringLiteral("[Stroke]"));
    CWaitCursorScope wait;
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<nstring> lines;
        CImageTile32 image;
        VormelBench::StrokeTest(kind, image, lines);
        for (const nstring& line : lines)
            NBenchAdd(QString::fromStdWString(line));
        OpenDrawn(image);
    }
}

void DialogBench::onStroke2(bool)
{
    CBrushInfo* brush = AM()->Control()->BrushInfo();
    CImageTile32 image;
    std::vector<nstring> brushLines, viewLines;
    int64_t ms = 0;
    {
        CWaitCursorScope wait;
        ms = VormelBench::Stroke(sizes.stroke, sizes.stroke, sizes.strokeView, sizes.strokeView, *brush,
                                 image, brushLines, viewLines);
    }
    NBenchAdd(QString());
    NBenchAdd(kRule23);
    NBenchAdd(QString::fromStdWString(brush->name) + QStringLiteral("  ") + Ms(QString(), uint64_t(ms)));
    NBenchAdd(kRule23);
    NBenchAdd(QStringLiteral("[Brush]"));
    for (const nstring& line : brushLines)
        NBenchAdd(QString::fromStdWString(line));
    NBenchAdd(QString());
    NBenchAdd(QStringLiteral("[View]"));
    for (const nstring& line : viewLines)
        NBenchAdd(QString::fromStdWString(line));
    OpenDrawn(image);
}

void DialogBench::funcResizeView()
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas || !canvas->View()) {
        NBenchAdd(QStringLiteral("No Active Canvas"));
        return;
    }
    addTestString(QStringLiteral("[Resize View]"));
    CDovidView* view = canvas->View();
    const int w = view->ClientWidth(), h = view->ClientHeight();
    view->Resize(10, 10);
    NBenchBegin();
    view->Resize(w, h);
    NBenchEnd(QStringLiteral("ResizeView: "));
    NBenchAdd(QStringLiteral("ClientWidth: %1").arg(w));
    NBenchAdd(QStringLiteral("ClientHeight: %1").arg(h));
    NBenchAdd(QStringLiteral("BufferSize: %1 MB").arg(view->SizeView() / 1048576u));
    if (CMainServices* m = MainServices())
        if (WidgetCanvas* c = m->AC()) c->onUpdate();
}

void DialogBench::updateAuxOrMerge(bool merge)
{
    VormelCanvas* canvas = NBenchActiveCanvas();
    if (!canvas || !canvas->View()) {
        NBenchAdd(QStringLiteral("No Active Canvas"));
        return;
    }
    CDovidView* view = canvas->View();
    const QString name = merge ? QStringLiteral("MergeView") : QStringLiteral("UpdateAux");
    addTestString(merge ? QStringLiteral("[Merge View]") : QStringLiteral("[Update Aux]"));
    auto once = [&] { merge ? view->MergeView() : view->UpdateAux(); };
    NBenchBegin();
    once();
    NBenchEnd(name + QStringLiteral(": "));
    NBenchBegin();
    for (int i = 0; i < 10; ++i)
        once();
    NBenchEnd(name + QStringLiteral(" 10 times: "));
}

void DialogBench::funcUpdateAux()
{
    updateAuxOrMerge(false);
}

void DialogBench::funcMergeView()
{
    updateAuxOrMerge(true);
}
