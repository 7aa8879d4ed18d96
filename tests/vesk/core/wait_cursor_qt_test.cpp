/*
 * Checks the wait cursor against Qt's override cursor stack, which needs a GUI application. Begin
 * and end calls made on the main thread act at once. Those from a worker are queued and take
 * effect only when the main thread processes its events.
 */
#include "vesk/core/wait_cursor.h"

#include <thread>

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include "tests/vesk/common/gui_app.h"

using namespace vesk;

namespace {

using vesk_test::App;

// Runs f on a new thread and waits for it. The result needs a default value, so f cannot return
// void.
template <class F> auto OnOtherThread(F f)
{
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

bool WaitCursorShown()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c != nullptr && c->shape() == Qt::WaitCursor;
}

} // namespace

TEST(WaitCursor, NestsOnTheOverrideStack)
{
    if (App() == nullptr) GTEST_SKIP() << "another test made a non-GUI application";
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginWaitCursor();
    BeginWaitCursor();
    EndWaitCursor(0);
    // One begin is still open, so the cursor must remain.
    EXPECT_TRUE(WaitCursorShown());
    EndWaitCursor(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, CallsFromOtherThreadsRunOnTheUiThread)
{
    if (App() == nullptr) GTEST_SKIP() << "another test made a non-GUI application";
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    OnOtherThread([] { return BeginWaitCursor(); });
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // queued, not touched from the worker
    // Runs the queued begin here, on the UI thread.
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitCursorShown());
    OnOtherThread([] {
        EndWaitCursor(0);
        return 0;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
