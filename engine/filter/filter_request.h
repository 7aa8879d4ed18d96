// The request every built-in filter takes (work rectangle, optional selection mask and its offset,
// progress), the tile range of a work rectangle, and the masked merge that copy-and-merge filters use to
// blend their filtered copy back into the layer.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Image pixel (x, y) is governed by mask pixel (x + maskOfsX, y + maskOfsY); a mask pixel outside the mask
// reads 0. Mask 0 keeps the pixel, 255 takes the filter's result, values between blend. Owns nothing.
class CFilterInfo
{
public:
    TProgressCallback callback = nullptr;
    const CImageTile8* mask = nullptr;
    int32_t maskOfsX = 0;
    int32_t maskOfsY = 0;
    NRECT rect;

    CFilterInfo() = default;

    // The mask is kept whenever it can clip: it is dropped only when every mask tile is absent with one
    // uniform value of 0 or 255 (no selection, or everything selected), which filters the whole image.
    // With a mask, rect is the mask's coloured-tile rectangle moved by the negated offsets (not clipped).
    template <class TImage>
    void Set(const CImageTile<TImage>* image, int ofsX, int ofsY, const CImageTile8* selection,
             TProgressCallback cb)
    {
        callback = cb;
        maskOfsX = ofsX;
        maskOfsY = ofsY;
        if (selection && MaskClips(*selection)) mask = selection;
        rect.Set(0, 0, image->width, image->height);
        if (mask) {
            rect = mask->ColoredRect();
            rect.Move(-maskOfsX, -maskOfsY);
        }
    }
    // The whole image; mask and offsets stay as they are.
    template <class TImage> void Set(const CImageTile<TImage>* image, TProgressCallback cb)
    {
        callback = cb;
        rect.Set(0, 0, image->width, image->height);
    }
    void Set(const CImage32* image, TProgressCallback cb);
    void Set(const CImage8* image, TProgressCallback cb);
    // rect becomes its intersection with r.
    void SetRect(const NRECT* r);

    // Whether a mask changes anything under a filter: false only for a mask of absent tiles that all hold
    // the same value 0 or 255.
    static bool MaskClips(const CImageTile8& selection);
    // The mask value governing image pixel (x, y); 0 outside the mask or without one.
    uint8_t MaskAt(int x, int y) const;
};

// Tiles of a work rectangle with one tile of margin: first column x / 128, first row y / 128, counts
// (w + 127) / 128 + 2 and (h + 127) / 128 + 2, divisions truncating. May reach past the grid.
void GetFilterRange(const NRECT* rect, int* col, int* row, int* cols, int* rows);

// Blends the filtered image into the target through the request's mask, within the request's rectangle.
// Requires a mask. Colour: a transparent target pixel takes the filtered colour, equal colour values stay,
// other channels and alpha blend as v / 255 (truncating) with v = m s + (255 - m) d, which keeps equal
// values equal on every depth. Single channel: the same blend without the colour rules.
void FilterMerge(const CFilterInfo* info, CImageTile32* target, const CImageTile32* filtered);
void FilterMerge(const CFilterInfo* info, CImageTile64* target, const CImageTile64* filtered);
void FilterMerge(const CFilterInfo* info, CImageTile8* target, const CImageTile8* filtered);
void FilterMerge(const CFilterInfo* info, CImageTile16* target, const CImageTile16* filtered);

} // namespace vesk
