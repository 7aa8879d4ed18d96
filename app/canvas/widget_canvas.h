// The window of one open document inside a sub-window of the main window's document area. It owns the
// document's canvas controller and that controller's input thread, the two scroll bars, the overlay-button
// images and the mouse cursors; two timers of its own keep the UI thread in step with the input thread
// (20 ms) and with the controller's timed work (100 ms). Painting copies the controller's view image and
// draws the brush-size circle over it; the cursor follows the kind the controller chooses.
//
// Several windows may show one document: the second and later are built over the existing document, whose
// reference count the manager keeps. Everything here runs on the UI thread.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/glue/vormel_canvas.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer_prop.h"
#include "platform/singleinstance/live_lock.h"
#include "vesk/core/base.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

class QAction;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QKeyEvent;
class QTabletEvent;
class QWheelEvent;

namespace vesk {
class CDovidEngine;
class COpenBudget;
class CImage1;
class CImage8;
class VormelCanvasThread;
class VormelData;
class VormelLapse;
} // namespace vesk

// What the cursor table gives a cursor kind: an image of the table or a standard shape.
struct TCanvasCursor
{
    std::string image; // resource name without folder and suffix; empty for a shape
    Qt::CursorShape shape = Qt::ArrowCursor;
};

// The cursor of a controller's cursor kind: anchorIndex is the transform corner for kind 56, handDown
// whether the view's navigation has its button down (kinds 18 and 19), rightHanded picks the brush family's
// images. Unlisted kinds give the arrow.
TCanvasCursor CanvasCursorFor(int kind, int anchorIndex, bool handDown, bool rightHanded);
// The kind in decimal, with a word for the few the debug lines name.
QString CursorStr(int kind);
// A cursor from ":/images_cursor/" + name: at a UI magnification of 2 or more the "_x2" image with the hot
// spot scaled by the magnification (truncated), else the 1x image and hot spot.
QCursor MyCursor(const QString& name, int hotX, int hotY);

// The controller's touch type of a mouse event: 5 right button, 4 middle, 3 otherwise.
int GetTouchType(const QMouseEvent* event);

// The diameter of the brush-size circle: size x zoom rounded half away from zero, then made odd.
int CanvasBrushDiameter(double size, double zoom);

class WidgetCanvas : public QWidget
{
    Q_OBJECT

public:
    // With null, a new empty document in a free slot of the shared manager; with a document, a further view
    // of it. With every slot taken, or a document the manager does not hold, the widget gets no document
    // (HasDocument false, a warning logged): its maker deletes it, and every Initialize does nothing.
    explicit WidgetCanvas(QWidget* parent, vesk::VormelData* data = nullptr);
    ~WidgetCanvas() override;

    static QString Str(int id);

    bool HasDocument() const { return mCanvas != nullptr; }
    vesk::VormelCanvas* Canvas() const { return mCanvas.get(); }
    vesk::VormelCanvasThread* Thread() const { return mThread.get(); }

    // Set by the main window once the widget is in its sub-window and the file name is set.
    bool mReady = false;
    // Set by every pointer move over the widget; the brush-size circle waits for it.
    bool mPointerMoved = false;
    uint64_t mLapseStartMs = 0;
    // The time-lapse capture, made on first use.
    vesk::VormelLapse& Lapse();
    bool LapseRecording() const;
    // The pointer in logical widget pixels, written by the move handler.
    double mBrushPosX = 0, mBrushPosY = 0;
    // The document counts as changed although its history says otherwise (a resumed auto-save).
    bool mEdited = false;

    // Re-layout of scroll bars, view and overlay buttons.
    void onResize();

    // Repaint entry points.
    void onUpdate();
    void checkRepaint();
    void onUpdateDirty();
    void onUpdateAnts();
    void onUpdateOperating();
    void onUpdateDebug();
    // The 50 ms tick's indicators: the posting animation at the view's top left, its phase counted from
    // postStartMs, and the time-lapse recording mark in its overlay button. Both wait while a button is
    // down on the canvas or a command holds its controller.
    void onNetworkAnimation(uint64_t postStartMs);
    void onTimelapseAnimation();
    void onBrushSizeCenter(double size);
    void onBrushSizeCursorForce();
    void onBrushSizeCursor();
    bool showBrushSize();
    int brushSize() const;
    void drawBrushSize(QPainter& painter, bool centre);

