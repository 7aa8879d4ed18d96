// Mosaic and noise on tiled layers of every depth, on the calling thread; both report progress per row
// and always finish.
//
// Mosaic replaces every cell of a grid anchored at the image origin by the mean of its pixels (colour
// weighted by alpha on colour layers), for every cell that meets the request's rectangle, whole cells
// included; with a mask the cells mix with the source pixel by pixel, or in whole-cell mode by the cell's
// mean mask value. Noise adds a random offset to every channel (colour mode 0), the same to all three
// (monochrome mode 1) or inverts bits (1-bit layers), repeatably from the process-wide noise seed: it draws
// from a generator of its own thread, so other threads drawing meanwhile change nothing.
//
// Both return false for a missing image or request, images of different sizes, a cell below 1 pixel or
// an amount that is not finite (nothing changes then), and the in-place noise when its working copy could
// not be made.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The seed of the next noise runs (truncated to 32 bits); 0 at start.
extern std::atomic<uint64_t> m_gNoiseSeed;
void NoiseSeed(uint64_t seed);

bool FilterMosaic(const CFilterInfo* info, const CImageTile64* source, CImageTile64* dest, int cellWidth,
                  int cellHeight, int wholeCell);
bool FilterMosaic(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, int cellWidth,
                  int cellHeight, int wholeCell);
bool FilterMosaic(const CFilterInfo* info, const CImageTile16* source, CImageTile16* dest, int cellWidth,
                  int cellHeight, int wholeCell);
bool FilterMosaic(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, int cellWidth,
                  int cellHeight, int wholeCell);

// Amount: a fraction of the channel range. Mode: 0 colour, 1 monochrome, any other value adds nothing.
bool FilterNoise(const CFilterInfo* info, CImageTile64* image, double amount, int mode);
bool FilterNoise(const CFilterInfo* info, CImageTile32* image, double amount, int mode);
bool FilterNoise(const CFilterInfo* info, CImageTile16* image, double amount);
bool FilterNoise(const CFilterInfo* info, CImageTile8* image, double amount);
bool FilterNoise(const CFilterInfo* info, CImageTile1* image, double amount);
bool FilterNoise(const CFilterInfo* info, const CImageTile64* source, CImageTile64* dest, double amount,
                 int mode);
bool FilterNoise(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, double amount,
                 int mode);
bool FilterNoise(const CFilterInfo* info, const CImageTile16* source, CImageTile16* dest, double amount);
bool FilterNoise(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, double amount);
bool FilterNoise(const CFilterInfo* info, const CImageTile1* source, CImageTile1* dest, double amount);

} // namespace vesk
