/*
 * Draws rectangles, ellipses, frames, lines and polygons into a canvas-sized 8-bit coverage image
 * and paints a colour through it into the active layer or its mask. The drag commands meet in
 * FillDrag and the point-list commands in FillList; both open a CShapeFrame, which locks the
 * document and finds the layer, build their outlines once per symmetric copy through DrawCopies,
 * and end in EventFillTmp, which records the undo step and books the edit. The lock is held over
 * the whole run and taken again in EventFillTmp, so it has to allow nesting.
 */
#include "engine/fill/fill_shape.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/stroke/symmetry.h"
#include "engine/transform/tile_transform.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

// Counter ids: one for drawing the coverage of a drag shape, one for painting any coverage into
// the layer. FillDrag closes the first before the second starts, so the two times do not overlap.
constexpr int kBenchDraw = 75;
constexpr int kBenchEdit = 80;

using TList = std::vector<CVector2<double>>;
using TLists = std::vector<TList>;

// The commands' common frame up to the layer tests: the document's lock for the whole run, a pending
// liquify committed, nothing while the canvas is busy, and an active layer that is a folder or a bitmap
// layer (layer is null otherwise).
struct CShapeFrame
{
    // Each early return leaves layer null, which is the one thing callers test; a layer that is
    // set therefore also means that event, engine, view and control exist. The lock is a member,
    // not a local, so that it outlives the constructor.
    explicit CShapeFrame(CDovidEvent* e) : event(e)
    {
        engine = event ? event->Core() : nullptr;
        if (!engine || !event->View() || !event->Control()) return;
        lock = event->LockDocument();
        CDovidAct::EndLiquify(event);
        if (event->Busy() || !CanEventFill(event)) return;
        layer = engine->ActiveLayer();
    }
    // The layer tests that follow the geometry checks: visible and unlocked, and pixels to fill (a
    // folder only while its mask is edited).
    bool Fillable() const { return layer && !layer->HiddenOrLocked() && layer->ActFillBitmap(); }

    CDovidEvent* event;
    CDovidEngine* engine = nullptr;
    CDovidLayer* layer = nullptr;
    std::unique_lock<CDrawMutex> lock;
};

// Anti-aliased coverage written with the keep-the-larger rule; hard edges threshold it at half.
CPolygonInfo Settings(bool antialias, bool nonZero)
{
    CPolygonInfo info(true);
    // Symmetric copies are drawn one after another into the same coverage. Where two copies of
    // strength 128 overlap, keeping the larger value leaves 128, so the overlap does not come out
    // stronger than the rest.
    info.keepLarger = 1;
    if (!antialias) info.binarise = 1;
    if (nonZero)
        info.SetNonZero();
    else
        info.SetEvenOdd();
    return info;
}

CDovidBrushSymmetry ShapeSymmetry()
{
    // The shared settings are copied out under their own mutex, and the return value is made
    // before the guard lets go. Drawing then uses one consistent copy without holding that mutex.
    std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
    return CDovidControl::g_symmShape;
}

// Draws the copies of one shape: build(i) gives copy i's outlines before symmetry; each is moved to its
// copy (the first point of the first non-empty list places it) and filled together.
template <class TBuild>
void DrawCopies(CShapeFrame& f, CImageTile8& coverage, CPolygonInfo& info, const CDovidBrushSymmetry& symm,
                uint8_t opacity, TBuild build)
{
    // At least one pass is made, so a symmetry that reports no strokes still draws the shape
    // itself.
    const int copies = std::max(1, symm.StrokeNum());
    for (int i = 0; i < copies; ++i) {
        // Built anew for each copy because Apply changes the lists in place; reusing them would
        // pile one copy's transform on top of the last. The builder gets no index, so the copies
        // differ only by what Apply does with i.
        TLists lists = build();
        const TList* first = nullptr;
        for (const TList& l : lists)
            if (!l.empty()) {
                first = &l;
                break;
            }
        if (!first) continue;
        // Taken by value: Apply moves the very point that first refers to.
        const CVector2<double> origin = first->front();
        symm.Apply(lists, i, f.engine->Width(), f.engine->Height(), origin);
        // Several outlines must go into one call, so that the winding rule sees them together.
        // Filled one by one, the outer edge of a band would cover its own hole.
        if (lists.size() == 1)
            FillPolygonTile(&info, &coverage, lists[0], TBpp8(opacity), uint8_t(255));
        else
            FillPolygonsTile(&info, &coverage, lists, TBpp8(opacity), uint8_t(255));
    }
}

