// The one main window of the program: its form with every menu and action, the command slots the actions
// run, and the services that canvases, docks and dialogs reach through CMainServices.
//
// Every command slot is declared here with the signature the action wiring names, whatever unit holds its
// body. The few empty ones belong to actions their menus keep hidden (the Project menu, the developer
// items), or whose rule is to do nothing.
#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/document/qt_auto_save.h"
#include "app/settings/user_data_names.h"
#include "app/shell/data_folder.h"
#include "app/widgets/main_services.h"
#include "engine/layer/layer_prop.h"
#include "engine/stroke/symmetry.h"
#include "vesk/core/tick.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/tile_image.h"

class CDockPanelState;
class CShellHost;
namespace vesk {
struct TAcoRead;
class CDovidSystem;
class CDovidTool;
class CDovidView;
} // namespace vesk
class MainWindowForm;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSliderAlpha;
class QSpinBox;
class QToolBar;
class QToolButton;
class WidgetGrad;
class QNetworkReply;
class QMenu;
class QSettings;
struct TConfigEntry;
class DialogKFLEditor;
class WidgetBrush;
class WidgetCentral;
class WidgetPalette;
class WidgetBrushControl;
class WidgetBrushPreview;
class WidgetBrushSize;
class WidgetColor;
class WidgetColorHistory;
class WidgetNavi;
class WidgetReference;
class WidgetLayer;
class WindowStateManager;
class MainWindow;

// A dock's panel as its row makes it, with the panel's hidden and frozen flags.
struct TDockMade
{
    QWidget* panel;
    CDockPanelState* state;
};

// One dock of the main window: the start-up log phase that makes it, its object name, its title in the
// main window's string table, its default area, the settings key that remembers whether it shows, and
// the function that makes its panel.
struct TDockRow
{
    const char* phase;
    const char* objectName;
    int titleId;
    Qt::DockWidgetArea area;
    const char* visibleKey;
    TDockMade (*make)(MainWindow& window);
};

// The ten docks of the main window in their fixed order.
enum class TDockId : int {
    Color,
    ColorHistory,
    Palette,
    BrushPreview,
    BrushControl,
    Brush,
    Navigator,
    Layer,
    Reference,
    BrushSize,
};

// The Help menu's page-store threshold field: an unsigned decimal of 32 bits, 0 for anything else.
uint32_t NParseTileGroupThreshold(const QString& text);

// The controls of the undo bar and the tool option bars that the action wiring connects; the code that
// builds the bars registers each with MainWindow::setBarControl.
enum class TBarControl : int {
    UndoUndo,
    UndoRedo,
    SnapOff,
    SnapParallel,
    SnapCrisscross,
    SnapFour,
    SnapRadial,
    SnapCircle,
    SnapCurve,
    Snap3D,
    SnapGrid,
    SnapGuide,
    SnapSetting,
    BrushSoftEdge,
    DotSize,
    DotAlpha,
    DotAntiAlias,
    FillShape,
    FillAlpha,
    FillLassoTolerance,
    FillLassoAlpha,
    FillLassoLeak,
    BucketTolerance,
    BucketLeak,
    DivideAdd,
    DivideDivide,
    SelectShape,
    SelectNew,
    SelectAdd,
    SelectSub,
    SelectAnd,
    WandTolerance,
    WandLeak,
    Liquify0,
    Liquify1,
    Liquify2,
    Liquify3,
    Liquify4,
    LiquifyStrength,
    LiquifyFix,
    PathOp0,
    PathOp1,
    // The gradient tool's bar: colour kind, shape and spread combos.
    GradKind,
    GradShape,
    GradSpread,
    Count
};

class MainWindow : public QMainWindow, public CMainServices
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowForm* form() const { return m_ui; }

    // Connects the form's actions and menus and the registered bar controls to their slots; run once by
    // the constructor. Every connection it could not make is counted and reported as a warning.
    void InitConnect();
    int connectFailures() const { return m_connectFailures; }

    // Key bindings (main_window_shortcut.cpp). InitShortcut sets the fixed menu roles and keys, then
    // InitShortcutCustom puts the store's key of every id of the binding table on its action;
    // ClearShortcut takes those keys off again and empties the key registry; AssignShortcutTo puts one
    // non-empty sequence on an action and offers it to the key registry.
    void InitShortcut();
    void InitShortcutCustom();
    void ClearShortcut();
    void AssignShortcutTo(QAction* action, QKeySequence sequence);
    // The start-up's key bindings: the key-bindings file read over the store, then the keys put on.
    void openSettingsShortcut();
    // The main configuration file: read once at start-up, written at close and before a settings backup.
    void openSettings();
    void saveSettings();
    // Flushes the settings object; the first failure of the run is shown, later ones only counted.
    bool syncSettings(QSettings* settings);
    // Tells the user once per run that a settings file could not be written; gives written.
    bool reportSettingsWrite(bool written, const QString& fileName);
    void saveSettingsAll() override;
    QString settingsBackupFolder() override;
    // The colour history file and the brush and eraser lists (main_window_settings_lists.cpp).
    void openSettingsColorHistory();
    void saveSettingsColorHistory() override;
    void colorHistoryAdd() override;
    void layerListKeyDown(vesk::CDovidView* view) override;
    void layerListKeyUp() override;
    bool saveSettingsBrush();
    QString installationId() const override { return m_installationId; }
    int frameWidth() const { return m_frameWidth; }
    // The key-bindings command: the editor on the live store; accepted, the keys are put on again and
    // the file is written; cancelled, the store's backup comes back.
    void runShortcutEditor();

    // Menu texts (main_window_texts.cpp): the text map's titles and texts in the current language (run by
    // the start-up only when that is not English), and the access-key groups taken out of the marked ones.
    void TranslateActions();
    void RemoveActionsAccesskeyString();
    // Milliseconds the menu translation took; 0 when it did not run.
    uint64_t translateMenuTime = 0;

    void setBarControl(TBarControl control, QObject* sender);
    QObject* barControl(TBarControl control) const { return m_barControls[int(control)]; }

    // Set by the delayed start; until then the application object parks open-file requests.
    bool startupDone() const { return m_startupDone; }

Q_SIGNALS:
    // The close sequence has begun and will quit the application: files that come now would not open.
    void closingStarted();

public:
    // The driver of the documents' auto-save, ticked by the ants timer.
    QtAutoSave& autoSaver() { return m_autoSave; }

    // The user gradients that the gradient tool, the gradient map and the gradient editor share. Start-up
    // fills the list, so it is never empty afterwards; the index is not range-checked on writing.
    std::vector<vesk::CGradMapMaker>& Grads() { return m_grads; }
    void SetGrads(const std::vector<vesk::CGradMapMaker>& grads) { m_grads = grads; }
    // A copy of the current gradient, or a default one when the index names none.
    vesk::CGradMapMaker Grad() const;
    int GradsIndex() const { return m_gradIndex; }
    void SetGradsIndex(int index) { m_gradIndex = index; }
    // The gradient tool's gradient and its tables from the current gradient and the drawing colours.
    void applyGrads();
    // The gradient bar's source becomes the current gradient of the list ("Custom").
    void setGradsCustom();
    // The user gradient list at start-up: the built-in gradients when it is still empty.
    void openSettingsGrad();
    void gradsChanged() override { updateGradPreview(-1); }
    void showGradTool() override;
    void openGradEditor() override { onColorGradEdit(); }

    // Pen proximity, passed on by the application object.
    void onTabletEnter(bool eraser);
    void onTabletLeave();

    // Dock widgets and window input (main_window_docks_input.cpp). The ten docks are found by their object
    // names; features is a set of QDockWidget features (0 locks, 7 unlocks).
    void setDockWidgetsFeature(int features);
    void dockWidgetsLock();
    void dockWidgetsUnlock();
    // Raises the dock (or every dock) that floats as a window of its own; docked ones stay.
    void RaiseDockWidget(QDockWidget* dock);
    void RaiseDockWidgets();
    // Whether the canvas ignores a wheel step: tools that use the wheel themselves always take it.
    bool isWheelForbidden() override;
    void updateNaviPanel() override;
    void showMaterialProperty() override;
    bool darkMode() const;

