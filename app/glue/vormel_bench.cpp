/*
 * Runs a synthetic pen stroke through a private manager and canvas and reports how long it took.
 * StrokeTest prepares a brush for the chosen preset and passes it to Stroke, which feeds the
 * canvas a press, moves and a release through its ordinary touch calls. The timings behind both
 * reports gather in process-wide counters, so StrokeTest clears them before the run and again once
 * the lines are copied.
 */
#include "app/glue/vormel_bench.h"

#include <cmath>
#include <memory>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/brush_presets.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/unified/unified_presets.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

namespace vesk {

int64_t VormelBench::Stroke(int width, int height, int viewWidth, int viewHeight, CBrushInfo& brush,
                            CImageTile32& result, std::vector<nstring>& strokeLines,
                            std::vector<nstring>& viewLines)
{
    // The earlier state is put back after both reports are read, so a caller that was already
    // measuring goes on measuring.
    const bool wasEnabled = DovidBench().Enabled();
    DovidBench().SetEnabled(true);
    auto manager = std::make_unique<VormelManager>();
    manager->Control()->SetBrushInfo(&brush);
    auto canvas = std::make_unique<VormelCanvas>(manager.get());
    canvas->Initialize(width, height, kLayer32Bpp, 350);
    canvas->OnResize(viewWidth, viewHeight);
    canvas->View()->Event()->OnZoomAdjust();

    // The set-up above and the tile copy below stay outside the measured span; the coordinate
    // conversion in the loop is inside it.
    const uint64_t t0 = NTick();
    const double cx = double(width / 2);
    const double cy = double(height / 2);
    constexpr int kSamples = 1000;
    constexpr int32_t kId = 123;
    const VormelCanvas::TouchType type = VormelCanvas::TouchMouseLeft;
    for (int i = 0; i < kSamples; ++i) {
        // t runs from 0 to 0.999. With a width of 5000 the press lands at x = 2500 + 2250 = 4750,
        // and the release carries pressure 0.1 + 0.9 * 0.999 = 0.9991.
        const double t = double(i) / kSamples;
        const CStylusParam pen(0.1 + 0.9 * t);
        const double x = cx + 0.9 * cx * std::cos(2 * M_PI * t);
        const double y = cy + 0.9 * cy * std::sin(2 * M_PI * t);
        double px = 0, py = 0;
        canvas->View()->ImageToClient(x, y, px, py);
        if (i == 0)
            canvas->OnTouchPress(px, py, pen, kId, type, 0, nullptr);
        else if (i < kSamples - 1)
            canvas->OnTouchMove(px, py, pen, kId, type);
        else
            canvas->OnTouchRelease(px, py, pen, kId, type, nullptr);
    }
    const uint64_t t1 = NTick();

    const CDovidEngine* e = canvas->Engine();
    // Without a layer, or when Resize fails, no tiles are copied, but the time and the reports are
    // still returned.
    if (const CDovidLayer* layer = e && e->LayerCount() > 0 ? e->LayerAt(0) : nullptr) {
        const CImageTile32& source = layer->Img32();
        if (result.Resize(source.width, source.height))
            for (int r = 0; r < source.rows; ++r)
                for (int c = 0; c < source.cols; ++c)
                    result.CopyTile(c, r, source);
    }
    strokeLines = VormelCanvas::GetStrokeBenchResult(canvas.get());
    viewLines = VormelCanvas::GetViewBenchResult();

    DovidBench().SetEnabled(wasEnabled);
    // The canvas destructor hands its document back to the manager, so the canvas has to go first.
    canvas.reset();
    manager.reset();
    return int64_t(t1 - t0);
}

int64_t VormelBench::StrokeTest(int preset, CImageTile32& result, std::vector<nstring>& lines)
{
    VormelCanvas::ClearStrokeBenchResult();
    VormelCanvas::ClearViewBenchResult();
    CBrushInfo brush;
    nstring label;
    switch (preset) {
    case 0:
        CDovidBrushPreset::SetPen(&brush, L"Pen");
        label = L"Stroke OldPen (8): ";
        break;
    // These presets share one base pen and 2 and 3 change a single setting each, so their times
    // can be compared with preset 1.
    case 1:
    case 2:
    case 3:
        CUnifiedPreset::SetOldBrushPen(&brush);
        if (preset == 1) label = L"Stroke Unified (16): ";
        if (preset == 2) {
            brush.unified.SetDest(CBrushUnified::kDestColor);
            label = L"Stroke Unified (64): ";
        }
        if (preset == 3) {
            brush.unified.strokes[0].aaSoftness = 3;
            label = L"Stroke Unified (AA Soft): ";
        }
        break;
    default:
        break;
    }
    // Set after the switch, so that the size holds for every preset.
    brush.SetSize(50.0, true);
    std::vector<nstring> strokeLines, viewLines;
    const int64_t ms = Stroke(5000, 5000, 2000, 2000, brush, result, strokeLines, viewLines);
    const nstring rule(32, L'-');
    lines.push_back(L"");
    lines.push_back(rule);
    // The text keeps the low 32 bits of the time, exact up to 2147483647 ms; the return value is
    // not narrowed.
    lines.push_back(label + L" " + IntToStringN(int(int32_t(uint32_t(uint64_t(ms))))) + L" ms");
    lines.push_back(rule);
    lines.push_back(L"[Brush]");
    lines.insert(lines.end(), strokeLines.begin(), strokeLines.end());
    lines.push_back(L"[View]");
    lines.insert(lines.end(), viewLines.begin(), viewLines.end());
    VormelCanvas::ClearStrokeBenchResult();
    VormelCanvas::ClearViewBenchResult();
    return ms;
}

} // namespace vesk
