// What every dab renderer starts from: the target kinds as the stroke engine numbers them, the plain fill
// request, the mask request without texture, and the first step of every dab (grow the update square, find
// the brush record). Shared by the renderer files only.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/raster/dab_fill.h"

namespace vesk::dab {

// The target layer kinds as CDovidBrush::LayerType() reports them.
enum : int { kKind1 = 1, kKind8 = 2, kKind16 = 3, kKind32 = 4, kKind64 = 5 };

// The request every renderer starts from: the brush's dither switch, everything else off; each renderer
// sets only what its kind needs.
template <class T> CCircleInfo<T> Request(const CBrushInfo* brush)
{
    CCircleInfo<T> c;
    c.color = T{};
    c.alpha = 0;
    c.gamma = false;
    c.antiAlias = false;
    c.softEdge = 0;
    c.oversample = 0;
    c.stepX = 0;
    c.stepY = 0;
    c.blendDA = true;
    c.screen = false;
    c.keepAlpha = false;
    c.airbrush = false;
    c.airbrushKind = 0;
    c.airbrushPower = 1.0;
    c.dither = brush->dither != 0;
    c.maxBlend = false;
    c.mix = false;
    return c;
}

// The fragment's own oversampling grid.
template <class T> void FragmentGrid(CCircleInfo<T>& c, const CDovidBrushFragment* frag)
{
    c.oversample = frag->oversample;
    c.stepX = frag->oversampleX;
    c.stepY = frag->oversampleY;
}

// A fixed n x n sample grid.
template <class T> void FixedGrid(CCircleInfo<T>& c, int n)
{
    c.oversample = n;
    c.stepX = 1;
    c.stepY = 1;
}

// A mask request without texture.
inline CMaskTexture<CImageTile8> PlainMask(const CImageTile8* mask, int x = 0, int y = 0)
{
    CMaskTexture<CImageTile8> m;
    m.tile = mask;
    m.x = x;
    m.y = y;
    return m;
}

// Grows the fragment's update square by the dab (also when nothing is then drawn: the blit covers what the
// walk promised) and returns the brush record, or null when the fragment has no stroke to draw.
inline const CBrushInfo* BeginDab(CDovidBrush* engine, CDovidBrushFragment* frag)
{
    if (!engine || !frag) return nullptr;
    const double r = frag->radius;
    const int side = int(2 * r + 4);
    frag->Update(NRECT(int(frag->x - r - 2), int(frag->y - r - 2), side, side));
    if (!frag->stroke || !frag->info) return nullptr;
    return frag->stroke->Info();
}

// Whether the first tip of the first stroke layer has a soft edge.
inline bool SoftTip(const CBrushInfo* brush)
{
    const CBrushUnifiedStroke& s = brush->unified.strokes[0];
    return !s.tips.empty() && s.tips[0].softEdge;
}

} // namespace vesk::dab
