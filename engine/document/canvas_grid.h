// What an empty document of a canvas size takes before it holds a layer, known from the size before
// anything is made: the opens of layered documents take it from their memory budget with the layers a file
// declares, so that a file whose canvas alone cannot fit is refused on its description.
#pragma once

#include <cstdint>

namespace vesk {

// Bytes CDovidEngine::Initialize(width, height) makes for the canvas itself, before its first layer: the
// grids of the merged image and its pyramid, of the pixel cache, of the edit copies, of the stroke
// buffers and of the first selection, the row cache's slots and the flat quarter-size preview.
uint64_t NCanvasGridBytes(int width, int height);

} // namespace vesk
