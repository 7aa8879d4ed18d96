// The wait cursor shown while a long operation runs. Calls made off the UI thread are handed to it;
// without a GUI application (and in the Qt-free build) nothing shows and the calls are only counted.
#pragma once

namespace vesk {

int BeginWaitCursor();      // always 0
void EndWaitCursor(int id); // id is not used
int WaitCursorCount();      // BeginWaitCursor calls made so far

// The wait cursor shows for the rest of the scope.
class CWaitCursorScope
{
public:
    CWaitCursorScope() : id(BeginWaitCursor()) {}
    ~CWaitCursorScope() { EndWaitCursor(id); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    int id;
};

} // namespace vesk
