/*
 * Acts on the main window's docks by object name and passes input state on to the engine and the
 * canvas. Locking and unlocking both go through one method that sets the same features on every
 * dock in a list, while raising uses a second list and touches only floating docks. A dock's
 * visibility signal leads to the slot that treats its native window. Tablet enter and leave update
 * the shared tablet object first and then tell the current canvas, if there is one. The wheel test
 * reads the current tool to decide whether the general menu rule applies.
 */
#include <QDockWidget>

#include "app/canvas/widget_canvas.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/widgets/platform_workarounds.h"
#include "engine/base/dovid.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"

namespace {

// The docks in the order their features are set, and in the order floating ones are raised.
const char* const kFeatureOrder[] = {
    "DockColor", "DockColorHistory", "DockPalette", "DockBrushPreview", "DockBrushControl",
    "DockBrush", "DockNavi",         "DockLayer",   "DockReference",    "DockBrushSize"};
// Holds the same ten names as kFeatureOrder; only DockBrushSize has another place. A new dock
// belongs in both lists, or it will escape either the lock or the raising.
const char* const kRaiseOrder[] = {"DockColor",        "DockColorHistory", "DockPalette", "DockBrushPreview",
                                   "DockBrushControl", "DockBrushSize",    "DockBrush",   "DockNavi",
                                   "DockLayer",        "DockReference"};

} // namespace

// Replaces the whole feature set of each dock, so bits that are not passed are cleared. Names
// without a dock are skipped, which allows a call before every dock exists.
void MainWindow::setDockWidgetsFeature(int features)
{
    for (const char* name : kFeatureOrder)
        if (auto* dock = findChild<QDockWidget*>(QLatin1String(name)))
            dock->setFeatures(QDockWidget::DockWidgetFeatures(features));
}

void MainWindow::dockWidgetsLock()
{
    // With no features a dock cannot be closed, dragged or floated by the user. One that already
    // floats stays floating.
    setDockWidgetsFeature(0);
}

void MainWindow::dockWidgetsUnlock()
{
    // The same three features that a new QDockWidget has, so unlocking returns a dock to its
    // initial behaviour.
    setDockWidgetsFeature(int(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                              QDockWidget::DockWidgetFloatable));
}

void MainWindow::RaiseDockWidget(QDockWidget* dock)
{
    // The null test lets RaiseDockWidgets pass the result of findChild straight in. Docked ones
    // are left alone, as they are part of the main window and not windows of their own.
    if (dock && dock->isFloating()) dock->raise();
}

void MainWindow::RaiseDockWidgets()
{
    // Each raise puts its dock above the earlier ones, so when all of them float, DockReference
    // ends on top and DockColor lowest.
    for (const char* name : kRaiseOrder)
        RaiseDockWidget(findChild<QDockWidget*>(QLatin1String(name)));
}

// Slot for the docks' visibilityChanged signal. It depends on sender(), so a direct call from
// ordinary code finds no dock and returns.
void MainWindow::workaroundDockWidgetResizable()
{
    auto* dock = qobject_cast<QDockWidget*>(sender());
    // Only a floating dock is a top-level window with a frame of its own. The test also keeps
    // winId() below from forcing a native window on a docked one.
    if (!dock || !dock->isFloating()) return;
    workaroundSetResizableWidget(reinterpret_cast<void*>(dock->winId()));
}

// Selection, fill and move tools never block the wheel, and neither does a brush tool with a
// brushShape other than 0. All other cases, such as a brush with brushShape 0, get the answer of
// isMenuForbidden. A current tool must exist, as the pointer is used without a test.
bool MainWindow::isWheelForbidden()
{
    const vesk::CDovidTool* tool = vesk::AM()->Tool();
    if (tool->IsSelect() || tool->IsFill() || tool->IsMove()) return false;
    if (tool->IsBrush() && vesk::AM()->Control()->brushShape != 0) return false;
    return isMenuForbidden();
}

void MainWindow::updateNaviPanel()
{
    // InitWidgets sets m_navi through the navigator's row; without a panel there is nothing to
    // update.
    if (m_navi) m_navi->updatePanel();
}

bool MainWindow::darkMode() const
{
    return vesk::CDovid::DarkMode();
}

// Records that the pen is near before the canvas is told, so the canvas handler already finds the
// new state. The state is kept even when there is no current canvas.
void MainWindow::onTabletEnter(bool eraser)
{
    vesk::CTablet* tablet = vesk::AM()->Tablet();
    // Stays set when the pen leaves: onTabletLeave clears only inProximity. The two flags
    // therefore tell "a tablet has been used" from "the pen is near now".
    tablet->tabletSeen = true;
    tablet->inProximity = true;
    addDebug(QStringLiteral("MainWindow::onTabletEnter"));
    if (WidgetCanvas* c = AC()) c->onTabletEnter(eraser);
}

// Counterpart of onTabletEnter, in the same order: shared state first, then the canvas.
void MainWindow::onTabletLeave()
{
    vesk::AM()->Tablet()->inProximity = false;
    addDebug(QStringLiteral("MainWindow::onTabletLeave"));
    if (WidgetCanvas* c = AC()) c->onTabletLeave();
}
