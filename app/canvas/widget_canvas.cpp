// The canvas widget's construction, timers, re-layout, closing and auto-save files.
#include "app/canvas/widget_canvas.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>

#include "app/canvas/widget_canvas_host.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_lapse.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/base/system_settings.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_snap.h"
#include "formats/autosave/auto_save.h"
#include "formats/autosave/auto_save_canvas.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

using namespace vesk;

namespace {

// Numbers the 20 ms tick's debug lines.
int gActCount = 0;

// The last document id handed out in this run; ids grow strictly within it.
uint64_t gLastDocumentId = 0;
WidgetCanvas::TSecondsClock gIdClock = nullptr;

uint64_t NowSeconds()
{
    return gIdClock ? gIdClock() : uint64_t(std::time(nullptr));
}

QString Q(const nstring& s)
{
    return QString::fromStdString(nstring_to_utf8(s));
}

bool FileExists(const nstring& path)
{
    return QFileInfo::exists(Q(path));
}

// Claims a side file by creating it exclusively: false when it exists already (another document of this or
// another running instance owns the id) or cannot be made.
bool ClaimFile(const nstring& path)
{
    const int fd = ::open(nstring_to_utf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void RemoveFile(const nstring& path)
{
    if (!path.empty() && FileExists(path)) QFile::remove(Q(path));
}

int64_t OnVormelButton(CDovidViewOverlayButton*)
{
    NCanvasShareButton(0);
    return 0;
}

int64_t OnPixivButton(CDovidViewOverlayButton*)
{
    NCanvasShareButton(1);
    return 0;
}

} // namespace

void WidgetCanvas::SetIdClock(TSecondsClock clock)
{
    gIdClock = clock;
}

QString WidgetCanvas::Str(int id)
{
    return Trans_StrChild(id);
}

int GetTouchType(const QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->buttons() == Qt::RightButton) return 5;
    if (event->button() == Qt::MiddleButton || event->buttons() == Qt::MiddleButton) return 4;
    return 3;
}

WidgetCanvas::WidgetCanvas(QWidget* parent, VormelData* data) : QWidget(parent)
{
    NInitCanvasResources();
    OpenImageQt(&mShareButtonImage, utf8_to_nstring(":/images/kestvormel32.png"));
    OpenImageQt(&mPixivButtonImage, utf8_to_nstring(":/images/pixiv32.png"));
    const double scale = devicePixelRatioF();
    for (CImage32* image : {&mShareButtonImage, &mPixivButtonImage}) {
        image->RevertPremultipliedAlpha();
        CDovid::ApplyUIMag(image, scale);
    }
    mLapseIndicatorImage.Resize(mShareButtonImage.Width(), mShareButtonImage.Height());
    mLapseIndicatorImage.Fill(TBpp32::FromWord(0));
    InitData(data);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void WidgetCanvas::InitData(VormelData* data)
{
    if (mCanvas) return;
    // Every canvas stands on a document: with no free slot (or a document the manager does not hold) the
    // widget stays an empty shell, which its maker drops.
    if (data ? AM()->ReferenceCount(data) == 0 : !AM()->CanCreateData()) {
        qWarning("WidgetCanvas: no document for a new canvas (%s)",
                 data ? "the document is not open" : "every document slot is taken");
        return;
    }
    if (data) {
        mCanvas = std::make_unique<VormelCanvas>(AM(), data);
    } else {
        mCanvas = std::make_unique<VormelCanvas>(AM());
        AssignDocumentId();
    }

    std::vector<CDovidViewOverlayButton>& buttons = mCanvas->View()->Aux()->OverlayButtons().items;
    CDovidViewOverlayButton share;
    share.image.Copy(&mShareButtonImage);
    share.buttonCallback = &OnVormelButton;
    buttons.push_back(share);
    CDovidViewOverlayButton pixiv;
    pixiv.image.Copy(&mPixivButtonImage);
    pixiv.buttonCallback = &OnPixivButton;
    buttons.push_back(pixiv);
    CDovidViewOverlayButton lapse;
    lapse.image.Copy(&mLapseIndicatorImage);
    buttons.push_back(lapse);

    mThread.reset(NCanvasThreadCreate(mCanvas.get()));
    // The material bar's properties button is pressed on the input thread under the drawing lock; its dialog
    // is posted to this widget's thread and runs once the press has returned.
    mCanvas->Event()->SetMaterialPropertyCallback(
        [this] { QMetaObject::invokeMethod(this, &WidgetCanvas::onMaterialProperty, Qt::QueuedConnection); });

    mCursorKind = -1;
    mCursorMouseDown = false;
    mCurveUiHover = false;
    mBrushCircleCentre = false;
    mBrushCircleCentreSize = 0;
    setMouseTracking(true);

    LoadCursorKV();

    mHScrollBar = new QScrollBar(Qt::Horizontal, this);
    mVScrollBar = new QScrollBar(Qt::Vertical, this);
    mHoverReader = new QObject(this);
    for (QScrollBar* bar : {mHScrollBar, mVScrollBar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::sliderMoved, this, &WidgetCanvas::onScrollBarMoved);
        connect(bar, &QScrollBar::sliderReleased, this, &WidgetCanvas::onScrollBarReleased);
        connect(bar, &QScrollBar::actionTriggered, this, &WidgetCanvas::onScrollAction);
    }
    mCanvas->View()->SetScrollBar(mHScrollBar, mVScrollBar);
    mScrollBarChanged = false;

    if (data) NCanvasAfterInitialize(this);

    mCoarseTimerId = startTimer(100, Qt::CoarseTimer);
    mBrushTimer.setSingleShot(false);
    mBrushTimer.setInterval(20);
    mBrushTimer.setTimerType(Qt::PreciseTimer);
    connect(&mBrushTimer, &QTimer::timeout, this, &WidgetCanvas::timerBrush);
    mBrushTimer.start();
}

// Seconds, or one more than the last id when the clock has not moved on; an id that another live document
// holds or whose auto-save files exist already is skipped. The id is held by a lock for the document's life
// and its side file is made exclusively, so that a second running instance or a clock set back never
// shares (or cleans up) another document's files.
void WidgetCanvas::AssignDocumentId()
{
    const nstring folder = NCanvasAutoSaveFolder();
    const bool claim = !folder.empty() && QFileInfo(Q(folder)).isDir();
    uint64_t id = NowSeconds();
    kv::CLiveIdClaim live;
    for (int tries = 0; tries < 100000; ++tries) {
        if (id <= gLastDocumentId) id = gLastDocumentId + 1;
        gLastDocumentId = id;
        if (!claim) break;
        live = kv::CLiveIdClaim(nstring_to_utf8(folder), uint32_t(id));
        const TAutoSaveFileNames names = AutoSaveFileNames(folder, id);
        if (live.Held() && !FileExists(names.autoSavePath) && ClaimFile(names.pathFile)) break;
        live.Release();
        ++id;
    }
    mCanvas->Data()->creationStamp = id;
    mCanvas->Data()->liveId = std::move(live);
}

void WidgetCanvas::AdoptDocumentId(uint32_t id, kv::CLiveIdClaim claim)
{
    if (!mCanvas) return;
    // The id this canvas was made with named no file but its empty side file; the document is the resumed
    // one's now.
    nstring qvz, side;
    AutoSavePath(qvz, side);
    if (DocumentId() != id && !FileExists(qvz)) RemoveFile(side);
    mCanvas->Data()->creationStamp = id;
    mCanvas->Data()->liveId = std::move(claim);
}

WidgetCanvas::~WidgetCanvas()
{
    if (mCanvas) {
        VormelData* data = mCanvas->Data();
        DovidPXVAutoSave* autoSave = data->AutoSave();
        if (!IsEdited() && LastVDReference() && autoSave) {
            const bool attached = autoSave->Attached();
            const bool discard = autoSave->DiscardOnClose();
            const nstring qvz = autoSave->AutoSavePath();
            mCanvas->CloseAutoSaveAsFinalize();
            if (attached) {
                if (discard)
                    RemoveFile(qvz);
                else
                    MoveAutoSaveQvzToBackup();
            }
        }
        // A side file claimed for the id but never joined by an auto-save file names nothing to recover.
        if (LastVDReference() && autoSave && !autoSave->Attached() && autoSave->AutoSavePath().empty() &&
            mAutoSaveEnabled) {
            nstring qvz, side;
            AutoSavePath(qvz, side);
            if (!FileExists(qvz)) RemoveFile(side);
        }
    }
    mBrushTimer.stop();
    mThread.reset();
    mCanvas.reset();
}

bool WidgetCanvas::IsEdited() const
{
    return (mCanvas && mCanvas->Data()->Undo()->EditCount() != 0) || mEdited;
}

bool WidgetCanvas::LastVDReference() const
{
    return mCanvas && mCanvas->Manager()->ReferenceCount(mCanvas->Data()) == 1;
}

void WidgetCanvas::FreeAC()
{
    mThread.reset();
    mCanvas.reset();
}

uint64_t WidgetCanvas::DocumentId() const
{
    return mCanvas ? mCanvas->Data()->creationStamp : 0;
}

QString WidgetCanvas::AutoSaveFolder() const
{
    return QString::number(uint32_t(DocumentId()));
}

void WidgetCanvas::AutoSavePath(nstring& qvzPath, nstring& pathFile) const
{
    const TAutoSaveFileNames names = AutoSaveFileNames(NCanvasAutoSaveFolder(), DocumentId());
    qvzPath = names.autoSavePath;
    pathFile = names.pathFile;
}

void WidgetCanvas::CleanAutoSavePath(nstring& qvzPath, nstring& pathFile)
{
    AutoSavePath(qvzPath, pathFile);
    RemoveFile(qvzPath);
    RemoveFile(pathFile);
}

void WidgetCanvas::DisableAutoSave()
{
    if (mAutoSaveEnabled && mCanvas) {
        mCanvas->Data()->AutoSave()->Detach(mCanvas->Engine());
        nstring qvz, side;
        CleanAutoSavePath(qvz, side);
    }
    mAutoSaveEnabled = false;
}

void WidgetCanvas::MoveAutoSaveQvzToBackup()
{
    if (!mCanvas) return;
    const nstring path = mCanvas->Data()->AutoSave()->AutoSavePath();
    if (path.empty() || !FileExists(path)) return;
    NCanvasMoveToBackup(path);
}

CRasterizeOption WidgetCanvas::GetRasterizeOption() const
{
    CRasterizeOption option;
    option.Solo = mCanvas && mCanvas->Engine()->SoloMode() ? 1 : 0;
    return option;
}

bool WidgetCanvas::fileSave()
{
    const QString name = QString::fromStdWString(mCanvas->Engine()->FileName());
    if (name == QLatin1String("Untitled") || QFileInfo(name).suffix().toLower() == QLatin1String("qvz"))
        return fileSaveAs();
    return fileSaveTo(name, false, true, true);
}

void WidgetCanvas::updateCanvasCaption()
{
    NCanvasUpdateWindowTitle(this);
}

void WidgetCanvas::updateStatusCaption()
{
    NCanvasUpdateStatusTitle();
}

void WidgetCanvas::updateSizeCache()
{
    if (mCanvas->MouseDown()) return;
    const uint64_t t0 = NTick();
    if (mCanvas->UpdateSizeCache()) {
        NCanvasAddBench(QString());
        NCanvasAddBench(QStringLiteral("UpdateSizeCache: %1 [ms]").arg(NTick() - t0));
    }
}

void WidgetCanvas::updateSizeCacheForce()
{
    const uint64_t t0 = NTick();
    mCanvas->UpdateSizeCacheForce();
    NCanvasAddBench(QString());
    NCanvasAddBench(QStringLiteral("UpdateSizeCacheForce: %1 [ms]").arg(NTick() - t0));
}

void WidgetCanvas::timerBrush()
{
    VormelCanvasThread* t = mThread.get();
    if (!t || !NCanvasThreadEnabled(t)) return;
    if (NCanvasThreadDone(t)) {
        NCanvasAddDebug(QStringLiteral("[%1] ACT Timer Done").arg(gActCount++));
        NCanvasAddDebug(QString());
        NCanvasThreadSetDone(t, false);
        mCanvas->QtCheckRepaint(this);
        NCanvasDovidUpdate(NCanvasThreadDovidUpdate(t));
    } else if (NCanvasThreadBrushing(t)) {
        mCanvas->QtCheckRepaint(this);
        NCanvasAddDebug(QStringLiteral("[%1] ACT Timer -> %2/%3")
                            .arg(gActCount++)
                            .arg(NCanvasThreadQueueIndex(t))
                            .arg(NCanvasThreadQueueSize(t)));
    }
}

void WidgetCanvas::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mCoarseTimerId || !mCanvas) return;
    int touches = 0;
    {
        // The input thread changes the pointer records under the drawing lock.
        auto lock = LockDrawing(mCanvas->Engine());
        touches = mCanvas->GetTouchCount();
    }
    if (touches >= 2) {
        NCanvasAddDebug(QStringLiteral("WidgetCanvas::timerEvent return"));
        return;
    }
    // A long command that reports progress runs this tick on the thread that may hold the document lock,
    // while its pool tasks rewrite the layers: the tick composes nothing until it ends, then checks what
    // waits to be shown.
    if (!NCanvasReaders::MayRead(mCanvas->Event(), this, [this] {
            if (mCanvas) mCanvas->QtCheckRepaint(this);
        }))
        return;
    bool longHold = false, repaint = false;
    const int32_t flags = mCanvas->OnTimer(longHold, repaint);
    if (longHold) NCanvasAddDebug(QStringLiteral("Long Hold"));
    if (flags != 0) {
        NCanvasDovidUpdate(flags);
        NCanvasAddDebug(QStringLiteral("WidgetCanvas::timerEvent::dovidUpdate"));
    }
    if (repaint) {
        mCanvas->QtCheckRepaint(this);
        NCanvasAddDebug(QStringLiteral("WidgetCanvas::timerEvent::checkRep"));
    }
    NCanvasLapseTick(this);
    if (mScrollBarChanged) {
        mCanvas->View()->EffectScrollBar();
        onUpdate();
        NCanvasDovidUpdate(DOVID_UPDATE_NAVI);
        mScrollBarChanged = false;
        NCanvasAddDebug(QStringLiteral("WidgetCanvas::timerEvent::mScrollBarChanged"));
    }
}

