#include "app/shell/tablet_application.h"

#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QUrl>

#include "app/commands/main_misc.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "vesk/core/file.h"

TabletApplication::TabletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TabletApplication::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FileOpen:
        NRequestOpen(m_mainWindow, static_cast<QFileOpenEvent*>(e)->file());
        return true;
    case QEvent::TabletLeaveProximity:
        if (m_mainWindow) m_mainWindow->onTabletLeave();
        return true;
    case QEvent::TabletEnterProximity: {
        const QPointingDevice* device = static_cast<QTabletEvent*>(e)->pointingDevice();
        const bool eraser = device && device->pointerType() == QPointingDevice::PointerType::Eraser;
        if (m_mainWindow) m_mainWindow->onTabletEnter(eraser);
        return true;
    }
    default:
        return QApplication::event(e);
    }
}

void NRequestOpen(MainWindow* window, const QString& path)
{
    if (path.isEmpty()) return;
    if (window && window->startupDone())
        MainMisc::OpenImage(path, true, false);
    else
        gMacOpenParam << path;
}

void NOpenParkedRequests()
{
    // An open can ask a question, whose event loop may bring further requests: they join the queue.
    while (!gMacOpenParam.isEmpty())
        MainMisc::OpenImage(gMacOpenParam.takeFirst(), true, false);
}

QString NCommandLinePath(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return argument.isEmpty() ? argument : QFileInfo(argument).absoluteFilePath();
}

std::optional<Qt::HighDpiScaleFactorRoundingPolicy> NReadRoundingPolicy(const QString& path)
{
    const vesk::nstring native = path.toStdWString();
    if (path.isEmpty() || !vesk::IsFileExists(native)) return std::nullopt;
    vesk::CFileSeek file;
    if (!file.OpenRead(native)) return std::nullopt;
    uint8_t byte = 0;
    if (!file.Read(&byte, 1)) return std::nullopt;
    if (byte == 0 || byte > 5) byte = 5;
    return Qt::HighDpiScaleFactorRoundingPolicy(byte);
}

void NApplyRoundingPolicy(const QString& path)
{
    if (const auto policy = NReadRoundingPolicy(path))
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(*policy);
}
