// Tool selection: the nineteen tool slots, the tool index that restores and shows tools, the guard that
// refuses commands while the active canvas is busy, the end of floating content, the undo bar's buttons and
// the small-icon mode of the tool bars.
#include <QAction>
#include <QComboBox>
#include <QMap>
#include <QSize>
#include <QToolBar>
#include <QWidget>

#include <cmath>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_tool_settings.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/stroke/ruler.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// The option bars in the order ClearToolSelect hides them.
constexpr const char* kOptionBars[] = {
    "NullBar",   "BrushBar", "DotBar",  "FillBar",   "FillLassoBar", "SelectBar", "SelectPenBar", "WandBar",
    "BucketBar", "GradBar",  "MoveBar", "DivideBar", "TextBar",      "SpoitBar",  "LiquifyBar",   "PathBar",
};

// Each tool bar's icon size as first seen by setSmallIcon; built once for the process.
QMap<const QToolBar*, QSize>* gIconSizes = nullptr;

// Rounds to the nearest integer with halves going away from zero, by rounding the magnitude and
// restoring the sign: 16.5 gives 17 and -2.5 gives -3.
int RoundHalfAway(double v)
{
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

// Turns the tool's state into its index. The first matching test wins, and the numbers must stay
// in step with kActions in toolAction and kSlots in setTool, since both tables are indexed by this
// result.
int NToolIndexOf(const CDovidTool& t, const CDovidSystem& s)
{
    if (t.IsBrushPen()) return 0;
    if (t.IsBrushEraser()) return 1;
    if (t.IsBrushDot()) return 2;
    if (t.IsBrushLiquify()) return 3;
    if (t.IsMove()) return 4;
    if (t.IsFillBucket()) return 5;
    if (t.IsGrad()) return 6;
    if (t.IsFillRect() || t.IsFillEllipse() || t.IsFillPolygon()) return 7;
    if (t.IsFillLasso()) return 8;
    if (t.IsSelectRect() || t.IsSelectEllipse() || t.IsSelectPolygon()) return 9;
    if (t.IsSelectLasso()) return 10;
    if (t.IsSelectWand()) return 11;
    // The selection pen and its eraser are one tool kind; only selectPenErase tells 12 from 13.
    // Any value other than 0 or 1 matches neither line and ends at the final return.
    if (t.IsSelectPen() && s.selectPenErase == 0) return 12;
    if (t.IsSelectPen() && s.selectPenErase == 1) return 13;
    if (t.IsText()) return 14;
    if (t.IsPath()) return 15;
    if (t.IsDiv()) return 16;
    if (t.IsViewSpoit()) return 17;
    if (t.IsViewMove()) return 18;
    // A state that no test recognises reads as index 0, the pen, so callers get a number from 0 to
    // 18 and need no error case.
    return 0;
}

// Looks up the form's action for a tool index. An index outside 0 to 18, or a call before m_ui is
// set, yields null, so callers test the result before using it.
QAction* MainWindow::toolAction(int index) const
{
    static constexpr TFormAction kActions[] = {
        TFormAction::action_ToolBrush,     TFormAction::action_ToolEraser,
        TFormAction::action_ToolDotBrush,  TFormAction::action_ToolLiquify,
        TFormAction::action_ToolMove,      TFormAction::action_ToolBucket,
        TFormAction::action_ToolGradient,  TFormAction::action_ToolFill,
        TFormAction::action_ToolFillLasso, TFormAction::action_ToolSelect,
        TFormAction::action_ToolLasso,     TFormAction::action_ToolWand,
        TFormAction::action_ToolSelectPen, TFormAction::action_ToolSelectErase,
        TFormAction::action_ToolText,      TFormAction::action_ToolOp,
        TFormAction::action_toolDivide,    TFormAction::action_ToolSpoit,
        TFormAction::action_ToolHand,
    };
    if (index < 0 || index >= int(std::size(kActions)) || !m_ui) return nullptr;
    return m_ui->action(kActions[index]);
}

int MainWindow::currentToolIndex() const
{
    return NToolIndexOf(*AM()->Tool(), *AM()->System());
}

// Runs the slot of the given index through the same path as a click, so the change can be refused
// while the canvas is busy. Callers that need to know whether it took effect compare
// currentToolIndex before and after, as SetTailMode does. An index outside the table does nothing.
void MainWindow::setTool(int index)
{
    // Liquify and lasso fill are restored like every other tool: the pen tail returns to them.
    using Slot = void (MainWindow::*)();
    // The position in this table is the tool index: entry 8 is lasso fill because NToolIndexOf
    // returns 8 for it. Inserting or moving an entry means changing kActions, NToolIndexOf and the
    // numbers the slots pass to finishToolSelect as well.
    static constexpr Slot kSlots[] = {
        &MainWindow::setBrushTool,     &MainWindow::setEraserTool,       &MainWindow::setDotTool,
        &MainWindow::setLiquifyTool,   &MainWindow::setMoveTool,         &MainWindow::setBucketTool,
        &MainWindow::setGradTool,      &MainWindow::setFillTool,         &MainWindow::setFillLassoTool,
        &MainWindow::setSelectTool,    &MainWindow::setLassoTool,        &MainWindow::setWandTool,
        &MainWindow::setSelectPenTool, &MainWindow::setSelectEraserTool, &MainWindow::setTextTool,
        &MainWindow::setOpTool,        &MainWindow::setDivTool,          &MainWindow::setSpoitTool,
        &MainWindow::setHandTool,
    };
    if (index < 0 || index >= int(std::size(kSlots))) return;
    (this->*kSlots[index])();
}

// Tests four busy states in turn and logs only the first that holds, so a stroke in progress is
// reported as Brushing even if the engine is working too. Without an active canvas nothing is
// forbidden, which lets commands on process-wide settings run with no document open.
bool MainWindow::isMenuForbidden()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return false;
    CDovidEvent* ev = c->Canvas()->Event();
    const char* reason = nullptr;
    if (ev->Brush()->Active())
        reason = "isMenuForbidden Brushing";
    else if (ev->Mouse()->MouseDown())
        reason = "isMenuForbidden MouseDown";
    else if (c->Canvas()->Engine()->Working())
        reason = "isMenuForbidden Working";
    else if (ev->Busy())
        reason = "isMenuForbidden EventLocked";
    if (!reason) return false;
    addDebug(QString::fromLatin1(reason));
    return true;
}

