#include "vesk/core/key_state.h"

#include <functional>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// One GUI application for the whole test program, made by whichever test needs it first.
QGuiApplication* App()
{
    if (QCoreApplication::instance() != nullptr)
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_vesk";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
}

template <class F> auto OnOtherThread(F f)
{
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

} // namespace

TEST(KeyFeed, InputEventsKeepTheModifierStateForOtherThreads)
{
    if (App() == nullptr) GTEST_SKIP() << "another test made a non-GUI application";
    IsKeydown(32); // the first key query on the UI thread hooks the feed into the application
    QObject target;
    auto send = [&](QEvent&& e) { QCoreApplication::sendEvent(&target, &e); };
    auto shift = [] { return ModifierKeydown(ModifierKeyShift); };
    auto command = [] { return ModifierKeydown(ModifierKeyCommand); };

    send(QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    EXPECT_TRUE(OnOtherThread(shift));
    EXPECT_FALSE(OnOtherThread(command));

    send(QMouseEvent(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_TRUE(OnOtherThread(shift));
    EXPECT_TRUE(OnOtherThread(command));
    EXPECT_TRUE(OnOtherThread([] { return IsKeydown(Qt::Key_Control); }));

    send(QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_FALSE(OnOtherThread(shift));
    EXPECT_TRUE(OnOtherThread(command));

    send(QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_FALSE(OnOtherThread(command));
}
