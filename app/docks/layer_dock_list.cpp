/*
 * Turns Qt input on the layer list into calls on a row model and carries out what the model
 * answers. A press goes through mousePress: the model is told the pointer position, fills a record
 * of what was hit, and the record's kind picks the action, after which the returned flags drive
 * the refresh. A release can open the properties, finish a re-order or run the context menu, while
 * a timer scrolls during a drag. Layout and painting both ask NCanvasReaders::MayRead first, and
 * press, move and release events are dropped while the canvas thread is processing.
 */
#include "app/docks/layer_dock_list.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_property.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/layer_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/pointer_round.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/select/select_layer.h"
#include "engine/view/view.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

CMainServices* M()
{
    return MainServices();
}

void Refresh(int flags)
{
    if (CMainServices* m = M()) m->dovidUpdate(flags);
}

// A missing canvas or thread counts as not busy, so the model still gets pointer events when no
// document is open.
bool InputBusy(WidgetCanvas* c)
{
    return c && c->Thread() && c->Thread()->Processing();
}

void UpdateDockBars()
{
    WidgetLayer* dock = Man()->Layer();
    if (!dock) return;
    if (dock->panel) dock->panel->updatePanel();
    if (dock->bottom) dock->bottom->updatePanel();
}

bool SpaceHeld()
{
    return IsKeydown(Qt::Key_Space);
}

// Times one step into the benchmark log.
template <class F> void Timed(const char* label, F&& step)
{
    CMainServices* m = M();
    if (m) m->beginBench();
    // The step runs even without main services; only the measurement is skipped.
    step();
    uint64_t ms = 0;
    if (m) m->endBench(QString::fromLatin1(label), ms);
}

// Names the third value of model.lastInsert for the debug log. An unlisted value gives an empty
// string rather than null.
const char* DestTypeName(int type)
{
    switch (type) {
    case 0:
        return "DEST_TOP";
    case 1:
        return "DEST_CENTER";
    case 2:
        return "DEST_BOTTOM_ABOVE";
    case 3:
        return "DEST_BOTTOM_BELOW";
    default:
        return "";
    }
}

} // namespace

// Tests Canvas() here so that callers can go through c->Canvas() after checking only the returned
// pointer.
WidgetCanvas* NLayerDockCanvas()
{
    CMainServices* m = M();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

WidgetLayerList::WidgetLayerList(QWidget* parent) : QWidget(parent)
{
    // Tracking delivers moves with no button held, which the model and the cursor need. The list
    // takes the keyboard focus and the scroll bars refuse it, so using a bar does not take the
    // Space key events away from the list.
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    barV = new QScrollBar(Qt::Vertical, this);
    barV->setFocusPolicy(Qt::NoFocus);
    barH = new QScrollBar(Qt::Horizontal, this);
    barH->setFocusPolicy(Qt::NoFocus);
    model.Initialize(barV, barH, 0);

    // The order is fixed: the setters below pick icons by position. The loop runs over
    // icons.size(), so this table needs at least as many entries as that array.
    static const char* const kIcons[] = {
        ":/images/layer_lock.png",      ":/images/layer_draft.png",    ":/images/layer_clip.png",
        ":/images/layer_link_on.png",   ":/images/layer_link_off.png", ":/images/folder_41_open.png",
        ":/images/folder_41_close.png", ":/images/gear_18.png",        ":/images/plus_18.png",
        ":/images/minus_18.png",
    };
    for (size_t i = 0; i < icons.size(); ++i)
        GetQtResource(QString::fromLatin1(kIcons[i]), icons[i]);
    model.SetLockIcon(icons[0]);
    model.SetDraftIcon(icons[1]);
    model.SetClipIcon(icons[2]);
    // The pin icons are handed over by address. They sit in a member array, so the pointers hold
    // for as long as the widget does.
    model.SetPinIcon(&icons[3], 0);
    model.SetPinIcon(&icons[4], 1);
    model.SetFolderIcon(icons[5], 0);
    model.SetFolderIcon(icons[6], 1);
    model.SetGearIcon(icons[7]);
    model.SetPlusIcon(icons[8]);
    model.SetMinusIcon(icons[9]);

    createMenuActions();
    rightClickIndex = -1;

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(barV, &QScrollBar::valueChanged, this, &WidgetLayerList::onScrollValueChanged);
    setAcceptDrops(true);
    // Ticks about 20 times a second for the widget's whole life. timerEvent returns at once unless
    // a row is being dragged.
    timerId = startTimer(50, Qt::CoarseTimer);
}

WidgetLayerList::~WidgetLayerList() = default;

QString WidgetLayerList::Str(int n)
{
    // The list's own texts start at 100 in the shared table: Str(5) looks up text 105.
    return Trans_StrLayer(100 + n);
}

void WidgetLayerList::updateCursor()
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (model.dragActive) shape = Qt::DragMoveCursor;
    // Tested last so that Space wins over a drag in progress.
    if (SpaceHeld()) shape = model.pressed ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    setCursor(shape);
}

