// The bucket's reference density: the canvas-sized 8-bit image that the gap-closing region finder starts
// from, 255 on every pixel whose reference value differs from the value under the seed by more than the
// tolerance, 0 elsewhere. The reference is the composited canvas or the edited layer (or its mask). The
// comparison family, the density builders and the gap-closing bucket entry points are static members of
// CDovidBucketLeak (declared with the finder in bucket_gap.h, bodies in bucket_reference.cpp); this header
// adds the placement of a layer's image on the canvas grid.
#pragma once

#include <memory>

#include "engine/fill/bucket_gap.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The area limit of the canvas pre-flood: above it the whole canvas is compared instead.
constexpr int64_t kBucketPreFloodLimit = 0x400000;

// Places the source's tiles on the destination's grid, shifted by whole tiles: offsetX / 128 columns and
// offsetY / 128 rows, truncated toward zero (a remainder is not applied). The destination keeps its size
// and is emptied first; source tiles shifted outside it are dropped. False when a tile could not be copied
// (the destination then holds what was placed so far).
bool CopyTilesAt(CImageTile64& destination, int offsetX, int offsetY, const CImageTile64& source);
bool CopyTilesAt(CImageTile32& destination, int offsetX, int offsetY, const CImageTile32& source);
bool CopyTilesAt(CImageTile16& destination, int offsetX, int offsetY, const CImageTile16& source);
bool CopyTilesAt(CImageTile8& destination, int offsetX, int offsetY, const CImageTile8& source);
bool CopyTilesAt(CImageTile1& destination, int offsetX, int offsetY, const CImageTile1& source);

// A layer's image (or mask) as a reference on the canvas grid: the image itself when it already lies there
// (canvas-sized at the origin, and no forced copy), else a canvas-sized copy holding it at its offset, by
// whole tiles on the tile grid and by exact pixels off it, so that reached pixels stay under the pixels
// the layer shows. Get() is null when the copy could not be made; Copy() is the copy, when one was made.
template <class TImage> class CBucketPlaced
{
public:
    CBucketPlaced(const TImage& image, int ofsX, int ofsY, int width, int height, bool forceCopy)
    {
        if (!forceCopy && ofsX == 0 && ofsY == 0 && image.width == width && image.height == height) {
            use = &image;
            return;
        }
        copy = std::make_unique<TImage>(width, height);
        if (copy->width != width || copy->height != height) return;
        if (ofsX % TImage::kTile == 0 && ofsY % TImage::kTile == 0) {
            if (CopyTilesAt(*copy, ofsX, ofsY, image)) use = copy.get();
            return;
        }
        CBltInfo<typename TImage::P> info(kBltCopy);
        info.opacity = TPixelTraits<typename TImage::P>::kFull;
        copy->Blt(&info, ofsX, ofsY, &image, 0, 0, image.width, image.height);
        use = copy.get();
    }
    const TImage* Get() const { return use; }
    TImage* Copy() const { return copy.get(); }

private:
    std::unique_ptr<TImage> copy;
    const TImage* use = nullptr;
};

// ORs a found region into the accumulation image (null: nothing), over the region's coloured tiles only.
void AccumulateCoverage(CImageTile8* accumulation, const CImageTile8& found);

} // namespace vesk
