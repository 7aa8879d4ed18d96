// A refused allocation on demand, for the tests of what the program does when memory runs out part-way
// (an undo step that cannot be stored, a snapshot that cannot be taken): once armed on a thread, the chosen
// allocation there throws std::bad_alloc, once. A test program that compiles this file replaces the global
// allocation functions with it; every other allocation is an ordinary malloc. Replacing the global
// operators is the only way to make the standard containers inside a call fail at a chosen point.
#pragma once

#include <cstddef>

namespace vesk::test {

// Arms the refusal on the calling thread; 0 disarms it.
void RefuseAllocationFrom(std::size_t bytes);
// Arms the refusal on the calling thread for the first allocation of exactly `bytes` after `skip` others of
// that size; 0 disarms it. For a block whose size only the operation under test asks for, wherever other
// allocations of the call lie, refused part-way through a run of them.
void RefuseAllocationOfSize(std::size_t bytes, long skip = 0);
// Arms the refusal on the calling thread for the allocation after `count` more; a negative count disarms it.
void RefuseAllocationAfter(long count);
// Whether the armed refusal has not happened yet.
bool RefusalPending();

} // namespace vesk::test
