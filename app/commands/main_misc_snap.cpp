/*
 * Serves the snap and grid commands and the scrolling that happens when the cursor rests at the
 * canvas edge during a drag. The commands work on the active canvas together with the manager's
 * shared state: the current alignment, the tool and the system grid. Snaps are copied from the
 * alignment into the document's own list, while the grid belongs to the system settings and is
 * edited in place. Commands that need a canvas return quietly when none has an engine.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_grid.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/fill/fill_brush_path.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/wait_cursor.h"

namespace {

constexpr int kStrokeRefresh = 0x920; // NAVI_R | CHILD | LAYER_R
// The most snaps a document keeps when one is added.
constexpr size_t kMaxSnaps = 10;

WidgetCanvas* Active()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    // A canvas without an engine counts as none, so callers use Engine() without testing it again.
    return c && c->Canvas()->Engine() ? c : nullptr;
}

// A whole decimal number within 32 bits, else 0.
int Whole(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

double Decimal(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString General(double v)
{
    // Six significant digits without trailing zeros: 2.5 shows as "2.5" and 10 as "10".
    return QString::number(v, 'g', 6);
}

} // namespace

void MainMisc::OnSnapDraw(bool fade)
{
    WidgetCanvas* c = Active();
    if (!c) return;
    {
        // The inner block ends the wait cursor before the windows are refreshed.
        vesk::CWaitCursorScope wait;
        vesk::EventFillBrush(c->Canvas()->Event(), vesk::AM()->Align()->curve, fade, true, false);
    }
    if (CMainServices* m = MainServices()) m->dovidUpdate(kStrokeRefresh);
}

void MainMisc::OnSnapSave()
{
    WidgetCanvas* c = Active();
    if (!c) return;
    DialogSnap dialog(Main());
    dialog.nameEdit->setText(Trans_StrMain(72));
    dialog.nameEdit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return;
    vesk::CSnapData snap;
    // Takes the alignment as it is once the dialog is accepted; the name is added separately.
    snap.Get(vesk::AM()->Align());
    snap.name = dialog.nameEdit->text().toStdWString();
    std::vector<vesk::CSnapData>& snaps = c->Canvas()->Engine()->snaps;
    // The newest snap goes first, so cutting the list at its end drops the oldest: with ten
    // stored, an eleventh pushes out the last one.
    snaps.insert(snaps.begin(), snap);
    if (snaps.size() > kMaxSnaps) snaps.resize(kMaxSnaps);
}

QString MainMisc::SnapString(const vesk::CSnapData& snap)
{
    // Parallel, radial, circle, curve, vanishing point.
    const int ids[] = {75, 76, 77, 78, 79};
    // Kind 1 takes text 76. A kind outside 0 to 4 gets no prefix instead of reading past the
    // table, and the result then starts with the colon.
    const QString prefix = snap.kind >= 0 && snap.kind < 5 ? Trans_StrMain(ids[snap.kind]) : QString();
    return prefix + QStringLiteral(": ") + QString::fromStdWString(snap.name);
}

void MainMisc::OnViewGridSettings()
{
    // A reference to the live settings, so the setters below take effect at once. They are reached
    // only after the dialog is accepted.
    vesk::CDovidGrid& grid = vesk::AM()->System()->grid;
    DialogGrid dialog(Main());
    if (grid.Unit() >= 0 && grid.Unit() <= 3) dialog.SetUnit(grid.Unit());
    dialog.pixelPage->widthEdit->setText(QString::number(grid.PixelX()));
    dialog.pixelPage->heightEdit->setText(QString::number(grid.PixelY()));
    // Combo rows count from 0 and the grid's values from 1: a subdivision of 4 is row 3 here and
    // gets its 1 back on the way out. The division combos follow the same rule.
    dialog.pixelPage->subdivCombo->setCurrentIndex(grid.Subdiv() - 1);
    dialog.cmPage->widthEdit->setText(General(grid.CmX()));
    dialog.cmPage->heightEdit->setText(General(grid.CmY()));
    dialog.mmPage->widthEdit->setText(General(grid.MmX()));
    dialog.mmPage->heightEdit->setText(General(grid.MmY()));
    dialog.divPage->widthCombo->setCurrentIndex(grid.DivX() - 1);
    dialog.divPage->heightCombo->setCurrentIndex(grid.DivY() - 1);
    if (dialog.exec() != QDialog::Accepted) return;
    // Only the page of the chosen unit is read; what was typed on the other pages is dropped.
    switch (dialog.Unit()) {
    case 1:
        grid.SetGridCm(Decimal(dialog.cmPage->widthEdit->text()), Decimal(dialog.cmPage->heightEdit->text()));
        break;
    // Millimetres are read as decimals like centimetres, so "2.5" keeps its half.
    case 2:
        grid.SetGridMm(Decimal(dialog.mmPage->widthEdit->text()), Decimal(dialog.mmPage->heightEdit->text()));
        break;
    case 3:
        grid.SetGridDiv(dialog.divPage->widthCombo->currentIndex() + 1,
                        dialog.divPage->heightCombo->currentIndex() + 1);
        break;
    default:
        grid.SetGridPixel(Whole(dialog.pixelPage->widthEdit->text()),
                          Whole(dialog.pixelPage->heightEdit->text()));
        grid.SetSubdiv(dialog.pixelPage->subdivCombo->currentIndex() + 1);
        break;
    }
    // The grid can be changed with no canvas open, so the canvas is looked up only now, to be told
    // of the change.
    if (WidgetCanvas* c = Active()) c->onResize();
}

void MainMisc::TimerScroll(int step)
{
    WidgetCanvas* c = Active();
    if (!c || !c->isVisible()) return;
    vesk::VormelCanvas* vc = c->Canvas();
    vesk::CDovidEvent* event = vc->Event();
    // The guards run before anything moves: no scrolling while the event is held, the canvas
    // thread is processing or a floating view is being transformed.
    if (NCanvasReaders::Held(event)) return;
    if (c->Thread() && c->Thread()->Processing()) return;
    const vesk::CDovidViewFloating* floating = vc->View()->Floating();
    if (floating && floating->TransformMode()) return;

    const vesk::CDovidTool* tool = vesk::AM()->Tool();
    bool wanted = false;
    // With the button down, only drags that span an area or a line qualify. A rectangle tool must
    // also be in its selecting state, as judged by the key state.
    if (event->Mouse()->MouseDown())
        wanted = tool->IsViewRuler() || tool->IsGrad() ||
                 (tool->UIRect() && event->KeyState()->OnSelectable(tool));
    if (!wanted)
        wanted =
            tool->UIPolygon(vesk::AM()->Control()) && event->NoKeydown() && !event->PolygonPoints().empty();
    if (!wanted) return;

    // The call comes from a timer and not from a mouse event, so the position has to be refreshed
    // before it is read.
    c->updateCursorPos();
    const QPoint pos = c->CursorLocalPos();
    const int w = c->width();
    const int h = c->height();
    const int p = vesk::CDovid::MagInt(step, c->devicePixelRatioF());
    // The border is a few pixels wide: at a width of 800, x from 798 up gives p, x below 3 gives
    // -p, and 3 to 797 gives 0. Positions outside the widget count as at the edge, so dragging
    // beyond it keeps scrolling.
    const int dx = pos.x() >= w - 2 ? p : pos.x() < 3 ? -p : 0;
    const int dy = pos.y() >= h - 2 ? p : pos.y() < 3 ? -p : 0;
    if (dx == 0 && dy == 0) return;
    // The view moves against the cursor's side, which brings the hidden part in. The mouse state
    // gets the same offset, so that the points of the running drag stay in step with the picture.
    vc->View()->Info()->AddViewOnWindow(-dx, -dy);
    event->Mouse()->AddAutoScroll(-dx, -dy);
    c->onUpdate();
}
