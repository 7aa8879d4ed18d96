// The toolkit side of wait_cursor.cpp: the busy cursor on Qt's override-cursor stack.
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <atomic>
#include <mutex>

namespace vesk::qtside {

namespace {

QGuiApplication* GuiApp()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool OnUiThread(const QGuiApplication* app)
{
    return QThread::currentThread() == app->thread();
}

// The override-cursor stack belongs to the UI thread. Other threads (a pool task that rasterises a layer,
// the canvas's input thread) only count what they ask for, and wake the UI thread with a bare event that
// carries nothing: no memory of theirs is handed over through the toolkit's queue, whose locks the thread
// checker cannot see.
std::atomic<int> gAsked{0}; // pushes less pops asked off the UI thread and not applied yet

void ApplyAsked()
{
    for (int n = gAsked.exchange(0, std::memory_order_acq_rel); n != 0; n += n > 0 ? -1 : 1) {
        if (n > 0)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    }
}

// Lives on the UI thread and applies what was asked at each wake-up. It gets the move to the UI thread on
// the thread that made it, which must not touch the cursor.
class CAskedCursors : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) ApplyAsked();
        return QObject::event(e);
    }
};

void Ask(QGuiApplication* app, int step)
{
    static std::mutex made;
    static CAskedCursors* receiver = nullptr;
    gAsked.fetch_add(step, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> lock(made);
    if (receiver == nullptr) {
        // Made once for the process by whichever thread asks first, and handed to the UI thread.
        receiver = new CAskedCursors;
        receiver->moveToThread(app->thread());
    }
    // The wake-up is made by the toolkit (a copy it allocates itself), as its own queued calls are: every
    // filter of the application reads the events it passes on the UI thread.
    const QEvent wake(QEvent::User);
    QCoreApplication::postEvent(receiver, wake.clone());
}

} // namespace

void PushWaitCursor()
{
    QGuiApplication* app = GuiApp();
    if (app == nullptr) return;
    if (OnUiThread(app)) {
        ApplyAsked();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        Ask(app, 1);
    }
}

void PopWaitCursor()
{
    QGuiApplication* app = GuiApp();
    if (app == nullptr) return;
    if (OnUiThread(app)) {
        ApplyAsked();
        QGuiApplication::restoreOverrideCursor();
    } else {
        Ask(app, -1);
    }
}

} // namespace vesk::qtside
