// The canvas widget's calls into the rest of the program.
#include "app/canvas/widget_canvas_host.h"

#include <QDateTime>
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_lapse.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/app_resources.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

using namespace vesk;

// Gives the canvas widget plain functions for reaching the main services, the application object,
// the debug output, the canvas thread and the time-lapse, so that its own code need not include
// their headers. Calls to the main services test the pointer first and do nothing, or return a
// default, when it is null; calls through AQ() make no such test. The time-lapse recorder belongs
// to the widget and is created on first use, while starting and ending a recording goes through
// the main services.
void NInitCanvasResources()
{
    NInitAppResources();
}

void NCanvasDovidUpdate(int flags)
{
    // Without main services the flags are dropped, not kept for later.
    if (CMainServices* m = MainServices()) m->dovidUpdate(flags);
}
void NCanvasAddDebug(const QString& line)
{
    NAddDebug(line);
}
void NCanvasAddBench(const QString& line)
{
    NAddBench(line);
}
void NCanvasSetDebug(int line, const QString& text)
{
    NSetDebug(line, text);
}
bool NCanvasDebugShown()
{
    return NDebugShown();
}
void NCanvasAddStrokeLog(const QString& line)
{
    NAddStrokeLog(line);
}
bool NCanvasStrokeLogShown()
{
    return NStrokeLogShown();
}
bool NCanvasTakeResizedDuringTransform()
{
    CMainServices* m = MainServices();
    return m && m->takeResizedDuringTransform();
}
bool NCanvasCentralProcessing()
{
    CMainServices* m = MainServices();
    return m && m->isCentralProcessing();
}
// With no main services the answers are fixed defaults: both share buttons shown and the track pad
// on, but the brush cursor not hidden and panning not inverted.
bool NCanvasSetting(TCanvasSetting setting)
{
    CMainServices* m = MainServices();
    switch (setting) {
    case TCanvasSetting::ShowVormelButton:
        return !m || m->showVormelButton();
    case TCanvasSetting::ShowPixivButton:
        return !m || m->showPixivButton();
    case TCanvasSetting::HideBrushCursor:
        return m && m->hideBrushCursor();
    case TCanvasSetting::TrackPad:
        return !m || m->trackPad();
    case TCanvasSetting::TrackPadPanInvert:
        return m && m->trackPadPanInvert();
    }
    return false;
}
void NCanvasShareButton(int which)
{
    CMainServices* m = MainServices();
    // The menu opens on the canvas that AC() returns, which may be none. A value of 0 means the
    // Vormel button; any other value means the Pixiv one.
    WidgetCanvas* canvas = m ? m->AC() : nullptr;
    if (!canvas) return;
    if (which == 0)
        canvas->onVormelButton();
    else
        canvas->onPixivButton();
}

void NCanvasUpdateWindowTitle(WidgetCanvas* canvas)
{
    AQ()->updateWindowTitle(canvas);
}
void NCanvasUpdateStatusTitle()
{
    AQ()->updateStatusTitle();
}
void NCanvasSetFpsMs(int ms)
{
    // Negative times are raised to 0 before the conversion, as -1 would otherwise wrap to a huge
    // unsigned number.
    AQ()->setFpsMs(uint64_t(std::max(ms, 0)));
}
nstring NCanvasAutoSaveFolder()
{
    // The text passes through UTF-8, which keeps non-Latin folder names intact.
    return utf8_to_nstring(AQ()->autosaveFolder.toStdString());
}
nstring NCanvasBackupFolder()
{
    return utf8_to_nstring(AQ()->autosaveBackupFolder.toStdString());
}

void NCanvasMoveToBackup(const nstring& path)
{
    const QString folder = QString::fromStdString(nstring_to_utf8(NCanvasBackupFolder()));
    // If the move fails nothing was added to the backup folder, so the pruning is skipped.
    if (!NMoveFileIntoFolder(QString::fromStdString(nstring_to_utf8(path)), folder)) return;
    // The backup folder keeps only so many files; the auto-save service knows the rule.
    if (CMainServices* main = MainServices()) main->pruneAutoSaveBackups();
}

