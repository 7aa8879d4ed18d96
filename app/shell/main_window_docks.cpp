// The main window's docks, made from one table, and the recent-file actions of the File menu.
#include <QAction>
#include <QDockWidget>
#include <QSettings>
#include <QStatusBar>

#include <span>

#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_preview.h"
#include "app/brush/widget_brush_size.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/docks/colour_history.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/reference/reference_window.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "app/widgets/dock_panel_state.h"
#include "engine/base/dovid_log.h"

namespace {

// A panel made for its dock, with the flags that say whether the user closed it.
template <class P, P* MainWindow::*Member> TDockMade MakePanel(MainWindow& window)
{
    // Made without a parent: setWidget in InitWidgets later hands the panel to its dock, which
    // then owns it.
    auto* panel = new P;
    // The window's member points at the panel itself, not at the dock around it, so
    // updateNaviPanel can call m_navi directly.
    window.*Member = panel;
    return {panel, &panel->state()};
}

} // namespace

// The docks in creation order; each panel that is in the program has its row.
std::span<const TDockRow> MainWindow::dockTable()
{
    // Static, because the returned span only refers to the rows and must stay valid after the
    // call. The row order is the order in which InitWidgets makes the docks and adds them to their
    // areas. Each make entry is a separate instantiation of MakePanel, tied to one panel class and
    // one window member, so a new row needs both to match.
    static const TDockRow rows[] = {
        {"WidgetColor", "DockColor", 40, Qt::LeftDockWidgetArea, "color/visible",
         &MakePanel<WidgetColor, &MainWindow::m_color>},
        {"WidgetColorHistory", "DockColorHistory", 49, Qt::LeftDockWidgetArea, "colorHistory/visible",
         &MakePanel<WidgetColorHistory, &MainWindow::m_colorHistory>},
        {"WidgetPalette", "DockPalette", 46, Qt::LeftDockWidgetArea, "palette/visible",
         &MakePanel<WidgetPalette, &MainWindow::m_palette>},
        {"WidgetBrushPreview", "DockBrushPreview", 45, Qt::LeftDockWidgetArea, "brushPreview/visible",
         &MakePanel<WidgetBrushPreview, &MainWindow::m_brushPreview>},
        {"WidgetBrushControl", "DockBrushControl", 41, Qt::LeftDockWidgetArea, "brushControl/visible",
         &MakePanel<WidgetBrushControl, &MainWindow::m_brushControl>},
        {"WidgetNavi", "DockNavi", 43, Qt::RightDockWidgetArea, "navi/visible",
         &MakePanel<WidgetNavi, &MainWindow::m_navi>},
        {"WidgetReference", "DockReference", 47, Qt::RightDockWidgetArea, "reference/visible",
         &MakePanel<WidgetReference, &MainWindow::m_reference>},
        {"WidgetBrushSize", "DockBrushSize", 48, Qt::RightDockWidgetArea, "brushSize/visible",
         &MakePanel<WidgetBrushSize, &MainWindow::m_brushSize>},
    };
    return rows;
}

// Turns each row of dockTable into a panel, a dock around it and a registration, then adds the two
// docks that are made elsewhere, and only then wires all of them by name. Meant to run once: a
// second run would make a second set of docks with the same object names and overwrite the panel
// members.
void MainWindow::InitWidgets()
{
    for (const TDockRow& row : dockTable()) {
        // Each Begin has its End before the next Begin, so the logged phases do not nest within
        // this method.
        vesk::CDovidLog::Begin(row.phase);
        const TDockMade made = row.make(*this);
        auto* dock = new QDockWidget;
        // The object name is the dock's handle: findChild looks it up below and in the lock and
        // raise methods, and QMainWindow's own state saving identifies docks by it. Renaming one
        // here means renaming it in each of those lists.
        dock->setObjectName(QString::fromLatin1(row.objectName));
        dock->setWindowTitle(Trans_StrMain(row.titleId));
        // The dock takes over the panel here and deletes it together with itself.
        dock->setWidget(made.panel);
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        // The dock was made without a parent; this call makes the window its parent. Without it
        // the findChild calls would not find the dock.
        addDockWidget(row.area, dock);
        // Links the dock to the panel's state and to the settings key. restoreDockVisibility later
        // walks the registered panels and applies the stored value to that state.
        registerDockPanel(dock, made.state, row.visibleKey);
        vesk::CDovidLog::End();
    }
    // The docks whose panels make their own dock.
    initDockBrush();
    initLayerDock();
    // A floating dock that was hidden and shown again gets its resizable frame back.
    vesk::CDovidLog::Begin("connect");
    // Covers the eight docks of the table plus DockBrush and DockLayer, so it has to come after
    // initDockBrush and initLayerDock. A name with no dock is skipped. The signal's bool is
    // dropped, as the slot takes no argument and finds its dock through sender().
    for (const char* name :
         {"DockColor", "DockColorHistory", "DockPalette", "DockBrushPreview", "DockBrushControl", "DockBrush",
          "DockNavi", "DockLayer", "DockReference", "DockBrushSize"})
        if (QDockWidget* dock = findChild<QDockWidget*>(QLatin1String(name)))
            connect(dock, SIGNAL(visibilityChanged(bool)), this, SLOT(workaroundDockWidgetResizable()));
    vesk::CDovidLog::End();
    vesk::CDovidLog::Begin("Nesting");
    // Adds nesting to the dock options that setupUi chose. setDockOptions replaces the whole set,
    // so a later call with setupUi's two options would switch nesting off again.
    setDockNestingEnabled(true);
    vesk::CDovidLog::End();
}