// Ends floating content on the active canvas and refreshes only what the returned update flags
// call for. A pending pattern is cancelled first, even when nothing floats.
void MainWindow::endFloating(bool endLiquify)
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    patternCancel();
    const int flags = c->Canvas()->EndFloating(endLiquify);
    // Zero flags mean there is nothing to refresh, so the wait cursor, the new layout and the log
    // entry are skipped. This matters because each tool change comes through here.
    if (flags == 0) return;
    BeginWaitCursor();
    c->onResize();
    dovidUpdate(flags);
    EndWaitCursor(0);
    addDebug(QStringLiteral("endFloating: %1").arg(flags));
}

void MainWindow::endFloating()
{
    endFloating(true);
}

// Hides the option bars by object name; a bar that was not found is passed over. finishToolSelect
// shows the one bar it needs afterwards, so a new option bar must be listed in kOptionBars or it
// would stay visible beside the next tool's bar.
void MainWindow::ClearToolSelect()
{
    for (const char* name : kOptionBars)
        if (QToolBar* bar = findChild<QToolBar*>(QLatin1String(name))) bar->hide();
}

void MainWindow::showOptionBar(const char* name)
{
    if (QToolBar* bar = findChild<QToolBar*>(QLatin1String(name))) bar->show();
}

// Matches the two buttons to the active canvas's history; with no canvas both are disabled. A
// control that is not there gives a null cast and is skipped.
void MainWindow::updateUndoRedo()
{
    WidgetCanvas* c = AC();
    const bool canvas = c && c->Canvas();
    if (auto* undo = qobject_cast<QWidget*>(barControl(TBarControl::UndoUndo)))
        undo->setEnabled(canvas && c->Canvas()->CanUndo());
    if (auto* redo = qobject_cast<QWidget*>(barControl(TBarControl::UndoRedo)))
        redo->setEnabled(canvas && c->Canvas()->CanRedo());
}

