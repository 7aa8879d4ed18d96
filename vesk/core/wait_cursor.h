// The wait cursor shown while a long operation runs. Calls made off the UI thread are handed to it;
// without a GUI application (and in the Qt-free build) nothing shows and the calls are only counted.
#pragma once

namespace vesk {

int BeginWaitCursor();      // always 0
void EndWaitCursor(int id); // id is not used
int WaitCursorCount();      // BeginWaitCursor calls made so far

} // namespace vesk
