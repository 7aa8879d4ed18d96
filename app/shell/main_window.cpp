#include "app/shell/main_window.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/canvas/widget_canvas.h"
#include "app/colour/grad_binding.h"
#include "app/commands/main_misc.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_qt.h"
#include "app/online/vormel_net.h"
#include "app/shell/filter_dialogs.h"
#include "app/shell/main_window_bench.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "app/shell/status_line.h"
#include "app/shell/toolkit_workers.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid_log.h"
#include "engine/base/update_flags.h"
#include "vesk/core/tick.h"

MainWindow* gMainWindow = nullptr;

// The start-up runs as separate steps, in order; each later phase is one more call here.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(new MainWindowForm)
{
    gMainWindow = this;
    // Every worker the toolkit's painter shares a large fill among stands before the first paint, so that
    // no repaint waits on one that a later lack of memory keeps from starting.
    NKeepToolkitWorkers();
    NSetMainServices(this);
    NInstallBenchHost();
    // The brush list makes its editor through this maker: the editor's folder stands above the list's.
    NSetBrushEditorMaker(NMakeBrushEditor);
    // The readers of outside pictures, before the first list or panel loads one (the brush lists apply
    // their brush, tip and texture while the widgets are made).
    installSettingsCommands();
    buildForm();
    // The status text's label stands from the start, so that the bar keeps its height from the first frame.
    NStatusTextLabel(statusBar());
    hideProjectMenu();
    initStartupDefaults();
    initDataFolder();
    // The hosts of the web services, before anything can send.
    VormelNet::LoadNetworkSettings(vesk::AQ()->dataFolder);
    vesk::CDovidLog::Begin("Init MainWindow");
    initLocale();
    RemoveActionsAccesskeyString();
    initDockCorners();
    initCentral();
    startupPhase("openSettingsBrushSize", [this]() { openSettingsBrushSize(); });
    startupPhase("InitAction", [this]() { InitAction(); });
    startupPhase("InitToolbar", [this]() { InitToolbar(); });
    startupPhase("InitWidgets", [this]() { InitWidgets(); });
    startupPhase("Init etc", [this]() {
        InitConnect();
        InitMRU();
    });
    startupPhase("Register Widgets", [this]() {
        registerWidgets();
        NInstallFilterDialogs();
    });
    startupPhase("System Settings", [this]() { initSystemSettings(); });
    startupPhase("SetCurrentBrush", [this]() {
        if (m_brushWidget && m_brushWidget->List()) m_brushWidget->List()->SetCurrentBrush();
        // The lists applied their brush while loading, before the panels were registered: the size and
        // opacity controls and the preview are shown the applied brush now.
        dovidUpdate(vesk::DOVID_UPDATE_BRUSHCONTROLFIXED);
    });
    startupPhase("openSettings", [this]() { openSettings(); });
    initSymmetry();
    initGapCombos();
    startupPhase("openSettingsBrush");
    startupPhase("openSettingsBrushGroup");
    startupPhase("openSettingsColorPalette", [this]() { openSettingsColorPalette(); });
    startupPhase("openSettingsColorHistory", [this]() { openSettingsColorHistory(); });
    startupPhase("Shortcut", [this]() { openSettingsShortcut(); });
    startupPhase("Grads", [this]() { openSettingsGrad(); });
    updateSnapButton();
    initCurveImages();
    vesk::AQ()->InitColorProfiles();
    initToolBarSpacing();
    // Auto-save files no document names any more go to the backup folder before recovery looks at the rest.
    QtAutoSave::setCanvasResumer(&MainMisc::ResumeAutoSaveFile);
    m_autoSave.sweepNonLinkAutosave(QDir(vesk::AQ()->autosaveFolder), QDir(vesk::AQ()->autosaveBackupFolder));
    vesk::CDovidLog::End();
    vesk::CDovidLog::Close();
}

MainWindow::~MainWindow()
{
    releaseStartup();
    delete m_ui;
    m_ui = nullptr;
    // A later window (tests make several) must not find this one.
    if (gMainWindow == this) gMainWindow = nullptr;
    if (MainServices() == this) NSetMainServices(nullptr);
    if (&NGrads() == &m_grads) NBindGrads(nullptr, nullptr);
}

void MainWindow::buildForm()
{
    m_ui->setupUi(this);
}

// The Project menu stays in the form and its actions stay wired, but the user never sees it.
void MainWindow::hideProjectMenu()
{
    m_ui->menu_Project->menuAction()->setVisible(false);
}

void MainWindow::setBarControl(TBarControl control, QObject* sender)
{
    m_barControls[int(control)] = sender;
}

// Undo and redo change what the Edit menu offers.
void MainWindow::AfterUndoRedo()
{
    updateEditMenu();
}

// The layer list and the navigator show the edit, then the active canvas and its caption.
void MainWindow::AfterEditLayer()
{
    dovidUpdate(vesk::DOVID_UPDATE_LAYER_R | vesk::DOVID_UPDATE_NAVI_R);
    if (WidgetCanvas* c = AC()) {
        c->onUpdateDirty();
        c->updateCanvasCaption();
    }
}

void MainWindow::layerListKeyDown(vesk::CDovidView* view)
{
    WidgetLayer* layer = Man()->Layer();
    if (!layer || !layer->list) return;
    layer->list->model.OnKeyDown(view);
    layer->list->update();
    layer->list->updateCursor();
}

void MainWindow::layerListKeyUp()
{
    WidgetLayer* layer = Man()->Layer();
    if (!layer || !layer->list) return;
    layer->list->model.OnKeyUp();
    layer->list->update();
    layer->list->updateCursor();
}

void MainWindow::addDebug(const QString& text)
{
    NAddDebug(text);
}

void MainWindow::addBench(const QString& text)
{
    NAddBench(text);
}

void MainWindow::beginBench()
{
    gBeginBenchMs = vesk::NTick();
}

void MainWindow::endBench(const QString& text, uint64_t& elapsedMs)
{
    elapsedMs = NEndBench(text, gBeginBenchMs);
}
