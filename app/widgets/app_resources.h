// The application's compiled-in resources (images under ":/images/"), kept in the lowest UI library.
#pragma once

// Registers the resources with Qt. A static library's resources are not registered by themselves: the
// program and the test harness call this once before anything loads ":/" paths. Calling it again is harmless.
void NInitAppResources();
