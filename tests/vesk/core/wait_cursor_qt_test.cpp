#include "vesk/core/wait_cursor.h"

#include <thread>

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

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
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitCursorShown());
    OnOtherThread([] {
        EndWaitCursor(0);
        return 0;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
