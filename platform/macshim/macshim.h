// Window-system fixes the application applies to native windows. On this platform the window manager
// decorates floating dock windows with a resize border itself, so there is nothing to change.
#pragma once

namespace vesk {

// Gives the native window of the view a resizable frame. Does nothing here; the handle may be null.
void NSetNativeWindowResizable(void* nativeView);

} // namespace vesk
