// The pen part of a pen layer: its stroke objects and their gradual redraw into the layer's 32-bit image.
// The stroke objects and the drawing join this class later; the part's place in the layer is here.
#pragma once

#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidLayer;

class CDovidLayerPen
{
public:
    CDovidLayerPen() = default;
    CDovidLayerPen(const CDovidLayerPen&) = delete;
    CDovidLayerPen& operator=(const CDovidLayerPen&) = delete;

    void SetParent(CDovidLayer* layer) { parent = layer; }
    CDovidLayer* Parent() const { return parent; }
    void Copy(const CDovidLayerPen& src) { (void)src; }
    void MoveAll(double dx, double dy)
    {
        (void)dx;
        (void)dy;
    }
    void Resample(double sx, double sy, bool scaleBrush)
    {
        (void)sx;
        (void)sy;
        (void)scaleBrush;
    }
    // Starts a redraw of every stroke into the image; with no strokes there is nothing to draw.
    void BeginDrawGradually(CImageTile32* image, CImageTile32* work, int dpi)
    {
        (void)image;
        (void)work;
        (void)dpi;
    }
    bool Drawing() const { return drawing; }
    void SetNeedsRefresh(bool b)
    {
        needsRefresh = b;
        if (b) drawing = true;
    }

    CDovidLayer* parent = nullptr; // not owned
    bool drawing = false;
    bool needsRefresh = false;
    CImageTile32 img32;
    CImageTile64 img64;
};

} // namespace vesk
