// The main window's five timers and its event handlers: window events, activation, keys, resizing and
// closing.
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QResizeEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/online/dialog_ad.h"
#include "app/online/vormel_net.h"
#include "app/online/web_view.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/status_line.h"
#include "app/shell/tablet_application.h"
#include "app/shell/window_state.h"
#include "app/text/text_dialog.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/dock_panel_state.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "engine/base/dovid_log.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/raster/view_overlay.h"

using namespace vesk;

namespace {

TTickSource gTickSource = nullptr;

uint64_t Now()
{
    return gTickSource ? gTickSource() : NTick();
}

// A long command of the canvas owns its document while its progress runs the event loop; the timers,
// which tick again anyway, leave the canvas alone until it ends.
bool Locked(const WidgetCanvas* c)
{
    return c && c->Canvas() && NCanvasReaders::Held(c->Canvas()->Event());
}

// The window's first layout records its initial state and restores the remembered one, which picks the
// tool and so ends a floating selection or a liquify on the active canvas. A command started before (the
// layout may come late on a slow machine) owns the document while its progress runs the event loop: the
// restore waits until it ends.
void RestoreWindowStateWhenFree(MainWindow* window, WindowStateManager* state, int delayMs)
{
    QTimer::singleShot(delayMs, state, [window, state] {
        if (Locked(window->AC())) {
            RestoreWindowStateWhenFree(window, state, 20);
            return;
        }
        state->saveInitialState();
        state->restore();
    });
}

} // namespace

void MainWindow::setTickSource(TTickSource clock)
{
    gTickSource = clock;
}

uint64_t MainWindow::antsIntervalFor(uint64_t costMs)
{
    if (costMs <= 100) return 150;
    if (costMs <= 200) return 500;
    if (costMs <= 300) return 1000;
    return 1500;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShow) return;
    m_firstShow = false;
    m_antsLastTick = 0;
    m_antsInterval = 150;
    m_timerFrequent = startTimer(50, Qt::CoarseTimer);
    m_timerRefresh = startTimer(200, Qt::CoarseTimer);
    m_timerAnts = startTimer(100, Qt::CoarseTimer);
    m_timerScroll = startTimer(33, Qt::CoarseTimer);
    m_timerAd = startTimer(500, Qt::CoarseTimer);
    m_gradIndex = 0;
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    const bool ours = id != 0 && (id == m_timerFrequent || id == m_timerRefresh || id == m_timerAnts ||
                                  id == m_timerScroll || id == m_timerAd);
    if (!ours) {
        QMainWindow::timerEvent(event);
        return;
    }
    if (Locked(AC())) return;
    if (id == m_timerFrequent)
        timerFrequent();
    else if (id == m_timerRefresh)
        timerRefresh();
    else if (id == m_timerAnts)
        timerAnts();
    else if (id == m_timerScroll)
        timerScroll();
    else if (id == m_timerAd)
        timerAd();
}

void MainWindow::timerFrequent()
{
    if (m_ui && m_ui->action_HelpDebugKeyState && m_ui->action_HelpDebugKeyState->isChecked()) {
        QString title = QStringLiteral("IsKeydown: ");
        const struct
        {
            int key;
            const char* name;
        } keys[] = {{Qt::Key_Control, "control, "},
                    {Qt::Key_Shift, "shift, "},
                    {Qt::Key_Alt, "menu, "},
                    {Qt::Key_Space, "space, "}};
        for (const auto& k : keys)
            if (IsKeydown(uint64_t(k.key))) title += QString::fromLatin1(k.name);
        setWindowTitle(title);
    }
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    VormelCanvas* vc = c->Canvas();
    if (c->mReady && !Locked(c)) c->updateCursorPos();
    if (!VormelNet::gReply.isEmpty()) c->onNetworkAnimation(VormelNet::mPixivPostTime);
    if (c->LapseRecording()) c->onTimelapseAnimation();
    if (NDebugLogView()) {
        QString s = QStringLiteral("Touch: %1, MouseDown: %2, UndoIndex: %3")
                        .arg(vc->GetTouchCount())
                        .arg(vc->MouseDownCount())
                        .arg(vc->Data()->Undo()->Head());
        if (vc->BrushCancelCount()) s += QStringLiteral(", BCC: %1").arg(vc->BrushCancelCount());
        if (vc->IgnoreMouseCount()) s += QStringLiteral(", IMC: %1").arg(vc->IgnoreMouseCount());
        if (vc->Brushing()) s += QStringLiteral(", [Brushing]");
        if (vc->MouseDown()) s += QStringLiteral(", [MouseDown]");
        NSetDebug(3, s);
    }
}

