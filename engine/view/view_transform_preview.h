// The live preview of a floating transform in the view's tiles: every layer being transformed is drawn,
// at its place in the layer stack, the way the committed transform will leave it. The quads of the
// transformed floating images are laid out in the coordinates of the whole canvas at the tile's level
// (canvas position times scale), and each tile draws only its own part of that frame, so neighbouring
// tiles join without seams and a tile at full size equals the committed transform drawn there.
//
// Tile workers only read the floating state and the drawer's mesh caches; everything that writes them
// (PrepareTransformCache, the floating operations) runs under the document's drawing lock before tiles
// are drawn.
#pragma once

#include "engine/transform/free_transform.h"
#include "engine/transform/tile_transform.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

namespace vesk {

class CDovidEngine;
class CDovidViewDraw;
class CDovidViewFloating;

// A rotate-zoom placement: the centre of the quad in destination pixels, the angle in radians, the zooms
// and the texture flips.
struct TRotZoomParam
{
    double centerX = 0;
    double centerY = 0;
    double angle = 0;
    double zoomX = 1.0;
    double zoomY = 1.0;
    bool flipX = false;
    bool flipY = false;
};

// The quad of a w x h texture whose top-left texel is (left, top), turned and zoomed about its centre.
void GetRotZoomVertex(const TRotZoomParam& p, CTexmapVertex& quad, double left, double top, int w, int h);

// The floating transform's corners, flips, perspective switch and mesh as the committed transforms take
// them.
TFloatingTransform FloatingTransformOf(const CDovidViewFloating& f);

// Layer i is being transformed: selected, no enclosing folder selected, and a floating operation is on.
bool Transforming(const CDovidEngine& e, const CDovidViewFloating* f, int layer);

// The floating mesh with texture positions on the uniform grid of a w x h plane image: canvas
// coordinates, or tile coordinates of the tile showing rect at scale (x * scale - rect.x * scale).
void GetMeshVertex(TMeshRows& grid, const CDovidViewFloating& f, int w, int h);
void GetMeshVertex(TMeshRows& grid, const CDovidViewFloating& f, int w, int h, double scale,
                   const NRECT& rect);
// The four free corners in tile coordinates with the corners of a w x h plane image as texture positions,
// mirrored as the flips ask.
void GetFreeVertex(CTexmapVertex& quad, const CDovidViewFloating& f, int w, int h, double scale,
                   const NRECT& rect);

// Layer composition's two steps (called from the drawer's DrawLayers while a floating operation is on).
// The preview of layer i onto target with the layer's merge request; false when nothing was blitted.
bool NTransformPreviewLayer(const CDovidViewDraw& draw, CDovidEngine& e, int layer, CImage32* target,
                            CBltInfo<TBpp32>& info, const NRECT& rect, int level, double scale, int slot);
// After all layers: the transformed mask, in grey, of every target whose mask alone is transformed.
void NTransformPreviewMaskOnly(const CDovidViewDraw& draw, CDovidEngine& e, CImage32& image,
                               const NRECT& rect, int level, double scale, int slot);
// The layer is a target whose applied mask alone is transformed: its own mask is left out of its blit.
bool NTransformMaskAlone(const CDovidEngine& e, const CDovidViewFloating* f, int layer);

} // namespace vesk
