// The text and SVG parts that every layer carries whatever its kind. The text part makes a layer of the text
// kind: it holds the text with its style as one text block and the canvas position of the block's rendered
// image, which the layer keeps in its own 32-bit tile image.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/text/text_balloon.h"

namespace vesk {

class CDovidLayerText
{
public:
    CDovidLayerText() = default;
    CDovidLayerText(const CDovidLayerText&) = delete;
    CDovidLayerText& operator=(const CDovidLayerText&) = delete;

    // The block is copied first, then the offset.
    void Copy(const CDovidLayerText& other);

    CTextBalloon& TB() { return balloon; }
    const CTextBalloon& TB() const { return balloon; }
    int OfsX() const { return ofsX; }
    int OfsY() const { return ofsY; }
    void SetOffset(int x, int y)
    {
        ofsX = x;
        ofsY = y;
    }
    void MoveOffset(int dx, int dy)
    {
        ofsX += dx;
        ofsY += dy;
    }
    // The canvas rectangle of the rendered text held in image.
    NRECT Rect(const CImageTile<CImage32, 128>& image) const;

private:
    CTextBalloon balloon;
    int32_t ofsX = 0; // canvas position of the left edge of the rendered text
    int32_t ofsY = 0; // and of its top edge
};

// Room for a scalable-graphics part of a layer; it holds nothing yet.
class CDovidLayerSVG
{
public:
    CDovidLayerSVG() = default;
};

} // namespace vesk