void MainWindow::setSmallIcon(bool small)
{
    // Returning when the mode is unchanged also protects the stored sizes: they are taken only on
    // a real switch to small, while the bars not yet in the map still have their full size.
    if (!m_adjustIconSize || small == m_smallIcon) return;
    if (!gIconSizes) gIconSizes = new QMap<const QToolBar*, QSize>;
    // Bars made after the first switch keep their own full size too.
    if (small)
        for (const QToolBar* bar : findChildren<QToolBar*>())
            if (!gIconSizes->contains(bar)) gIconSizes->insert(bar, bar->iconSize());
    m_smallIcon = small;
    const double factor = small ? 0.75 : 1.0;
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        if (!gIconSizes->contains(bar)) continue; // never shrunk: already at its full size
        const QSize size = gIconSizes->value(bar);
        // Sizes are computed from the stored full size, not the present one, so repeated switching
        // does not shrink a bar further or add up rounding errors. A 32 by 32 icon becomes 24 by
        // 24 and returns to 32 by 32.
        const int w = RoundHalfAway(size.width() * factor), h = RoundHalfAway(size.height() * factor);
        // The width alone decides the lower limit, and it replaces both dimensions: a 20 by 20
        // icon would shrink to 15 and is set to 18 by 18 instead.
        bar->setIconSize(w < 18 ? QSize(18, 18) : QSize(w, h));
    }
}

// Brings the brush dock in line with the tool: view type 1 for the eraser, 0 for the other
// brush-like tools. The type is set before the current brush is chosen in the list. Without a dock
// or a list it does nothing.
void MainWindow::afterSetBrushTool(int viewType)
{
    WidgetBrush* dock = Man()->Brush();
    WidgetBrushList* list = dock ? dock->List() : nullptr;
    if (!list) return;
    list->SetViewType(viewType);
    list->SetCurrentBrush();
}

// Runs after the tool's state has changed, which is why the old index comes in as a parameter:
// currentToolIndex would already give the new one. It clears what the old tool left on the canvas,
// switches the selection pen mode, picks the cheapest sufficient redraw and hides the option bars.
void MainWindow::afterToolSelect(bool selectPen, int previous, bool forceRedraw)
{
    AQ()->CancelTransform();
    // A placing started for the pen would make the next tool's drags place ruler points.
    endRulerPlacing();
    WidgetCanvas* c = AC();
    VormelCanvas* vc = c ? c->Canvas() : nullptr;
    bool redraw = false;
    if (vc) {
        vc->Event()->SetCaptionDefault();
        AQ()->updateStatusTitle();
        // A full redraw is needed when the new tool asks for it (15 or 16), when tool 15 is being
        // left, or when a brush alignment is set. The answer is kept for the choice further down.
        redraw = forceRedraw || previous == 15 || AM()->Align()->brush != CDovidAlign::BrushNoneValue;
        vc->EndFloating(true);
        // Points of a half-drawn polygon belong to the old tool; left in place, they would still
        // be there when the next tool begins.
        vc->Event()->PolygonPoints().clear();
        c->onUpdateDebug();
    }
    CDovidSystem* system = AM()->System();
    // The former mode is read before it is overwritten, because only a real change takes the first
    // branch. Going from 12 to 13 keeps the mode on, so it counts as no change.
    const bool old = system->selectPen != 0;
    system->selectPen = selectPen ? 1 : 0;
    if (vc && old != selectPen) {
        BeginWaitCursor();
        // On leaving the selection pen, the selection image the pen worked on is optimised and the
        // marching ants' region is then rebuilt from it. Going from 12 to 4 does this; going from
        // 0 to 12 only redraws.
        if (!selectPen) {
            if (CDovidSelect* select = vc->Engine()->CurrentSelect()) {
                select->img.Optimize();
                select->ants.GetRegion(&select->img);
            }
        }
        c->onUpdateDirty();
        EndWaitCursor(0);
    } else if (redraw) {
        BeginWaitCursor();
        c->onUpdateDirty();
        EndWaitCursor(0);
    } else if (c) {
        c->onUpdate();
    }
    updateUndoRedo();
    ClearToolSelect();
}

