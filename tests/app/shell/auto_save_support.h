// What the auto-save and painting tests of the main window share: a digest of what a canvas shows, a mouse
// stroke sent to a widget (and where a canvas shows an image point), and the window's own timers run on the
// test clock until a condition holds.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/string_convert.h"

namespace vesk::test {

// Points the program's auto-save and its backup at folders under base (ending in a separator), made ready as
// the program makes its own at start-up.
inline void UseAutoSaveFolders(const QString& base)
{
    AQ()->autosaveFolder = base + QStringLiteral("autosave/");
    AQ()->autosaveBackupFolder = base + QStringLiteral("autosave_backup/");
    PrepareAutoSaveFolder(utf8_to_nstring(QDir::cleanPath(AQ()->autosaveFolder).toStdString()));
    QDir().mkpath(AQ()->autosaveBackupFolder);
}

// SHA-1 of the canvas's picture flattened over white; empty when the picture cannot be made.
inline QByteArray CanvasPixelHash(WidgetCanvas* canvas)
{
    CDovidEngine* e = canvas->Canvas()->Engine();
    CImageTile32 tiles;
    if (!tiles.Resize(e->Width(), e->Height())) return QByteArray();
    CRasterizeOption opt;
    opt.SetBGColor(*e, TBpp32(0xFF, 0xFF, 0xFF, 0xFF));
    RasterizeFast(&tiles, nullptr, e, opt, nullptr);
    QImage image(e->Width(), e->Height(), QImage::Format_ARGB32);
    SetQtImage(tiles, image, e->Dpi());
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
        QCryptographicHash::Sha1);
}

// A left-button drag from one point to another in `moves` moves; hoverFirst: the pointer arrives at the
// start before the button goes down.
inline void MouseStroke(QWidget* w, QPointF from, QPointF to, int moves = 10, bool hoverFirst = false)
{
    const auto send = [w](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, w->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    if (hoverFirst) send(QEvent::MouseMove, from, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= moves; ++i)
        send(QEvent::MouseMove, from + (to - from) * (double(i) / moves), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The point of the canvas widget, in its own logical pixels, that shows image point p.
inline QPointF ImageToWidget(WidgetCanvas* c, QPointF p)
{
    double x = 0, y = 0;
    c->Canvas()->ImageToClient(p.x(), p.y(), x, y);
    return QPointF(x, y) / c->devicePixelRatioF();
}

// Runs the window's own timers, the test clock moving 200 ms a turn, until done says so; false when
// limitMs of real time pass first.
inline bool RunTicksUntil(const std::function<bool()>& done, int limitMs = 10000, int sliceMs = 20)
{
    QElapsedTimer real;
    real.start();
    while (!done()) {
        if (real.elapsed() > limitMs) return false;
        TestClock::Advance(200);
        QApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace vesk::test