// The caller owns the returned thread and gives it back through NCanvasThreadDelete. It is bound
// to its canvas before anyone can queue an event on it.
VormelCanvasThread* NCanvasThreadCreate(VormelCanvas* canvas)
{
    // The thread starts itself on its first queued event.
    auto* t = new VormelCanvasThread();
    t->Set(canvas);
    return t;
}
void NCanvasThreadDelete(VormelCanvasThread* thread)
{
    delete thread;
}
bool NCanvasThreadEnabled(const VormelCanvasThread* thread)
{
    // In this and the following queries a null thread reads as idle: false for the states, 0 for
    // the flags and queue figures.
    return thread && thread->Enabled();
}
bool NCanvasThreadProcessing(const VormelCanvasThread* thread)
{
    return thread && thread->Processing();
}
bool NCanvasThreadDone(const VormelCanvasThread* thread)
{
    return thread && thread->Done();
}
void NCanvasThreadSetDone(VormelCanvasThread* thread, bool done)
{
    if (thread) thread->SetDone(done);
}
bool NCanvasThreadBrushing(const VormelCanvasThread* thread)
{
    return thread && thread->Brushing();
}
int NCanvasThreadDovidUpdate(const VormelCanvasThread* thread)
{
    return thread ? thread->DovidUpdate() : 0;
}
int NCanvasThreadQueueIndex(const VormelCanvasThread* thread)
{
    return thread ? int(thread->QueueIndex()) : 0;
}
int NCanvasThreadQueueSize(const VormelCanvasThread* thread)
{
    return thread ? int(thread->QueueSize()) : 0;
}

// Defined here, where the thread's full type is included, so the owning pointer can be used with
// the type merely declared.
void WidgetCanvas::TThreadDeleter::operator()(VormelCanvasThread* thread) const
{
    NCanvasThreadDelete(thread);
}

void NCanvasAfterInitialize(WidgetCanvas* canvas)
{
    canvas->AfterInitialize();
}
VormelLapse& WidgetCanvas::Lapse()
{
    // Created on first use and then kept. LapseRecording below only tests the pointer, so asking
    // whether a recording runs never creates a recorder.
    if (!mLapse) mLapse = std::make_unique<VormelLapse>();
    return *mLapse;
}
bool WidgetCanvas::LapseRecording() const
{
    return mLapse && mLapse->Recording();
}
void NCanvasLapseTick(WidgetCanvas* canvas)
{
    // Always-record: a ready canvas that records nothing starts a file of its own, named by the time.
    CMainServices* m = MainServices();
    if (m && m->timeLapseAlways() && canvas->mReady && !canvas->LapseRecording()) {
        const QString folder = m->timelapseFolder();
        // With no folder set, nothing is started and the next tick tries again. The name is exact
        // to the second, with the hour on the 24-hour clock.
        if (!folder.isEmpty()) {
            const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hhmmss")) +
                                 QStringLiteral(".png");
            m->timeLapseBegin(canvas, QDir(folder).filePath(name));
        }
    }
    // Asked again rather than joined by an else, so a recording begun just above takes its first
    // frame in the same tick.
    if (canvas->LapseRecording()) canvas->Lapse().Add(canvas->Canvas());
}
// With always-record on, the capture's own end (when the canvas goes) finishes the file unasked.
void NCanvasLapseEndAfterClose(WidgetCanvas* canvas)
{
    CMainServices* m = MainServices();
    // The explicit end is for recordings made with always-record off; the true asks timeLapseEnd
    // to make its offer.
    if (m && !m->timeLapseAlways() && canvas->LapseRecording()) m->timeLapseEnd(canvas, true);
}
void NCanvasLapseBegin(WidgetCanvas* canvas, const QString& path)
{
    if (CMainServices* m = MainServices()) m->timeLapseBegin(canvas, path);
}
void NCanvasLapseEnd(WidgetCanvas* canvas, bool offer)
{
    if (CMainServices* m = MainServices()) m->timeLapseEnd(canvas, offer);
}
void NCanvasSaveThumbAuto(WidgetCanvas* canvas)
{
    if (CMainServices* m = MainServices()) m->saveThumbAuto(canvas);
}
void NCanvasApplyCMS(WidgetCanvas* canvas, CImage32* image)
{
    if (!canvas || !image || !canvas->Canvas()) return;
    CDovidEngine* e = canvas->Canvas()->Engine();
    // Colour management is applied first and the grey filter second, so the grey view is made from
    // the corrected colours. The image is changed in place.
    CDovidControl::ApplyCMS(e->CMS(), image);
    if (e->GreyView()) image->Filter(FilterGrey, TBpp32());
}
void NCanvasCancelPattern()
{
    if (CMainServices* m = MainServices()) m->patternCancel();
}
