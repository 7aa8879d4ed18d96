// The one main window of the program: its form with every menu and action, the command slots the actions
// run, and the services that canvases, docks and dialogs reach through CMainServices.
//
// Every command slot is declared here with the signature the action wiring names, whatever unit holds its
// body; a slot whose command is not built yet does nothing, like a refused command.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/document/qt_auto_save.h"
#include "app/shell/data_folder.h"
#include "app/widgets/main_services.h"
#include "engine/layer/layer_prop.h"
#include "vesk/core/tick.h"
#include "vesk/image/tile_image.h"

class CDockPanelState;
class CShellHost;
namespace vesk {
class CDovidSystem;
class CDovidTool;
} // namespace vesk
class MainWindowForm;
class QAction;
class QDockWidget;
class QMenu;
class QSettings;
class WidgetCentral;
class WindowStateManager;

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

    // The driver of the documents' auto-save, ticked by the ants timer.
    QtAutoSave& autoSaver() { return m_autoSave; }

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
    WidgetCentral* Central() const { return m_central; }
    WindowStateManager* windowState() const { return m_windowState; }
    QSettings* settings() const { return m_settings; }
    int languageIndex() const { return m_languageIndex; }
    // The dock panels in their fixed order, each with its hidden and frozen flags, as they are created.
    void registerDockPanel(QDockWidget* dock, CDockPanelState* state);
    // Small window helpers.
    QString Str(int id) const;
    static void sMenu(QMenu* menu, const QString& text);
    static void sAction(QAction* action, const QString& text);
    QString PalettePath(int i) const;
    void initWindowSettings();
    void setWidgetsVisible(bool visible);
    void restoreWidgetsTabState();
    void applyTabletSettings();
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
    void AfterInitChildAsNewCanvas(WidgetCanvas* canvas);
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
    void updateUndoRedo();
    void setSmallIcon(bool small);
    bool smallIcon() const { return m_smallIcon; }
    // "main/adjustIconSize": whether setSmallIcon may shrink the tool bars' icons.
    bool adjustIconSize() const { return m_adjustIconSize; }
    void setAdjustIconSize(bool on) { m_adjustIconSize = on; }
    // "env/tailEraserTool": the pen's eraser end switches to an eraser while it is in use.
    bool tailEraserTool() const { return m_tailEraserTool; }
    void setTailEraserTool(bool on) { m_tailEraserTool = on; }
    bool tailActive() const { return m_tailActive; }
    void SetTailMode(bool tail) override;
    // The Tool menu's action of a tool index, null for none.
    QAction* toolAction(int index) const;
    // Whether the tool of an index is shown in the tool bar and enabled in the Tool menu.
    bool toolVisible(int index) const { return index >= 0 && index < 19 && m_toolVisible[size_t(index)]; }
    void setToolVisible(int index, bool on)
    {
        if (index >= 0 && index < 19) m_toolVisible[size_t(index)] = on;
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
    // The show/hide-all-panels state.
    bool panelsHidden() const { return m_panelsHidden; }

    // Select commands with an argument (main_window_slots_select.cpp).
    void onSelect(int kind);
    void onSelectExpand(int mode);
    void onSelectFromLayer(int kind);

    // CMainServices
    QWidget* asWidget() override { return this; }
    QString getSaveFolder() override;
    void setSaveFolder(const QString& folder) override;
    QString getOpenLayerFolder() override;
    void setOpenLayerFolder(const QString& folder) override;
    WidgetCanvas* AC() override;
    void dovidUpdate(int flags) override;
    bool isMenuForbidden() override;
    void endFloating(bool endLiquify) override;
    void AfterInitChild0(WidgetCanvas* canvas, const std::wstring& path) override;
    void AfterInitChildNonQvz(WidgetCanvas* canvas, const std::wstring& path) override;
    void AfterUndoRedo() override;
    void AfterEditLayer() override;
    bool takeResizedDuringTransform() override;
    bool isCentralProcessing() override;
    bool showVormelButton() override;
    bool showPixivButton() override;
    bool hideBrushCursor() override;
    bool trackPad() override;
    bool trackPadPanInvert() override;
    void addDebug(const QString& text) override;
    bool askFlatSaveOptions(const QString& ext, bool& transparent, int& quality) override;
    bool askPsdSaveOptions(bool& rgbOnly) override;
    QSettings* appSettings() override { return m_settings; }
    void addBench(const QString& text) override;
    void beginBench() override;
    void endBench(const QString& text, uint64_t& elapsedMs) override;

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

    // Controls of the tool option bars.
    void updateBrushPreview();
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

    // Tools, the pen tail and the menu state.
    bool m_smallIcon = false;
    bool m_adjustIconSize = false;
    bool m_tailEraserTool = true;
    bool m_tailActive = false;
    int m_tailPrevious = 0;
    std::array<bool, 19> m_toolVisible = [] {
        std::array<bool, 19> a{};
        a.fill(true);
        return a;
    }();
    int m_lastFilterIndex = 0;
    bool m_panelsHidden = false;

    bool m_startupDone = false;
    QtAutoSave m_autoSave;
    MainWindowForm* m_ui = nullptr;
    int m_connectFailures = 0;
    std::array<QObject*, int(TBarControl::Count)> m_barControls{};

    // Start-up steps, in constructor order (main_window_startup.cpp). A phase is a named, timed block of
    // the start-up log; a phase whose work is not built yet still logs, in its place.
    void startupPhase(const char* name, const std::function<void()>& work = {});
    void initStartupDefaults();
    void initLocale();
    void initDockCorners();
    void initCentral();
    void registerWidgets();
    void initSystemSettings();
    void openWindowSettings();
    void initCurveImages();
    void initToolBarSpacing();
    void releaseStartup();
    void warnShortcutSaveFailed();

    TDataFolderPaths m_paths;
    bool m_abortMarkerFound = false;
    int m_languageIndex = 0;
    int m_tabletApi = -1;
    int m_undoCutIndex = 0;
    int m_layerUIMagIndex = 0;
    double m_layerUIMag = 1.0;
    QSettings* m_settings = nullptr;
    QSettings* m_langSettings = nullptr;
    WindowStateManager* m_windowState = nullptr;
    WidgetCentral* m_central = nullptr;
    CShellHost* m_host = nullptr; // owned; freed by releaseStartup
    struct TDockPanel
    {
        QDockWidget* dock;
        CDockPanelState* state;
    };
    std::vector<TDockPanel> m_dockPanels;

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
