// The canvas widget's display side: repaint entry points, the paint itself and the brush-size circle.
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <mutex>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_lapse.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/image_view.h"

using namespace vesk;

namespace {

// Counts the paints that reach paintEventDebug(). It lives at file scope, so all canvas widgets
// share one running number.
int gPaintCount = 0;
// Holds the last "pointer is off the overlay buttons" result, not the final answer of
// showBrushSize(). Comparing against it turns a state into an edge, so entering or leaving a
// button is noticed once.
bool gLastShowBrushSize = false;

} // namespace

// Consumed by the next pointer move, which then repaints the whole widget once.
bool gCanvasButtonRepaint = false;

// Setting the lowest bit makes the diameter odd, which gives the circle a true centre pixel: size
// 10 at zoom 1.0 gives 11, and 11 stays 11. A size of 0 gives 1, not 0.
int CanvasBrushDiameter(double size, double zoom)
{
    return int(std::round(size * zoom)) | 1;
}

// Composes the view first and only then lets the controller decide whether a repaint is due. Use
// checkRepaint() instead when the view image has already been changed by other means, as the
// animations below do.
void WidgetCanvas::onUpdate()
{
    NCanvasAddDebug(QStringLiteral("onUpdate()"));
    if (!mCanvas) return;
    mCanvas->View()->UpdateView();
    mCanvas->QtCheckRepaint(this);
}

void WidgetCanvas::checkRepaint()
{
    if (mCanvas) mCanvas->QtCheckRepaint(this);
}

void WidgetCanvas::onUpdateDirty()
{
    NCanvasAddDebug(QStringLiteral("onUpdateDirty()"));
    if (!mCanvas) return;
    mCanvas->View()->AddDirty();
    onUpdate();
}

// Queues a paint without UpdateView(), so the view is not composed again here.
void WidgetCanvas::onUpdateAnts()
{
    update();
}

void WidgetCanvas::onUpdateOperating()
{
    if (mCanvas) mCanvas->View()->UpdateViewOperating();
    update();
}

// Recomposes only while at least one of the debug marks is switched on, so it costs next to
// nothing otherwise.
void WidgetCanvas::onUpdateDebug()
{
    if (!mCanvas) return;
    const CDovidSystem& s = *mCanvas->Manager()->System();
    if (s.debugStrokeMark || s.debugFragmentMark || s.debugBoundRect || s.debugTileLabel ||
        s.debugTileEdits || s.debugCopyTiles)
        onUpdate();
}

// Asks for a one-time preview in the middle of the view. The size is stored without zoom, which
// drawBrushSize() applies, and the flag is cleared by the paint that draws it.
void WidgetCanvas::onBrushSizeCenter(double size)
{
    mBrushCircleCentre = true;
    mBrushCircleCentreSize = size;
    onUpdate();
}

// The diameter is in device pixels with zoom included; callers that paint must divide by the
// device pixel ratio. It is 0 without a canvas or a brush.
int WidgetCanvas::brushSize() const
{
    if (!mCanvas) return 0;
    const CBrushInfo* brush = mCanvas->Manager()->Control()->BrushInfo();
    if (!brush) return 0;
    return CanvasBrushDiameter(brush->Size(), mCanvas->View()->Info()->Zoom());
}

// Repaints only the area around the pointer and cancels a pending centre preview. Dividing the
// zoom by the pixel ratio gives logical pixels, the unit update() takes. With a diameter of 21 at
// (100, 100) the square starts at (90, 90), and the margin of 8 makes it 37 wide from (82, 82).
void WidgetCanvas::onBrushSizeCursorForce()
{
    mBrushCircleCentre = false;
    if (!mCanvas) return;
    const CBrushInfo* brush = mCanvas->Manager()->Control()->BrushInfo();
    const double size = brush ? brush->Size() : 0;
    const int d = CanvasBrushDiameter(size, mCanvas->View()->Info()->Zoom() / devicePixelRatioF());
    const int x = int(mBrushPosX), y = int(mBrushPosY);
    const QRect r = QRect(x - d / 2, y - d / 2, d, d).adjusted(-8, -8, 8, 8);
    const QRect last(mBrushCircleRect.x, mBrushCircleRect.y, mBrushCircleRect.width, mBrushCircleRect.height);
    // The previous circle's area is included, or the old outline would stay on screen after the
    // pointer moves. Only the new area is remembered, so the region does not grow from move to
    // move.
    update(mBrushCircleRect.IsNull() ? r : r.united(last));
    mBrushCircleRect = NRECT(r.x(), r.y(), r.width(), r.height());
}

void WidgetCanvas::onBrushSizeCursor()
{
    if (showBrushSize()) onBrushSizeCursorForce();
}

