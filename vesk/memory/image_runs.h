// What the huge-page runs that tile stores are carved from hold of the system's memory, for the callers
// that count the process's memory as a whole (the open budgets): memory beside the C heap, which the
// heap's own counts never see. Kept apart from image_memory.h, which every image includes.
#pragma once

#include <cstdint>

namespace vesk {

// Bytes of the runs the process holds mapped now, free blocks in them included; 0 before the first tile.
int64_t NImageRunBytes();

} // namespace vesk