public Q_SLOTS:
    // Connected to the docks' visibility change: keeps a floating dock's native window resizable.
    void workaroundDockWidgetResizable();

public:
    // Start-up (main_window_startup.cpp).
    void initDataFolder();
    void initDovidLogEtc();
    const TDataFolderPaths& paths() const { return m_paths; }
    bool abortMarkerFound() const { return m_abortMarkerFound; }
    // A start refused after the window was made takes its marker away (unless another start holds it).
    void dropStartMarker() { m_startMarker.Release(true); }
    WidgetCentral* Central() const { return m_central; }
    WindowStateManager* windowState() const { return m_windowState; }
    QSettings* settings() const { return m_settings; }
    int languageIndex() const { return m_languageIndex; }
    // The dock panels in their fixed order, each with its hidden and frozen flags, as they are created;
    // visibleKey names the setting that remembers whether the dock shows.
    void registerDockPanel(QDockWidget* dock, CDockPanelState* state, const char* visibleKey = nullptr);
    // Docks and recent files (main_window_docks.cpp). InitWidgets makes the docks of the dock table;
    // InitMRU hands the recent-file actions to the recent lists and connects them; restoreDockVisibility
    // runs after every restore of the window layout: the remembered dock, status-bar and lock states.
    static std::span<const TDockRow> dockTable();
    void InitWidgets();
    void InitMRU();
    void restoreDockVisibility();
    WidgetColor* colorPanel() const { return m_color; }
    WidgetColorHistory* colorHistoryPanel() const { return m_colorHistory; }
    WidgetNavi* naviPanel() const { return m_navi; }
    WidgetReference* referencePanel() const { return m_reference; }
    // Small window helpers.
    QString Str(int id) const;
    static void sMenu(QMenu* menu, const QString& text);
    static void sAction(QAction* action, const QString& text);
    QString PalettePath(int i) const;
    // The palette files (main_window_settings_palette.cpp): every group of the palette panel, an empty
    // group 1 ... 15 by removing its file (an empty group 0 is written without entries); or group n
    // (0 ... 15) into the file at path, false when it could not be written.
    void saveSettingsColorPalette() override;
    void pruneAutoSaveBackups() override;
    bool saveSettingsColorPalette(const QString& path, int n);
    // Every group from its palette file (a missing file gives group 0 the built-in colours and leaves the
    // others empty), then the panel re-lays out and follows the drawing colour; or group n (0 ... 15) from
    // the file at path.
    void openSettingsColorPalette();
    void openSettingsColorPalette(const QString& path, int n);
    // Group n (0 ... 15) replaced by the colours of an ACO file, or written as one; false for another n and
    // for a file that could not be read (the group stays) or written.
    // True when group n now holds the file's colours; *found says what the read left out (records that
    // held no colour, the records of a file cut short).
    bool importSettingsACO(const QString& path, int n, vesk::TAcoRead* found = nullptr);
    bool exportSettingsACO(const QString& path, int n);
    // The brush-size palette's sizes from "BrushSize.ini" (none stored: the built-in sizes), and back.
    void openSettingsBrushSize();
    void saveSettingsBrushSize();
    // Copies the settings set (lists, palettes, key bindings and their folders) from the folder source into
    // destination, both ending with "/"; with reload the window then takes the copied lists, otherwise the
    // copy is marked with the program version. Each file is replaced through a temporary beside it; false
    // when anything could not be copied. Two names of one folder copy nothing.
    bool copySettings(const QString& destination, const QString& source, bool reload) override;
    // The settings of the configuration folder carried into the data folder, reloaded; the dialog form
    // asks first.
    void copyOldSettings();
    // The settings backup commands' dialog, handed to the commands at start-up.
    static void installSettingsCommands();
    void copyOldSettingsDialog();
    WidgetPalette* palettePanel() const { return m_palette; }
    void initWindowSettings();
    void setWidgetsVisible(bool visible);
    void restoreWidgetsTabState();
    void applyTabletSettings();
    // The pen-pressure interface dialog: preset with the window's choice, on OK its choice applied.
    void showDialogTabletAPI();
    int tabletApi() const { return m_tabletApi; }
    int brushCoord() const { return m_brushCoord; }
    void applyUndoCut();
    void applyLayerUIMag();
    int undoCutIndex() const { return m_undoCutIndex; }
    void setUndoCutIndex(int index) { m_undoCutIndex = index; }
    int layerUIMagIndex() const { return m_layerUIMagIndex; }
    void setLayerUIMagIndex(int index) { m_layerUIMagIndex = index; }
    // The layer panel's magnification: 1.0, 1.25, 1.5, 2.0 for the indices 0 to 3, 1.0 for any other.
    static double layerUIMagOf(int index);
    double layerUIMag() const { return m_layerUIMag; }
    // Diagnostics sinks (main_window_sinks.cpp). The auto-save service's status texts go to the status bar.
    static void updateStautsAutoSave(const QString& text);
    static void addDebugMs(const QString& text, unsigned long ms);
    static void addDebugWM(const QString& text);
    static void addDebug(const std::vector<std::wstring>& lines);
    static void addDebugMerge(const std::vector<std::string>& lines);
    static void setDebug(int index, const QString& text);
    static void setDebugFps(int index, const QString& text, unsigned long ms);
    static void addBench(const std::vector<std::wstring>& lines);

    // The open documents (main_window_refresh.cpp): every canvas of the document area in creation order,
    // whether a canvas remembered earlier is still one of them, and a title refresh of all of them.
    std::vector<WidgetCanvas*> Children() const;
    bool Exists(const WidgetCanvas* canvas) const;
    void updateAllChildTitle() override;
    WidgetCanvas* newCanvasDialog() override { return newCanvas(); }
    WidgetCanvas* newCanvasOf(int width, int height, int dpi, int kind) override
    {
        return newCanvas(width, height, dpi, vesk::TLayerType(kind));
    }
    WidgetCanvas* newCanvasFromImage(vesk::CImageTile32* image) override { return newCanvas(image, nullptr); }

    // Timers (main_window_timers.cpp): the tick bodies, which only timerEvent calls.
    void timerFrequent();
    void timerRefresh();
    void timerAnts();
    void timerScroll();
    void timerAd();
    // The spacing of the ants runs after a run that took costMs.
    static uint64_t antsIntervalFor(uint64_t costMs);
    uint64_t antsInterval() const { return m_antsInterval; }
    // The clock of the ants spacing (null: NTick).
    static void setTickSource(vesk::TTickSource clock);
    bool resizedDuringTransform() const { return m_resizedDuringTransform; }

    // New canvases and the engine-side controls (main_window_canvas.cpp). Each newCanvas form returns the
    // canvas it showed, or null.
    WidgetCanvas* newCanvas();
    WidgetCanvas* newCanvas(int width, int height, int dpi, vesk::TLayerType kind);
    WidgetCanvas* newCanvas(vesk::CImageTile32* image32, vesk::CImageTile64* image64);
    void AfterInitChildAsNewCanvas(WidgetCanvas* canvas) override;
    // A new canvas from the system clipboard's image (at the copy resolution) or from the own clipboard's
    // layers; nothing when the chosen clipboard holds nothing.
    void fileNewClipSys();
    void fileNewClipOwn();
    // 0: 8 bits per channel, 1: 16 bits; asks first and converts the layers on Yes.
    void changeCanvasLC(int channel);
    int getMovePx();
    void setProjectThumb(int) {}

    // The command steps every slot shares, one letter each, run in the order written: T cancel a pending
    // transform, G stop while commands are forbidden, F end what floats, A find the active canvas (stop
    // without one), Q stop while its input thread has queued input, W the wait cursor around the work,
    // K forget held keys afterwards. False when a guard stopped the command.
    bool runCommand(const char* steps, const std::function<void(WidgetCanvas*)>& work);

    // Tool selection (main_window_slots_tool.cpp). The tools are numbered 0-18: brush, eraser, dot,
    // liquify, move, bucket, gradient, shape fill, lasso fill, shape selection, lasso selection, wand,
    // selection pen, selection eraser, text, path, divide, eyedropper, hand. An unknown tool state is 0.
    int currentToolIndex() const;
    void setTool(int index);
    void afterToolSelect(bool selectPen, int previous, bool forceRedraw);
    void afterSetBrushTool(int viewType);
    void endFloating();
    void ClearToolSelect();
    void updateUndoRedo() override;
    // The text tool's dialogs and the pattern placement (main_window_text_pattern.cpp).
    void newText(WidgetCanvas* canvas, int x, int y) override;
    void editText(int layer, int object) override;
    void patternApply() override;
    void patternCancel() override;
    void patternUpdateControl() override;
    void setSmallIcon(bool small);
    bool smallIcon() const { return m_smallIcon; }
    // "main/adjustIconSize": whether setSmallIcon may shrink the tool bars' icons.
    bool adjustIconSize() const { return m_adjustIconSize; }
    void setAdjustIconSize(bool on) { m_adjustIconSize = on; }
    // "env/layerRemoveWarning": deleting a layer asks first.
    bool layerRemoveWarning() const { return m_layerRemoveWarning; }
    void setLayerRemoveWarning(bool on) { m_layerRemoveWarning = on; }
    // "env/tailEraserTool": the pen's eraser end switches to an eraser while it is in use.
    bool tailEraserTool() const { return m_tailEraserTool; }
    void setTailEraserTool(bool on) { m_tailEraserTool = on; }
    bool tailActive() const { return m_tailActive; }
    void SetTailMode(bool tail) override;
    // The Tool menu's action of a tool index, null for none.
    QAction* toolAction(int index) const;
    // Whether the tool of an index is shown in the tool bar and enabled in the Tool menu.
    // The liquify tool (3) has no button and is always enabled.
    bool toolVisible(int index) const
    {
        if (index == 3) return true;
        return index >= 0 && index < 19 && m_toolVisible.Flag(ToolFlagOf(index));
    }
    void setToolVisible(int index, bool on)
    {
        if (index >= 0 && index < 19 && index != 3) m_toolVisible.Flag(ToolFlagOf(index)) = on;
    }
    MainToolVisible* toolVisibility() override { return &m_toolVisible; }
    // The visibility flag of a tool index other than the liquify tool's: the flags skip index 3.
    static MainToolVisible::TTool ToolFlagOf(int index)
    {
        return MainToolVisible::TTool(index < 3 ? index : index - 1);
    }

    // Menu state (main_window_menu_state.cpp): each sets the items of one menu from the program's state.
    void updateFileMenu();
    void updateEditMenu();
    void updateLayerMenu();
    void updateFilterMenu();
    void updateSelectMenu();
    void updateSnapMenu();
    void updateColorMenu();
    void updateBrushMenu();
    void updateToolMenu();
    void updateViewMenu();
    void updateAnimeMenu();
    void updateProjectMenu();
    void updateWindowMenu();
    void updateHelpMenu();
    // All of them, as before a shortcut is dispatched.
    void updateMenus();
    // The filter index the Last Filter item repeats (0 none).
    int lastFilterIndex() const { return m_lastFilterIndex; }
    // The filter-language editor window, made by its command on first use (null before).
    DialogKFLEditor* kflEditor() const { return m_kflEditor; }
    // A line logged by the filter host (UTF-8): appended, trimmed, to the editor window's output while the
    // window exists, shown or not; dropped without it.
    void KFLLogToEditor(const std::string& line);
    // The show/hide-all-panels state.
    bool panelsHidden() const { return m_panelsHidden; }

    // Filter commands (main_window_slots_filter.cpp). The guard of every filter: cancels a pending transform,
    // stops while commands are forbidden, ends what floats, and gives the active canvas (false without one).
    bool checkBeforeFilter(WidgetCanvas** canvas);
    // The epilogue: the canvas leaves filter mode with its preview cleared, and held keys are forgotten.
    void afterFilter(WidgetCanvas* canvas);
    // Installs one filter package; packages are not installed yet, so always false.
    bool importKAF(const QString& path) override;

    // The refresh at the end of the colour-management commands.
    void AfterCMSChanged() override;
    // The environment dialog's view of the "env/" keys the window keeps, through the same entries that
    // load and save "Config.ini".
    QVariant envValue(const QString& key) override;
    void setEnvValue(const QString& key, const QVariant& value) override;
    void afterEnvironment(bool handednessChanged) override;
    // Window commands (main_window_slots_window.cpp): the dock of a row, null while it is not made, and
    // showing it when it is not visible, else hiding it.
    QDockWidget* dockOf(TDockId row) const;
    CDockPanelState* dockState(TDockId row) const;
    void toggleDock(TDockId row);

    // Help commands (main_window_slots_help.cpp). The product's web site ("web/official" in Config.ini).
    QUrl officialUrl() const;
    // The page-store switches the developer dialog edits, applied in its order: the threshold text,
    // tile-group saving, the auto-save stream statistics and the stream garbage collection.
    void applyDebugPxv(const QString& threshold, bool tileGroupSave, bool streamStats, bool streamGc);
    // The network client exists and its replies reach replyFinished; run before every network command.
    void initHttp();

    // Select commands with an argument (main_window_slots_select.cpp).
    void onSelect(int kind);
    void onSelectExpand(int mode);
    void onSelectFromLayer(int kind);

    // CMainServices
    QWidget* asWidget() override { return this; }
    QString getOpenFolder() override;
    void setOpenFolder(const QString& folder) override;
    QString getSaveFolder() override;
    void setSaveFolder(const QString& folder) override;
    QString getOpenLayerFolder() override;
    void setOpenLayerFolder(const QString& folder) override;
    void importAsLayer(const QString& path) override;
    // The remembered folders fall back to the desktop when none is stored (main_window_settings_folders.cpp).
    QString getBsEditorFolder() override;
    void setBsEditorFolder(const QString& folder) override;
    void updateBSEditorControl() override;
    // Remembers the folder that holds the file as the save folder.
    void setSavePath(const QString& filePath);
    void setMenuEnabled(bool enabled);
    WidgetCanvas* AC() override;
    void dovidUpdate(int flags) override;
    bool isMenuForbidden() override;
    bool layerAddBelow() override;
    void endFloating(bool endLiquify) override;
    void AfterInitChild0(WidgetCanvas* canvas, const std::wstring& path) override;
    void AfterInitChildNonQvz(WidgetCanvas* canvas, const std::wstring& path) override;
    void AfterUndoRedo() override;
    void AfterEditLayer() override;
    bool takeResizedDuringTransform() override;
    QWidget* timelineStrip() override;
    QString timelapseFolder() override { return m_paths.folderTimelapse; }
    bool isCentralProcessing() override;
    bool showVormelButton() override;
    bool showPixivButton() override;
    bool hideBrushCursor() override;
    bool trackPad() override;
    bool trackPadPanInvert() override;
    void addDebug(const QString& text) override;
    bool askFlatSaveOptions(const QString& ext, bool& transparent, int& quality) override;
    bool askPsdSaveOptions(bool& rgbOnly) override;
    void canvasExport(WidgetCanvas* canvas, CanvasExport kind) override;
    void timeLapseBegin(WidgetCanvas* canvas, const QString& path) override;
    void timeLapseEnd(WidgetCanvas* canvas, bool offer) override;
    void saveThumbAuto(WidgetCanvas* canvas) override;
    bool timeLapseAlways() override;
    QSettings* appSettings() override { return m_settings; }
    void colorPicked() override;
    QString webViewURL() override;
    void addBench(const QString& text) override;
    void beginBench() override;
    void endBench(const QString& text, uint64_t& elapsedMs) override;

    // Tool actions, tool bars and option bars (main_window_actions.cpp, main_window_toolbars.cpp,
    // main_window_option_bars_*.cpp, main_window_symmetry.cpp, main_window_apply_control.cpp). The bar
    // object names and their creation order are what the saved window state remembers.
    void InitAction();
    void InitToolbar();
    void SetToolBarAction() override;
    void layoutOptionBrush();
    void layoutOptionDot();
    void layoutOptionFillLasso();
    void updateOptionBrush();
    void updateOptionDot();
    void updateOptionLasso();
    void updateControl();
    void updateSnapButton() override;
    void updateBrushRoundCenter();
    void initSymmetry();
    void initSymmetryComboBrush(QComboBox* combo);
    void initSymmetryComboShape(QComboBox* combo);
    void applyControl();
    void applySnapButton();
    // Ends the placing of the ruler's points (a new document, another tool or snap kind).
    void endRulerPlacing();
    // The status bar's hint follows the placing as it starts and ends.
    void showRulerHint();
    // Each gap-level combo enabled as its "Close the gap" box says, once after the settings are loaded.
    void initGapCombos();
    // Every tool action in creation order (the group's order).
    std::vector<QAction*> toolActions() const;

    QActionGroup* toolActionGroup = nullptr;
    QAction* toolBrushAction = nullptr;
    QAction* toolDotAction = nullptr;
    QAction* toolEraserAction = nullptr;
    QAction* toolLiquifyAction = nullptr;
    QAction* toolMoveAction = nullptr;
    QAction* toolBucketAction = nullptr;
    QAction* toolGradientAction = nullptr;
    QAction* toolFillAction = nullptr;
    QAction* toolFillLassoAction = nullptr;
    QAction* toolSelectAction = nullptr;
    QAction* toolLassoAction = nullptr;
    QAction* toolMagicWandAction = nullptr;
    QAction* toolSelectPenAction = nullptr;
    QAction* toolSelectEraserAction = nullptr;
    QAction* toolTextAction = nullptr;
    QAction* toolOperationAction = nullptr;
    QAction* toolDivideAction = nullptr;
    QAction* toolEyedropperAction = nullptr;
    QAction* toolHandAction = nullptr;

    QToolBar* toolBar = nullptr;
    QToolBar* undoBar = nullptr;
    QToolBar* brushBar = nullptr;
    QToolBar* dotBar = nullptr;
    QToolBar* fillBar = nullptr;
    QToolBar* fillLassoBar = nullptr;
    QToolBar* bucketBar = nullptr;
    QToolBar* gradBar = nullptr;
    QToolBar* moveBar = nullptr;
    QToolBar* divideBar = nullptr;
    QToolBar* selectBar = nullptr;
    QToolBar* wandBar = nullptr;
    QToolBar* selectPenBar = nullptr;
    QToolBar* textBar = nullptr;
    QToolBar* spoitBar = nullptr;
    QToolBar* liquifyBar = nullptr;
    QToolBar* pathBar = nullptr;
    QToolBar* nullBar = nullptr;

    QToolButton* undoButton = nullptr;
    QToolButton* redoButton = nullptr;

    QLabel* snapLabelBrush = nullptr;
    QLabel* snapLabelDot = nullptr;
    QLabel* snapLabelSelectPen = nullptr;
    QAction* snapOffAction = nullptr;
    QAction* snapParaAction = nullptr;
    QAction* snapXYAction = nullptr;
    QAction* snapFourAction = nullptr;
    QAction* snapRadialAction = nullptr;
    QAction* snapCircleAction = nullptr;
    QAction* snapCurveAction = nullptr;
    QAction* snap3DAction = nullptr;
    QAction* snapGridAction = nullptr;
    QAction* snapGuideAction = nullptr;
    QAction* snapSettingAction = nullptr;
    QActionGroup* snapActionGroup = nullptr;
    // The eleven snap actions in table order (the ten kinds, then the setting).
    std::vector<QAction*> snapActions() const;

    QCheckBox* brushShapeCheck = nullptr;
    QComboBox* brushShapeCombo = nullptr;
    QCheckBox* brushFromCenterCheck = nullptr;
    QCheckBox* brushRoundCheck = nullptr;
    QComboBox* brushRoundCombo = nullptr;
    QLabel* brushRoundPercentLabel = nullptr;
    QCheckBox* brushSymmetryCheck = nullptr;
    QComboBox* brushSymmetryCombo = nullptr;
    QPushButton* brushSymmetryCenterButton = nullptr;
    QCheckBox* brushAACheck = nullptr;
    QLabel* brushCorrectionLabel = nullptr;
    QComboBox* brushCorrectionCombo = nullptr;
    QCheckBox* brushBothZeroCheck = nullptr;
    // The bar actions of the controls shown with "Shape" and "Symmetry".
    QAction* brushShapeComboAction = nullptr;
    QAction* brushFromCenterAction = nullptr;
    QAction* brushRoundCheckAction = nullptr;
    QAction* brushRoundComboAction = nullptr;
    QAction* brushRoundPercentAction = nullptr;
    QAction* brushSymmetryComboAction = nullptr;
    QAction* brushSymmetryCenterAction = nullptr;

    QComboBox* dotPixelCombo = nullptr;
    QLabel* dotPixelLabel = nullptr;
    QCheckBox* dotShapeCheck = nullptr;
    QComboBox* dotShapeCombo = nullptr;
    QCheckBox* dotSymmetryCheck = nullptr;
    QComboBox* dotSymmetryCombo = nullptr;
    QPushButton* dotSymmetryCenterButton = nullptr;
    QLabel* dotOpacityLabel = nullptr;
    QSliderAlpha* dotAlphaSlider = nullptr;
    QLabel* dotAlphaLabel = nullptr;
    QCheckBox* dotAACheck = nullptr;
    QAction* dotShapeComboAction = nullptr;
    QAction* dotSymmetryComboAction = nullptr;
    QAction* dotSymmetryCenterAction = nullptr;

    QComboBox* fillShapeCombo = nullptr;
    QCheckBox* fillGridCheck = nullptr;
    QCheckBox* fillSymmetryCheck = nullptr;
    QComboBox* fillSymmetryCombo = nullptr;
    QPushButton* fillSymmetryCenterButton = nullptr;
    QCheckBox* fillAACheck = nullptr;
    QCheckBox* fillRoundCheck = nullptr;
    QComboBox* fillRoundCombo = nullptr;
    QCheckBox* fillFromCenterCheck = nullptr;
    QCheckBox* fillProportionCheck = nullptr;
    QSliderAlpha* fillAlphaSlider = nullptr;
    QLabel* fillAlphaLabel = nullptr;

    QCheckBox* fillLassoClosedCheck = nullptr;
    QLabel* fillLassoReferenceLabel = nullptr;
    QComboBox* fillLassoReferenceCombo = nullptr;
    QComboBox* fillLassoTargetCombo = nullptr;
    QLabel* fillLassoToleranceLabel = nullptr;
    QSliderAlpha* fillLassoToleranceSlider = nullptr;
    QLabel* fillLassoToleranceValueLabel = nullptr;
    QCheckBox* fillLassoNarrowCheck = nullptr;
    QCheckBox* fillLassoLeakCheck = nullptr;
    QComboBox* fillLassoLeakCombo = nullptr;
    QLabel* fillLassoExpandLabel = nullptr;
    QComboBox* fillLassoExpandCombo = nullptr;
    QLabel* fillLassoPixelLabel = nullptr;
    QCheckBox* fillLassoAACheck = nullptr;
    QLabel* fillLassoOpacityLabel = nullptr;
    QSliderAlpha* fillLassoAlphaSlider = nullptr;
    QLabel* fillLassoAlphaLabel = nullptr;
    QWidget* fillLassoSpacer = nullptr;
    // The bar actions of the twelve closed-area controls, in bar order.
    std::array<QAction*, 12> fillLassoGroupActions{};

    QComboBox* bucketReferenceCombo = nullptr;
    QSliderAlpha* bucketToleranceSlider = nullptr;
    QLabel* bucketToleranceValueLabel = nullptr;
    QCheckBox* bucketEraseCheck = nullptr;
    QCheckBox* bucketAACheck = nullptr;
    QComboBox* bucketExpandCombo = nullptr;
    QCheckBox* bucketLeakCheck = nullptr;
    QComboBox* bucketLeakCombo = nullptr;

    QComboBox* gradFillCombo = nullptr;
    QComboBox* gradShapeCombo = nullptr;
    QComboBox* gradSpreadCombo = nullptr;
    WidgetGrad* gradPreview = nullptr;
    QCheckBox* gradGridCheck = nullptr;

    QCheckBox* moveEachCheck = nullptr;
    QPushButton* moveDetermineButton = nullptr;
    QCheckBox* moveSelectLayerCheck = nullptr;
    QAction* moveLeftAction = nullptr;
    QAction* moveUpAction = nullptr;
    QAction* moveDownAction = nullptr;
    QAction* moveRightAction = nullptr;
    QCheckBox* moveAmountCheck = nullptr;
    QLineEdit* moveAmountEdit = nullptr;

    QSpinBox* divideXSpin = nullptr;
    QComboBox* divideUnitXCombo = nullptr;
    QSpinBox* divideYSpin = nullptr;
    QComboBox* divideUnitYCombo = nullptr;
    QPushButton* divideAddButton = nullptr;
    QPushButton* divideDivButton = nullptr;

    QComboBox* selectShapeCombo = nullptr;
    QAction* selectNewAction = nullptr;
    QAction* selectAddAction = nullptr;
    QAction* selectSubAction = nullptr;
    QAction* selectAndAction = nullptr;
    QCheckBox* selectGridCheck = nullptr;
    QCheckBox* selectAACheck = nullptr;
    QCheckBox* selectRoundCheck = nullptr;
    QComboBox* selectRoundCombo = nullptr;
    QCheckBox* selectFromCenterCheck = nullptr;
    QCheckBox* selectProportionCheck = nullptr;
    QPushButton* selectDeselectButton = nullptr;
    QPushButton* selectTransformButton = nullptr;
    QPushButton* selectFreeButton = nullptr;
    QPushButton* selectMeshButton = nullptr;

    QComboBox* wandReferenceCombo = nullptr;
    QSliderAlpha* wandToleranceSlider = nullptr;
    QLabel* wandToleranceValueLabel = nullptr;
    QCheckBox* wandAACheck = nullptr;
    QComboBox* wandExpandCombo = nullptr;
    QCheckBox* wandLeakCheck = nullptr;
    QComboBox* wandLeakCombo = nullptr;
    QPushButton* wandDeselectButton = nullptr;

    QCheckBox* selectPenAACheck = nullptr;
    QPushButton* selectPenDeselectButton = nullptr;

    QCheckBox* textAACheck = nullptr;

    QComboBox* spoitReferenceCombo = nullptr;
    QCheckBox* spoitIgnoreLayerColorCheck = nullptr;
    QCheckBox* spoitIgnoreDraftCheck = nullptr;
    QCheckBox* spoitTransparentCheck = nullptr;
    QCheckBox* spoitDragCheck = nullptr;
    QComboBox* spoitAverageCombo = nullptr;

    QAction* liquifyExpansionAction = nullptr;
    QAction* liquifyContractionAction = nullptr;
    QAction* liquifyPushAction = nullptr;
    QAction* liquifyRotateRightAction = nullptr;
    QAction* liquifyRotateLeftAction = nullptr;
    QSliderAlpha* liquifyStrengthSlider = nullptr;
    QLabel* liquifyStrengthValueLabel = nullptr;
    QCheckBox* liquifyFixedCheck = nullptr;
    QPushButton* liquifyFixButton = nullptr;

    QRadioButton* pathOpVertexRadio = nullptr;
    QRadioButton* pathOpLayerRadio = nullptr;
    QCheckBox* pathIgnoreDraftCheck = nullptr;
    QCheckBox* pathFrameLayerCheck = nullptr;

    QLabel* nullLabel = nullptr;

    // The symmetry presets, index for index with the items of the symmetry combos; and the records that
    // stand for no symmetry.
    std::vector<vesk::CDovidBrushSymmetry> brushSymmetryPresets;
    std::vector<vesk::CDovidBrushSymmetry> shapeSymmetryPresets;
    vesk::CDovidBrushSymmetry noBrushSymmetry;
    vesk::CDovidBrushSymmetry noShapeSymmetry;

