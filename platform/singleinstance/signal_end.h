// What this process owns in shared folders (the election's socket and lock, its paging file, its private
// temporary folder) removed when a signal ends it: a logout or a kill sends SIGTERM (SIGHUP when the
// terminal goes, SIGINT from the keyboard), and the normal exit, which may stop on a question, never runs.
// The program's auto-save files and markers are not in the table and stay, so the next start offers the
// documents back as it does after a crash.
//
// The handler may run on any thread at any moment: it reads only a fixed table of atomics and calls only
// async-signal-safe functions (unlink, rmdir, fstat, lstat), then ends the process as the signal would
// have. Threads: Own and Disown from any thread. Nothing here depends on Qt.
#pragma once

#include <string>

namespace kv {

enum class TOwnedKind {
    File,     // unlinked
    HeldLock, // unlinked only while it is still the file the descriptor given holds
    Folder,   // removed only when empty, after every file
};

// Puts path in the table; returns the slot to give back to Disown, or -1 when the table is full (the path
// then stays behind after a signal, as it would without the table).
int NOwnUntilSignalEnd(const std::string& path, TOwnedKind kind, int lockFd = -1);
// Takes the slot out of the table, before its file goes the normal way; -1 is ignored.
void NDisown(int slot);

// From now on SIGTERM, SIGINT and SIGHUP remove what the table holds, then end the process with the
// signal's default action. A signal its parent had this process ignore stays ignored.
void NRemoveOwnedFilesOnSignalEnd();

} // namespace kv