// A stroke leaves its layer's row (thumbnail and size) stale: the list redraws it once the layer has rested
// for a second, outside any press or command.
void MainWindow::refreshRestedLayerRow(WidgetCanvas* c)
{
    if (!c || !c->mReady || !c->Canvas() || Locked(c) || c->Canvas()->MouseDown()) return;
    CDovidLayer* layer = c->Canvas()->Engine()->ActiveLayer();
    if (!layer || Now() <= layer->EditTime() + 1000 || !layer->IsEdited() || !layer->NeedLayerViewUpdate())
        return;
    if (WidgetLayer* dock = Man()->Layer()) dock->list->UpdateView();
}

void MainWindow::timerRefresh()
{
    WidgetCanvas* c = AC();
    if (c != m_lastCanvas) {
        if (!Exists(m_lastCanvas)) NAddDebug(QStringLiteral("Last Canvas Not Exists"));
        updateUndoRedo();
        AQ()->updateStatusTitle();
        refreshLayerDock();
        m_lastCanvas = c;
        updateControl();
        if (m_navi) {
            m_navi->updatePanel();
            m_navi->thumbnail->OnResize(true);
        }
    }
    // The thumbnail catches up once the active layer has rested for a second and no button is down.
    if (m_navi && c && c->Canvas() && !c->Canvas()->MouseDown()) {
        const CDovidLayer* layer = c->Canvas()->Engine()->ActiveLayer();
        if (!layer || Now() > layer->EditTime() + 1000) m_navi->thumbnail->CheckDirty();
    }
    refreshRestedLayerRow(c);
    // The option bars are the store of the tool settings: the engine gets them on every tick.
    applyControl();
}

void MainWindow::timerAnts()
{
    AQ()->applyStatusTitle();
    if (m_brushControl) m_brushControl->checkOptionChanged();
    const uint64_t now = Now();
    if (now - m_antsLastTick < m_antsInterval) return;
    m_antsLastTick = now;
    WidgetCanvas* c = AC();
    if (!c || !c->Canvas()) return;
    m_autoSave.autoSave();
    VormelCanvas* vc = c->Canvas();
    if (Locked(c) || !c->mReady) return;
    if (c->Thread() && c->Thread()->Processing()) return;
    ViewDrawCommand()->Clear();
    const uint64_t t0 = Now();
    if (!vc->OnAnts()) return;
    c->onUpdateAnts();
    m_antsInterval = antsIntervalFor(Now() - t0);
}

// A drag held at the canvas's edge scrolls the view under it, 30 interface units a tick.
void MainWindow::timerScroll()
{
    MainMisc::TimerScroll(30);
}

void MainWindow::timerAd()
{
    killTimer(m_timerAd);
    m_timerAd = 0;
    DialogText::InitFontList();
    // The marker goes unless another instance's start still stands behind it; that one removes it at its own
    // delayed start.
    m_startMarker.Release(true);
    // Where the web engine cannot run, the program goes on without its pages and says so, once.
    const QString blocker = NWebEngineBlocker();
    if (!blocker.isEmpty()) {
        NAddStatusNotice(statusBar(), blocker, QStringLiteral("webEngineNotice"));
        NAddDebug(blocker);
        if (vesk::CDovidLog::Enabled()) vesk::CDovidLog::Log(blocker.toStdString());
        qWarning("%s", qPrintable(blocker));
    }
    const auto rest = [this] {
        // Documents a crashed run left reopen before anything else is opened; then the files that were
        // asked for while the program started.
        m_autoSave.resumeAutoSaveCanvas(QDir(AQ()->autosaveFolder));
        NOpenParkedRequests();
        m_startupDone = true;
    };
    // The start-up page first; test and CI runs set KV_NO_START_PAGE so that they stay off the network.
    if (qEnvironmentVariableIsEmpty("KV_NO_START_PAGE"))
        NRunStartPage(this, rest);
    else
        rest();
}

