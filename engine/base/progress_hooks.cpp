/*
 * Runs the bracket around a long operation: one call shows the wait cursor and samples the
 * modifier keys, the matching call runs the closing hook and ends the cursor. Both must run on the
 * same thread, because the cursor handle lives in a thread-local. The hooks are shared by all
 * threads, and an unset one is skipped.
 */
#include "engine/base/progress_hooks.h"

#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

#include <atomic>

namespace vesk {

namespace {

std::atomic<TBeforeProgressHook> g_before{nullptr};
std::atomic<TProgressHook> g_after{nullptr};
std::atomic<TProgressHook> g_disableCancel{nullptr};
std::atomic<TProgressCallback> g_callback{nullptr};

thread_local int t_waitCursor = 0;
thread_local bool t_keyDown = false;

constexpr uint64_t kKeyShift = 0x01000020;
constexpr uint64_t kKeyControl = 0x01000021;

} // namespace

void SetBeforeProgressCallback(TBeforeProgressHook hook)
{
    g_before.store(hook);
}

void SetAfterProgressCallback(TProgressHook hook)
{
    g_after.store(hook);
}

void SetDisableCancelProgressCallback(TProgressHook hook)
{
    g_disableCancel.store(hook);
}

void SetDovidCallback(TProgressCallback callback)
{
    g_callback.store(callback);
}

void BeforeProgress(bool flag)
{
    t_waitCursor = BeginWaitCursor();
    t_keyDown = IsKeydown(kKeyShift) || IsKeydown(kKeyControl);
    // The pointer is loaded once into a local, so a concurrent reset to null cannot slip between
    // test and call.
    if (TBeforeProgressHook hook = g_before.load()) hook(flag);
}

void AfterProgress()
{
    if (TProgressHook hook = g_after.load()) hook();
    EndWaitCursor(t_waitCursor);
}

void DisableCancelProgress()
{
    if (TProgressHook hook = g_disableCancel.load()) hook();
}

bool KeyDownOnProgress()
{
    return t_keyDown;
}

TProgressCallback DovidCallback()
{
    return g_callback.load();
}

bool ClipboardIsXML()
{
    return false;
}

} // namespace vesk
