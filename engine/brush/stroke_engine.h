// The stroke engine: paints brush strokes into one layer. Turns a growing pen stroke into spaced dab
// fragments per stroke layer and symmetric copy, has the renderer of the brush kind draw each dab into the
// stroke buffers, and recomposes each dirty rectangle of the layer from its stroke-start copy.
#pragma once

#include "engine/brush/brush_fragment.h"
#include "engine/brush/brush_roller.h"
#include "engine/brush/brush_wc.h"
#include "engine/brush/symmetry.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CBrushInfo;
class CBrushStroke;
class CDovidAlign;
class CDovidEngine;

class CDovidBrush
{
public:
    // Construction, canvas, symmetry, random values, type, targets and per-copy states (stroke_engine.cpp)

    // The update pipeline (stroke_update.cpp)

    // Watercolour paint (brush_wc.cpp)
    // Picks up the paint of symmetric copy k at the stroke start (x, y in layer pixels): the mean of the
    // target layer over a 17 x 17 grid of side size / 2 around the point, mixed into the fore colour of
    // info by the brush's mix option (all of the pick for kinds without one), with a full load of water.
    void InitWC(int k, const CBrushStroke* stroke, const CDovidBrushUpdateInfo* info, double x, double y);

    // Roller tips (brush_roller.cpp)

    // Per-depth layer blits (brush_blit.cpp)
    // Rebuild one rectangle (layer pixels) of the target layer after the renderers changed the stroke's
    // buffers there: most kinds restore the rectangle from the stroke-start copy and composite the whole
    // stroke so far onto it, so updating a rectangle twice gives the pixels of updating it once and the
    // brush opacity applies once per stroke; the finger and mix kinds copy their finished working image.
    // One member per target depth; a kind without a step at the depth leaves the layer alone.
    void UpdateBlt64(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt16(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt8(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void UpdateBlt1(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    // The kernel of the brush's blend mode on this layer (alpha kept while it is protected).
    TBltType BltType(const CBrushInfo* brush) const;
    // Bring the target layer's pixels into the working image of stroke layer 0 the first time the stroke
    // reaches a tile of rect (document pixels), once per tile until ClearDirtyDensity: 64- and 32-bit
    // targets into densU64[0], 16- and 8-bit ones into densU16[0] (brush_density.cpp).
    void AddDirtyDensity64(const NRECT& rect);
    void AddDirtyDensity32(const NRECT& rect);
    void AddDirtyDensity16(const NRECT& rect);
    void AddDirtyDensity8(const NRECT& rect);
    // The same for stroke layer L of a unified brush into densU64[L], from a target of the given depth
    // (1, 2, 4 or 5; 16-bit targets copy nothing but use up their tiles); UG also writes the blurred
    // target of colour depths into densUG.
    void AddDirtyDensityU(const NRECT& rect, int layer, int depth);
    void AddDirtyDensityUG(const NRECT& rect, int layer, double sigma, int depth);
    // Debug aid: the blurred stroke-start copy into dens32 per new tile chunk, then a random tint.
    void AddDirtyDensity32Blur(const NRECT& rect, double sigma);
    void ClearDirtyDensity();
    // Hand-overs to the compositing of other brush families (erase-through, unified, liquify, stamp,
    // Gaussian blend, pattern). Each is a seam that draws nothing until its family is connected.
    void UpdateBlt_Unified(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect, int layerType);
    void UpdateBlt_EraseThrough(CBrushInfo* brush, const NRECT& bufferRect, CImageTile16* density);
    void UpdateBlt_Liquify(CBrushInfo* brush, const NRECT& rect);
    void BltStamp(CImageTile32* dest, const CImageTile32* copy, const NRECT& rect, const CImageTile8* density,
                  int stampX, int stampY, int ofsX, int ofsY);
    void GaussBlend(const NRECT& rect, CImageTile64* dest, const CImageTile64* gauss,
                    const CImageTile64* copy, const CImageTile8* density);
    void GaussBlend(const NRECT& rect, CImageTile32* dest, const CImageTile32* gauss,
                    const CImageTile32* copy, const CImageTile8* density);
    void GaussBlend(const NRECT& rect, CImageTile8* dest, const CImageTile8* gauss, const CImageTile8* copy,
                    const CImageTile8* density);
    void PatternBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect);
    void PatternBlt8(CBrushInfo* brush, const NRECT& rect);
    void PatternBlt1(CBrushInfo* brush, const NRECT& rect);

private:
    // State of the engine and the stroke (stroke_engine.cpp)

    // State of the update pipeline (stroke_update.cpp)

    // State of the watercolour paint (brush_wc.cpp)
    std::vector<CDovidBrushWC> wc; // one per symmetric copy, sized at the stroke start

    // State of the roller tips (brush_roller.cpp)

    // State of the blits (brush_blit.cpp)
};

} // namespace vesk