// The common head of every tool slot: false when the canvas is busy, else the index before the change.
bool MainWindow::beginToolSelect(int& previous)
{
    // Floating content is ended before the busy test, so this happens even when the tool change is
    // then refused. On refusal previous is left untouched and the slot must return without
    // altering the tool.
    endFloating(true);
    if (isMenuForbidden()) {
        // The pressed tool-bar action checked itself; the check mark goes back to the tool in use.
        const std::vector<QAction*> barActions = toolActions();
        const size_t current = size_t(currentToolIndex());
        if (current < barActions.size() && barActions[current]) barActions[current]->setChecked(true);
        return false;
    }
    // Must be read here, before the slot sets the new tool: finishToolSelect needs the index being
    // left, for instance to redraw when that was 15.
    previous = currentToolIndex();
    return true;
}

// The common tail of the tool slots, called once the tool's state is set; index must be the one
// NToolIndexOf gives for that state.
void MainWindow::finishToolSelect(int previous, int index, const char* bar)
{
    // Has to come before showOptionBar, since it hides all the option bars and would take the new
    // tool's bar away again.
    afterToolSelect(index == 12 || index == 13, previous, index == 15 || index == 16);
    // Two actions stand for a tool, one from the form and one from toolActions. Both are checked
    // here, so a change made by shortcut, pen tail or code shows in both places.
    if (QAction* a = toolAction(index)) a->setChecked(true);
    const std::vector<QAction*> barActions = toolActions();
    if (index >= 0 && index < int(barActions.size()) && barActions[size_t(index)])
        barActions[size_t(index)]->setChecked(true);
    showOptionBar(bar);
    updateShapeToolOptions(index);
    // The option bars' controls ("Soft Edge", the shape options) follow once the bars are built.
    if (index <= 3 || index == 12 || index == 13) afterSetBrushTool(index == 1 ? 1 : 0);
}

// The shape box of the fill or selection bar: 0 rectangle, 1 ellipse, 2 super ellipse, 3 polygon. Without
// the bar the shape last chosen for the tool stays.
static int ShapeOf(QObject* box, int current)
{
    // A combo box without a selection gives -1, which the callers' switches send to their default
    // case, the rectangle.
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentIndex();
    return current >= 0 && current <= 3 ? current : 0;
}

// Shows the pattern the tool slots share: beginToolSelect may refuse, the tool's state is set,
// then finishToolSelect updates the window with the same index. Setting the state before the first
// step would make previous name the new tool.
void MainWindow::setBrushTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetBrushPen();
    finishToolSelect(previous, 0, "BrushBar");
}

// Uses the pen's option bar; the difference in the window is the brush list, which
// finishToolSelect switches to view type 1 for this index.
void MainWindow::setEraserTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetBrushEraser();
    finishToolSelect(previous, 1, "BrushBar");
}

void MainWindow::setDotTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetBrushDot();
    finishToolSelect(previous, 2, "DotBar");
}

void MainWindow::setLiquifyTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetBrushLiquify();
    finishToolSelect(previous, 3, "LiquifyBar");
}

void MainWindow::setMoveTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetMove();
    finishToolSelect(previous, 4, "MoveBar");
}

void MainWindow::setBucketTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetFillBucket();
    finishToolSelect(previous, 5, "BucketBar");
}

void MainWindow::setGradTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetGrad();
    finishToolSelect(previous, 6, "GradBar");
}