    // Cursors.
    void LoadCursorKV();
    // How often the cursor images were loaded: once when the canvas is made, again after a change of hand.
    int cursorLoads() const { return mCursorLoads; }
    void updateCursorForce();
    bool updateCursor();
    void updateCursorPos();
    int CursorKind() const { return mCursorKind; }
    QPoint CursorLocalPos() const { return mCursorLocalPos; }
    QPoint CursorGlobalPos() const { return mCursorGlobalPos; }
    bool CursorOnCanvas() const { return mCursorOnCanvas; }

    // The document.
    bool IsEdited() const;
    bool LastVDReference() const;
    void FreeAC();
    uint64_t DocumentId() const;
    // The document takes over id with its claim (a resumed auto-save keeps its files); the id the canvas
    // was made with is given up with its empty side file.
    void AdoptDocumentId(uint32_t id, kv::CLiveIdClaim claim);

    // Auto-save files: the id in decimal (low 32 bits, unsigned), the two paths, and their disposal.
    QString AutoSaveFolder() const;
    void AutoSavePath(vesk::nstring& qvzPath, vesk::nstring& pathFile) const;
    void CleanAutoSavePath(vesk::nstring& qvzPath, vesk::nstring& pathFile);
    void DisableAutoSave();
    void MoveAutoSaveQvzToBackup();
    bool AutoSaveEnabled() const { return mAutoSaveEnabled; }

    // The rasterisation the exports use: the defaults, solo when the document shows one layer alone.
    vesk::CRasterizeOption GetRasterizeOption() const;

    // Opening (widget_canvas_open.cpp): exactly one form fills the new document, each ending in
    // AfterInitialize. The file forms return false, without AfterInitialize, when the file cannot be read.
    void Initialize(int width, int height, int dpi, vesk::TLayerType kind);
    void Initialize(vesk::CDovidEngine& engine);
    void Initialize(vesk::CImageTile64& image);
    void Initialize(vesk::CImageTile32& image);
    void Initialize(vesk::CImageTile8& image);
    void Initialize(vesk::CImageTile1& image);
    void Initialize(vesk::CImage32* image);
    void Initialize(vesk::CImage8* image);
    void Initialize(vesk::CImage1* image);
    // A PSD file through the layered reader. A damaged file still gives a document (what could be read);
    // its warnings say what went wrong. True only when the whole file was read: a document that is not
    // what the file holds must not be saved over it (a file of more layers than a document holds opens
    // what fits and says how many were left out). The read shows the cancellable progress; a cancelled
    // read sets *canceled (when given), says nothing and leaves the canvas for its maker to delete; a file
    // that needs more memory than is free sets it too, after saying so with the sizes.
    bool InitializePSD(const std::wstring& path, bool* canceled = nullptr);
    // whole (may be null) is cleared when the file held more layers than the document could take. The open
    // counts what it builds against budget (when given; else against what is free): a refused open is
    // false, says nothing and leaves budget->Refused() set for its caller to name the sizes. The read shows
    // the cancellable progress; a cancelled read is false, sets *canceled (when given) and says nothing.
    // declared (when given) receives the canvas size the file's description declares, once it is read
    // (a refusal names it; the document is left as it was).
    bool InitializeQVP(const std::wstring& path, bool* whole = nullptr, vesk::COpenBudget* budget = nullptr,
                       bool* canceled = nullptr, QSize* declared = nullptr);
    bool InitializeQVI(const std::wstring& path, bool* whole = nullptr, vesk::COpenBudget* budget = nullptr,
                       bool* canceled = nullptr, QSize* declared = nullptr);
    // The QVZ file is never written: a private copy named after the document id becomes its auto-save file
    // (removed again, with its side file, when the open fails or is cancelled). whole, budget, canceled and
    // declared as for InitializeQVP.
    bool InitializeQVZAndAttach(const std::wstring& path, bool* whole = nullptr,
                                vesk::COpenBudget* budget = nullptr, bool* canceled = nullptr,
                                QSize* declared = nullptr);
    bool ResumeQVZAndAttach(const std::wstring& documentPath, const std::wstring& qvzPath,
                            const std::wstring& pathFile);
    // A first full save of the engine into the document's auto-save file; failures are not reported, but
    // one for memory that ran out is remembered (AutoSaveRanOutOfMemory) for the open that asked for it.
    void SetupAutoSaveFromEngine(bool withProgress);
    bool AutoSaveRanOutOfMemory() const { return mAutoSaveMemoryShort; }
    void AfterInitialize();
    void UpdateDisplayProfile();
    // The share-menu actions AfterInitialize made, in the order clear, share, web, work, lapse begin, lapse
    // end, sketch post, sketch page.
    const std::vector<QAction*>& ShareActions() const { return mShareActions; }

