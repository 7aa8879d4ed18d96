// Pieces of the texture-mapped polygon fillers (free transform, mesh transform, layer rotation and their
// previews): the corner list of a polygon of at most four corners with texture coordinates, its edge list
// with the scanline crossing test, the request saying how texels are written, and TexelSet, which writes
// one mapped texel into a pixel of a plain or tile image of any depth.
//
// The span fillers add the edges corner k -> k + 1 and last -> 0, intersect every edge with y = row + 0.5,
// interpolate u and v between two crossings, sample the source, apply the mask and call TexelSet.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vesk/blend/blend_formula_da.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// One corner: destination position (destination pixels) and texture position (source pixels).
struct TTexmapVertex
{
    double x = 0, y = 0, u = 0, v = 0;
};

// The corners of one polygon in outline order; an image quad lists top left, top right, bottom right and
// bottom left of the texture.
class CTexmapVertex
{
public:
    static constexpr int kMax = 4;

    CTexmapVertex() = default;
    void Clear() { count = 0; }
    // False, and nothing stored, when the list is full.
    bool Add(double x, double y, double u, double v);
    int Num() const { return count; }
    // Null for an index outside the list.
    TTexmapVertex* Vertex(int i) { return i >= 0 && i < count ? &corners[i] : nullptr; }
    const TTexmapVertex* Vertex(int i) const { return i >= 0 && i < count ? &corners[i] : nullptr; }
    // Leave the outputs unchanged for an index outside the list.
    void Get(TTexmapVertex* out, int i) const;
    void GetDest(double* x, double* y, int i) const;
    // Exchange the texture coordinates of corners 0 <-> 1 and 2 <-> 3 (FlipX) or 0 <-> 3 and 1 <-> 2
    // (FlipY); they act on all four slots whatever the count.
    void FlipX();
    void FlipY();
    // Every destination position becomes ((x + dx) * scale, (y + dy) * scale).
    void MulAddDest(double scale, double dx, double dy);
    // True when every corner lies left of r's left edge or right of its right edge (only x is tested; an
    // empty list is culled too).
    bool Culling(const NRECT& r) const;

private:
    int count = 0;
    TTexmapVertex corners[kMax];
};

// Directed edges between corners of a CTexmapVertex, which must outlive the list unchanged.
class CTexmapSide
{
public:
    static constexpr int kMax = 4;

    CTexmapSide() = default;
    // False when the list is full or a corner is null.
    bool Add(const TTexmapVertex* a, const TTexmapVertex* b);
    int Num() const { return count; }
    // Leaves the outputs unchanged for an index outside the list.
    void Get(const TTexmapVertex** a, const TTexmapVertex** b, int i) const;
    // Where edge i crosses the horizontal line at y. Each edge covers [lower y, upper y), so a corner
    // shared by two edges is met once and horizontal edges never cross. False for no crossing or an
    // index outside the list.
    bool Intersection(int i, double y, double* x, double* u, double* v) const;

private:
    struct TEdge
    {
        const TTexmapVertex* a = nullptr;
        const TTexmapVertex* b = nullptr;
    };
    int count = 0;
    TEdge edges[kMax];
};

// How texels are written. TexelSet reads colour, raiseOnly and opacity; the span fillers read the rest.
struct CTexmapInfo
{
    TBpp32 color;             // B, G, R of coverage-only texels onto colour destinations
    int filter = PGF_NEAREST; // pixel-get filter of the source
    bool wrap = false;        // the source repeats (nearest and bilinear sampling)
    uint8_t raiseOnly = 0;    // 8-bit texels onto a 16-bit tile image only raise the pixel
    int opacity = 255;        // 0-255
    CImage8* mask = nullptr;  // optional
    int maskMode = 0;         // 0, 1 or 2, as in the compositing request's mask step
    int maskOpacity = 255;    // 0-255
    int maskX = 0, maskY = 0; // added to the destination position; the mask repeats
    // Tile-parallel drawing leaves each tile it drew as Optimize would, while the tile is still in the
    // worker's cache, for a caller that optimises the whole image next.
    bool optimize = false;
    // Tile-parallel drawing calls this on the worker with the destination tile's place once the tile holds
    // its final pixels (optimised first when asked), while the tile is still in that worker's cache.
    void (*tileDone)(void* context, int c, int r) = nullptr;
    void* tileDoneContext = nullptr;
};

// Coverage times opacity (each 0-255) on the 16-bit scale: continuous, 255 x 255 giving 65535.
uint16_t TexelOpacity16(int coverage, int opacity);

// The opacity a 32-bit texel is composited at: coverage times the request's opacity.
[[gnu::always_inline]] inline uint8_t TexelStrength32(const CTexmapInfo* info, int coverage)
{
    const uint32_t c = uint32_t(std::clamp(coverage, 0, 255)),
                   o = uint32_t(std::clamp(info->opacity, 0, 255));
    return uint8_t(DivideBy255(c * o));
}

// The composite of TexelSet for a 32-bit texel onto a plain 32-bit image (nothing at strength 0), inline
// for the span loops.
[[gnu::always_inline]] inline void TexelSet32Inline(const CTexmapInfo* info, CImage32* dst, int x, int y,
                                                    TBpp32 t, int coverage)
{
    if (!info || !dst) return;
    const uint8_t e = TexelStrength32(info, coverage);
    if (e && dst->Inside(x, y)) PixelSetDAStore(dst->PixelAddressNC(x, y), t, e);
}

// Writes texel t at (x, y) with the coverage (0-255). Positions outside are ignored; tile images create
// the pixel's tile when needed and count the change. Colour destinations composite with destination alpha;
// 1-, 8- and 16-bit texels there are the alpha of the request's colour (1-bit texels only at coverage
// 128 and above). 8-bit destinations paint white at the texel's strength; 1-bit destinations only set.
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp64 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp32 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp16 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp8 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp1 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp64 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp32 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp16 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp8 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp1 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage64* dst, int x, int y, TBpp64 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile64* dst, int x, int y, TBpp64 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile64* dst, int x, int y, TBpp32 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage16* dst, int x, int y, TBpp16 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile16* dst, int x, int y, TBpp16 t, int coverage);
// Raise-only: the pixel becomes coverage x t on the 16-bit scale where that is larger (opacity unused).
// Otherwise t widened to 16 bits is blended in at coverage x opacity.
void TexelSet(const CTexmapInfo* info, CImageTile16* dst, int x, int y, TBpp8 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage8* dst, int x, int y, TBpp8 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile8* dst, int x, int y, TBpp8 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImage1* dst, int x, int y, TBpp1 t, int coverage);
void TexelSet(const CTexmapInfo* info, CImageTile1* dst, int x, int y, TBpp1 t, int coverage);

} // namespace vesk