TLists One(TList list)
{
    TLists out;
    out.push_back(std::move(list));
    return out;
}

// A closed band of width w inside the closed outline.
TLists InnerFrame(const TList& outline, double w)
{
    CShape2 band;
    band.Frame(outline, w, true);
    return band.outline;
}

// Selects the geometry and the winding rule in FillDrag.
enum TDragShape { DragRect, DragEllipse, DragFrameEllipse, DragSuperEllipse, DragFrameRect };

// The position and size x, y, w, h lie along the canvas axes, while sw and sh are the size along
// the axes of a view turned by a. Rounded or symmetric rectangles and rounded frames use sw and sh
// even on an unturned view, so callers must always fill them in. The exponent matters to the
// super-ellipse alone.
void FillDrag(CDovidEvent* event, TDragShape shape, double x, double y, double w, double h, double sw,
              double sh, TBpp32 color, uint8_t opacity, double exponent)
{
    CShapeFrame f(event);
    if (!f.layer) return;
    // The outline rectangle's caller always passes non-negative sizes.
    if (shape != DragFrameRect) CDovid::AlignDrag(x, y, w, h);
    if (!f.Fillable()) return;
    const CDovidControl& control = *event->Control();
    const double a = event->View()->Info()->Rot();
    const double cx = x + w / 2, cy = y + h / 2;
    const CDovidBrushSymmetry symm = ShapeSymmetry();
    const bool nonZero = shape == DragEllipse || shape == DragFrameEllipse || shape == DragFrameRect;
    CPolygonInfo info = Settings(control.fillAA, nonZero);
    CImageTile8 coverage(f.engine->Width(), f.engine->Height());
    // The ellipses take the drag rectangle on an unturned view, the view-axis size on a turned one.
    const double W = a == 0 ? w : sw, H = a == 0 ? h : sh;
    const double frame = control.fillFrameWidth;
    {
        CDovidBenchBlock bench(kBenchDraw);
        switch (shape) {
        case DragRect:
            // Symmetric copies, a turned view and round corners each need a real outline; only
            // when none applies can the rectangle be written directly.
            if (symm.StrokeNum() <= 1 && a == 0 && !control.fillRound) {
                // The unturned square rectangle: whole pixels, never anti-aliased.
                FillCoverageRect(coverage, int(x), int(y), int(w), int(h), opacity, 255);
                break;
            }
            DrawCopies(f, coverage, info, symm, opacity, [&] {
                CShape s;
                if (control.fillRound)
                    s.RoundRect(cx, cy, sw, sh, a, control.fillRoundness);
                else
                    s.Rect(cx, cy, sw, sh, a);
                return One(s.vertex);
            });
            break;
        case DragEllipse:
            DrawCopies(f, coverage, info, symm, opacity, [&] {
                CShape s;
                s.Ellipse(cx, cy, W, H, a);
                return One(s.vertex);
            });
            break;
        case DragFrameEllipse:
            DrawCopies(f, coverage, info, symm, opacity, [&] {
                CShape s;
                s.Ellipse(cx, cy, W, H, a);
                // A band needs room for its width on both sides; otherwise the whole ellipse is
                // filled. For a 100 by 40 drag, a width of 19 gives a band, while 20 is not below
                // 40 / 2 and gives the solid shape.
                if (frame < w / 2 && frame < h / 2) return InnerFrame(s.vertex, frame);
                return One(s.vertex);
            });
            break;
        case DragSuperEllipse:
            DrawCopies(f, coverage, info, symm, opacity, [&] {
                CShape s;
                s.SuperEllipse(cx, cy, W, H, exponent, a);
                return One(s.vertex);
            });
            break;
        case DragFrameRect:
            DrawCopies(f, coverage, info, symm, opacity, [&] {
                TList corners;
                if (control.fillRound) {
                    CShape s;
                    s.RoundRect(cx, cy, sw, sh, a, control.fillRoundness);
                    corners = s.vertex;
                } else if (a != 0) {
                    const double c = std::cos(a), sn = std::sin(a);
                    // The signs run around the rectangle, so that the corners form a ring and not
                    // a crossed shape. Each corner is turned about the centre: with sw = 4, sh =
                    // 2, a quarter turn and the centre at (0, 0), the first corner (-2, -1) lands
                    // on (1, -2).
                    static const double kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
                    for (const auto& k : kSigns) {
                        const double px = k[0] * sw / 2, py = k[1] * sh / 2;
                        corners.emplace_back(cx + px * c - py * sn, cy + px * sn + py * c);
                    }
                } else {
                    corners = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
                }
                return InnerFrame(corners, frame);
            });
            break;
        }
    }
    // The result is dropped, as the drag commands have no way to report whether a step was
    // recorded.
    EventFillTmp(event, f.layer, coverage, color);
}

