/*
 * Copies a layer's text block with its offset, and joins that offset to a rendered image's size as
 * a canvas rectangle.
 */
#include "engine/layer/text_part.h"

namespace vesk {

void CDovidLayerText::Copy(const CDovidLayerText& other)
{
    if (&other == this) return;
    balloon.Copy(other.balloon);
    ofsX = other.ofsX;
    ofsY = other.ofsY;
}

NRECT CDovidLayerText::Rect(const CImageTile<CImage32, 128>& image) const
{
    return NRECT(ofsX, ofsY, image.width, image.height);
}

} // namespace vesk