// This is a query with side effects: it can raise gCanvasButtonRepaint, update the stored button
// and curve hover states, and queue a paint. Both pointer handling and paintEvent() call it, so
// moving a test above or below those updates changes when they happen.
bool WidgetCanvas::showBrushSize()
{
    if (!mCanvas) return false;
    CDovidView* view = mCanvas->View();
    CDovidEvent* event = mCanvas->Event();
    VormelManager* manager = mCanvas->Manager();
    if (view->Floating()->TransformMode() != 0 || !mPointerMoved) return false;

    const CVector2<double> p = event->Mouse()->Current();
    const bool offButtons = view->Aux()->OverlayButtons().Inside(int(p.x), int(p.y)) == nullptr;
    if (offButtons != gLastShowBrushSize) {
        gCanvasButtonRepaint = true;
        gLastShowBrushSize = offButtons;
    }
    if (!offButtons) return false;

    // A running stroke shows the circle even when the setting is off.
    const bool shown = mCanvas->Brushing() || manager->System()->brushSizeShown != 0;
    if (!shown) return false;
    if (mCanvas->MultiTouching()) return false;
    if (!event->Brush()->Drawable()) return false;
    if (event->Mouse()->HandMode() != 0) return false;
    CDovidAlign* align = manager->Align();
    if (align->setting) return false;
    if (align->BrushCurve()) {
        const bool hover = align->OnCurveUI(int(p.x), int(p.y));
        // Storing the new hover state is what ends the cycle: paintEvent() calls this function
        // too, and without the comparison each paint would queue another.
        if (hover != mCurveUiHover) {
            update();
            NCanvasAddDebug(QStringLiteral("Refresh Curve UI"));
            mCurveUiHover = hover;
        }
        if (hover) return false;
    }
    switch (event->KeyMode()) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 12:
        return false;
    default:
        break;
    }
    if (event->ModeFilter()) return false;
    const CDovidTool* tool = manager->Tool();
    if (!tool->TypeBrush() && !tool->IsBrushDot()) return false;
    if (!view->CursorInside()) return false;
    const CBrushInfo* brush = manager->Control()->BrushInfo();
    // The engine has the last word, given the brush's erase-through and liquify properties; a null
    // brush gives false before the engine is asked.
    return brush && mCanvas->Engine()->CanBrush(brush->TypeEraseThrough(), brush->IsLiquify());
}

// Draws a dark outline and a white one 2 device pixels smaller inside it, so the shape shows on
// light and dark pictures alike. All coordinates are logical, hence the divisions by the ratio.
// Dot brushes get a square at the pointer and ignore the centre flag.
void WidgetCanvas::drawBrushSize(QPainter& painter, bool centre)
{
    if (!mCanvas) return;
    // The painter's device is this widget in a paint; its ratio is the widget's.
    const double r = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const double zoom = mCanvas->View()->Info()->Zoom();
    const QPen dark(QColor(32, 32, 32, 255));
    const QPen white(QColor(255, 255, 255, 255));
    VormelManager* manager = mCanvas->Manager();
    if (manager->Tool()->IsBrushDot()) {
        const int dot = int(manager->Control()->DotBrush()->Size());
        // A dot of 4 at ratio 2 and zoom 8 gives a side of 16, and the white square inside it is
        // 15.
        const int k = int(dot / r * zoom);
        const int cx = int(mBrushPosX), cy = int(mBrushPosY);
        if (k > 0) {
            painter.setPen(dark);
            painter.drawRect(cx - k / 2, cy - k / 2, k, k);
        }
        const double k2 = k - 2 / r;
        if (k2 < 1) return;
        const int side = int(k2);
        painter.setPen(white);
        painter.drawRect(cx - side / 2, cy - side / 2, side, side);
        return;
    }
    int d, cx, cy;
    if (centre) {
        // The stored size still needs the zoom, while brushSize() in the other branch already has
        // it. The client size is divided by the ratio to reach logical pixels.
        d = int(zoom * (mBrushCircleCentreSize / r));
        cx = int((mCanvas->View()->ClientWidth() / 2) / r);
        cy = int((mCanvas->View()->ClientHeight() / 2) / r);
    } else {
        d = int(brushSize() / r);
        cx = int(mBrushPosX);
        cy = int(mBrushPosY);
    }
    if (d >= 1) {
        painter.setPen(dark);
        painter.drawEllipse(cx - d / 2, cy - d / 2, d, d);
    }
    const double d2 = d - 2 / r;
    // A circle too small for an inner outline keeps just the dark one.
    if (d2 < 1) return;
    const int side = int(d2);
    painter.setPen(white);
    painter.drawEllipse(cx - side / 2, cy - side / 2, side, side);
}

