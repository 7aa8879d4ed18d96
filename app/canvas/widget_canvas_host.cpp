// The canvas widget's calls into the rest of the program.
#include "app/canvas/widget_canvas_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/app_resources.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/main_services.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

void NInitCanvasResources()
{
    NInitAppResources();
}

void NCanvasDovidUpdate(int flags)
{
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
bool NCanvasTakeResizedDuringTransform()
{
    return false;
}
bool NCanvasCentralProcessing()
{
    return false;
}
bool NCanvasSetting(TCanvasSetting setting)
{
    return setting != TCanvasSetting::HideBrushCursor;
}
void NCanvasShareButton(int) {}

void NCanvasUpdateWindowTitle(WidgetCanvas*) {}
void NCanvasUpdateStatusTitle() {}
void NCanvasSetFpsMs(int) {}
nstring NCanvasAutoSaveFolder()
{
    return utf8_to_nstring(AQ()->autosaveFolder.toStdString());
}
nstring NCanvasBackupFolder()
{
    return utf8_to_nstring(AQ()->autosaveBackupFolder.toStdString());
}

void NCanvasMoveToBackup(const nstring& path)
{
    const QString folder = QString::fromStdString(nstring_to_utf8(NCanvasBackupFolder()));
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    const QString from = QString::fromStdString(nstring_to_utf8(path));
    const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
    if (QFileInfo::exists(to)) QFile::remove(to);
    QFile::rename(from, to);
}

VormelCanvasThread* NCanvasThreadCreate(VormelCanvas*)
{
    return nullptr;
}
void NCanvasThreadDelete(VormelCanvasThread*) {}
bool NCanvasThreadEnabled(const VormelCanvasThread*)
{
    return false;
}
bool NCanvasThreadProcessing(const VormelCanvasThread*)
{
    return false;
}
bool NCanvasThreadDone(const VormelCanvasThread*)
{
    return false;
}
void NCanvasThreadSetDone(VormelCanvasThread*, bool) {}
bool NCanvasThreadBrushing(const VormelCanvasThread*)
{
    return false;
}
int NCanvasThreadDovidUpdate(const VormelCanvasThread*)
{
    return 0;
}
int NCanvasThreadQueueIndex(const VormelCanvasThread*)
{
    return 0;
}
int NCanvasThreadQueueSize(const VormelCanvasThread*)
{
    return 0;
}

void WidgetCanvas::TThreadDeleter::operator()(VormelCanvasThread* thread) const
{
    NCanvasThreadDelete(thread);
}

void NCanvasAfterInitialize(WidgetCanvas*) {}
bool NCanvasSaveAs(WidgetCanvas*)
{
    return false;
}
bool NCanvasSaveTo(WidgetCanvas*, const QString&, bool, bool, bool)
{
    return false;
}
void NCanvasLapseTick(WidgetCanvas*) {}
void NCanvasLapseEndAfterClose(WidgetCanvas*) {}
void NCanvasCancelPattern() {}
