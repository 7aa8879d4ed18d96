/*
 * Lays out, scrolls and paints a grid of brush sizes and turns the pointed cell into the current
 * brush's size. model.act, set by mouse moves and cleared on leave, is the state that hovering and
 * clicking share: applyBrushSize reads it through hoveringBrushSize and hands the size to the
 * brush control. prevSize and nextSize ignore the grid and start from the active brush's curSize.
 * SizeList is one list for the whole program, so OnResize must run after it is replaced to lay the
 * grid out again. Presses, moves and releases do nothing while CanvasBusy is true.
 */
#include "app/brush/widget_brush_size.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "app/brush/brush_list_dialogs.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/panels/panel_frame.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "vesk/core/wait_cursor.h"

namespace {

WidgetBrushList* List()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

WidgetCanvas* Canvas()
{
    CMainServices* main = MainServices();
    return main ? main->AC() : nullptr;
}

void SetSize(double size)
{
    if (WidgetBrushControl* c = Man()->BrushControl()) c->setBrushSize(size);
}

} // namespace

WidgetBrushSize::WidgetBrushSize(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumHeight(vesk::CDovid::MagInt(50));
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    model.Initialize(bar);
    editAction = new QAction(Str(0) + QStringLiteral("..."), this);
    connect(bar, &QScrollBar::valueChanged, this, &WidgetBrushSize::onScroll);
    connect(editAction, &QAction::triggered, this, &WidgetBrushSize::onMenuEdit);
}

WidgetBrushSize::~WidgetBrushSize()
{
    NForgetBrushPanel(this);
}

QSize WidgetBrushSize::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(260), vesk::CDovid::MagInt(200));
}

std::vector<double> WidgetBrushSize::DefaultBrushSizeList()
{
    return {0.5, 0.7, 1,  1.5, 2,   3,   4,   5,   7,   10,  12,  15,   20,   25,
            30,  40,  50, 70,  100, 150, 200, 300, 400, 500, 700, 1000, 1500, 2000};
}

std::vector<double>& WidgetBrushSize::SizeList()
{
    static std::vector<double> sizes = DefaultBrushSizeList();
    return sizes;
}

QString WidgetBrushSize::Str(int n)
{
    return Trans_StrKV(900 + n);
}

// Returns 0 when no cell is pointed at or when act lies past the end of a list that has become
// shorter; callers take 0 as no size.
double WidgetBrushSize::hoveringBrushSize() const
{
    const std::vector<double>& s = SizeList();
    return model.act >= 0 && model.act < int(s.size()) ? s[size_t(model.act)] : 0.0;
}

// Runs on both press and release of the left button. The release after a press on the same cell
// normally ends at the size comparison, so the thumbnail work is done once per click.
void WidgetBrushSize::applyBrushSize()
{
    const double size = hoveringBrushSize();
    if (size == 0) return;
    WidgetBrushControl* c = Man()->BrushControl();
    // A click on the size already shown must not rebuild the thumbnail.
    if (c && c->getBrushSize() == size) return;
    vesk::CWaitCursorScope wait;
    SetSize(size);
    if (WidgetBrushList* list = List()) {
        list->UpdateCurrentThumbCache();
        list->UpdateView();
    }
}

// Walks down from the end to the last entry not above curSize, which is the nearest smaller step
// when the list ascends. With the default list 11 goes to 10, while 10 is itself an entry and goes
// to 7. The first entry maps to itself, and a size below every entry is left alone.
void WidgetBrushSize::prevSize()
{
    WidgetBrushList* list = List();
    vesk::CBrushInfo* brush = list ? list->activeBrush() : nullptr;
    if (!brush) return;
    const std::vector<double>& s = SizeList();
    const double c = brush->curSize;
    for (int b = int(s.size()) - 1; b >= 0; --b)
        if (c >= s[size_t(b)]) {
            SetSize(c == s[size_t(b)] && b > 0 ? s[size_t(b - 1)] : s[size_t(b)]);
            break;
        }
    updateCanvas();
}

