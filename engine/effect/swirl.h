// Swirl: inside the ellipse inscribed in the image the content turns about the image's centre by an angle
// (radians) that is largest at the centre and falls to nothing at the ellipse; outside the ellipse
// everything stays. Sampled bilinearly, on 32- and 8-bit layers, on the calling thread.
//
// The geometry always belongs to the whole image; the request only limits which pixels are written (its
// rectangle) and mixes them with the unswirled pixel through its mask. The two-image forms write the
// swirled source into the destination (of the same size) and take a null request as the whole image
// without a mask; the in-place forms swirl a copy back into the image. False for a missing image, sizes
// that differ, an angle that is not finite or a copy that could not be made; nothing changes then.
#pragma once

#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk {

bool FilterSwirl(const CFilterInfo* info, CImageTile32* image, double angle);
bool FilterSwirl(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, double angle);
bool FilterSwirl(const CFilterInfo* info, CImageTile8* image, double angle);
bool FilterSwirl(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, double angle);

} // namespace vesk
