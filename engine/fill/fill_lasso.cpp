/*
 * Turns a finished lasso gesture into one fill, or a short tap into an edit of the document's
 * exclusion points. A gesture is first smoothed; in the plain mode the curve goes on to the shape
 * fill's polygon command, otherwise it is drawn into a canvas-sized 8-bit mask that the selection
 * then modifies. That mask and a reference image go to the closed-area finder, whose output is
 * grown or shrunk, smoothed and painted by the fill call for the layer's depth. The document lock
 * is taken again at inner levels of this path by the same thread, so it has to allow nesting.
 */
#include "engine/fill/fill_lasso.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/base/update_flags.h"
#include "engine/command/command_scope.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/fill/bucket_closed.h"
#include "engine/fill/bucket_reference.h"
#include "engine/fill/fill_shape.h"
#include "engine/fill/mask_smooth.h"
#include "engine/filter/mask_morph.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

// Counter ids of the timed stages: drawing the outline (in the plain mode the whole polygon
// command), applying the selection, and the closed-area fill from finder to painting.
constexpr int kBenchLassoPolygon = 66;
constexpr int kBenchLassoSelect = 67;
constexpr int kBenchLassoClosed = 68;

const char kClosedLabel[] = "FillLasso (Closed)";

// The layer the lasso fill paints: the active one, visible, unlocked and holding pixels.
CDovidLayer* FillTarget(CDovidEngine* engine)
{
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || layer->HiddenOrLocked() || !layer->TypeBitmap()) return nullptr;
    return layer;
}

// Paints the colour through the coverage into the layer (or its mask while it is edited) as one step and
// books the edit. False when nothing was recorded.
bool Paint(CDovidEvent* event, CDovidEngine* engine, CDovidLayer* layer, TBpp32 color, CImageTile8& coverage,
           const std::string& label)
{
    CDovidUndo* undo = event->Undo();
    CDovidView* view = event->View();
    // Tested before the depths: while the mask is edited the layer's own pixels must stay as they
    // are, whatever their format.
    if (layer->OpMask()) {
        const NRECT rect = CDovidAct::FillMask_(color, coverage, engine, undo, label);
        if (rect.width <= 0 || rect.height <= 0) return false;
        CDovidAct::LayerMaskEdit(view, layer, rect);
        return true;
    }
    // An empty rectangle from the fill call means that no edit may be booked, so LayerEdit is
    // reached only with a changed area.
    NRECT rect;
    if (layer->Is64Bpp())
        rect = CDovidAct::Fill64_(color, coverage, engine, undo, label);
    else if (layer->Is32Bpp())
        rect = CDovidAct::Fill32_(color, coverage, engine, undo, label);
    else if (layer->Is16Bpp())
        rect = CDovidAct::Fill16_(color, coverage, engine, undo, label);
    else if (layer->Is8Bpp())
        rect = CDovidAct::Fill8_(color, coverage, engine, undo, label);
    else if (layer->Is1Bpp())
        rect = CDovidAct::Fill1_(color, coverage, engine, undo, label);
    if (rect.width <= 0 || rect.height <= 0) return false;
    CDovidAct::LayerEdit(view, layer, rect);
    return true;
}

// The active layer's pixels as the finder's reference, on the lasso's grid by whole tiles.
template <class TImage, class TRun>
bool RunOnLayer(const TImage& image, int ofsX, int ofsY, const CImageTile8& lasso, TRun run)
{
    // The copy takes the lasso's size, so both images share one grid whatever the layer's offset.
    // An image that did not get that size is refused before tiles go into it.
    TImage ref(lasso.width, lasso.height);
    if (ref.width != lasso.width || ref.height != lasso.height) return false;
    if (!CopyTilesAt(ref, ofsX, ofsY, image)) return false;
    return run(ref);
}

