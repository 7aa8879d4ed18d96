// The tile-image pixel walks of the image-access benchmarks, open so that their effect on the tiles can be
// checked.
#pragma once

#include <cstdint>

#include "vesk/image/tile_image.h"

// Every pixel set to color through the tile lookup, lazy tile creation and change count of the tile image.
void NBenchTileSet(vesk::CImageTile32& image, vesk::TBpp32 color);
// Every pixel of a present tile read; returns how many were read.
uint64_t NBenchTileGet(const vesk::CImageTile32& image);
// The tiles the image holds.
int NBenchTilesPresent(const vesk::CImageTile32& image);