bool MainWindow::event(QEvent* e)
{
    bool refreshMenus = false, consumed = false;
    AQ()->onMainWindowEvent(refreshMenus, consumed, e);
    if (consumed) return true;
    if (refreshMenus) {
        QElapsedTimer t;
        t.start();
        updateMenus();
        NAddDebug(QStringLiteral("updateMenus: %1 ms").arg(t.elapsed()));
        if (e->type() == QEvent::ShortcutOverride) sayLayersDoNotFitForKey(static_cast<const QKeyEvent*>(e));
    }
    if (e->type() == QEvent::LayoutRequest && m_windowState && !m_layoutRequestSeen) {
        m_layoutRequestSeen = true;
        if (!m_windowState->hasInitialState()) RestoreWindowStateWhenFree(this, m_windowState, 0);
    }
    return QMainWindow::event(e);
}

void MainWindow::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange) {
        WidgetCanvas* c = AC();
        if (c && c->Canvas()) {
            if (isActiveWindow())
                c->Canvas()->OnActivate();
            else
                c->Canvas()->OnDeactivate();
        }
        // Tip images added outside the program while it was in the background show in the editor.
        if (isActiveWindow())
            if (DialogBrushEdit* d = GetBrushEdit()) d->OnActivate();
    }
    // Font, palette and style changes must still reach the window.
    QMainWindow::changeEvent(e);
}

void MainWindow::keyPressEvent(QKeyEvent* e)
{
    NAddDebug(QStringLiteral("MainWindow::keyPressEvent"));
    NAddDebug(QStringLiteral("Space Key Down: %1").arg(IsKeydown(uint64_t(Qt::Key_Space)) ? 1 : 0));
    if (QAction* a = workaroundFindShortcut(e->key(), int(e->modifiers()))) {
        a->trigger();
        return;
    }
    // The brush list shows the hand while the space key is down.
    if (m_brushWidget)
        if (WidgetBrushList* list = m_brushWidget->List()) list->updateCursor();
    if (WidgetCanvas* c = AC()) c->onKeyPress(e);
}

void MainWindow::keyReleaseEvent(QKeyEvent* e)
{
    NAddDebug(QStringLiteral("MainWindow::keyReleaseEvent"));
    if (WidgetCanvas* c = AC()) c->onKeyRelease(e);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // The window's own height, not the event's: on a first start the window system maximises the window
    // while it is being shown, and the event that arrives then may still carry the size from before.
    setSmallIcon(height() < 800);
    WidgetCanvas* c = AC();
    if (c && c->Canvas() && c->Canvas()->View()->Floating()->TransformMode() != 0)
        m_resizedDuringTransform = true;
    AM()->System()->devicePixelRatio = devicePixelRatioF();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (isCentralProcessing()) {
        e->ignore();
        return;
    }
    e->accept();
    if (m_central && m_central->mdiArea) m_central->mdiArea->closeAllSubWindows();
    if (AQ()->hasOpenChild()) {
        e->ignore();
        return;
    }
    if (AQ()->closing) return;
    AQ()->closing = true;
    Q_EMIT closingStarted();
    for (int* id : {&m_timerFrequent, &m_timerRefresh, &m_timerAnts, &m_timerScroll}) {
        if (*id) killTimer(*id);
        *id = 0;
    }
    const int wait = BeginWaitCursor();
    for (TDockPanel& p : m_dockPanels)
        p.state->SetFrozen(true);
    for (TDockPanel& p : m_dockPanels)
        p.dock->setVisible(true);
    saveSettings();
    saveSettingsBrush();
    saveSettingsBrushSize();
    saveSettingsColorPalette();
    saveSettingsColorHistory();
    for (TDockPanel& p : m_dockPanels)
        p.state->SetFrozen(false);
    delete m_langSettings;
    m_langSettings = nullptr;
    delete m_settings;
    m_settings = nullptr;
    EndWaitCursor(wait);
    QCoreApplication::quit();
}
