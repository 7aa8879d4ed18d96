// The plain scanline floods of the bucket and the wand: from a seed, every pixel 4-connected to it whose
// value is alike the seed's within a tolerance receives a fill value in an 8-bit coverage image of the
// reference's coordinates. The floods run on the calling thread; references and coverage are sparse tile
// images (absent tiles read their uniform value, coverage tiles are made only where a span lands).
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;

// What a flood reports to its caller, who zeroes it first. edge: the filled region touches the border of
// the reference. leak: a scan stopped at a pixel the allowed area excludes (gap-closing and closed-area
// floods only). count1, count2: pixel counters each flood defines; the plain floods add every filled
// span's length to count1.
struct CBucketResult
{
    uint8_t edge = 0;
    uint8_t leak = 0;
    uint64_t count1 = 0;
    uint64_t count2 = 0;
};

// Whether two colours count as different at tolerance t: equal colours never; below 2 any other pair;
// alpha apart by more than t; else the colours composited over opaque white differ by more than 3 t in
// the sum of |dR| + |dG| + |dB|. The 16-bit form compares alpha against 256 t and the sum against 768 t.
bool BucketColorDiffers(TBpp32 a, TBpp32 b, int tolerance);
bool BucketColorDiffers(TBpp64 a, TBpp64 b, int tolerance);

// One flood per reference depth. Pixels alike the seed: colour depths by BucketColorDiffers, with a
// pixel of alpha 0 read as 0 whatever its colour bits; 8-bit grey within the tolerance; 16-bit (layer
// mask) within 256 times it; 1-bit when the bits are equal. Outside the reference reads 0. With a clip,
// only its columns and rows are filled (a seed outside it fills nothing). A seed landing where the coverage
// is already non-zero is skipped; fill value 0 writes nothing. False, with nothing
// written, when the seed lies outside the reference or the coverage is smaller than it; false also when a
// span could not be written or the working rows had no memory (the coverage keeps what was written).
// Each reference row is compared once, a uniform tile with one comparison; the region does not depend
// on the order in which the seeds are taken, except over a coverage that already holds values.
bool BucketFlood(const CImageTile64& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result);
bool BucketFlood(const CImageTile32& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result);
bool BucketFlood(const CImageTile16& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result);
bool BucketFlood(const CImageTile8& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result);
bool BucketFlood(const CImageTile1& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result);

// The same flood over the composited canvas, rows composited as the engine's line cache would hold them
// (masked moves the rows by the selection) and compared as stored by BucketColorDiffers. With an area
// limit, the flood stops as soon as the bounding rectangle of what it filled reaches that many pixels; the
// coverage keeps what was written. False when the seed is off the canvas, its rows cannot be composited
// (a masked flood without a selection, refused memory), or the limit was reached. The rows are not kept:
// the line cache is left as it was.
bool BucketFloodCanvas(CDovidEngine* engine, CImageTile8& coverage, int x, int y, uint8_t value,
                       int tolerance, bool masked, const NRECT* clip, const int64_t* areaLimit);

// The expand step of a found region: e > 0 grows the coverage by e pixels (square dilation), e < 0 shrinks
// it by -e pixels (square erosion, outside the image counts as 0, so the region also leaves the border).
// False, with the coverage unchanged, when memory ran out.
bool BucketExpand(CImageTile8* coverage, int expand);

class CDovidBucket
{
public:
    // The bucket's layer fill: the found region (canvas-sized coverage, changed in place) is expanded by the
    // control's bucket expand (clamped to -3 ... 3), its edges smoothed when the bucket's anti-aliasing is
    // on, and the colour is painted through it into the layer (or its mask, when the mask is edited) as
    // one undo step, "Fill (Bucket)" or "Fill Mask (Bucket)", cut to the current selection. 16-bit grey
    // layers take the grey value like 8-bit ones. True when something was recorded and painted; false when
    // the layer cannot be filled, the coverage is empty after the expand, or memory ran out.
    static bool FillLayer(CDovidEvent* event, CImageTile8& coverage, TBpp32 color, CDovidLayer* layer);
};

} // namespace vesk
