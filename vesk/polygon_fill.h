// Scan-line fills of closed polygons into plain 32-bit and 8-bit images with one colour and opacity,
// driven by a CPolygonInfo (rule, anti-aliasing, oversampling, per-pixel modifiers).
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/pixel.h"
#include "vesk/polygon.h"
#include "vesk/vector2.h"

namespace vesk {

class CImage32;
class CImage8;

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

} // namespace vesk