// The mirror of prevSize: 11 goes to 12, 12 goes to 15, and the last entry maps to itself.
void WidgetBrushSize::nextSize()
{
    WidgetBrushList* list = List();
    vesk::CBrushInfo* brush = list ? list->activeBrush() : nullptr;
    if (!brush) return;
    const std::vector<double>& s = SizeList();
    const double c = brush->curSize;
    for (size_t i = 0; i < s.size(); ++i)
        if (c <= s[i]) {
            SetSize(c == s[i] && i + 1 < s.size() ? s[i + 1] : s[i]);
            break;
        }
    updateCanvas();
}

void WidgetBrushSize::updateCanvas()
{
    if (WidgetCanvas* canvas = Canvas()) canvas->onUpdate();
}

void WidgetBrushSize::OnResize()
{
    const int barW = vesk::CDovid::MagInt(20);
    bar->setGeometry(width() - barW, 0, barW, height());
    // Set before DoResize so that the layout works with the present ratio. The visible height
    // handed to FitScrollBar is in device pixels: a height of 200 at ratio 1.5 gives 300.
    model.uiMag = devicePixelRatioF();
    model.DoResize(SizeList(), std::max(1, width() - barW), height());
    vesk::FitScrollBar(bar, model.rows, model.SH(), int(height() * model.uiMag));
    update();
}

void WidgetBrushSize::onMenuEdit()
{
    DialogBrushSize dialog(window());
    // exec returns 1 for QDialog::Accepted; on cancel the shared list stays as it was.
    if (dialog.exec() == 1) {
        SizeList() = dialog.GetBrushSize();
        OnResize();
    }
}

bool WidgetBrushSize::CanvasBusy()
{
    WidgetCanvas* canvas = Canvas();
    return canvas && canvas->Thread() && canvas->Thread()->Processing();
}

void WidgetBrushSize::mousePressEvent(QMouseEvent* event)
{
    if (CanvasBusy() || event->button() != Qt::LeftButton) return;
    model.pressed = true;
    applyBrushSize();
    update();
}

void WidgetBrushSize::mouseReleaseEvent(QMouseEvent* event)
{
    if (CanvasBusy()) return;
    if (event->button() == Qt::LeftButton) {
        applyBrushSize();
        model.pressed = false;
        update();
    } else if (event->button() == Qt::RightButton) {
        QMenu menu;
        menu.addAction(editAction);
        menu.exec(event->globalPosition().toPoint());
    }
}

void WidgetBrushSize::mouseMoveEvent(QMouseEvent* event)
{
    if (CanvasBusy()) return;
    const QPoint p = event->position().toPoint();
    if (!model.SetAct(p.x(), p.y())) return;
    update();
    const double size = hoveringBrushSize();
    if (WidgetCanvas* canvas = Canvas())
        if (size != 0) canvas->onBrushSizeCenter(size);
}

void WidgetBrushSize::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().isNull() && event->pixelDelta().isNull()) return;
    // High-resolution wheels and touchpads send small deltas, so they are summed until they reach
    // 120, one notch of an ordinary wheel. Three events of 40 scroll once, by half of SH, and the
    // sum restarts at 0, dropping any excess.
    wheelSum += event->angleDelta().y();
    if (std::abs(wheelSum) >= 120) {
        const int step = model.SH() / 2;
        bar->setValue(bar->value() + (wheelSum < 0 ? step : -step));
        wheelSum = 0;
        update();
    }
    event->accept();
}

void WidgetBrushSize::leaveEvent(QEvent* event)
{
    // With act at -1 hoveringBrushSize yields 0; the canvas is refreshed only if a cell was
    // pointed at.
    const bool was = model.act != -1;
    model.act = -1;
    if (was) {
        update();
        updateCanvas();
    }
    QWidget::leaveEvent(event);
}

void WidgetBrushSize::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    model.UpdateView(&painter, SizeList());
}

void WidgetBrushSize::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

void WidgetBrushSize::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetBrushSize::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}