// Gives text such as "12 : OS Paint ( 0, 0, 800, 600 )". The label must hold no "%1"-style marker,
// since the later arg() calls would fill it in.
QString WidgetCanvas::debugRect(const QString& label, int x, int y, int w, int h) const
{
    return QStringLiteral("%1 : %2 ( %3, %4, %5, %6 )")
        .arg(gPaintCount)
        .arg(label)
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h);
}

// The caller must hold the dirty list's mutex and have a canvas. An empty list means the
// application marked nothing, so the paint is logged as coming from the system with the event's
// own rectangle.
void WidgetCanvas::paintEventDebug(QPaintEvent* event)
{
    ++gPaintCount;
    CImageViewDirty& dirty = mCanvas->View()->Dirty();
    if (dirty.Size() == 0) {
        const QRect r = event->rect();
        NCanvasSetDebug(4, debugRect(QStringLiteral("OS Paint"), r.x(), r.y(), r.width(), r.height()));
        return;
    }
    const NRECT b = dirty.Rect();
    const QString head = debugRect(QStringLiteral("App Paint"), b.x, b.y, b.width, b.height);
    if (!CDovid::UpdateDirty()) {
        NCanvasSetDebug(5, head);
        return;
    }
    for (unsigned i = 0; i < dirty.Size(); ++i) {
        CDirtyRect& region = dirty.GetRegion(i).dirty;
        std::vector<NRECT> rects;
        region.GetRectsMin(rects);
        for (size_t k = 0; k < rects.size(); ++k)
            NCanvasSetDebug(5, head + QStringLiteral(" <%1>[%2] %3%")
                                          .arg(dirty.Size())
                                          .arg(rects.size())
                                          .arg(region.RectsSumPercent()));
    }
}

void WidgetCanvas::paintEvent(QPaintEvent* event)
{
    if (!mReady || !mCanvas) return;
    QPainter painter(this);
    CImageViewDirty& dirty = mCanvas->View()->Dirty();
    // The controller's repaint check lets go of the dirty list before it asks for a synchronous repaint, so
    // taking the list here never waits on this thread.
    {
        std::lock_guard<NMutex> lock(dirty.mutex);
        paintEventDebug(event);
    }
    if (!NCanvasReaders::MayRead(mCanvas->Event(), this, [this] { update(); })) {
        // A long command owns the document: show the last composed image as it is. What it has marked
        // dirty stays marked, and is composed when the canvas is free.
        mCanvas->View()->View()->Display(&painter, true);
        return;
    }
    // The picture comes first, then the lines, then the brush circle, so that each lies on top of
    // the one before.
    mCanvas->QtRepaint(&painter, event, true);
    mCanvas->QtDrawLines(&painter);
    const bool s = showBrushSize();
    const bool c = mBrushCircleCentre;
    if (s || c) {
        // A requested centre preview wins over the circle at the pointer. Clearing the flag limits
        // it to one paint; a paint that returned early above leaves it set for the next full one.
        drawBrushSize(painter, !s || c);
        mBrushCircleCentre = false;
    }
}

// Skips the frame while a button is held or the controller is busy. The side is 1.3 times the
// button image's width, so 40 gives 52, and an empty image gives 0 and draws nothing.
void WidgetCanvas::onNetworkAnimation(uint64_t postStartMs)
{
    if (!mCanvas || mCanvas->MouseDown() || mCanvas->Event()->Busy()) return;
    const int side = int(mPixivButtonImage.Width() * 1.3);
    vesk::CImage32 image;
    if (side <= 0 || !image.Resize(side, side)) return;
    vesk::VormelLoadingAnimation::drawLoading2(&image, int64_t(vesk::NTick() - postStartMs));
    mCanvas->View()->DisplayOverlay(8, 8, &image);
    checkRepaint();
}

void WidgetCanvas::onTimelapseAnimation()
{
    if (!mCanvas || mCanvas->MouseDown() || mCanvas->Event()->Busy()) return;
    std::vector<vesk::CDovidViewOverlayButton>& buttons = mCanvas->View()->Aux()->OverlayButtons().items;
    // The indicator lives in the third overlay button, so fewer than three means there is nowhere
    // to draw it.
    if (buttons.size() < 3) return;
    vesk::VormelLoadingAnimation::drawTimelapse(&mLapseIndicatorImage,
                                                int64_t(vesk::NTick() - mLapseStartMs));
    vesk::CDovidViewOverlayButton& mark = buttons[2];
    mark.image.Copy(&mLapseIndicatorImage);
    vesk::CDovidView* view = mCanvas->View();
    // The button's new image must be in place before the auxiliary layer is updated, and that
    // before the merge. Both steps are limited to the button's rectangle, which spares recomposing
    // the whole view for each frame.
    view->UpdateAux(mark.rect, vesk::CUpdateViewState::Default());
    view->MergeView(mark.rect, vesk::CUpdateViewState::Default());
    checkRepaint();
}