    // Saving (widget_canvas_save.cpp). The format follows the lower-cased extension; adopt makes the path
    // the document's own and marks it saved, remember puts it on the recent files. A failed or cancelled
    // save leaves the old file, the path and the edited state as they were.
    bool fileSave();
    bool fileSaveAs();
    bool fileSaveTo(const QString& path, bool first, bool adopt, bool remember);
    bool fileSaveAsDate();
    QString saveAsPath();
    static QString saveAsFilter();
    QString dateFileName(const QString& filter);
    void fileSaveWorkSpace();
    void fileOpenAsLayer();
    void fileExport();
    void fileExportAGIF();
    void fileExportAPNG();
    void fileExportMP4();
    void fileExportCMYK();
    void fileExportICO();
    void fileExportBase64();
    // Tests: the step of the flat writer's safe save that fails on purpose (0 none).
    static void SetFlatSaveFailStep(int step);

    // Pen and mouse (widget_canvas_input.cpp). Positions are logical widget pixels except where a sample
    // from the tablet route is already in device pixels (physical): the controller gets every position
    // multiplied by the device-pixel ratio exactly once.
    void onWintab(vesk::CStrokePoint point);
    void onStylusThread(const vesk::CStrokePoint& point, int index, vesk::VormelCanvas::TouchType type);
    void onMouseDown(double x, double y, const vesk::CStylusParam& pen, int index,
                     vesk::VormelCanvas::TouchType type, bool physical = false);
    void onMouseMove(double x, double y, const vesk::CStylusParam& pen, int index,
                     vesk::VormelCanvas::TouchType type, bool physical = false);
    void onMouseUp(double x, double y, const vesk::CStylusParam& pen, int index,
                   vesk::VormelCanvas::TouchType type, bool physical = false);
    void onTabletEnter(bool eraser);
    void onTabletLeave();
    bool PenDown() const { return mPenDown; }
    bool RightDrag() const { return mRightDrag; }
    uint64_t ReleaseMs() const { return mReleaseMs; }
    // "env/brushCoord": 0 strokes from tablet samples, 1 from mouse events (the pen only sets pressure).
    static void SetBrushCoordinate(int value);
    static int BrushCoordinate();

    // Touch, gestures, wheel and keys (widget_canvas_touch.cpp). The keys come from the main window's key
    // handlers; the wheel delta is 120 a notch.
    void onMouseWheel(int delta);
    void onKeyPress(QKeyEvent* event);
    void onKeyRelease(QKeyEvent* event);

    // Edit and view commands (widget_canvas_commands.cpp); each returns its refresh flags where it has
    // them, and has applied them.
    int onEditUndo();
    int onEditRedo();
    void onEditCut();
    void onEditCopy();
    void onEditCopyMerged();
    // Source 0 the own clipboard, 1 the system one; below 0 pastes nothing and only refreshes.
    int onEditPaste(int source);
    void onEditTrimming();
    void onEditRotateLeft();
    void onEditRotateRight();
    void onEditMirror();
    // Asks, then re-renders every text layer as one undo step.
    void onEditUpdateText();
    void onViewZoomIn();
    void onViewZoomOut();
    void onViewZoomAdjust();
    void onViewZoom100();
    void onViewZoom200();
    void onViewFlip();
    void onViewFlipInit();
    void onViewRight();
    void onViewLeft();
    void onViewActiveLayer();
    void ApplyTransform();
    void CancelTransform();

