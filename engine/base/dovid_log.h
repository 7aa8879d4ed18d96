// The timed, nested text log: the main window opens it as the start-up log and brackets each start-up
// phase with Begin and End; a few engine steps (document initialisation and resizing, density buffers,
// the reference views) add their own blocks. Each line is indented by two spaces per open block, and a
// block's end line carries its duration:
//
//   Begin: Locale
//     Begin: Fonts
//     End: Fonts [12 ms]
//   End: Locale [40 ms]
//
// Every call is a no-op until a log file has been opened. The file and the block stack are guarded by one
// mutex, so an engine step on another thread may log while the UI thread does; the lines of two threads'
// blocks then interleave, but each line is written whole.
#pragma once

#include <string>

#include "vesk/core/base.h"

namespace vesk {

class CDovidLog
{
public:
    // Creates or truncates the file (a log already open is closed first, without its closing line). A file
    // that cannot be opened leaves the log disabled.
    static bool Open(const nstring& path);
    // Logs "* Log Closed *", closes the file and disables the log; open blocks are forgotten.
    static void Close();
    static bool Enabled();

    // The indentation, the text and "\n"; the file is flushed after every line so a crash loses nothing.
    static void Log(const std::string& text);
    // Logs "Begin: name" at the current depth, then opens the block.
    static void Begin(const std::string& name);
    // Closes the innermost block and logs "End: name [ms ms]" at the depth that encloses it. Nothing
    // without an open block.
    static void End();
    // Two spaces per open block.
    static std::string Indent();
};

} // namespace vesk
