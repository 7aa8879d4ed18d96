// The watercolour-edge effect of a layer: its four settings, the edge maps and the result image of the
// layer's depth with its pyramid, which the views and the compositor draw instead of the layer pixels
// while the effect kind is not 0. The layer pixels themselves never change.
//
// The result is valid after a whole Update; a rectangle Update assumes it is current outside the
// rectangle, so a change of kind or width is followed by a whole refresh. No lock is taken: Update runs on
// the thread that changed the layer.
#pragma once

#include <cstdint>

#include "engine/filter/wc_edge.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

class CDovidLayerEffect
{
public:
    using TEffectType = int32_t; // 0 none, 1 watercolour edge, 2 cloudy watercolour edge
    static constexpr int32_t INITIAL_WC_PIXEL = 3;
    // Edge strengths at or below this are not edges.
    static constexpr int kEdgeThreshold = 16;

    // Kept together: undo, files and the property dialog treat the four as one value.
    struct Property
    {
        TEffectType Type = 0;
        int32_t WcPixel = INITIAL_WC_PIXEL; // edge width, 1 to 10
        int32_t WcAlpha = 255;              // edge opacity, stored unchecked
        bool WcIgnoreEdge = false;          // the canvas border is not an edge
        bool operator==(const Property&) const = default;
    };

    CDovidLayerEffect();
    CDovidLayerEffect(const CDovidLayerEffect&) = delete;
    CDovidLayerEffect& operator=(const CDovidLayerEffect&) = delete;

    // Takes the layer's size. While the kind is 0 the edge map, results and pyramids keep no tables (0 x 0):
    // every layer has an effect and few use it. Otherwise, and as soon as a kind other than 0 is set, they
    // are sized (emptied) to the layer's size. The 64-bit pyramid's result.
    bool Resize(int w, int h);
    // Empties the images and pyramids; sizes and settings stay.
    void Clear();
    // Takes all four settings, so that a copied layer draws the same edge; no images.
    void CopyProp(const CDovidLayerEffect& src);

    TEffectType Type() const { return prop.Type; }
    int WcPixel() const { return prop.WcPixel; }
    int WcAlpha() const { return prop.WcAlpha; }
    bool WcIgnoreEdge() const { return prop.WcIgnoreEdge; }
    bool TypeWc() const { return prop.Type == 1 || prop.Type == 2; }
    const Property& Prop() const { return prop; }
    // Through the setters, so that a width read from a file is clamped as one typed in.
    void SetProp(const Property& p);
    void SetType(TEffectType t);
    void SetWcPixel(int n) { prop.WcPixel = n < 1 ? 1 : n > 10 ? 10 : n; }
    void SetWcAlpha(int n) { prop.WcAlpha = n; }
    void SetWcIgnoreEdge(bool b) { prop.WcIgnoreEdge = b; }
    // The filter parameters of the current settings; a kind other than 1 and 2 gives mode -1 (a copy).
    CWcEdgeParam Param() const;

    // Rebuilds the result from the layer image over the rectangle (null: the whole image). The colour
    // forms show an 8-bit, 16-bit or 1-bit layer in its colour without an edge, so that a layer reduced
    // from a colour kind keeps displaying. rebuildPyramid follows the document's mipmap upkeep.
    void Update(const CImageTile64& image, const NRECT* rect, bool rebuildPyramid);
    void Update(const CImageTile32& image, const NRECT* rect, bool rebuildPyramid);
    void Update(const CImageTile8& image, const NRECT* rect, TBpp32 colour, bool rebuildPyramid);
    void Update(const CImageTile16& image, const NRECT* rect, TBpp32 colour, bool rebuildPyramid);
    void Update(const CImageTile1& image, const NRECT* rect, TBpp32 colour, bool rebuildPyramid);

    Property prop;
    // The spread edge map of the layer as last computed; rectangle updates keep it current over their
    // rectangle and need no scratch map of their own.
    CImageTile8 EdgeMap;
    // The result per depth with its pyramid; the views read them through the layer.
    CImageTile32 img32;
    CImageTile64 img64;
    CMipmapTile32 mipmap32;
    CMipmapTile64 mipmap64;

private:
    // An effect that is on shows its results in place of the layer: they then have the layer's size.
    void SizeForKind();
    bool SizeImages(int w, int h);

    // The layer's size as last given to Resize.
    int width = 0;
    int height = 0;
};

} // namespace vesk
