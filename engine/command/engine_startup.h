// What a running program installs into the engine before its first canvas: the commands the input
// controller reaches through its command table. The list is written once; the program's start-up and the
// test fixtures install it through the same call.
#pragma once

namespace vesk {

// X(name): one installer, a function of no arguments that fills its entries of the command table.
#define VESK_ENGINE_STARTUP(X)                                                                               \
    X(RegisterShapeFillCommands)                                                                             \
    X(RegisterBucketFillCommand)                                                                             \
    X(RegisterGradientCommands)                                                                              \
    X(RegisterFillLassoCommands)                                                                             \
    X(RegisterBrushPathCommand)                                                                              \
    X(RegisterShapeSelectCommands)                                                                           \
    X(RegisterPathSelectCommands)                                                                            \
    X(RegisterSelectWandCommand)                                                                             \
    X(RegisterSelectCommands)                                                                                \
    X(RegisterLayerMoveCommands)                                                                             \
    X(RegisterMaterialCommands)                                                                              \
    X(RegisterDivideCommand)                                                                                 \
    X(RegisterLayerTransformCommands)

// Runs every installer of the list on the calling thread (the UI thread, before any canvas exists). It may
// run again: each installer only sets its own entries.
void NInstallEngine();

} // namespace vesk