void WidgetLayerList::OnResize()
{
    WidgetCanvas* c = NLayerDockCanvas();
    // The rows are laid out from the document and the picture is redrawn to the new size, while a long
    // command may be rewriting the layers: until it ends the list keeps its last picture as it was.
    if (!NCanvasReaders::MayRead(c ? c->Canvas()->Event() : nullptr, this, [this] { OnResize(); })) return;
    const int w = width();
    const int h = height();
    const int b = CDovid::MagInt(20);
    barV->setGeometry(w - b, 0, b, h);
    // The model fits the vertical bar to the document's rows itself.
    model.SetDevicePixelRatio(devicePixelRatioF());
    // The rows get the width left of the bar, at least 1: if b is 20, a widget 15 wide would give
    // -5 and is raised to 1. The full height is passed because the horizontal bar, placed over the
    // bottom strip, is hidden just below.
    model.OnResize(nullptr, c ? c->Canvas()->View() : nullptr, std::max(1, w - b), std::max(1, h));
    barH->setGeometry(0, h - b, std::max(0, w - b), b);
    barH->hide();
    update();
}

void WidgetLayerList::UpdateView()
{
    update();
}

void WidgetLayerList::ShowActiveCenter()
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    if (barV->isEnabled()) {
        CDovidEngine* e = c->Canvas()->Engine();
        // An empty document has no active row, so -1 leaves the scroll position alone.
        const int row = e->LayerCount() > 0 ? e->LayerIndexUI(e->ActiveIndex()) : -1;
        if (row != -1) {
            const int h = model.RowHeight();
            // Puts the middle of the row at the middle of the panel. Row 10 with rows 40 high in a
            // panel of 300 gives 400 + 20 - 150 = 270. Row 0 gives -130, which the scroll bar
            // clamps to its minimum.
            barV->setValue(row * h + h / 2 - model.Panel().Height() / 2);
        }
    }
    update();
}

void WidgetLayerList::onScrollValueChanged(int)
{
    update();
}

void WidgetLayerList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WidgetCanvas* c = NLayerDockCanvas();
    CDovidEvent* ev = c ? c->Canvas()->Event() : nullptr;
    // The rows' thumbnails are read from the layers, which a long command's pool tasks may be rewriting.
    // The catch-up lays the list out anew too: a resize meanwhile waits for the same one.
    if (!NCanvasReaders::MayRead(ev, this, [this] { OnResize(); })) {
        model.ShowLast(&painter);
        return;
    }
    model.UpdateView(&painter, ev, c ? c->Canvas()->View() : nullptr);
}

void WidgetLayerList::resizeEvent(QResizeEvent*)
{
    OnResize();
}

void WidgetLayerList::mousePressEvent(QMouseEvent* event)
{
    if (CMainServices* m = M()) m->endFloating(true);
    WidgetCanvas* c = NLayerDockCanvas();
    if (InputBusy(c)) return;
    // Cleared on every accepted press, so a row from an earlier right click cannot reach the menu
    // commands.
    rightClickIndex = -1;
    const QPoint p = NRoundPointer(event->position());
    CDovidEvent* ev = c ? c->Canvas()->Event() : nullptr;
    if (event->button() == Qt::LeftButton) {
        CWaitCursorScope wait;
        mousePress(ev, p.x(), p.y(), ButtonLeft);
        if (c && M()) M()->addBench(QString());
    } else if (event->button() == Qt::RightButton) {
        {
            // The inner block ends the wait cursor before the row is looked up.
            CWaitCursorScope wait;
            mousePress(ev, p.x(), p.y(), ButtonRight);
        }
        if (c) {
            CDovidView* view = c->Canvas()->View();
            // Looked up after the press has been handled. The menu opens only on release and reads
            // this index then; without a canvas it stays -1.
            rightClickIndex = model.AbsIndex(view, model.CurrentPos(view));
        }
    }
    updateCursor();
}

