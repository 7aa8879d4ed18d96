// Hooks around long engine operations (bucket fill, gradients, the magic wand, undo and redo, motion blur):
// a wait cursor, the modifier keys held at the start, and optional hooks of the application. The hooks are
// set at start-up and read atomically; the cursor handle and the key flag are kept per thread, so the long
// operations of two canvases never end each other's cursor.
#pragma once

#include "vesk/core/progress.h"

namespace vesk {

using TBeforeProgressHook = void (*)(bool);
using TProgressHook = void (*)();

void SetBeforeProgressCallback(TBeforeProgressHook hook);
void SetAfterProgressCallback(TProgressHook hook);
void SetDisableCancelProgressCallback(TProgressHook hook);
void SetDovidCallback(TProgressCallback callback);

void BeforeProgress(bool flag);
void AfterProgress();
void DisableCancelProgress();
// Whether Shift or Control was held at this thread's last BeforeProgress.
bool KeyDownOnProgress();
TProgressCallback DovidCallback();
bool ClipboardIsXML();

} // namespace vesk