// A closing repeat of the first point is no vertex of its own.
void DropClosingPoint(TList& points)
{
    // The match is exact and one point at most is removed: A, B, C, A becomes A, B, C. The size
    // test keeps a lone point, which always equals itself.
    if (points.size() > 1 && points.back().x == points.front().x && points.back().y == points.front().y)
        points.pop_back();
}

// Selects the outline in FillList; a line needs two points, the other two need three.
enum TListShape { ListPolygon, ListLine, ListFrame };

// The list is emptied when it is too short or once painting was tried, even if nothing was
// recorded. Without a usable frame it is left alone, and when the layer cannot be filled it loses
// at most its closing point. Anti-aliasing is a parameter because the lasso fill has a setting of
// its own.
bool FillList(CDovidEvent* event, TListShape shape, TList& points, TBpp32 color, uint8_t opacity,
              bool antialias)
{
    CShapeFrame f(event);
    if (!f.layer) return false;
    const size_t least = shape == ListLine ? 2 : 3;
    if (points.size() < least) {
        points.clear();
        return false;
    }
    if (shape != ListLine) DropClosingPoint(points);
    if (!f.Fillable()) return false;
    const CDovidControl& control = *event->Control();
    const double frame = control.fillFrameWidth;
    // Only the fill tool's own polygon gets symmetric copies; the lasso fill comes through here too.
    const CDovidTool* tool = event->Tool();
    const bool symmetric = shape != ListPolygon || (tool && tool->IsFillPolygon());
    // A default symmetry stands for no symmetry; DrawCopies then still makes its single pass.
    const CDovidBrushSymmetry symm = symmetric ? ShapeSymmetry() : CDovidBrushSymmetry();
    CPolygonInfo info = Settings(antialias, shape != ListFrame);
    CImageTile8 coverage(f.engine->Width(), f.engine->Height());
    // The builder below refers to this list on each pass and hands out copies or new shapes, so
    // that Apply never changes it. Rounding is done here once instead of per copy.
    TList base = points;
    if (shape == ListPolygon && control.fillRound) {
        CBezierPath path;
        path.CreateShape(points, control.fillRoundness);
        path.ExportVertex(base);
    }
    DrawCopies(f, coverage, info, symm, opacity, [&] {
        switch (shape) {
        case ListLine: {
            CShape s;
            s.NLine(base, frame);
            return One(s.vertex);
        }
        case ListFrame: {
            CShape2 band;
            band.Frame(base, frame, true);
            return band.outline;
        }
        default:
            return One(base);
        }
    });
    const bool painted = EventFillTmp(event, f.layer, coverage, color);
    points.clear();
    return painted;
}

// The clamp keeps the cast from wrapping: 256 would become 0 and -1 would become 255.
uint8_t Opacity(int opacity)
{
    return uint8_t(std::clamp(opacity, 0, 255));
}

} // namespace

// Looks at the kind of layer only. True does not yet mean that a fill will happen, since hidden or
// locked layers and folders whose mask is not edited are refused later.
bool CanEventFill(const CDovidEvent* event)
{
    const CDovidEngine* engine = event ? event->Core() : nullptr;
    const CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    return layer && layer->TypeBitmapOrFolder();
}

// The value is what gets written and the opacity how strongly it is blended in, so full opacity
// stores the value itself.
void FillCoverageRect(CImageTile8& coverage, int left, int top, int width, int height, uint8_t value,
                      uint8_t opacity)
{
    CBltInfo<TBpp8> info(kBltNormal);
    info.color = TBpp8(value);
    info.opacity = opacity;
    coverage.Fill(&info, left, top, width, height);
}

