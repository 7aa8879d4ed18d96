// What callers outside the allocator may ask of the process-wide tile heap.
#pragma once

namespace vesk {

// Frees the process-wide heap's segments that hold nothing, when the tile allocator is in use. A canvas
// calls it when it closes, so the memory of its document goes back to the system.
void TryReclaimTileSegment();

} // namespace vesk