void WidgetCanvas::applyScrollBars()
{
    mCanvas->View()->EffectScrollBar();
    onUpdate();
    NCanvasDovidUpdate(DOVID_UPDATE_NAVI);
}

void WidgetCanvas::onScrollBarMoved(int)
{
    applyScrollBars();
}

void WidgetCanvas::scrollBarChanged()
{
    applyScrollBars();
}

void WidgetCanvas::onScrollBarReleased()
{
    mScrollBarChanged = true;
}

void WidgetCanvas::onScrollAction(int action)
{
    mScrollBarChanged = true;
    NCanvasAddDebug(QStringLiteral("onScrollAction: %1").arg(action));
}

void WidgetCanvas::onResize()
{
    NCanvasAddDebug(QStringLiteral("WidgetCanvas::onResize()"));
    if (!mCanvas) return;
    CDovidView* view = mCanvas->View();
    if (mCanvas->Engine()->Working() || NCanvasThreadProcessing(mThread.get())) return;
    if (NCanvasCentralProcessing()) {
        view->DisplayView();
        return;
    }
    const uint64_t t0 = NTick();
    const double r = devicePixelRatioF();

    const bool transforming = view->Floating()->TransformMode() != 0;
    if (!transforming || NCanvasTakeResizedDuringTransform() || mViewDeviceWidth <= 0) {
        mViewDeviceWidth = int(width() * r);
        mViewDeviceHeight = int(height() * r);
    }
    const int s = CDovid::MagInt(20);
    mVScrollBar->setGeometry(width() - s, 0, s, std::max(0, height() - s));
    mHScrollBar->setGeometry(0, height() - s, width(), s);

    const int vw = std::max(1, mViewDeviceWidth - s);
    const int vh = std::max(1, mViewDeviceHeight - s);
    CDovidViewAux::g_devicePixelRatio = r;
    view->Event()->OnResize(vw, vh);
    view->InitScrollBar();

    // Overlay buttons, in device pixels.
    std::vector<CDovidViewOverlayButton>& buttons = view->Aux()->OverlayButtons().items;
    const bool rulers = mCanvas->Manager()->System()->rulerShown != 0;
    const int m = CDovid::MagInt(8, r);
    int top = m + (rulers ? CDovid::MagInt(20, r) : 0);
    if (buttons.size() >= 3) {
        CDovidViewOverlayButton& share = buttons[0];
        const int x = mViewDeviceWidth - s - m - share.image.Width();
        share.rect = NRECT(x, top, share.image.Width(), share.image.Height());
        share.visible = NCanvasSetting(TCanvasSetting::ShowVormelButton);
        if (share.visible) top += m + share.image.Height();
        CDovidViewOverlayButton& pixiv = buttons[1];
        pixiv.rect = NRECT(x, top, pixiv.image.Width(), pixiv.image.Height());
        pixiv.visible = NCanvasSetting(TCanvasSetting::ShowPixivButton);
        CDovidViewOverlayButton& lapse = buttons[2];
        const int d = int(r * (rulers ? 4 : 8));
        const int a = rulers ? CDovid::MagInt(35, r) : 0;
        const int b = rulers ? CDovid::MagInt(20, r) : 0;
        lapse.rect = NRECT(d + a, d + b, lapse.image.Width(), lapse.image.Height());
        lapse.visible = true;
    }

    onUpdate();
    NCanvasSetFpsMs(int(NTick() - t0));
    NCanvasUpdateStatusTitle();
}