void WidgetLayerList::mousePress(CDovidEvent* event, int x, int y, int button)
{
    if (VormelQt* q = AQ()) q->CancelTransform();
    CDovidViewLayerEvent record;
    int flags = 0;
    // The model hit-tests from the position it last saw, so it gets the move before the press.
    if (event) model.OnMouseMove(event->View(), x, y);
    Timed("OnMouseDown: ", [&]() { flags = model.OnMouseDown(nullptr, event, x, y, button, &record); });
    WidgetCanvas* c = NLayerDockCanvas();
    if (c && event) {
        CDovidEngine* e = c->Canvas()->Engine();
        // Read after OnMouseDown, so it is the active layer as the press left it.
        const int active = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
        // Kind 5 flips the selection of one row. The active row is left out, so it cannot be
        // deselected this way.
        if (record.kind == 5) {
            CDovidLayerTable& t = e->LayerTable();
            if (record.index != active && e->LayerAt(record.index))
                t.SetSelected(record.index, !t.Selected(record.index));
        } else if (record.kind == 4 && active >= 0 && record.index >= 0) {
            // Kind 4 selects everything between the active row and the clicked one, both included
            // and in either direction: active 7 and clicked 3 select 3 to 7. Rows outside the
            // range keep their state.
            const int lo = std::min(active, record.index), hi = std::max(active, record.index);
            for (int i = lo; i <= hi; ++i)
                if (e->LayerAt(i)) e->LayerTable().SetSelected(i, true);
        } else if ((record.kind == 6 || record.kind == 7) && record.markIndex != -1) {
            CWaitCursorScope wait;
            // Kinds 6 and 7 make a selection from the clicked mark. They differ only in the last
            // argument, which importAsSelection passes as its add choice.
            EventSelectImportLayer(event, record.markIndex, record.markKind, 0, record.kind == 7);
            c->Canvas()->OnAnts();
            c->onUpdate();
        }
    }
    Timed("update: ", [&]() { update(); });
    Timed("dovidUpdate Child: ", [&]() { Refresh(flags); });
    Timed("dovidUpdate Navi/Layer: ", [&]() { Refresh(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_LAYER_R); });
    Timed("update layer panel: ", [&]() { UpdateDockBars(); });
    if (CMainServices* m = M()) m->addBench(QString());
}

void WidgetLayerList::mouseMoveEvent(QMouseEvent* event)
{
    WidgetCanvas* c = NLayerDockCanvas();
    if (InputBusy(c)) return;
    const QPoint p = NRoundPointer(event->position());
    const int flags = model.OnMouseMove(c ? c->Canvas()->View() : nullptr, p.x(), p.y());
    if (flags != 0) Refresh(flags);
    updateCursor();
    update();
}

