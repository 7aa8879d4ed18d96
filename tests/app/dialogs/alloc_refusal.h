// A refused allocation on demand, for the tests of what a command does when its undo step cannot be
// stored: once armed on a thread, the first allocation there of at least the given size throws
// std::bad_alloc (how the undo history learns that a record cannot be kept). The test program replaces
// the global allocation functions for this; every other allocation is an ordinary malloc.
#pragma once

#include <cstddef>

namespace vesk::test {

// Arms the refusal on the calling thread; 0 disarms it.
void RefuseAllocationFrom(std::size_t bytes);
// Whether the armed refusal has not happened yet.
bool RefusalPending();

} // namespace vesk::test
