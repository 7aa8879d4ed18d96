#include "app/shell/tablet_application.h"

#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include "app/shell/main_window.h"
#include "app/shell/shell_globals.h"
#include "vesk/core/file.h"

TabletApplication::TabletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TabletApplication::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FileOpen: {
        const QString path = static_cast<QFileOpenEvent*>(e)->file();
        if (m_mainWindow && m_mainWindow->startupDone()) {
            // Opened at once by the image opener, its folder becoming the open folder; until that opener
            // exists a request after start-up has nowhere to go.
        } else {
            // Only the last request before the delayed start survives; the delayed start opens it.
            gMacOpenParam = path;
        }
        return true;
    }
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
