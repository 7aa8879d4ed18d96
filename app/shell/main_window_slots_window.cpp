// The Window menu's command slots: a further view of a document, the single docks, all docks at once, the
// status bar, full screen, the tiled preview and the dock lock.
#include <QDockWidget>
#include <QMessageBox>
#include <QStatusBar>

#include <iterator>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_canvas_tiled.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/dock_panel_state.h"
#include "engine/document/engine.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// The docks' object names in the fixed panel order; the bulk hide walks them in this order.
constexpr const char* kDockNames[] = {
    "DockColor", "DockColorHistory", "DockPalette", "DockBrushPreview", "DockBrushControl",
    "DockBrush", "DockNavi",         "DockLayer",   "DockReference",    "DockBrushSize",
};

} // namespace

QDockWidget* MainWindow::dockOf(TDockId row) const
{
    const int i = int(row);
    if (i < 0 || i >= int(std::size(kDockNames))) return nullptr;
    for (const TDockPanel& panel : m_dockPanels)
        if (panel.dock->objectName() == QLatin1String(kDockNames[i])) return panel.dock;
    return nullptr;
}

CDockPanelState* MainWindow::dockState(TDockId row) const
{
    QDockWidget* dock = dockOf(row);
    for (const TDockPanel& panel : m_dockPanels)
        if (dock && panel.dock == dock) return panel.state;
    return nullptr;
}

void MainWindow::toggleDock(TDockId row)
{
    if (QDockWidget* dock = dockOf(row)) dock->setVisible(!dock->isVisible());
}

void MainWindow::onWindowNewView()
{
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    auto* view = new WidgetCanvas(this, c->Canvas()->Data());
    AfterInitChild0(view, c->Canvas()->Engine()->FileName());
}

void MainWindow::onWindowCanvasTiled()
{
    if (!AC()) return;
    DialogCanvasTiled* d = GetDialogCanvasTiled();
    d->setVisible(!d->isVisible());
}

void MainWindow::onWindowColor()
{
    toggleDock(TDockId::Color);
}

void MainWindow::onWindowColorHistory()
{
    toggleDock(TDockId::ColorHistory);
}

void MainWindow::onWindowPalette()
{
    toggleDock(TDockId::Palette);
}

void MainWindow::onWindowBrushPreview()
{
    toggleDock(TDockId::BrushPreview);
}

void MainWindow::onWindowBrushControl()
{
    toggleDock(TDockId::BrushControl);
}

void MainWindow::onWindowBrush()
{
    toggleDock(TDockId::Brush);
}

void MainWindow::onWindowNavigator()
{
    toggleDock(TDockId::Navigator);
}

void MainWindow::onWindowLayer()
{
    toggleDock(TDockId::Layer);
}

// The comic project dock is a component the window does not create.
void MainWindow::onWindowProject() {}

void MainWindow::onWindowReference()
{
    toggleDock(TDockId::Reference);
}

void MainWindow::onWindowBrushSize()
{
    toggleDock(TDockId::BrushSize);
}

void MainWindow::onWindowFull()
{
    // Leaving full screen goes back to the state it was entered from; a plain showNormal would shrink a
    // maximised window to its last normal size.
    if (isFullScreen()) {
        if (m_maximisedBeforeFull)
            showMaximized();
        else
            showNormal();
    } else {
        m_maximisedBeforeFull = isMaximized();
        showFullScreen();
    }
}

void MainWindow::onWindowStatus()
{
    QStatusBar* bar = statusBar();
    bar->setVisible(!bar->isVisible());
}

void MainWindow::onWindowInitialize()
{
    if (QMessageBox::question(this, QString(), Str(62), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    initWindowSettings();
}

void MainWindow::onWindowShowHide()
{
    if (isMenuForbidden()) return;
    const int wait = BeginWaitCursor();
    // The canvas lays out again even during a transform, and the panels' flags ignore this bulk change so
    // that the docks the user closed stay closed.
    m_resizedDuringTransform = true;
    for (const TDockPanel& panel : m_dockPanels)
        panel.state->SetFrozen(true);
    if (m_panelsHidden) {
        restoreState(m_dockLayout, 0);
    } else {
        m_dockLayout = saveState(0);
        for (size_t i = 0; i < std::size(kDockNames); ++i) {
            const CDockPanelState* state = dockState(TDockId(i));
            if (state && !state->Hidden()) dockOf(TDockId(i))->hide();
        }
    }
    for (const TDockPanel& panel : m_dockPanels)
        panel.state->SetFrozen(false);
    m_panelsHidden = !m_panelsHidden;
    EndWaitCursor(wait);
}

void MainWindow::onWindowLock()
{
    if (isMenuForbidden()) return;
    setDockWidgetsFeature(m_ui->action_WindowLock->isChecked() ? 0 : 7);
}
