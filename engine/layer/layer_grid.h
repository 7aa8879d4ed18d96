// What the grids of an empty layer or mask take, known from a size before anything is made: the opens of
// layered documents take it from their memory budget for every layer a file declares, so that a file of
// many large empty layers is refused on its description instead of part way through.
#pragma once

#include <cstdint>

namespace vesk {

// Bytes an empty layer of that size takes as CDovidLayer::Resize makes it, the layer itself included: the
// grids of its five images and their pyramids, of its overlay's image and pyramid, and its copies' map
// (the copies themselves stay unsized until a first edit, the effect's images until an effect is set).
uint64_t NLayerGridBytes(int width, int height);
// Bytes an empty mask of that size takes in its image's and pyramid's grids.
uint64_t NMaskGridBytes(int width, int height);

} // namespace vesk