// The finder's output for the lasso: the areas it encloses, sized like the reference.
bool FindAreas(CDovidEngine* engine, CDovidLayer* layer, const CDovidControl& c, const CImageTile8& lasso,
               uint8_t alpha, bool fast, CImageTile8& out)
{
    const TFillLassoClosed type = c.fillLassoClosedKind;
    // Out-of-range settings are pulled in here: a threshold of 0 becomes 1, 300 becomes 254, and
    // below a gap of -2 becomes 0.
    const int tolerance = std::clamp(c.fillLassoThreshold, 1, 254);
    const bool narrow = c.fillLassoNarrow;
    const int gap = std::max(c.fillLassoLeak, 0);
    // Used in the fast mode only. With the exclusion setting off, the document keeps its points
    // but the finder does not get them.
    CClosedLassoOptions options;
    if (fast) {
        options.mode = c.fillLassoFastMode;
        options.flag = c.fillLassoFastFlag ? 1 : 0;
        if (c.fillLassoExclude) options.excludes = engine->LassoExcludes();
    }
    // One generic body serves the four reference formats: the static type of ref selects the
    // finder at compile time, and the last branch takes the 1-bit image. The output is sized first
    // because the finder writes into it.
    auto run = [&](const auto& ref) {
        if (!out.Resize(ref.width, ref.height)) return false;
        using T = std::decay_t<decltype(ref)>;
        if constexpr (std::is_same_v<T, CImageTile64>)
            return fast ? CEventFillLassoMisc::ClosedFast64(out, ref, lasso, type, alpha, tolerance, narrow,
                                                            gap, options)
                        : CEventFillLassoMisc::Closed64(out, ref, lasso, type, alpha, tolerance, narrow, gap);
        else if constexpr (std::is_same_v<T, CImageTile32>)
            return fast ? CEventFillLassoMisc::ClosedFast32(out, ref, lasso, type, alpha, tolerance, narrow,
                                                            gap, options)
                        : CEventFillLassoMisc::Closed32(out, ref, lasso, type, alpha, tolerance, narrow, gap);
        else if constexpr (std::is_same_v<T, CImageTile8>)
            return fast ? CEventFillLassoMisc::ClosedFast8(out, ref, lasso, type, alpha, tolerance, narrow,
                                                           gap, options)
                        : CEventFillLassoMisc::Closed8(out, ref, lasso, type, alpha, tolerance, narrow, gap);
        else
            return fast ? CEventFillLassoMisc::ClosedFast1(out, ref, lasso, type, alpha, tolerance, narrow,
                                                           gap, options)
                        : CEventFillLassoMisc::Closed1(out, ref, lasso, type, alpha, tolerance, narrow, gap);
    };

    // Reference 1 reads the active layer alone, 2 the composite of the marked layers, and other
    // values the ordinary composite.
    if (c.fillLassoReference == 1) {
        const int ox = layer->OfsX(), oy = layer->OfsY();
        if (layer->Is64Bpp()) return RunOnLayer(layer->Img64(), ox, oy, lasso, run);
        if (layer->Is32Bpp()) return RunOnLayer(layer->Img32(), ox, oy, lasso, run);
        if (layer->Is8Bpp()) return RunOnLayer(layer->Img8(), ox, oy, lasso, run);
        if (layer->Is1Bpp()) return RunOnLayer(layer->Img1(), ox, oy, lasso, run);
        return false; // no finder reads 16-bit grey
    }

    // The composite, only over the rows of the lasso's tiles.
    CImageTile32 ref(engine->Width(), engine->Height());
    if (ref.width != engine->Width() || ref.height != engine->Height()) return false;
    // Compositing is limited to these rows to save work: with a lasso on rows 300 to 420 of a
    // 4000-row canvas only about those are drawn. The image itself keeps the full canvas size, so
    // coordinates need no shift.
    const NRECT rows = lasso.ColoredRect();
    CRasterizeOption option;
    option.Solo = engine->SoloMode() ? 1 : 0;
    option.SetBGColor(*engine);
    {
        // The marked layers alone are drawn; the others are shown again before the fill (also when the
        // composite throws), so that it and its bookkeeping see the document as the user left it.
        CReferenceLayers reference(engine, c.fillLassoReference == 2);
        engine->Raster()->Rasterize(&ref, option, rows.y, rows.height, nullptr);
    }
    return run(ref);
}

