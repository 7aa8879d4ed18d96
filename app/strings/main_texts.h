// The main window's texts: tool names, the undo and snap bar, the option bars, dock titles, and the
// messages the application shows outside any particular dialog.
#pragma once

#include <QString>

// Id 52 (a file that is already open) takes the file name from the translation manager's string parameter:
// every "%1" of the text becomes the parameter, in one pass, so a name holding "%1" is not expanded again.
// No other id reads the parameter; ids with "%1" of their own (92, 604, 722) are left for their callers to
// fill.
QString Trans_StrMain(int id);