// Hands the sixteen recent-file and recent-folder actions to the VormelQt object and connects each
// to its numbered slot. The form must be set up first, because the action pointers are read from
// it here. Run it once: connecting again would make one click call its slot twice.
void MainWindow::InitMRU()
{
    // The position in the array is the number in the slot's name and the index in mruFileActions,
    // so the order must stay 0 to 7. With eight entries here and in the folder array, kMruCount
    // may not be greater than 8.
    QAction* const files[] = {m_ui->action_File0, m_ui->action_File1, m_ui->action_File2, m_ui->action_File3,
                              m_ui->action_File4, m_ui->action_File5, m_ui->action_File6, m_ui->action_File7};
    QAction* const folders[] = {m_ui->action_FileFolder0, m_ui->action_FileFolder1, m_ui->action_FileFolder2,
                                m_ui->action_FileFolder3, m_ui->action_FileFolder4, m_ui->action_FileFolder5,
                                m_ui->action_FileFolder6, m_ui->action_FileFolder7};
    // The one object receives both sets, so other code can reach the actions without the form.
    vesk::VormelQt* qt = vesk::AQ();
    for (int i = 0; i < vesk::VormelQt::kMruCount; ++i) {
        qt->mruFileActions[i] = files[i];
        // Named connections, as the rest of the form's wiring makes them.
        connect(files[i], SIGNAL(triggered()), this,
                (QByteArray("1onFileMRU") + QByteArray::number(i) + "()").constData());
    }
    // The leading "1" is the code that Qt's SLOT macro puts before a method name. For i = 3 the
    // string is "1onFileMRUFolder3()", the same as SLOT(onFileMRUFolder3()). The compiler does not
    // check such names: if a slot is renamed, connect fails at run time with a warning.
    for (int i = 0; i < vesk::VormelQt::kMruCount; ++i) {
        qt->mruFolderActions[i] = folders[i];
        connect(folders[i], SIGNAL(triggered()), this,
                (QByteArray("1onFileMRUFolder") + QByteArray::number(i) + "()").constData());
    }
}

// Applies the stored visibility of the docks and status bar and the stored lock, then restores the
// tab state and sets the brush tool. InitWidgets must have run, since it registers the docks of
// the table. A setting that was never stored leaves its part of the window as it is.
void MainWindow::restoreDockVisibility()
{
    // Without settings, only the last two steps of the method run.
    if (m_settings) {
        for (const TDockPanel& panel : m_dockPanels) {
            // A panel registered without a key has no stored visibility and is left alone.
            if (!panel.key) continue;
            const QString key = QString::fromLatin1(panel.key);
            // The key stores "visible" while the state holds "hidden", hence the negation: a
            // stored false becomes SetHidden(true). The contains test matters because a missing
            // value converts to false, which would hide every dock on a first start.
            if (m_settings->contains(key)) panel.state->SetHidden(!m_settings->value(key).toBool());
        }
        const QString status = QStringLiteral("statusBar/visible");
        if (m_settings->contains(status)) statusBar()->setVisible(m_settings->value(status).toBool());
        // The lock lives in the docks' features; the tick alone would leave every dock movable.
        const QString locked = QStringLiteral("window/locked");
        if (m_settings->contains(locked)) {
            const bool lock = m_settings->value(locked).toBool();
            // setChecked does not emit triggered(), so code connected to that signal does not run
            // here and the lock has to be applied by the call below.
            m_ui->action_WindowLock->setChecked(lock);
            // Nothing is done for a stored false: a new QDockWidget is closable, movable and
            // floatable by default.
            if (lock) dockWidgetsLock();
        }
    }
    restoreWidgetsTabState();
    setBrushTool();
}