bool FillClosed(CDovidEvent* event, const CImageTile8& lasso, TBpp32 color, uint8_t alpha, bool fast)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    if (!engine || !event->Control()) return false;
    // Held until return, so the layer found below stays usable through search and painting. The
    // pending liquify is ended before the layer is looked up and its pixels are read.
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    const CDovidControl& c = *event->Control();
    CDovidLayer* layer = FillTarget(engine);
    if (!layer) return false;
    try {
        CImageTile8 out;
        if (!FindAreas(engine, layer, c, lasso, alpha, fast, out)) return false;
        // The sign picks the operation: 2 grows the areas by 2, -2 shrinks them by 2, 0 skips
        // both, and 5 is cut to 3. Smoothing comes last, so that it works on the final edge.
        const int expand = std::clamp(c.fillLassoExtend, -3, 3);
        if (expand > 0 && !Extend(&out, expand)) return false;
        if (expand < 0 && !Shrink(&out, -expand)) return false;
        if (c.fillLassoAA) {
            const NRECT r = out.ColoredRect();
            if (!SmoothMaskEdges(&out, &r)) return false;
        }
        // The fill primitives take canvas-sized coverage; the finder's output has the reference's size,
        // which is the canvas for every reference the lasso fill builds.
        return Paint(event, engine, layer, color, out, kClosedLabel);
    } catch (const std::bad_alloc&) {
        // Commands do not throw: an undo step already pushed holds the state before it.
        return false;
    }
}

} // namespace

// The lasso must have the canvas size: with the layer as reference the coverage takes its size
// from the lasso, and painting needs canvas-sized coverage.
bool CEventFillLassoMisc::EventFillClosed(CDovidEvent* event, const CImageTile8& lasso, TBpp32 color,
                                          uint8_t alpha)
{
    return FillClosed(event, lasso, color, alpha, false);
}

bool CEventFillLassoMisc::EventFillClosedFast(CDovidEvent* event, const CImageTile8& lasso, TBpp32 color,
                                              uint8_t alpha)
{
    return FillClosed(event, lasso, color, alpha, true);
}