public Q_SLOTS:
    // Menu state before a menu opens, and after it closes.
    void onFileMenu();
    void onEditMenu();
    void onLayerMenu();
    void onFilterMenu();
    void onSelectMenu();
    void onSnapMenu();
    void onColorMenu();
    void onBrushMenu();
    void onViewMenu();
    void onAnimeMenu();
    void onProjectMenu();
    void onToolMenu();
    void onWindowMenu();
    void onHelpMenu();
    void onFilterKFLSubmenu();
    void onMenuHide();

    // File menu.
    void onFileNew();
    void onFileNewClip();
    void onFileNewTemplate();
    void onFileOpen();
    void onFileOpenAsLayer();
    void onFileAutoBackup();
    void onFileSave();
    void onFileSaveAs();
    void onFileSaveAsDate();
    void onFileRasterize();
    void onFileSerial();
    void onFilePrint();
    void onFileEnv();
    void onFileEnvBrush();
    void onFileStylusAPI();
    void onFileShortcut();
    void onFileClose();
    void onFileExit();
    void onFileExport();
    void onFileExportCMYK();
    void onFileExportICO();
    void onFileExportBase64();
    void onFileExportAGIF();
    void onFileExportAPNG();
    void onFileExportMP4();
    void onFileLapseBegin();
    void onFileLapseEnd();
    void onFileLapseAlways();
    void onFileLapseFolder();
    void onFileLapseManage();
    void onFileMRU0();
    void onFileMRU1();
    void onFileMRU2();
    void onFileMRU3();
    void onFileMRU4();
    void onFileMRU5();
    void onFileMRU6();
    void onFileMRU7();
    void onFileMRUFolder0();
    void onFileMRUFolder1();
    void onFileMRUFolder2();
    void onFileMRUFolder3();
    void onFileMRUFolder4();
    void onFileMRUFolder5();
    void onFileMRUFolder6();
    void onFileMRUFolder7();
    void onFileMRU(int index);
    void onFileMRUFolder(int index);
    // The open dialog starting in a folder; the chosen file opens as a document.
    void fileOpenFolder(const QString& folder);

    // Edit menu.
    void onEditUndo();
    void onEditRedo();
    void onEditCut();
    void onEditCopy();
    void onEditCopyMerged();
    void onEditPaste();
    void onEditTrimming();
    void onEditRotateLeft();
    void onEditRotateRight();
    void onEditMirror();
    void onEditResolution();
    void onEditResize();
    void onEditExpansion();
    void onEditUpdateText();
    void onEdit8bit();
    void onEdit16bit();
    void onEditDrawGamma();
    void onEditLayerGamma();

    // Layer menu.
    void onLayerAddARGB();
    void onLayerAddDensity();
    void onLayerAdd1();
    void onLayerAddFolder();
    void onLayerAddMask();
    void onLayerAddStencil();
    void onLayerDuplicate();
    void onLayerMerge();
    void onLayerMergeFolder();
    void onLayerCombineInFolder();
    void onLayerRemove();
    void onLayerMergeAll();
    void onLayerMaterialAddKoma();
    void onLayerMaterialRasterize();
    void onLayerFill();
    void onLayerClear();
    void onLayerClearThrough();
    void onLayerAlign();
    void onLayerVisible();
    void onLayerProtectAlpha();
    void onLayerClipping();
    void onLayerLock();
    void onLayerDraft();
    void onLayerPropDialog();
    void onLayerConvertARGB();
    void onLayerConvertDensity();
    void onLayerConvert1();
    void onLayerConvertLC8();
    void onLayerConvertLC16();
    void onLayerConvertMask();
    void onLayerConvertStencil();
    void onLayerMaterialProperty();
    void onLayerMaterialDivide();
    void onLayerRotateV();
    void onLayerRotateH();
    void onLayerRotateDegree();
    void onLayerMoveOfs();
    void onLayerAlign0();
    void onLayerAlign1();
    void onLayerAlign2();
    void onLayerAlign3();
    void onLayerAlign4();
    void onLayerAlign5();
    void onLayerAlign6();
    void onLayerAlign7();
    void onLayerAlign8();
    // Layer commands without a menu entry of their own, for the layer dock's buttons and menus.
    void onLayerAddPen();
    void onLayerAddAdjust();
    void onLayerAddVector();
    void onLayerAdd3D();
    void doLayerAdd1(bool choosePlacement);
    void doLayerAddDensity(bool choosePlacement);
    void doLayerAddARGB(bool choosePlacement);
    void doLayerAddPen(bool choosePlacement);
    void doLayerAddAdjust(bool choosePlacement);
    void doLayerAddVector(bool choosePlacement);
    void doLayerAddFolder(bool choosePlacement);
    // 0 as Add Mask, 1 as Add Stencil; any other value only refreshes.
    void addMaskStencil(int which);
    // After the menus were refreshed for a key: a layer add or duplicate whose key was pressed while the
    // full document keeps its action disabled says so, once the key has been handled.
    void sayLayersDoNotFitForKey(const QKeyEvent* key);
    // Rebuilds the title of every canvas window, after a setting the titles show has changed.
    void updateCanvasTitles();
    void onLayerAddLM();
    void onLayerRemoveLM();
    void onLayerApplyLM();
    void onLayerEnableLM();
    void onLayerConvertOpt();
    // Aligns the selected layers: 0 top left, 1 top centre, 2 top right, 3 centre left, 4 centre, 5 centre
    // right, 6 bottom left, 7 bottom centre, 8 bottom right.
    void onLayerAlign(int code);

    // Filter menu.
    void onFilterLast();
    void onFilterLevel();
    void onFilterBright();
    void onFilterHue();
    void onFilterToneCurve();
    void onFilterPoster();
    void onFilterColorBalance();
    void onFilterGradMap();
    void onFilterNegaPosi();
    void onFilterMonoY();
    void onFilterMonoRGB();
    void onFilterChannelOp();
    void onFilterChromaticAberration();
    void onFilterUnsharpMask();
    void onFilterGauss();
    void onFilterMotionBlur();
    void onFilterLensBlur();
    void onFilterMedian();
    void onFilterMosaic();
    void onFilterExtract();
    void onFilterSwirl();
    void onFilterWave();
    void onFilterCloud();
    void onFilterSand();
    void onFilterWagara();
    void onFilterNoise();
    void onFilterLineConcent();
    void onFilterLineRyusen();
    void onFilterLineUrchin();
    void onFilterFullSize();
    void onFilterKFLDialog();
    void onFilterKFLStore();
    void onFilterKFLEditor();
    void onFilterKAFImport();
    void onFilterKFLDelete();
    void onFilterAboutKFL();

    // Select menu.
    void onSelectAll();
    void onSelectDeselect();
    void onSelectInverse();
    void onSelectExpand();
    void onSelectContract();
    void onSelectGauss();
    void onSelectRectize();
    void onSelectFromLayerOpacity();
    void onSelectFromLayerBrightness();
    void onSelectFore();
    void onSelectHighlight();
    void onSelectAnts();
    void onSelectBorder();
    void onSelectTransform();
    void onSelectFree();
    void onSelectMesh();
    void onSelectTransformTransform();
    void onSelectTransformFree();
    void onSelectTransformMesh();
    void onSelectNew();
    void onSelectAdd();
    void onSelectSub();
    void onSelectAnd();

    // Snap menu.
    void onSnapOff();
    void onSnapParaShortcut();
    void onSnapXY();
    void onSnapFour();
    void onSnapRadial();
    void onSnapCircle();
    void onSnapCurve();
    void onSnap3D();
    void onSnapGrid();
    void onSnapGuide();
    void onSnapSettingButton();
    void onSnapAdd3D();
    void onSnapDraw();
    void onSnapDrawFade();
    void onSnapSave();
    void onSnap0();
    void onSnap1();
    void onSnap2();
    void onSnap3();
    void onSnap4();
    void onSnap5();
    void onSnap6();
    void onSnap7();
    void onSnap8();
    void onSnap9();
    void onSnapEdit();
    void onSnapParaButton();

    // Color menu.
    void onColorTrans();
    void onColorSwap();
    void onColorInitialize();
    void onColorSelectedPalette();
    void onColorRestore();
    void onColorBar();
    void onColorWheel();
    void onColorWheel2();
    void onColorFixTriangle();
    void onColorClearPalette();
    void onColorImportPalette();
    void onColorExportPalette();
    void onColorPaletteGroup();
    void onColorImportACO();
    void onColorExportACO();
    void onColorLargePalette();
    void onColorLockPalette();
    void onColorGradEdit();

    // Brush menu.
    void onBrushStore();
    void onBrushPrev();
    void onBrushNext();
    void onBrushSizeEdit();
    void onBrushAdd();
    void onBrushAddMaterial();
    void onBrushAddScript();
    void onBrushAddGroup();
    void onBrushDuplicate();
    void onBrushRemove();
    void onBrushExport();
    void onBrushImport();
    void onBrushExportAll();
    void onBrushListSimple();
    void onBrushInitBase();
    void onBrushBS();
    void onBrushEdit();
    void onBrushPrevSize();
    void onBrushNextSize();
    void onBrushOpacityDown();
    void onBrushOpacityUp();

    // View menu.
    void onViewZoomIn();
    void onViewZoomOut();
    void onViewZoomAdjust();
    void onViewZoom100();
    void onViewZoom200();
    void onViewLeft();
    void onViewFlipInit();
    void onViewRight();
    void onViewFlip();
    void onViewActiveLayer();
    void onViewCMS();
    void onViewCMSProof();
    void onViewCMSSettings();
    void onViewGrid();
    void onViewPixelGrid();
    void onViewGridSettings();
    void onViewRuler();
    void onViewGuides();
    void onViewBrushSize();
    void onViewHideBrushCursor();
    void onViewComicShow();
    void onViewComicSettings();
    void onViewGray();
    void onViewTrans();
    void onViewCheckerDark();
    void onViewBG();
    void onViewPriorityResponse();
    void onViewPriorityPerformance();
    void onViewPriorityMs0();
    void onViewPriorityMs1();
    void onViewPriorityMs2();
    void onViewRulerCm();
    void onViewRulerInch();
    void onViewRulerPixel();
    void onViewGuidesAdd();
    void onViewGuidesClear();

    // Animation menu.
    void onAnimeMode();
    void onAnimeNextPrev();
    void onAnimeNextPrevLoop();
    void onAnimeBase();
    void onAnimeSettings();
    void onAnimeFirst();
    void onAnimeLast();
    void onAnimeBright();
    void onAnimeOpacity();
    void onAnimeColor();
    void onAnimeUpper();
    void onAnimeLower();
    void onAnimePlay();
    void onAnimeTimeline();
    void onAnimeTimelineSettings();
    void onAnimeOnion1();
    void onAnimeOnion2();
    void onAnimeOnion3();

    // Project menu.
    void onProjectNew();
    void onProjectClose();
    void onProjectSerialExport();
    void onProjectSettings();
    void onProjectThumb0();
    void onProjectThumb1();
    void onProjectThumb2();
    void onProjectThumb3();
    void onProjectThumb4();

    // Tool menu.
    void setBrushTool();
    void setEraserTool();
    void setDotTool();
    void setLiquifyTool();
    void setMoveTool();
    void setFillTool();
    void setFillLassoTool();
    void setBucketTool();
    void setGradTool();
    void setSelectTool();
    void setLassoTool();
    void setWandTool();
    void setSelectPenTool();
    void setSelectEraserTool();
    void setTextTool();
    void setOpTool();
    void setDivTool();
    void setSpoitTool();
    void setHandTool();
    void onToolSettings();

    // Window menu.
    void onWindowNewView();
    void onWindowCanvasTiled();
    void onWindowColor();
    void onWindowColorHistory();
    void onWindowPalette();
    void onWindowBrushPreview();
    void onWindowBrushControl();
    void onWindowBrush();
    void onWindowNavigator();
    void onWindowLayer();
    void onWindowProject();
    void onWindowReference();
    void onWindowBrushSize();
    void onWindowFull();
    void onWindowStatus();
    void onWindowInitialize();
    void onWindowShowHide();
    void onWindowLock();

    // Help menu.
    void onHelpOfficial();
    void onHelpAbout();
    void onHelpStaff();
    void onHelpDebugDialog();
    // The About box's developer gesture: the debug log, made once, titled and kept above this window.
    void createDialogDebug();
    void onHelpDebugDialog2();
    void onHelpBenchDialog();
    void onHelpExportSettings();
    void onHelpImportSettings();
    void onHelpImportOldSettings();
    void onHelpMT();
    void onHelpBrushDirty();
    void onHelpStrokeLog();
    void onHelpEventThread();
    void onHelpWintab();
    void onHelpConfig();
    void onHelpDebugUpdateRegion();
    void onHelpDebugShowStroke();
    void onHelpDebugShowFragment();
    void onHelpDebugLayer();
    void onHelpDebugLayerBound();
    void onHelpDebugLayerTile();
    void onHelpDebugCopyTile();
    void onHelpDebugLayerTileEditCount();
    void onHelpDebugViewDelay();
    void onHelpDebugKeyState();
    void onHelpDebugPxv();
    void onHelpDebugTileAllocator();
    void onHelpDebugImgHandle();
    void onHelpDebug0();
    void onHelpDebug1();
    void onHelpDebug2();
    void onHelpDebug3();
    void onHelpDebug4();
    void onHelpLangAuto();
    void onHelpLangEnglish();
    void onHelpLangJapanese();
    void onHelpLangChineseSimp();
    void onHelpLangChineseTrad();
    void onHelpLangKorean();
    void onHelpLangPortugues();
    void onHelpLangSpanish();
    void onHelpLangGerman();
    void onHelpLangFrench();
    void onHelpLangRussian();
    void onHelpLangHindi();
    void onHelpLangBengali();
    void onHelpLangPolish();
    void onHelpRestoreBrushKV();
    void onHelpRestoreGrads();
    void onHelpDeleteBrushKV();
    void onHelpParentLayer();
    void onHelpLangIndex(int index);

    // Network entry points of the web-service code.
    void replyFinished(QNetworkReply* reply);
    void onBrushDownload(int id) override;
    void onKFLDownload(int id) override;
    void onTemplateDownload(int id) override;
    void onPixivSketchToken() override;
    void onPixivSketchPost() override;
    void layerClear() override { onLayerClear(); }
    // The sharing site's page (the Japanese one in Japanese) or the sketch service's site.
    void openShareSite(bool sketch) override;
    void openBrushStore(QWidget* from) override;
    void shareVormelGet() override;

    // Controls of the tool option bars.
    void updateBrushPreview();
    // The gradient bar's combos into the tool's gradient settings; shape and spread follow the definition
    // (disabled) for the custom colour kind. The argument is not used.
    void updateGradPreview(int unused);
    void onBarDotPxChange(int value);
    void onBarDotAlphaChange(int value);
    void onBarDotAAChange(bool checked);
    void onBarFillAlphaChange(int value);
    void onBarFillLassoToleranceChange(int value);
    void onBarFillLassoAlphaChange(int value);
    void onFillLassoLeakChanged(bool checked);
    void onBarBucketToleranceChange(int value);
    void onBucketLeakChanged(bool checked);
    void onDivideAddButton();
    void onDivideDivButton();
    void onBarWandToleranceChange(int value);
    void onWandLeakChanged(bool checked);
    void onLiquify0();
    void onLiquify1();
    void onLiquify2();
    void onLiquify3();
    void onLiquify4();
    void onBarLiquifyValueChange(int value);
    void onBarLiquifyValueReleased();
    void onLiquifyDone(bool checked);
    void onPathOp0(bool checked);
    void onPathOp1(bool checked);

    // Option-bar slots (main_window_slots_bars.cpp, main_window_symmetry.cpp, main_window_slots_snap.cpp).
    void onBrushShape(bool checked);
    void onDotShape(bool checked);
    void onBrushTypeIndex(int index);
    void onDotTypeIndex(int index);
    void afterBrushDotTypeIndex();
    void onFillLassoClosed(bool checked);
    void onBarMoveEach(bool checked);
    void onBarMoveDetermin();
    void onBarMoveLeft(bool checked);
    void onBarMoveUp(bool checked);
    void onBarMoveDown(bool checked);
    void onBarMoveRight(bool checked);
    void onBarMoveAmount(bool checked);
    void onSelectOp(int kind);
    void onLiquifyType(int kind);
    void afterOnLiquify();
    void onGradFill(int index);
    void onBrushSymmetry(bool on);
    void onDotSymmetry(bool on);
    void onBrushSymmetryIndex(int index);
    void onDotSymmetryIndex(int index);
    void onShapeSymmetry(bool on);
    void onShapeSymmetryIndex(int index);
    void onBrushSymmetryCenter(bool checked);
    void onDotSymmetryCenter(bool checked);
    void onShapeSymmetryCenter(bool checked);
    void afterApplySymmetry();
    void onSnap(int kind);
    void loadSnap(int index);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void hideProjectMenu();
    bool connectNamed(QObject* sender, const char* signal, QObject* receiver, const char* slot);
    bool beginToolSelect(int& previous);
    void finishToolSelect(int previous, int index, const char* bar);
    void showOptionBar(const char* name);
    // The colour picker's layout: 0 bars, 1 wheel with a square, 2 wheel with a triangle.
    void setPickerType(int type);
    void refreshRestedLayerRow(WidgetCanvas* c);
    // The option bars, built by InitToolbar in creation order.
    QToolBar* newOptionBar(const char* name, bool smallIcons);
    void buildBrushBar();
    void buildDotBar();
    void buildFillBar();
    void buildFillLassoBar();
    void buildBucketBar();
    void buildGradBar();
    void buildMoveBar();
    void buildDivideBar();
    void buildSelectBar();
    void buildWandBar();
    void buildSelectPenBar();
    void buildTextBar();
    void buildSpoitBar();
    void buildLiquifyBar();
    void buildPathBar();
    void buildNullBar();
    void mirrorSymmetry(bool fromBrush);
    // The shape options of the fill and select bars as the selected tool's shape allows them.
    void updateShapeToolOptions(int toolIndex);
    int m_labelMargin = 4;
    // Filter, colour and view command steps.
    void runRecordedFilter(int index);
    void runFilter(void (*launch)(WidgetCanvas*), bool epilogue);
    void runDirectFilter(int index);
    void runInstalledFilters();
    void refreshColors();
    void forwardToCanvas(void (WidgetCanvas::*command)());
    void setRulerUnit(int unit);

    // Tools, the pen tail and the menu state.
    bool m_smallIcon = false;
    bool m_adjustIconSize = false;
    bool m_tailEraserTool = true;
    bool m_layerRemoveWarning = false;
    bool m_tailActive = false;
    int m_tailPrevious = 0;
    MainToolVisible m_toolVisible;
    int m_lastFilterIndex = 0;
    // A child of the window, living until it goes.
    DialogKFLEditor* m_kflEditor = nullptr;
    // The Show/Hide command has hidden the docks; the layout it saved before, to bring them back.
    bool m_panelsHidden = false;
    // Whether Window > Full Screen was entered from a maximised window, to return to it.
    bool m_maximisedBeforeFull = false;
    QByteArray m_dockLayout;

    bool m_startupDone = false;
    QtAutoSave m_autoSave;
    std::vector<vesk::CGradMapMaker> m_grads;
    MainWindowForm* m_ui = nullptr;
    int m_connectFailures = 0;
    std::array<QObject*, int(TBarControl::Count)> m_barControls{};

    // Start-up steps, in constructor order (main_window_startup.cpp). A phase is a named, timed block of
    // the start-up log; a phase whose work runs elsewhere (the brush lists load with their dock) still
    // logs, in its place.
    void startupPhase(const char* name, const std::function<void()>& work = {});
    void initStartupDefaults();
    void initLocale();
    void initDockCorners();
    void initCentral();
    void registerWidgets();
    void initSystemSettings();
    void initCurveImages();
    void initToolBarSpacing();
    void releaseStartup();
    void warnShortcutSaveFailed();

    // "Config.ini" (main_window_settings.cpp): the key lists in load order, one per run of the load.
    enum class TConfigRun { ColorView, Tool, Etc, Env, Gap, Late };
    std::vector<TConfigEntry> configEntries(TConfigRun run);
    void restoreColors();
    void restoreStyle(const QString& style);
    QString currentStyle() const;
    void saveRoundingPolicy();
    int m_syncFailures = 0;
    bool m_initAA = true;
    bool m_ownWintab = true;
    int m_keepUntil = 7;
    int m_brushCoord = 0;
    int m_frameWidth = 10;
    QString m_installationId;

    TDataFolderPaths m_paths;
    bool m_abortMarkerFound = false;
    // This start's hold on the abort marker, from the data-folder step to the delayed start.
    CStartMarker m_startMarker;
    int m_languageIndex = 0;
    int m_tabletApi = -1;
    int m_undoCutIndex = 0;
    int m_layerUIMagIndex = 0;
    double m_layerUIMag = 1.0;
    QSettings* m_settings = nullptr;
    QSettings* m_langSettings = nullptr;
    WindowStateManager* m_windowState = nullptr;
    WidgetCentral* m_central = nullptr;
    WidgetPalette* m_palette = nullptr;
    CShellHost* m_host = nullptr; // owned; freed by releaseStartup
    struct TDockPanel
    {
        QDockWidget* dock;
        CDockPanelState* state;
        const char* key = nullptr;
    };
    std::vector<TDockPanel> m_dockPanels;
    WidgetColor* m_color = nullptr;
    WidgetColorHistory* m_colorHistory = nullptr;
    WidgetNavi* m_navi = nullptr;
    WidgetReference* m_reference = nullptr;
    WidgetBrushControl* m_brushControl = nullptr;
    WidgetBrushPreview* m_brushPreview = nullptr;
    WidgetBrushSize* m_brushSize = nullptr;

    // The layer dock (main_window_dock_layer.cpp): made in the "InitWidgets" phase, registered with the
    // dock panels and the window registry.
    void initLayerDock();
    // The dock's panel, bar and list after the active canvas changed.
    void refreshLayerDock();
    QDockWidget* m_dockLayer = nullptr;
    WidgetLayer* m_widgetLayer = nullptr;

    // The brush dock (main_window_dock_brush.cpp): made in the widget phase, registered with the panels.
    void initDockBrush();
    QDockWidget* m_dockBrush = nullptr;
    WidgetBrush* m_brushWidget = nullptr;

    // Timers and events (main_window_timers.cpp).
    int m_timerFrequent = 0;
    int m_timerRefresh = 0;
    int m_timerAnts = 0;
    int m_timerScroll = 0;
    int m_timerAd = 0;
    bool m_firstShow = true;
    // Compared only; an invalid non-null value at first, so that the first refresh counts as a change.
    WidgetCanvas* m_lastCanvas = reinterpret_cast<WidgetCanvas*>(uintptr_t(1));
    uint64_t m_antsLastTick = 0;
    uint64_t m_antsInterval = 150;
    bool m_resizedDuringTransform = false;
    int m_gradIndex = 0;
    bool m_layoutRequestSeen = false;
};

// The tool index of a tool state, as MainWindow::currentToolIndex gives it.
int NToolIndexOf(const vesk::CDovidTool& tool, const vesk::CDovidSystem& system);

// The one main window, set at the very start of its constructor.
extern MainWindow* gMainWindow;
