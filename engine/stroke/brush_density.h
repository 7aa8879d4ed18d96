// The document's stroke density buffers: sparse coverage and colour working images the renderers draw
// into and the blits compose from, and the liquify displacement map.
//
// Every buffer is a 128-pixel tile image in document pixels; a tile that was never written holds no pixels
// and reads as zero, so a stroke's memory follows the area it touched. The Gaussian buffers follow the
// stroke-start copy of the active layer instead of the document and are sized on their own.
#pragma once

#include "vesk/image/tile_image.h"

#include <cstddef>

namespace vesk {

class CDovidBrushDensity
{
public:
    static constexpr int kStrokeLayers = 3;

    // Every buffer 0 x 0.
    CDovidBrushDensity() = default;
    // ResizeDensity, then ResizeGauss; a refused size leaves every buffer 0 x 0.
    CDovidBrushDensity(int w, int h);
    CDovidBrushDensity(const CDovidBrushDensity&) = delete;
    CDovidBrushDensity& operator=(const CDovidBrushDensity&) = delete;

    // Sizes every buffer but the Gaussian ones to the document, emptying them; the liquify pair only when
    // its size changes, so a displacement map survives a resize to the same size. Each group is timed in
    // the engine log. False when a buffer cannot take the size: every buffer is then 0 x 0, so no stroke
    // can mistake a half-resized set for one of the document's size. A runtime error of a 64-bit resize is
    // logged, leaves every buffer 0 x 0 and reaches the caller.
    bool ResizeDensity(int w, int h);
    // Sizes and empties the three Gaussian buffers; false (all three 0 x 0) when refused.
    bool ResizeGauss(int w, int h);
    // Empties the coverage, colour and unified working images; the liquify pair with liquify, the edge
    // pair with edge. The Gaussian buffers stay.
    void ClearDensity(bool edge, bool liquify);
    void ClearEdge();
    void ClearGauss();
    // Bytes held in pixel tiles by every buffer but gauss64.
    size_t Size() const;
    // Whether the document-sized buffers are w x h (what a stroke over a w x h document needs).
    bool Matches(int w, int h) const;
    int Width() const { return dens8.width; }
    int Height() const { return dens8.height; }

    CImageTile8 dens8;   // coverage of the pen, stamp, blur and pattern renderers
    CImageTile32 dens32; // the roller's colour; scratch of the edge blit
    CImageTile8 edgeA;   // coverage of the edge renderers, in the fore colour
    CImageTile8 edgeB;   // and in the back colour
    // The liquify displacement map and its second copy: what the liquify renderer writes is what the
    // document's liquify step reads.
    CImageTile64 liqA;
    CImageTile64 liqB;
    CImageTile16 densU16[kStrokeLayers]; // coverage per stroke layer (layer 0: most renderers)
    CImageTile64 densU64[kStrokeLayers]; // colour working image per stroke layer
    CImageTile64 densUG;                 // blurred copy of the target for the unified renderer
    CImageTile1 uni1;                    // unified working images, one per target depth
    CImageTile8 uni8;
    CImageTile16 uni16;
    CImageTile32 uni32;
    CImageTile64 uni64;
    CImageTile64 gauss64; // blurred stroke-start copy for the blur brush, per copy depth
    CImageTile32 gauss32;
    CImageTile8 gauss8;

private:
    void EmptyAll();
};

} // namespace vesk