    // The undo-memory text the window title shows (kept by the Qt glue's title refresh).
    const QString& UndoMemoryText() const { return mUndoMemoryText; }
    void SetUndoMemoryText(const QString& text) { mUndoMemoryText = text; }

    void updateCanvasCaption();
    void updateStatusCaption();
    void updateSizeCache();
    void updateSizeCacheForce();

    // The view size last handed to the controller, in device pixels.
    int ViewDeviceWidth() const { return mViewDeviceWidth; }
    int ViewDeviceHeight() const { return mViewDeviceHeight; }
    QScrollBar* HScrollBar() const { return mHScrollBar; }
    QScrollBar* VScrollBar() const { return mVScrollBar; }
    int CoarseTimerId() const { return mCoarseTimerId; }

    // The path the clock of new document ids reads (null: the wall clock in seconds). For tests.
    using TSecondsClock = uint64_t (*)();
    static void SetIdClock(TSecondsClock clock);

Q_SIGNALS:
    void closed(WidgetCanvas* canvas);

public Q_SLOTS:
    void timerBrush();
    void onScrollBarMoved(int value);
    void onScrollBarReleased();
    void onScrollAction(int action);
    void scrollBarChanged();

    // The share and sketch overlay buttons: their menus at the last pointer position over the canvas.
    void onVormelButton();
    void onPixivButton();
    void onActVormelClear();
    void onActVormelGetShare();
    void onActVormelGetWeb();
    void onActVormelWork();
    void onActVormelBeginLapse();
    void onActVormelEndLapse();
    void onActVormelPixivShare();
    void onActVormelPixivWeb();

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The text tool's dialogs: a new text at a released point, the text under a double click.
    void newTextAt(double x, double y);
    bool editTextUnder();
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void InitData(vesk::VormelData* data);
    void AssignDocumentId();
    void paintEventDebug(QPaintEvent* event);
    QString debugRect(const QString& label, int x, int y, int w, int h) const;
    void applyScrollBars();
    void endLapseAfterClose();
    void finishClose();
    // The material bar's properties button, run on the UI thread after its press.
    void onMaterialProperty();
    void cursorCheck();
    bool penBrushing() const;
    // The samples of the stroke just ended, to the stroke log panel.
    void logLatestStroke();
    bool writeFlat(const QString& path, const QString& ext, bool transparent, int quality);
    void afterView(int flags);
    void rotateCanvas(int kind);
    bool touchEvent(QEvent* event);
    bool nativeGestureEvent(QEvent* event);

    // The thread's destructor asks it to stop and waits; it runs before the controller goes.
    struct TThreadDeleter
    {
        void operator()(vesk::VormelCanvasThread* thread) const;
    };
    std::unique_ptr<vesk::VormelCanvas> mCanvas;
    std::unique_ptr<vesk::VormelCanvasThread, TThreadDeleter> mThread;
    std::unique_ptr<vesk::VormelLapse> mLapse;
    int mViewDeviceWidth = 0, mViewDeviceHeight = 0;
    int mCoarseTimerId = 0;
    QTimer mBrushTimer;
    bool mAutoSaveEnabled = true;
    bool mAutoSaveMemoryShort = false;
    vesk::CImage32 mShareButtonImage, mPixivButtonImage, mLapseIndicatorImage;
    QPoint mCursorGlobalPos, mCursorLocalPos;
    bool mCursorOnCanvas = false;
    int mCursorKind = -1;
    bool mCursorMouseDown = false;
    bool mCurveUiHover = false;
    bool mBrushCircleCentre = false;
    double mBrushCircleCentreSize = 0;
    vesk::NRECT mBrushCircleRect;
    std::map<std::string, QCursor> mCursors;
    int mCursorLoads = 0;
    QScrollBar* mHScrollBar = nullptr;
    QScrollBar* mVScrollBar = nullptr;
    // The resize's hover waits as a reader of its own, beside the canvas's paint and tick, which wait as the
    // canvas: each catches up.
    QObject* mHoverReader = nullptr;
    bool mScrollBarChanged = false;
    QString mUndoMemoryText;
    std::vector<QAction*> mShareActions;
    bool mPenDown = false;
    bool mRightDrag = false;
    uint64_t mPressUndoCount = 0;
    uint64_t mReleaseMs = 0;
};
