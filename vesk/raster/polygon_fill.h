// Scan-line fills of closed polygons with one colour and opacity, driven by a CPolygonInfo (rule,
// anti-aliasing, oversampling, per-pixel modifiers): into plain 32-bit and 8-bit images, and into 64-, 32-,
// 8- and 1-bit tile images. Both kinds of target share one scan conversion, so a polygon covers the same
// pixels with the same alphas in either.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

class CImage1;
class CImage8;
class CImage16;
class CImage32;
class CImage64;

// The depths served: plain images of 8 and 32 bits, tile images of every depth. Each takes the opacity of
// its depth, TPixelTraits<TBppN>::TOpacity (16 bits for 16- and 64-bit tiles, else 8).
#define VESK_POLYGON_PLAIN_DEPTHS(X) X(8, TBpp8, CImage8) X(32, TBpp32, CImage32)
#define VESK_POLYGON_TILE_DEPTHS(X)                                                                          \
    X(1, TBpp1, CImage1)                                                                                     \
    X(8, TBpp8, CImage8) X(16, TBpp16, CImage16) X(32, TBpp32, CImage32) X(64, TBpp64, CImage64)

// Plain images, per depth N of VESK_POLYGON_PLAIN_DEPTHS:
//   FillPolygon(CPolygonInfo*, CImageN*, const std::vector<CVector2<double>>& points, TBppN c, opacity)
//     one closed polygon (the last point joins the first). False with fewer than three points, non-finite
//     coordinates, a polygon wholly above or below the image, when the fill itself failed, or when the
//     info's poll stopped it (the rows scanned before then drawn);
//   FillPolygons(CPolygonInfo*, CImageN*, const std::vector<std::vector<CVector2<double>>>&, c, opacity)
//     several closed polygons under one fill rule; lists with fewer than three points are skipped;
//   FillPolygonEvenOddFast, FillPolygonEvenOdd, FillPolygonNonZeroFast, FillPolygonNonZero
//     (CPolygonInfo*, CImageN*, CPolySides* edges, c, opacity, int firstRow, int lastRow)
//     the scan-line fills over rows firstRow..lastRow inclusive. The fast ones write whole spans; the
//     others accumulate coverage from sub-rows and write pixel by pixel with the per-pixel modifiers.
#define VESK_POLYGON_PLAIN_FILLS(n, P, I)                                                                    \
    bool FillPolygon(CPolygonInfo* info, I* image, const std::vector<CVector2<double>>& points, P c,         \
                     TPixelTraits<P>::TOpacity opacity);                                                     \
    bool FillPolygons(CPolygonInfo* info, I* image, const std::vector<std::vector<CVector2<double>>>& lists, \
                      P c, TPixelTraits<P>::TOpacity opacity);                                               \
    bool FillPolygonEvenOddFast(CPolygonInfo* info, I* image, CPolySides* edges, P c,                        \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);               \
    bool FillPolygonEvenOdd(CPolygonInfo* info, I* image, CPolySides* edges, P c,                            \
                            TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);                   \
    bool FillPolygonNonZeroFast(CPolygonInfo* info, I* image, CPolySides* edges, P c,                        \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);               \
    bool FillPolygonNonZero(CPolygonInfo* info, I* image, CPolySides* edges, P c,                            \
                            TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);
VESK_POLYGON_PLAIN_DEPTHS(VESK_POLYGON_PLAIN_FILLS)
#undef VESK_POLYGON_PLAIN_FILLS

// Tile images. Whole spans go through the image's row cache (line 0), single pixels through its pixel
// setters; either way a tile is created only where the fill changes it. The 16- and 64-bit targets take a
// 16-bit opacity and their oversampled alphas are on the 0..65535 scale (an opacity of exactly 255 leaves
// them on the 8-bit scale of the coverage); the 1-bit target copies the colour bit over spans and sets it
// where the alpha reaches half. Two fills must not run on one target at once.
// Results and failures as for the plain images. Per depth N of VESK_POLYGON_TILE_DEPTHS, with the plain
// fills' parameters on a CImageTile<CImageN, 128>*:
//   FillPolygonTile, FillPolygonsTile,
//   FillPolygonEvenOddFastTile, FillPolygonEvenOddTile, FillPolygonNonZeroFastTile, FillPolygonNonZeroTile
#define VESK_POLYGON_TILE_FILLS(n, P, I)                                                                     \
    bool FillPolygonTile(CPolygonInfo* info, CImageTile<I, 128>* image,                                      \
                         const std::vector<CVector2<double>>& points, P c,                                   \
                         TPixelTraits<P>::TOpacity opacity);                                                 \
    bool FillPolygonsTile(CPolygonInfo* info, CImageTile<I, 128>* image,                                     \
                          const std::vector<std::vector<CVector2<double>>>& lists, P c,                      \
                          TPixelTraits<P>::TOpacity opacity);                                                \
    bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<I, 128>* image, CPolySides* edges, P c,   \
                                    TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);           \
    bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<I, 128>* image, CPolySides* edges, P c,       \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);               \
    bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<I, 128>* image, CPolySides* edges, P c,   \
                                    TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);           \
    bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<I, 128>* image, CPolySides* edges, P c,       \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow);
VESK_POLYGON_TILE_DEPTHS(VESK_POLYGON_TILE_FILLS)
#undef VESK_POLYGON_TILE_FILLS

// A closed point list filled with one value into an 8-bit image, by the rule and path the settings choose.
inline bool FillPolygon8(CPolygonInfo& info, CImage8& image, const std::vector<CVector2<double>>& points,
                         TBpp8 value, uint8_t alpha)
{
    return FillPolygon(&info, &image, points, value, alpha);
}

} // namespace vesk
