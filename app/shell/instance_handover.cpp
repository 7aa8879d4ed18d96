#include "app/shell/instance_handover.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>

#include <cstring>

#include "app/shell/main_window.h"
#include "app/shell/tablet_application.h"
#include "platform/singleinstance/live_lock.h"

QString NInstanceKey(const QString& x11Display)
{
    const QString display = x11Display.isEmpty() ? qEnvironmentVariable("DISPLAY") : x11Display;
    return QString::fromStdString(kv::NDisplayKey(QGuiApplication::platformName().toStdString(),
                                                  display.toStdString(),
                                                  qEnvironmentVariable("WAYLAND_DISPLAY").toStdString()));
}

bool NHandOverToRunningProgram(kv::CSingleInstance& instance, const QStringList& paths, const QString& key)
{
    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(QFile::encodeName(path).toStdString());
    const std::string folder = key.isEmpty() ? std::string() : kv::NPrivateRuntimeFolder();
    const kv::CSingleInstance::TRole role = instance.Start(folder, key.toStdString(), files);
    if (role == kv::CSingleInstance::TRole::HandedOver) return true;
    // Without a display of its own there is nobody to hand to; any other reason is worth a line.
    if (role == kv::CSingleInstance::TRole::Alone && !key.isEmpty())
        qWarning("Running on its own, beside any other instance: %s", instance.Reason().c_str());
    return false;
}

void NServeOpenRequests(kv::CSingleInstance& instance, TabletApplication& app)
{
    // The application outlives the answering: main stops it before the application object goes.
    TabletApplication* target = &app;
    instance.Serve([target](const std::vector<std::string>& paths) {
        // The server's own thread: events and queued calls are the thread-safe way onto the UI thread.
        for (const std::string& path : paths)
            QCoreApplication::postEvent(target, new QFileOpenEvent(QFile::decodeName(path.c_str())));
        QMetaObject::invokeMethod(
            target,
            [target] {
                QWidget* window = target->mainWindow();
                if (!window) return;
                window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                window->show();
                window->raise();
                window->activateWindow();
            },
            Qt::QueuedConnection);
    });
}

QString NDisplayOption(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return QFile::decodeName(argv[i + 1]);
    return QString();
}
