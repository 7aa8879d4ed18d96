// The closed-area finder of the closed-area lasso fill: given the lasso (non-zero where the user's lasso
// encloses), a reference image holding the lines and the tool settings, it classifies every reference
// pixel as a wall or not and writes into an output mask the areas inside the lasso that walls enclose and
// that do not run out of the lasso. Contact with the border of the image is no leak: an area the canvas
// edge cuts off inside the lasso counts as closed.
//
// Two variants per reference depth. The flood variant finds the areas itself with scanline floods over
// 128-pixel tile images (and, with a gap width, first floods with the openings in the walls plugged, then
// extends accepted areas over the plugs); the fast variant classifies the pixels into flat byte arrays of
// the lasso's tile rectangle and lets ClosedFill decide. Everything runs on the calling thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/dovid_control.h"
#include "engine/fill/bucket_flood.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;

// Settings the fast variant passes on to ClosedFill: its line mode, whether open line ends are bridged,
// and exclusion points in canvas pixels (areas next to them stay unfilled).
struct CClosedLassoOptions
{
    uint32_t mode = 0;
    uint8_t flag = 0;
    std::vector<CVector2<double>> excludes;
};

// The plain flood from (x, y) through the pixels whose wall bit equals the seed's, into region with
// value alpha. A run ends at a pixel of the other class, or at a pixel outside the lasso (or where the
// lasso is 0), which also sets result.leak; a pixel of the rows above or below outside the lasso sets
// leak as well. count1 receives the pixels painted, edge is set when a run touches the image border.
// False, with nothing painted, for a seed outside the wall image or alpha 0.
bool LassoRegionFlood(int x, int y, const CImageTile1& walls, CImageTile8& region, const CImageTile8& lasso,
                      uint8_t alpha, CBucketResult& result);
// The same flood stopping also in front of the gap pixels (the plugs of openings), which it collects;
// when the area did not leak, the gap pixels connected to where it stopped are painted as well (count2,
// not count1; the lasso is not consulted there). A seed on a gap pixel floods nothing.
bool LassoRegionFloodGap(int x, int y, const CImageTile1& walls, const CImageTile1& gaps, CImageTile8& region,
                         const CImageTile8& lasso, uint8_t alpha, CBucketResult& result);

// Walls, by type and tolerance T (M is the mean of the three colour channels, truncated):
//   colour, type 0 and 3: alpha >= T and M <= full - T; type 1: alpha >= T; type 2: M <= full - T
//   (on 64-bit references T counts 256 times); 8-bit: value >= T; 1-bit: bit set.
// Pixels outside the reference read as 0. Every filled pixel of out gets alpha; with type 3 the walls
// inside the lasso get it too. Each member writes only into out, which the caller passes empty and of
// the reference's size; the lasso's size sizes the working images. False, with out untouched, when out
// and ref differ in size or working memory was refused (the flood variant then may have painted part
// of the areas); an empty lasso or alpha 0 paints nothing and is true.
class CEventFillLassoMisc
{
public:
    // Closed-area finder (bucket_closed.cpp)
    static bool Closed64(CImageTile8& out, const CImageTile64& ref, const CImageTile8& lasso,
                         TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap);
    static bool Closed32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso,
                         TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap);
    static bool Closed8(CImageTile8& out, const CImageTile8& ref, const CImageTile8& lasso,
                        TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap);
    static bool Closed1(CImageTile8& out, const CImageTile1& ref, const CImageTile8& lasso,
                        TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap);
    static bool ClosedFast64(CImageTile8& out, const CImageTile64& ref, const CImageTile8& lasso,
                             TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap,
                             const CClosedLassoOptions& options);
    static bool ClosedFast32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso,
                             TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap,
                             const CClosedLassoOptions& options);
    static bool ClosedFast8(CImageTile8& out, const CImageTile8& ref, const CImageTile8& lasso,
                            TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap,
                            const CClosedLassoOptions& options);
    static bool ClosedFast1(CImageTile8& out, const CImageTile1& ref, const CImageTile8& lasso,
                            TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow, int gap,
                            const CClosedLassoOptions& options);

    // Closed-area fill (fill_lasso.cpp)
    // The closed-area fill of the active layer (or its mask) through the lasso (canvas-sized): builds the
    // reference the settings name, runs the flood or the fast finder, grows or shrinks and smooths the
    // areas and paints the colour through them as one step labelled "FillLasso (Closed)", even when none
    // was found. False, with no step, without a visible, unlocked bitmap layer, for an active-layer
    // reference of a kind no finder reads (16-bit grey), or when memory ran out.
    static bool EventFillClosed(CDovidEvent* event, const CImageTile8& lasso, TBpp32 color, uint8_t alpha);
    static bool EventFillClosedFast(CDovidEvent* event, const CImageTile8& lasso, TBpp32 color,
                                    uint8_t alpha);
};

} // namespace vesk
