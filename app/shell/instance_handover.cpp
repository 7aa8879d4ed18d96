#include "app/shell/instance_handover.h"

#include <QApplication>
#include <QFile>
#include <QFileOpenEvent>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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
    if (role == kv::CSingleInstance::TRole::HandedOver) {
        // Said where the start was asked for: from a terminal (a fresh build started beside the installed
        // copy, say) a start that ends at once would otherwise look like one that did nothing.
        std::fprintf(stderr, "Handed over to the running Kestvormel, pid %d.\n", instance.PrimaryPid());
        return true;
    }
    // Without a display of its own there is nobody to hand to; any other reason is worth a line.
    if (role == kv::CSingleInstance::TRole::Alone && !key.isEmpty())
        qWarning("Running on its own, beside any other instance: %s", instance.Reason().c_str());
    return false;
}

namespace {

// The requests of later starts, from the server's thread to the UI thread. Only plain paths cross, under
// the inbox's own lock; the server wakes the UI thread with a queued call that carries nothing (Qt makes
// and frees its event itself), and the open-file events are made, posted and freed on the UI thread, as
// every other event of the application is. An object or event made on the server's thread and read on the
// UI thread would be ordered by Qt's event queue alone, whose lock the thread checker cannot see.
class COpenRequestInbox : public QObject
{
    Q_OBJECT
public:
    explicit COpenRequestInbox(TabletApplication* app) : QObject(app), app_(app) {}

    // The server's thread: one start's files (none: a bare start, which only raises the window).
    void Post(const std::vector<std::string>& paths)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(paths);
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }

    // The UI thread: each request's files as open-file events, then the window to the front, both behind
    // whatever the queue holds already, so that the files open before the window comes up, in the order
    // they were asked for. One wake-up may find several requests, or none when an earlier one took them.
    Q_INVOKABLE void deliver()
    {
        std::vector<std::vector<std::string>> requests;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests.swap(pending_);
        }
        for (const std::vector<std::string>& paths : requests) {
            for (const std::string& path : paths)
                QCoreApplication::postEvent(app_, new QFileOpenEvent(QFile::decodeName(path.c_str())));
            QMetaObject::invokeMethod(this, &COpenRequestInbox::raiseWindow, Qt::QueuedConnection);
        }
    }

private:
    void raiseWindow()
    {
        QWidget* window = app_->mainWindow();
        if (!window) return;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
        // A file that could not be opened has left its warning (or a question) open, and this raise runs in
        // that box's own event loop: the box goes back on top, or where no window manager keeps dialogs over
        // their window it stays hidden under it while it holds the input, and the program looks frozen.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
            modal->raise();
            modal->activateWindow();
        }
    }

    TabletApplication* const app_;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> pending_;
};

} // namespace

void NServeOpenRequests(kv::CSingleInstance& instance, TabletApplication& app)
{
    // The inbox goes with the application, which outlives the answering: main stops it before the
    // application object goes.
    auto* inbox = new COpenRequestInbox(&app);
    instance.Serve([inbox](const std::vector<std::string>& paths) { inbox->Post(paths); });
}

QString NDisplayOption(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return QFile::decodeName(argv[i + 1]);
    return QString();
}

#include "instance_handover.moc"