bool EventFillTmp(CDovidEvent* event, CDovidLayer* layer, CImageTile8& coverage, TBpp32 color)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    // The fill calls below receive the engine but no layer, while the edit is booked on the layer
    // passed in. Requiring that layer to be the active one keeps the two the same.
    if (!engine || !layer || engine->ActiveLayer() != layer) return false;
    auto lock = event->LockDocument();
    CDovidBenchBlock bench(kBenchEdit);
    CDovidView* view = event->View();
    // Tested first, because a folder gets this far only while its mask is edited and has no pixels
    // for the depth branches.
    if (layer->OpMask()) {
        const NRECT rect = CDovidAct::FillMask_(color, coverage, engine, event->Undo(), "Fill Shape (Mask)");
        if (rect.width <= 0 || rect.height <= 0) return false;
        CDovidAct::LayerMaskEdit(view, layer, rect);
        return true;
    }
    const std::string label = "Fill Shape (Layer)";
    NRECT rect;
    if (layer->Is64Bpp())
        rect = CDovidAct::Fill64_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is32Bpp())
        rect = CDovidAct::Fill32_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is8Bpp())
        rect = CDovidAct::Fill8_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is1Bpp())
        rect = CDovidAct::Fill1_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is16Bpp())
        rect = CDovidAct::Fill16_(color, coverage, engine, event->Undo(), label);
    // Nothing drawn (an empty shape, a refused step, a folder's own pixels): nothing to book.
    if (rect.width <= 0 || rect.height <= 0) return false;
    CDovidAct::LayerEdit(view, layer, rect);
    return true;
}

void EventFillRect(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                   TBpp32 color, uint8_t opacity)
{
    FillDrag(event, DragRect, x, y, w, h, sw, sh, color, opacity, 0);
}

void EventFillEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                      TBpp32 color, uint8_t opacity)
{
    FillDrag(event, DragEllipse, x, y, w, h, sw, sh, color, opacity, 0);
}

void EventFillFrameEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                           TBpp32 color, uint8_t opacity)
{
    FillDrag(event, DragFrameEllipse, x, y, w, h, sw, sh, color, opacity, 0);
}

void EventFillSuperEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                           TBpp32 color, uint8_t opacity, double exponent)
{
    FillDrag(event, DragSuperEllipse, x, y, w, h, sw, sh, color, opacity, exponent);
}

// The sizes must not be negative: FillDrag skips the alignment for this shape alone.
void EventFillFrameRect(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                        TBpp32 color, uint8_t opacity)
{
    FillDrag(event, DragFrameRect, x, y, w, h, sw, sh, color, opacity, 0);
}

// For callers with their own anti-aliasing setting, such as the plain lasso; the overload without
// the flag uses the fill tool's setting. True when a step was recorded.
bool EventFillPolygon(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color,
                      uint8_t opacity, bool antialias)
{
    return FillList(event, ListPolygon, points, color, opacity, antialias);
}

bool EventFillPolygon(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color,
                      uint8_t opacity)
{
    const CDovidControl* control = event ? event->Control() : nullptr;
    return EventFillPolygon(event, points, color, opacity, control && control->fillAA);
}

void EventFillLine(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t opacity)
{
    const CDovidControl* control = event ? event->Control() : nullptr;
    FillList(event, ListLine, points, color, opacity, control && control->fillAA);
}

void EventFillFrame(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t opacity)
{
    const CDovidControl* control = event ? event->Control() : nullptr;
    FillList(event, ListFrame, points, color, opacity, control && control->fillAA);
}

void RegisterShapeFillCommands()
{
    // Changes a copy of the current table, so that handlers registered by other tools are kept.
    // The handlers set here return 0 whether or not something was painted.
    CDovidEventCommands table = CDovidEventCommands::Get();
    // The controller empties its own list after the call.
    table.fillPolygon = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, uint32_t color,
                           int opacity) -> int32_t {
        // Copied because the fill drops a closing point and empties its list, which the
        // controller's const list does not allow.
        TList list = points;
        EventFillPolygon(e, list, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillLine = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, uint32_t color,
                        int opacity) -> int32_t {
        TList list = points;
        EventFillLine(e, list, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillFrame = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, uint32_t color,
                         int opacity) -> int32_t {
        TList list = points;
        EventFillFrame(e, list, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    // The sizes rw and rh arrive in FillDrag as sw and sh, the size along the view's axes.
    table.fillRect = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                        uint32_t color, int opacity) -> int32_t {
        EventFillRect(e, x, y, w, h, rw, rh, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillFrameRect = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                             uint32_t color, int opacity) -> int32_t {
        EventFillFrameRect(e, x, y, w, h, rw, rh, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillEllipse = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                           uint32_t color, int opacity) -> int32_t {
        EventFillEllipse(e, x, y, w, h, rw, rh, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillFrameEllipse = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                                uint32_t color, int opacity) -> int32_t {
        EventFillFrameEllipse(e, x, y, w, h, rw, rh, TBpp32::FromWord(color), Opacity(opacity));
        return 0;
    };
    table.fillSuperEllipse = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                                uint32_t color, int opacity, double exponent) -> int32_t {
        EventFillSuperEllipse(e, x, y, w, h, rw, rh, TBpp32::FromWord(color), Opacity(opacity), exponent);
        return 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
