// Painting the view image and asking the widget for repaints of its dirty part.
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <mutex>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/view_overlay.h"

namespace vesk {

int gQtCheckRepaintCount = 0;

NRECT VormelCanvas::QtRepaint(QPainter* painter, const QPaintEvent* paint, bool hiDpi)
{
    return QtRepaint(painter, paint ? paint->rect() : QRect(), hiDpi);
}

// The view image and its display list are written under the display list's mutex by whichever thread
// redraws the view (the input thread during a stroke), so painting holds it for the whole copy;
// QtCheckRepaint lets go of it before it asks for a synchronous repaint.
NRECT VormelCanvas::QtRepaint(QPainter* painter, const QRect& rect, bool hiDpi)
{
    CImageViewDirty& dirty = view->DisplayDirty();
    std::lock_guard<NMutex> display(dirty.mutex);
    double x = rect.left(), y = rect.top();
    double w = rect.right() - rect.left() + 1, h = rect.bottom() - rect.top() + 1;
    double r = 1.0;
    if (hiDpi && painter && painter->device()) {
        r = painter->device()->devicePixelRatioF();
        x *= r;
        y *= r;
        w *= r;
        h *= r;
        if (r != std::floor(r)) {
            x = std::floor(x);
            y = std::floor(y);
            w = std::trunc(w + 2);
            h = std::trunc(h + 2);
        }
    }
    const CImageView* source = dirty.Size() > 0 && dirty.View() ? dirty.View() : view->View();
    if (!manager->System()->repaintPart) {
        x = y = 0;
        w = source->Width() * r;
        h = source->Height() * r;
    }
    source->Display(painter, x, y, x, y, w, h, hiDpi);
    return NRECT(int(x), int(y), int(w), int(h));
}

void VormelCanvas::QtRepaintUpdate(QWidget* widget, int x, int y, int w, int h, int mode)
{
    if (!widget) return;
    if (mode == 0)
        widget->repaint(x, y, w, h);
    else if (mode == 1)
        widget->update(QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1)));
}

bool VormelCanvas::NeedRepaint(NRECT* rect, bool clear)
{
    CImageViewDirty& dirty = view->DisplayDirty();
    std::lock_guard<NMutex> lock(dirty.mutex);
    if (dirty.Size() == 0) return false;
    if (rect) *rect = dirty.Rect();
    if (clear) dirty.Clear();
    return true;
}

bool VormelCanvas::QtCheckRepaint(QWidget* widget)
{
    CImageViewDirty& dirty = view->DisplayDirty();
    int x = 0, y = 0, w = 0, h = 0, mode = 1;
    {
        std::lock_guard<NMutex> lock(dirty.mutex);
        if (dirty.Size() == 0) return false;
        const double r = widget ? widget->devicePixelRatioF() : 1.0;
        mode = ++gQtCheckRepaintCount % 10 == 0 ? 0 : 1;
        if (manager->System()->repaintPart) {
            const NRECT d = dirty.Rect();
            x = int(std::floor(d.x / r));
            y = int(std::floor(d.y / r));
            w = int(std::ceil(d.width / r));
            h = int(std::ceil(d.height / r));
        } else {
            const CImageView* v = view->View();
            w = int(std::ceil(v->Width() / r));
            h = int(std::ceil(v->Height() / r));
        }
        dirty.Clear();
    }
    // Outside the lock: a synchronous repaint paints now, and the paint reads the list itself.
    QtRepaintUpdate(widget, x, y, w, h, mode);
    return true;
}

size_t VormelCanvas::QtDrawLines(QPainter* painter) const
{
    CViewDrawList* list = ViewDrawCommand();
    const CViewDrawCommand c = list->Get();
    if (!painter) return c.Size();
    const double r = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    auto pen = [](TBpp32 color) { return QPen(QColor(color.r, color.g, color.b, 255)); };
    auto at = [r](int v) { return int(v / r); };
    for (const TViewDrawLine& l : c.lines) {
        painter->setPen(pen(l.color));
        painter->drawLine(at(l.x1), at(l.y1), at(l.x2), at(l.y2));
    }
    for (const TViewDrawEllipse& e : c.ellipses) {
        painter->setPen(pen(e.color));
        painter->drawEllipse(at(e.left), at(e.top), at(e.right - e.left), at(e.bottom - e.top));
    }
    for (const TViewDrawPixel& p : c.pixels) {
        painter->setPen(pen(p.color));
        painter->drawPoint(at(p.x), at(p.y));
    }
    // The commands are drawn once: the list keeps them as its saved copy (for a tool that puts them back)
    // and starts empty for the next paint.
    list->Push();
    list->Clear();
    return c.Size();
}

} // namespace vesk
