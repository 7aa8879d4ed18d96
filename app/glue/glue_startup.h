// What the program installs once before its first canvas: the engine's commands, the document files'
// readers and loggers, and the string source through which the engine reads its texts. The first manager
// built runs it, so a private manager of a tool or a test sets the process up as the program does.
#pragma once

namespace vesk {

// Runs the start-up list once per process (later calls return at once); the UI thread.
void NInstallApplication();

} // namespace vesk
