// Scan-line fills of closed polygons with one colour and opacity, driven by a CPolygonInfo (rule,
// anti-aliasing, oversampling, per-pixel modifiers): into plain 32-bit and 8-bit images, and into 64-, 32-,
// 8- and 1-bit tile images. Both kinds of target share one scan conversion, so a polygon covers the same
// pixels with the same alphas in either.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

class CImage1;
class CImage8;
class CImage32;
class CImage64;

// One closed polygon (the last point joins the first). False with fewer than three points, non-finite
// coordinates, a polygon wholly above or below the image, or when the fill itself failed.
bool FillPolygon(CPolygonInfo* info, CImage32* image, const std::vector<CVector2<double>>& points, TBpp32 c,
                 uint8_t opacity);
bool FillPolygon(CPolygonInfo* info, CImage8* image, const std::vector<CVector2<double>>& points, TBpp8 c,
                 uint8_t opacity);
// Several closed polygons under one fill rule; lists with fewer than three points are skipped.
bool FillPolygons(CPolygonInfo* info, CImage32* image,
                  const std::vector<std::vector<CVector2<double>>>& lists, TBpp32 c, uint8_t opacity);
bool FillPolygons(CPolygonInfo* info, CImage8* image, const std::vector<std::vector<CVector2<double>>>& lists,
                  TBpp8 c, uint8_t opacity);

// The scan-line fills over rows firstRow..lastRow inclusive. The fast ones write whole spans; the others
// accumulate coverage from sub-rows and write pixel by pixel with the per-pixel modifiers.
bool FillPolygonEvenOddFast(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                            int firstRow, int lastRow);
bool FillPolygonEvenOdd(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                        int firstRow, int lastRow);
bool FillPolygonNonZeroFast(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                            int firstRow, int lastRow);
bool FillPolygonNonZero(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                        int firstRow, int lastRow);
bool FillPolygonEvenOddFast(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                            int firstRow, int lastRow);
bool FillPolygonEvenOdd(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                        int firstRow, int lastRow);
bool FillPolygonNonZeroFast(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                            int firstRow, int lastRow);
bool FillPolygonNonZero(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                        int firstRow, int lastRow);

// Tile images. Whole spans go through the image's row cache (line 0), single pixels through its pixel
// setters; either way a tile is created only where the fill changes it. The 64-bit target takes a 16-bit
// opacity and its oversampled alphas are on the 0..65535 scale; the 1-bit target copies the colour bit
// over spans and sets it where the alpha reaches half. Two fills must not run on one target at once.
// Results and failures as for the plain images.
bool FillPolygonTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image,
                     const std::vector<CVector2<double>>& points, TBpp64 c, uint16_t opacity);
bool FillPolygonTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image,
                     const std::vector<CVector2<double>>& points, TBpp32 c, uint8_t opacity);
bool FillPolygonTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image,
                     const std::vector<CVector2<double>>& points, TBpp8 c, uint8_t opacity);
bool FillPolygonTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image,
                     const std::vector<CVector2<double>>& points, TBpp1 c, uint8_t opacity);
bool FillPolygonsTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image,
                      const std::vector<std::vector<CVector2<double>>>& lists, TBpp64 c, uint16_t opacity);
bool FillPolygonsTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image,
                      const std::vector<std::vector<CVector2<double>>>& lists, TBpp32 c, uint8_t opacity);
bool FillPolygonsTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image,
                      const std::vector<std::vector<CVector2<double>>>& lists, TBpp8 c, uint8_t opacity);
bool FillPolygonsTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image,
                      const std::vector<std::vector<CVector2<double>>>& lists, TBpp1 c, uint8_t opacity);
// The scan-line fills of the tile images over rows firstRow..lastRow inclusive.
bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image, CPolySides* edges,
                                TBpp64 c, uint16_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image, CPolySides* edges, TBpp64 c,
                            uint16_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image, CPolySides* edges,
                                TBpp64 c, uint16_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<CImage64, 128>* image, CPolySides* edges, TBpp64 c,
                            uint16_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image, CPolySides* edges,
                                TBpp32 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image, CPolySides* edges, TBpp32 c,
                            uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image, CPolySides* edges,
                                TBpp32 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<CImage32, 128>* image, CPolySides* edges, TBpp32 c,
                            uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image, CPolySides* edges,
                                TBpp8 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image, CPolySides* edges, TBpp8 c,
                            uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image, CPolySides* edges,
                                TBpp8 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<CImage8, 128>* image, CPolySides* edges, TBpp8 c,
                            uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image, CPolySides* edges,
                                TBpp1 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image, CPolySides* edges, TBpp1 c,
                            uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image, CPolySides* edges,
                                TBpp1 c, uint8_t opacity, int firstRow, int lastRow);
bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<CImage1, 128>* image, CPolySides* edges, TBpp1 c,
                            uint8_t opacity, int firstRow, int lastRow);

} // namespace vesk
