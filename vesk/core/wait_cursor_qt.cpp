// The toolkit side of wait_cursor.cpp: the busy cursor on Qt's override-cursor stack.
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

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

} // namespace

// The override-cursor stack belongs to the UI thread; calls from other threads are queued to it in the
// order they were made.
void PushWaitCursor()
{
    QGuiApplication* app = GuiApp();
    if (app == nullptr) return;
    if (OnUiThread(app))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QMetaObject::invokeMethod(
            app, [] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }, Qt::QueuedConnection);
}

void PopWaitCursor()
{
    QGuiApplication* app = GuiApp();
    if (app == nullptr) return;
    if (OnUiThread(app))
        QGuiApplication::restoreOverrideCursor();
    else
        QMetaObject::invokeMethod(
            app, [] { QGuiApplication::restoreOverrideCursor(); }, Qt::QueuedConnection);
}

} // namespace vesk::qtside