void WidgetLayerList::mouseReleaseEvent(QMouseEvent* event)
{
    // Captured before OnMouseUp, since the release may end the scroll in the model. The bar is put
    // back to the saved position at the very end.
    const bool spaceScrolling = SpaceHeld() && model.spaceScroll;
    WidgetCanvas* c = NLayerDockCanvas();
    if (InputBusy(c)) return;
    const QPoint p = NRoundPointer(event->position());
    int flags = 0;
    if (event->button() == Qt::LeftButton) {
        CDovidViewLayerEvent record;
        CDovidEvent* ev = c ? c->Canvas()->Event() : nullptr;
        if (ev) model.OnMouseMove(ev->View(), p.x(), p.y());
        flags = model.OnMouseUp(nullptr, ev, p.x(), p.y(), ButtonLeft, &record);
        update();
        // Kind 3 asks for the properties of the row.
        if (record.kind == 3) PropPopup(record.index);
        if (record.kind == 8) {
            // The layers moved: the playback window's cached frames show the old order.
            flags |= DOVID_UPDATE_ONIONPLAY;
            if (CMainServices* m = M()) {
                m->addDebug(QStringLiteral("m_debugInsertSrc: %1").arg(model.lastInsert[0]));
                m->addDebug(QStringLiteral("m_debugInsertDest: %1").arg(model.lastInsert[1]));
                m->addDebug(QStringLiteral("m_debugInsertDestType: ") +
                            QString::fromLatin1(DestTypeName(model.lastInsert[2])));
                m->addDebug(QStringLiteral("m_debugInsertParent: %1").arg(model.lastInsert[3]));
            }
        }
    } else if (event->button() == Qt::RightButton) {
        runContextMenu(event->globalPosition().toPoint());
    }
    // The pop-up and the menu above run their own event loops, in which the active canvas can
    // change, so it is read again.
    c = NLayerDockCanvas();
    if (c && (flags & DOVID_UPDATE_CHILD)) c->onUpdateDirty();
    Refresh(flags | DOVID_UPDATE_NAVI_R);
    updateCursor();
    UpdateDockBars();
    if (spaceScrolling) {
        barV->setValue(model.savedScroll);
        if (CMainServices* m = M()) m->addDebug(QStringLiteral("ScrollPos Set: %1").arg(model.savedScroll));
    }
}

void WidgetLayerList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // With Shift or Ctrl held the first press has already changed the selection; handling the
    // second would change it again.
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) return;
    WidgetCanvas* c = NLayerDockCanvas();
    if (!c) return;
    CDovidView* view = c->Canvas()->View();
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseMove(view, p.x(), p.y());
    const int index = model.AbsIndex(view, model.CurrentPos(view));
    if (index < 0 || !c->Canvas()->Engine()->LayerAt(index)) return;
    // Left of the name (indentation, eye, folder icon) a double click is a second press: a quick double
    // click on the eye switches it twice.
    if (model.CurrentRegion(view) != 3) {
        mousePress(c->Canvas()->Event(), p.x(), p.y(), ButtonLeft);
        return;
    }
    PropPopup(index);
}

void WidgetLayerList::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const QPoint pixel = event->pixelDelta();
    // One event moves one row whatever its size: an angle of 120 or of 15 both step back by one
    // RowHeight. An event with both deltas null is ignored.
    if (angle.y() > 0)
        barV->setValue(barV->value() - model.RowHeight());
    else if (!angle.isNull() || !pixel.isNull())
        barV->setValue(barV->value() + model.RowHeight());
    else
        return;
    update();
}

void WidgetLayerList::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId || model.dragSource == -1) return;
    // The cursor is polled because a mouse held still outside the list sends no move events. Each
    // tick above or below the widget scrolls one row, and the bar's valueChanged signal repaints.
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (p.y() < 0)
        barV->setValue(barV->value() - model.RowHeight());
    else if (p.y() > height())
        barV->setValue(barV->value() + model.RowHeight());
}

void WidgetLayerList::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    // A held key repeats; only the real press matters for the cursor.
    if (event->isAutoRepeat()) return;
    if (CMainServices* m = M()) {
        m->addDebug(QStringLiteral("WidgetLayerList::keyPressEvent"));
        m->addDebug(QStringLiteral("Space Key Down: %1").arg(SpaceHeld() ? 1 : 0));
    }
    updateCursor();
}

void WidgetLayerList::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    if (event->isAutoRepeat()) return;
    if (CMainServices* m = M()) {
        m->addDebug(QStringLiteral("WidgetLayerList::keyReleaseEvent"));
        m->addDebug(QStringLiteral("Space Key Down: %1").arg(SpaceHeld() ? 1 : 0));
    }
    updateCursor();
}

void WidgetLayerList::enterEvent(QEnterEvent*)
{
    updateCursor();
}

void WidgetLayerList::leaveEvent(QEvent*)
{
    WidgetCanvas* c = NLayerDockCanvas();
    // A point far outside the list, so that no row stays marked as under the pointer.
    model.OnMouseMove(c ? c->Canvas()->View() : nullptr, 99999, 99999);
    update();
}
