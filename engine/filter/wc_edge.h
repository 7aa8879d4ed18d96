// The watercolour edge of layer effects: the dark, saturated rim that watercolour paint leaves where it
// dries. Get measures the alpha gradient of a layer into an 8-bit edge map, ExtendBlur8 widens the edge
// lines with a soft falloff, and Apply makes the colour of the effect image more saturated and darker
// under the map. All run on the calling thread.
//
// Get only reads the layer: uniform tiles are read through their value and no layer tile is created, so
// no edit count of the layer advances. Apply creates the effect image's tile where an edge falls on a
// uniform tile, so rims that cross uniform tiles are coloured.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

struct CWcEdgeParam
{
    // -1 no effect, 0 watercolour edge, 1 cloudy watercolour edge (darker).
    int32_t mode = -1;
    // 0-255, scales the edge map when it is applied.
    int32_t strength = 255;
    // Edge width in pixels used by ExtendBlur8.
    int32_t width = 0;
    // The widening falls off with distance.
    bool fade = true;
    // Pixels in the first and last row and column of the image are never edges.
    bool ignoreBorder = false;
};

class CWcEdge
{
public:
    // C[i] = trunc(255 (i / 255)^2.5).
    static void MakeCurve(int* curve);

    // Edge value 0-255 of pixel (x, y) with every bounds check; neighbours outside the image are
    // transparent.
    static int Detect(const CImageTile32* image, int x, int y, const int* curve, bool ignoreBorder);
    static int Detect(const CImageTile64* image, int x, int y, const int* curve, bool ignoreBorder);
    // The same for (x, y) strictly inside one 128 x 128 tile (1 to 126 in both directions), unchecked.
    static int DetectFast(const CImage32* tile, int x, int y, const int* curve);
    static int DetectFast(const CImage64* tile, int x, int y, const int* curve);

    // Writes edge values above the threshold into the edge map (of the layer's size) within the rectangle
    // (null: the whole image); the map is not cleared first.
    static void Get(const CImageTile32* image, CImageTile8* edge, const NRECT* rect, int threshold,
                    const CWcEdgeParam& param);
    static void Get(const CImageTile64* image, CImageTile8* edge, const NRECT* rect, int threshold,
                    const CWcEdgeParam& param);
    // Dilates the edge map in place by min(width, 11) - 1 pixels in a square, weighted by the falloff of
    // each axis; never lowers a value. Always true.
    static bool ExtendBlur8(CImageTile8* edge, const CWcEdgeParam& param, const NRECT* rect);
    // For every present tile of the edge map in the rectangle's tile range, ApplyTile.
    static void Apply(const CImageTile8* edge, CImageTile32* image, const CWcEdgeParam& param,
                      const NRECT* rect);
    static void Apply(const CImageTile8* edge, CImageTile64* image, const CWcEdgeParam& param,
                      const NRECT* rect);
    // Changes the pixels of the image's tile at (tileLeft, tileTop) under the edge tile, inside
    // [left, right) x [top, bottom).
    static void ApplyTile(const CImage8* edgeTile, CImageTile32* image, int tileLeft, int tileTop, int left,
                          int top, int right, int bottom, const CWcEdgeParam& param);
    static void ApplyTile(const CImage8* edgeTile, CImageTile64* image, int tileLeft, int tileTop, int left,
                          int top, int right, int bottom, const CWcEdgeParam& param);

    // The rectangle road of a layer refresh, which touches no scratch map. EdgeRect computes the edge map
    // over the rectangle clipped to the image (returned; empty when they do not meet), row-major into out,
    // as Get over the rectangle grown by at least min(width, 11) - 1 followed (with spread) by ExtendBlur8
    // over that grown rectangle would leave it there. StoreRect puts such values (of area, the rectangle
    // clipped) into an edge map as CopyRect of the rectangle from a map holding them and zeros elsewhere
    // would (a wholly covered tile of zeros stays absent); ApplyRect is
    // Apply of an edge map holding them, over the same rectangle.
    static NRECT EdgeRect(const CImageTile32* image, const NRECT& rect, int threshold,
                          const CWcEdgeParam& param, bool spread, std::vector<uint8_t>* out);
    static NRECT EdgeRect(const CImageTile64* image, const NRECT& rect, int threshold,
                          const CWcEdgeParam& param, bool spread, std::vector<uint8_t>* out);
    static void StoreRect(CImageTile8* edge, const NRECT& rect, const NRECT& area, const uint8_t* values);
    static void ApplyRect(const uint8_t* values, const NRECT& area, CImageTile32* image,
                          const CWcEdgeParam& param);
    static void ApplyRect(const uint8_t* values, const NRECT& area, CImageTile64* image,
                          const CWcEdgeParam& param);
    // The falloff weights for distances 0 to min(width, 11) - 1 (a single 255 for widths up to 1; all 255
    // without fade); returns their count.
    static int Falloff(const CWcEdgeParam& param, int* weights);
};

} // namespace vesk
