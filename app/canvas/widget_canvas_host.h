// What the canvas widget asks of the program around it: the main window's refresh, sinks and settings,
// the Qt glue's folders and titles, the input thread, and the hooks of the time-lapse and pattern
// parts. Gathered here so that the widget's own code reads as its steps; a step asked while no main window
// runs (a widget test) does nothing, and a save then reports failure.
#pragma once

#include <QString>

#include <cstdint>

#include "vesk/core/base.h"

class WidgetCanvas;

namespace vesk {
class CImage32;
class VormelCanvas;
class VormelCanvasThread;
} // namespace vesk

// The application's resources (cursor and button images); safe to call more than once.
void NInitCanvasResources();

// The main window.
void NCanvasDovidUpdate(int flags);
void NCanvasAddDebug(const QString& line);
void NCanvasAddBench(const QString& line);
void NCanvasSetDebug(int line, const QString& text);
// True while the debug dialog is shown; a pen sample's label is formatted only then.
bool NCanvasDebugShown();
// The stroke log panel under the document area: a line is kept only while the panel is shown, and the
// stroke listing is built only then.
void NCanvasAddStrokeLog(const QString& line);
bool NCanvasStrokeLogShown();
// Reads and clears the main window's resized-during-transform flag.
bool NCanvasTakeResizedDuringTransform();
// The document area runs a progress span.
bool NCanvasCentralProcessing();
// TrackPad: "env/macTrackPad" (native gestures and pixel scrolling), TrackPadPanInvert:
// "env/macTrackPadPanInvert".
enum class TCanvasSetting { ShowVormelButton, ShowPixivButton, HideBrushCursor, TrackPad, TrackPadPanInvert };
bool NCanvasSetting(TCanvasSetting setting);
// The share (0) and pixiv (1) overlay buttons of the active canvas.
void NCanvasShareButton(int which);

// The Qt glue: titles, frame time and the auto-save folders ("autosave/" and "autosave_backup/" of the
// data folder, each ending in a separator; empty while there is no data folder).
void NCanvasUpdateWindowTitle(WidgetCanvas* canvas);
void NCanvasUpdateStatusTitle();
void NCanvasSetFpsMs(int ms);
vesk::nstring NCanvasAutoSaveFolder();
vesk::nstring NCanvasBackupFolder();
// Moves an auto-save file into the backup folder.
void NCanvasMoveToBackup(const vesk::nstring& path);

// The input thread of a controller.
vesk::VormelCanvasThread* NCanvasThreadCreate(vesk::VormelCanvas* canvas);
void NCanvasThreadDelete(vesk::VormelCanvasThread* thread);
bool NCanvasThreadEnabled(const vesk::VormelCanvasThread* thread);
bool NCanvasThreadProcessing(const vesk::VormelCanvasThread* thread);
bool NCanvasThreadDone(const vesk::VormelCanvasThread* thread);
void NCanvasThreadSetDone(vesk::VormelCanvasThread* thread, bool done);
bool NCanvasThreadBrushing(const vesk::VormelCanvasThread* thread);
int NCanvasThreadDovidUpdate(const vesk::VormelCanvasThread* thread);
int NCanvasThreadQueueIndex(const vesk::VormelCanvasThread* thread);
int NCanvasThreadQueueSize(const vesk::VormelCanvasThread* thread);

// Hooks of the opening, saving, export, time-lapse and pattern parts. An empty path asks for the
// time-lapse file.
void NCanvasAfterInitialize(WidgetCanvas* canvas);
void NCanvasLapseBegin(WidgetCanvas* canvas, const QString& path);
void NCanvasLapseEnd(WidgetCanvas* canvas, bool offer);
void NCanvasSaveThumbAuto(WidgetCanvas* canvas);
void NCanvasLapseTick(WidgetCanvas* canvas);
void NCanvasLapseEndAfterClose(WidgetCanvas* canvas);
void NCanvasCancelPattern();
// The canvas's document through the colour management of the canvas (and its grey view): image is
// changed in place; nothing happens without a canvas or an image.
void NCanvasApplyCMS(WidgetCanvas* canvas, vesk::CImage32* image);
