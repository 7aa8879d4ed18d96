// Motion blur: every output pixel is a Gaussian-weighted average of samples at half-pixel steps on a line
// through it, reaching the distance to both sides, colour weighted by alpha (8-bit layers plainly). One
// task per 128 x 128 tile of the request; a tile is computed only when the source has content within the
// reach of the blur, so a small drawing on a large empty layer stays cheap and tiles beyond the reach stay
// as they are. Samples outside the image are left out and the weights renormalised.
//
// Only pixels inside the request's rectangle are written; with a mask each channel becomes
// (new m + source (255 - m)) / 255. A distance below half a pixel, or a distance or angle that is not
// finite, leaves the destination as it is. False when a destination tile could not be created (nothing
// changed then), the in-place copy could not be made, or the progress callback cancelled the run (whole
// tiles are done or keep what they held).
#pragma once

#include <vector>

#include "engine/effect/effect_record.h"
#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The weights of steps 0 to n: trunc(100 exp(-i^2 / (2 (0.33 n)^2))); empty for n below 1.
std::vector<int> MotionBlurWeights(int n);

template <class TTile> struct CMotionBlurThread : TTileRecord<typename TTile::TTile>
{
    int32_t stepX = 0, stepY = 0;
    int32_t reach = 0;
    const TTile* source = nullptr;
    const int* weights = nullptr;
    static void Func(void* task);
};
using CMotionBlurThread64 = CMotionBlurThread<CImageTile64>;
using CMotionBlurThread32 = CMotionBlurThread<CImageTile32>;
using CMotionBlurThread8 = CMotionBlurThread<CImageTile8>;

// Source and destination of the same size; the destination holds what the blur does not write (callers
// pass a copy of the source). Distance in pixels, angle in radians from +x towards +y.
bool MotionBlur(const CFilterInfo* info, const CImageTile64& source, CImageTile64& dest, double distance,
                double angle);
bool MotionBlur(const CFilterInfo* info, const CImageTile32& source, CImageTile32& dest, double distance,
                double angle);
bool MotionBlur(const CFilterInfo* info, const CImageTile8& source, CImageTile8& dest, double distance,
                double angle);
bool MotionBlur(const CFilterInfo* info, CImageTile64& image, double distance, double angle);
bool MotionBlur(const CFilterInfo* info, CImageTile32& image, double distance, double angle);
bool MotionBlur(const CFilterInfo* info, CImageTile8& image, double distance, double angle);

} // namespace vesk