void WidgetCanvas::resizeEvent(QResizeEvent*)
{
    onResize();
    if (!mCanvas) return;
    // The pointer's hover at the middle reads the document (its layers, their strokes): a resize that comes
    // in while a long command's tasks write it hovers once the command has ended.
    const auto hover = [this] {
        if (!mCanvas) return;
        CStylusParam pen;
        pen.pressure = 0;
        mCanvas->OnTouchMove(width() / 2, height() / 2, pen, 0, VormelCanvas::TouchMouseLeft);
    };
    if (NCanvasReaders::MayRead(mCanvas->Event(), mHoverReader, hover)) hover();
}

void WidgetCanvas::enterEvent(QEnterEvent*)
{
    if (!mCanvas) return;
    mCanvas->View()->SetCursorInside(true);
    if (!NCanvasThreadProcessing(mThread.get())) update();
    mCanvas->Event()->ClearKeyState();
    setFocus(Qt::OtherFocusReason);
    updateCursorPos();
    updateCursorForce();
}

void WidgetCanvas::leaveEvent(QEvent*)
{
    if (!mCanvas) return;
    mCanvas->View()->SetCursorInside(false);
    if (!NCanvasThreadProcessing(mThread.get())) update();
    updateCursorPos();
    updateCursorForce();
}

