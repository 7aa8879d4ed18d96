// The toolkit side of key_state.cpp: the feed of the modifier-key state from Qt's input events and live
// modifier query.
#include <atomic>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputEvent>
#include <QtGui/QKeyEvent>

#include "platform/keystate/keystate.h"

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

uint32_t ToBits(Qt::KeyboardModifiers m)
{
    uint32_t bits = 0;
    if (m & Qt::ShiftModifier) bits |= kv::ModifierBitShift;
    if (m & Qt::ControlModifier) bits |= kv::ModifierBitControl;
    if (m & Qt::AltModifier) bits |= kv::ModifierBitAlt;
    if (m & Qt::MetaModifier) bits |= kv::ModifierBitMeta;
    return bits;
}

uint32_t ModifierBitOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return kv::ModifierBitShift;
    case Qt::Key_Control:
        return kv::ModifierBitControl;
    case Qt::Key_Alt:
        return kv::ModifierBitAlt;
    case Qt::Key_Meta:
        return kv::ModifierBitMeta;
    default:
        return 0;
    }
}

std::atomic<bool> g_feedInstalled{false};
std::atomic<bool> g_feedPending{false};

// Application-wide filter: every input event carries the modifier state at the time it happened, so the
// state stays current for the canvas threads, which may not ask the window system themselves.
class CKeyFeed : public QObject
{
public:
    explicit CKeyFeed(QObject* parent) : QObject(parent) {}
    ~CKeyFeed() override { g_feedInstalled.store(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationStateChange) {
            kv::NFeedModifierState(ToBits(QGuiApplication::queryKeyboardModifiers()));
        } else if (event->isInputEvent()) {
            auto* input = static_cast<QInputEvent*>(event);
            uint32_t bits = ToBits(input->modifiers());
            // A modifier's own press or release may carry the state from before it.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
                uint32_t bit = ModifierBitOfKey(static_cast<QKeyEvent*>(event)->key());
                if (event->type() == QEvent::KeyPress)
                    bits |= bit;
                else
                    bits &= ~bit;
            }
            kv::NFeedModifierState(bits);
        }
        return QObject::eventFilter(watched, event);
    }
};

void InstallOnUiThread(QGuiApplication* app)
{
    if (g_feedInstalled.load()) return;
    app->installEventFilter(new CKeyFeed(app));
    g_feedInstalled.store(true);
}

} // namespace

void EnsureKeyFeed()
{
    if (g_feedInstalled.load(std::memory_order_acquire)) return;
    QGuiApplication* app = GuiApp();
    if (app == nullptr) return;
    if (OnUiThread(app)) {
        InstallOnUiThread(app);
    } else if (!g_feedPending.exchange(true)) {
        QMetaObject::invokeMethod(
            app,
            [] {
                g_feedPending.store(false);
                if (QGuiApplication* a = GuiApp()) InstallOnUiThread(a);
            },
            Qt::QueuedConnection);
    }
}

void RefreshModifiers()
{
    EnsureKeyFeed();
    // The live query is a UI-thread call; other threads read what the input events fed.
    QGuiApplication* app = GuiApp();
    if (app != nullptr && OnUiThread(app))
        kv::NFeedModifierState(ToBits(QGuiApplication::queryKeyboardModifiers()));
}

} // namespace vesk::qtside
