// The pen part of a pen layer: its stroke objects and their gradual redraw into the layer's 32-bit image.
// The stroke objects and the drawing join this class later; the part's place in the layer is here.
#pragma once

#include <cstdint>

#include "vesk/geometry/dirty_rect.h"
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
    // Starts a redraw of every stroke into the image; with no strokes there is nothing to draw. work is
    // the pre-stroke image the replay composites over (the layer passes preStroke32).
    void BeginDrawGradually(CImageTile32* image, CImageTile32* work, int dpi)
    {
        (void)dpi;
        if (!image) return;
        drawing = true;
        drawnMap.Resize(image->width, image->height, 128, true);
        redrawMap.Resize(image->width, image->height, 128, false);
        if (work && (work->width != image->width || work->height != image->height))
            work->Resize(image->width, image->height);
    }
    // Continues the redraw for at most budget milliseconds, marking what it drew in drawnMap; done when
    // every stroke is drawn. Without strokes the redraw is complete at once.
    void DrawGradually(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget)
    {
        (void)image;
        (void)work;
        (void)budget;
        drawing = false;
        done = true;
    }
    // Marks every stroke's fragments stale, so that the next redraw recomputes them.
    void SetStrokesStale() {}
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
    // The image before the stroke being replayed: the pen part's own, so that a redraw never writes the
    // document's edit copy.
    CImageTile32 preStroke32;
    CDirtyRect drawnMap;  // tiles drawn since the caller last took them
    CDirtyRect redrawMap; // tiles still to redraw
};

} // namespace vesk