void WidgetCanvas::updateCursorPos()
{
    mCursorGlobalPos = QCursor::pos();
    mCursorLocalPos = mapFromGlobal(mCursorGlobalPos);
    const int barW = mVScrollBar ? mVScrollBar->width() : 0;
    const int barH = mHScrollBar ? mHScrollBar->height() : 0;
    const bool on = mCursorLocalPos.x() >= 0 && mCursorLocalPos.x() < width() - barW &&
                    mCursorLocalPos.y() >= 0 && mCursorLocalPos.y() < height() - barH;
    if (!on && mCursorOnCanvas) setCursor(Qt::ArrowCursor);
    mCursorOnCanvas = on;
}

void WidgetCanvas::endLapseAfterClose()
{
    NCanvasLapseEndAfterClose(this);
}

void WidgetCanvas::onMaterialProperty()
{
    if (!mCanvas) return;
    if (CMainServices* m = MainServices()) m->showMaterialProperty();
    // The release of the press that opened the dialog went to the dialog: the press is ended here.
    const int32_t flags = mThread->OnTouchRelease(0, 0, CStylusParam(1.0), -1, VormelCanvas::TouchMouseLeft);
    mCanvas->QtCheckRepaint(this);
    NCanvasDovidUpdate(flags);
    cursorCheck();
}