bool EventFillLasso(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t alpha)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    const CDovidControl* control = event ? event->Control() : nullptr;
    if (!engine || !control) return false;
    auto lock = event->LockDocument();
    if (control->fillLassoTransparent) color = TBpp32();
    std::vector<CVector2<double>> smoothed;
    // Both modes work on the smoothed curve; the swap puts it into the caller's vector in place of
    // the raw points.
    CCatmullRom::CreateStroke(points, smoothed, 0.0, false);
    points.swap(smoothed);

    if (!control->fillLassoClosed) {
        // The plain lasso is the shape fill's polygon: its labels, rounding and layer tests. The caller
        // keeps the smoothed points, so the polygon command gets a copy to empty.
        CDovidBenchBlock bench(kBenchLassoPolygon);
        std::vector<CVector2<double>> polygon = points;
        return EventFillPolygon(event, polygon, color, alpha, control->fillLassoAA);
    }

    try {
        CImageTile8 lasso(engine->Width(), engine->Height());
        if (lasso.width != engine->Width() || lasso.height != engine->Height()) return false;

        {
            CDovidBenchBlock bench(kBenchLassoPolygon);
            CPolygonInfo info(false);
            // With the non-zero rule a loop that runs over itself in the same direction stays
            // filled where it overlaps; even-odd would leave a hole there. Fewer than three points
            // draw nothing, and the empty-mask test below then ends the command.
            info.SetNonZero();
            if (points.size() >= 3) FillPolygonTile(&info, &lasso, points, TBpp8(alpha), 255);
        }
        points.clear();
        if (!lasso.SomeTileColored()) return false;
        // The selection is applied to the lasso before the search, not to the finder's result.
        // Without selected content the mask stays as drawn.
        if (const CDovidSelect* select = engine->CurrentSelect(); select && select->HasContent()) {
            CDovidBenchBlock bench(kBenchLassoSelect);
            CBltInfo<TBpp8> info(kBltSub_I);
            info.opacity = 255;
            lasso.Blt(&info, 0, 0, &select->img, 0, 0, select->img.width, select->img.height);
        }
        CDovidBenchBlock bench(kBenchLassoClosed);
        return control->fillLassoFast ? CEventFillLassoMisc::EventFillClosedFast(event, lasso, color, alpha)
                                      : CEventFillLassoMisc::EventFillClosed(event, lasso, color, alpha);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool EventFillLassoExcludeTap(CDovidEvent* event, std::vector<CVector2<double>>& points)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    const CDovidControl* control = event ? event->Control() : nullptr;
    CDovidView* view = event ? event->View() : nullptr;
    if (!engine || !control || !view || points.empty()) return false;
    // Each refusal in this function leaves the points untouched, so the caller can still pass the
    // same gesture on to the lasso fill.
    if (!control->fillLassoClosed || !control->fillLassoFast || !control->fillLassoExclude) return false;
    auto lock = event->LockDocument();
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    // The range tests in the loop are negated comparisons so that NaN, which compares false with
    // everything, is refused too.
    for (const CVector2<double>& p : points) {
        // Truncating a coordinate beyond the int range would be undefined: such a gesture is no tap.
        if (!(std::fabs(p.x) < 1e9) || !(std::fabs(p.y) < 1e9)) return false;
        minX = std::min(minX, int(p.x));
        maxX = std::max(maxX, int(p.x));
        minY = std::min(minY, int(p.y));
        maxY = std::max(maxY, int(p.y));
    }
    const double zoom = view->Info()->Zoom();
    if (!(zoom > 0)) return false;
    // Measured in canvas pixels, with a floor for strong zoom. At zoom 2 the gesture may span 10
    // pixels; at zoom 10, 20 / 10 = 2 is raised to 4.
    const double reach = std::max(4.0, 20.0 / zoom);
    if (int64_t(maxX) - minX > reach || int64_t(maxY) - minY > reach) return false;
    // The bounding box's centre, in whole pixels truncated toward zero.
    const double cx = double((int64_t(minX) + maxX) / 2);
    const double cy = double((int64_t(minY) + maxY) / 2);
    // At zoom 2 the radius is 12. With a point at (100, 100), a tap centred on (108, 108) gives 64
    // + 64 = 128, within 144, and removes it; one on (108, 109) gives 145 and adds a point. The
    // first match in list order goes, which need not be the nearest.
    const double radius = std::max(12.0, 24.0 / zoom);
    std::vector<CVector2<double>> list = engine->LassoExcludes();
    auto near = std::find_if(list.begin(), list.end(), [&](const CVector2<double>& q) {
        const double dx = q.x - cx, dy = q.y - cy;
        return dx * dx + dy * dy <= radius * radius;
    });
    if (near != list.end())
        list.erase(near);
    else
        list.push_back(CVector2<double>(cx, cy));
    engine->SetLassoExcludes(std::move(list));
    view->AddDirty();
    points.clear();
    return true;
}

void RegisterFillLassoCommands()
{
    // Starts from the current table so that entries set by other registrations survive this one.
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.fillLasso = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, uint32_t color,
                         int opacity) -> int32_t {
        // The fill replaces or empties its list and the controller's is const, hence the copy. The
        // opacity is clamped before the cast, as 256 would otherwise wrap to 0.
        std::vector<CVector2<double>> copy = points;
        const uint8_t alpha = uint8_t(std::clamp(opacity, 0, 255));
        return EventFillLasso(e, copy, TBpp32::FromWord(color), alpha) ? DOVID_UPDATE_LAYER : 0;
    };
    table.fillLassoExcludeTap = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points) {
        std::vector<CVector2<double>> copy = points;
        return EventFillLassoExcludeTap(e, copy);
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
