// The drawer of one view: composes the document's layer stack into the pixels of one view tile at one
// mipmap level, bottom to top, with folders, clipping groups, masks, blend modes, overlays, solo mode and
// the onion skin. It only reads the document; all it writes is the tile and the per-slot folder and clip
// buffers the layers lend it, so up to 16 tiles can be drawn at once on different worker slots.
#pragma once

#include "engine/layer/layer_prop.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/texture_map.h"

#include <vector>

namespace vesk {

class CAnimeFrameTest;
class CDovidEngine;
class CDovidView;
class CDovidViewFilter;

// What a composition leaves out beyond the view's own rules: thumbnails and previews drawn from the
// mipmaps show no onion skin, solo mode or live move, and may leave out the layers marked as draft.
class CDovidViewDraw;

struct CComposeOptions
{
    bool previewing = false; // halftoned grey layers show their grey values
    bool onion = true;
    bool solo = true;
    bool liveMove = true;
    bool drafts = true;
    // Layer previews: every layer blended plainly (no clipping or masking groups), the layer at
    // shownIndex drawn even when hidden, and with folderIndex set only that folder and what it holds.
    bool plain = false;
    int shownIndex = -1;
    int folderIndex = -1;
    // The drawer whose floating transform is previewed in place of the lifted pixels; null for none.
    const CDovidViewDraw* transform = nullptr;
    // The filter preview whose work copies are drawn in place of the layers they were made from; null for
    // none.
    const CDovidViewFilter* filter = nullptr;
    // The Animation Mode frame test of the document as it stands for this whole redraw, made once for all
    // its tiles; null: the draw makes its own.
    const CAnimeFrameTest* frames = nullptr;
};

class CDovidViewDraw
{
public:
    explicit CDovidViewDraw(CDovidView* view);
    ~CDovidViewDraw();
    CDovidViewDraw(const CDovidViewDraw&) = delete;
    CDovidViewDraw& operator=(const CDovidViewDraw&) = delete;

    // Composes the view's document over image, which shows the canvas rectangle rect at level (0 full
    // size, 1-10 the layers' reductions) with scale image pixels per canvas pixel; canvas position p lands
    // on floor((p - rect origin) * scale). slot is the calling worker's slot, 0-15 (-1 counts as 0).
    void DrawLayers(CImage32& image, const NRECT& rect, int level, double scale, int slot);
    // The onion-skin frames over the image (called by DrawLayers).
    void DrawOnion(CImage32& image, const NRECT& rect, int level, double scale, int slot);

    // The same for a given document, which the caller keeps unchanged while tiles are drawn. previewing:
    // a filter preview or floating transform is shown, so halftoned grey layers show their grey values.
    static void DrawLayers(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                           int slot, bool previewing = false);
    static void DrawLayers(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                           int slot, const CComposeOptions& options);
    static void DrawOnion(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                          int slot);

    // The finished pixels of a view tile over the canvas rectangle rect (view_tile_draw.cpp): paper, layers
    // or the ready merged image, document overlays, colour transform, grey view, checkerboard, selection
    // tint; GetMipmapTile adds the colour beyond the canvas. Nothing without a document.
    void DrawCanvasMipmap(CImage32* image, const NRECT& rect, int level, double scale, int slot);
    void GetMipmapTile(CImage32* image, const NRECT& rect, int level, double scale, int slot);
    void FillCanvasOuter(CImage32* image, const NRECT& rect, double scale);
    void DrawOverlay(CImage32* image, const NRECT& rect, int level, double scale, int slot);
    // Canvas tile (column, row), or the whole canvas tile by tile, at full resolution on slot 0.
    void RasterizeTile(CImage32* image, int column, int row);
    void Rasterize(CImageTile<CImage32, 128>* out);

    // Rebuilds the free or mesh quads of the transform preview for the level, before any tile of an update
    // is drawn (view_transform_preview.cpp). Without a floating operation both caches are emptied.
    void PrepareTransformCache(int level);

    // Which plane of a floating transform previews a layer of the kind.
    bool Trans32(TLayerType t) const { return t == kLayer32Bpp || t == kLayerFolder || t == kLayerPen; }
    bool Trans64(TLayerType t) const { return t == kLayer64Bpp; }
    bool Trans8(TLayerType t) const { return t == kLayer8Bpp; }
    bool Trans1(TLayerType t) const { return t == kLayer1Bpp; }
    bool Trans16(TLayerType t) const { return t == kLayer16Bpp; }

    CDovidView* View() const { return view; }

    // The frame test the tiles of the redraw under way share (null outside one, or without Animation
    // Mode); set by the view around its tile pass, which keeps the document unchanged.
    const CAnimeFrameTest* redrawFrames = nullptr;

    // The texture filter of the transform preview; the view's draft and delayed redraws set it to 0.
    int interpolation = 0;
    // The free or mesh quads of the transform preview's layer and mask planes, in canvas coordinates, with
    // texture positions in pixels of the plane images (of the sizes kept here) at the level of the last
    // prepare; a tile of another level, or a plane of another size, builds its own.
    std::vector<CTexmapVertex> layerQuads;
    std::vector<CTexmapVertex> maskQuads;
    int quadLevel = -1;
    int layerQuadW = 0, layerQuadH = 0;
    int maskQuadW = 0, maskQuadH = 0;

private:
    CDovidView* view; // not owned
};

} // namespace vesk