void MainWindow::setFillTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    CDovidTool* t = AM()->Tool();
    // fillMode is the fallback when the shape box does not exist, so the tool returns to the shape
    // last used; a mode outside 0 to 3 becomes a rectangle.
    switch (ShapeOf(barControl(TBarControl::FillShape), t->fillMode)) {
    case 1:
        t->SetFillEllipse();
        break;
    case 2:
        t->SetFillSuperEllipse();
        break;
    case 3:
        t->SetFillPolygon();
        break;
    default:
        t->SetFillRect();
        break;
    }
    finishToolSelect(previous, 7, "FillBar");
}

void MainWindow::setFillLassoTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetFillLasso();
    finishToolSelect(previous, 8, "FillLassoBar");
}

void MainWindow::setSelectTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    CDovidTool* t = AM()->Tool();
    // Taken before the state is touched, so that without a shape box the earlier selection shape
    // is kept.
    const int current = t->selectMode;
    t->kind = CDovidTool::KindSelect;
    switch (ShapeOf(barControl(TBarControl::SelectShape), current)) {
    case 1:
        t->SetSelectEllipse();
        break;
    case 2:
        t->SetSelectSuperEllipse();
        break;
    case 3:
        t->SetSelectPolygon();
        break;
    default:
        t->SetSelectRect();
        break;
    }
    finishToolSelect(previous, 9, "SelectBar");
}

void MainWindow::setLassoTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetSelectLasso();
    finishToolSelect(previous, 10, "SelectBar");
}

void MainWindow::setWandTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetSelectWand();
    finishToolSelect(previous, 11, "WandBar");
}

void MainWindow::setSelectPenTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetSelectPen();
    // Set on each entry, because SetSelectPen is the same call for pen and eraser. A value left at
    // 1 would make currentToolIndex report 13 here.
    AM()->System()->selectPenErase = 0;
    finishToolSelect(previous, 12, "SelectPenBar");
}

void MainWindow::setSelectEraserTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetSelectPen();
    AM()->System()->selectPenErase = 1;
    finishToolSelect(previous, 13, "SelectPenBar");
}

void MainWindow::setTextTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetText();
    finishToolSelect(previous, 14, "TextBar");
}

void MainWindow::setOpTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetPath();
    finishToolSelect(previous, 15, "PathBar");
}

void MainWindow::setDivTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetDiv();
    finishToolSelect(previous, 16, "DivideBar");
}

void MainWindow::setSpoitTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetViewSpoit();
    finishToolSelect(previous, 17, "SpoitBar");
}

void MainWindow::setHandTool()
{
    int previous = 0;
    if (!beginToolSelect(previous)) return;
    AM()->Tool()->SetViewMove();
    finishToolSelect(previous, 18, "NullBar");
}

void MainWindow::onToolSettings()
{
    DialogToolSettings::Execute();
}

// Switches to an eraser while the pen's tail is in use and back afterwards. With lasso fill
// active, the tail stores 8 in m_tailPrevious and selects 1; turning the pen back runs setTool(8).
void MainWindow::SetTailMode(bool tail)
{
    if (!m_tailEraserTool) return;
    const int t = currentToolIndex();
    if (tail) {
        // Repeated tail events must not overwrite m_tailPrevious with the eraser itself, and a
        // tool that already erases needs no switch and no return.
        if (m_tailActive || t == 1 || t == 13) return;
        if (t == 12)
            setSelectEraserTool();
        else
            setEraserTool();
        // The slot may have been refused by a busy canvas. Tail mode counts as begun only if the
        // index really changed; otherwise a later event can try again.
        if (currentToolIndex() != t) {
            m_tailActive = true;
            m_tailPrevious = t;
        }
        addDebug(QStringLiteral("Begin Tail"));
        return;
    }
    if (!m_tailActive) return;
    setTool(m_tailPrevious);
    // The flag is cleared only when the tool has changed back. If the canvas was busy, it stays
    // set and the next event without the tail repeats the return.
    if (currentToolIndex() != t) m_tailActive = false;
    addDebug(QStringLiteral("End Tail"));
}
