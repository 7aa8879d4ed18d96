// How much of the layer table its lookups and parent walks have looked at, for tests and measurements.
#pragma once

#include <cstdint>

namespace vesk {

// The table entries looked at on the calling thread since it started, by the lookups by ID and the walks up
// a parent chain: a road that walks the whole table, or a whole chain, once per layer shows as a count that
// grows with a power of the layers, on any machine and under any load.
uint64_t NLayerTableSteps();

} // namespace vesk
