/*
 * Sends Qt input events to a plain QObject and checks from a second thread that the modifier state
 * follows them. The UI thread has to query a key once beforehand, since that installs the feed the
 * events pass through.
 */
#include "vesk/core/key_state.h"

#include "tests/vesk/common/gui_app.h"

#include <functional>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <gtest/gtest.h>

using namespace vesk;
using vesk_test::App;

namespace {

template <class F> auto OnOtherThread(F f)
{
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    // The join orders the write of result before the read, so no lock is needed.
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

    // No key press for Control was sent, so its state has to come from the modifiers the mouse
    // event carries.
    send(QMouseEvent(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_TRUE(OnOtherThread(shift));
    EXPECT_TRUE(OnOtherThread(command));
    EXPECT_TRUE(OnOtherThread([] { return IsKeydown(Qt::Key_Control); }));

    // The release event still lists Shift among its modifiers, so the released key itself must be
    // taken out.
    send(QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_FALSE(OnOtherThread(shift));
    EXPECT_TRUE(OnOtherThread(command));

    send(QKeyEvent(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_FALSE(OnOtherThread(command));
}