// A document that goes while its transform runs takes the transform's strips with it: they act on the
// active canvas, and would otherwise stay on screen over whichever document comes next.
void WidgetCanvas::finishClose()
{
    if (mCanvas && mCanvas->View()->Floating()->TransformMode() != 0)
        if (CVormelHost* host = AQ()->Host()) host->HideTransformPanels();
    Q_EMIT closed(this);
}

void WidgetCanvas::closeEvent(QCloseEvent* event)
{
    NCanvasCancelPattern();
    if (!mCanvas) {
        event->accept();
        finishClose();
        return;
    }
    const bool preview = mCanvas->Event()->ModeFilter();
    if (preview || mCanvas->Engine()->Working() || NCanvasThreadProcessing(mThread.get())) {
        event->ignore();
        return;
    }
    if (!IsEdited()) {
        event->accept();
        finishClose();
        return;
    }
    const QString text =
        Str(0) + QStringLiteral("\n\n") + QString::fromStdWString(mCanvas->Engine()->FileName());
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QString(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        event->ignore();
        if (fileSave()) {
            event->accept();
            endLapseAfterClose();
        }
    } else if (answer == QMessageBox::No) {
        event->accept();
        if (mAutoSaveEnabled && LastVDReference()) {
            VormelData* data = mCanvas->Data();
            DovidPXVAutoSave* autoSave = data->AutoSave();
            const nstring qvz = autoSave->AutoSavePath();
            if (autoSave->Attached()) {
                try {
                    autoSave->UpdateAutoSaveFileForCopyBlocking(data->Engine(), data->Undo());
                } catch (const std::exception&) {
                    // The file keeps its last committed state; that is what goes to the backup folder.
                }
            }
            mCanvas->CloseAutoSaveAsFinalize();
            if (!qvz.empty() && FileExists(qvz)) NCanvasMoveToBackup(qvz);
        }
        endLapseAfterClose();
    } else {
        event->ignore();
    }
    if (event->isAccepted()) finishClose();
}
