/*
 * Counts wait-cursor requests and passes them to the toolkit side when Qt is built in.
 */
#include "vesk/core/wait_cursor.h"

#include <atomic>

#include "vesk/core/base.h"

namespace vesk {

#if VESK_QT
// The toolkit side, in wait_cursor_qt.cpp.
namespace qtside {
void PushWaitCursor();
void PopWaitCursor();
} // namespace qtside
#endif

namespace {

// A running total that EndWaitCursor does not lower. Relaxed order is enough, as no other data is
// published through it.
std::atomic<int> g_waitCursorCount{0};

} // namespace

int BeginWaitCursor()
{
    g_waitCursorCount.fetch_add(1, std::memory_order_relaxed);
#if VESK_QT
    qtside::PushWaitCursor();
#endif
    return 0;
}

void EndWaitCursor(int)
{
#if VESK_QT
    qtside::PopWaitCursor();
#endif
}

int WaitCursorCount()
{
    return g_waitCursorCount.load(std::memory_order_relaxed);
}

} // namespace vesk
