// What a running program installs into the engine from the document files, after the engine's own list:
// the readers and loggers that the engine reaches through hooks because it cannot include this library.
#pragma once

namespace vesk {

// X(name): one installer, a function of no arguments.
#define VESK_FORMATS_STARTUP(X)                                                                              \
    X(RegisterBrushDocumentReader)                                                                           \
    X(NInstallBuiltinBrushTextures)                                                                          \
    X(NInstallSnapshotEntryLoader)                                                                           \
    X(NInstallTimelapseOpLog)                                                                                \
    X(NInstallBitmapOpener)                                                                                  \
    X(NInstallPSDOpener)                                                                                     \
    X(NSweepStartupTemporaries)

// NInstallEngine, then every installer of the list (the UI thread, before any canvas exists). It may run
// again.
void NInstallFormats();

} // namespace vesk
