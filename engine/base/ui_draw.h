// Colours and small drawing routines shared by the engine-drawn panels and the previews the widgets paint:
// light and dark panel colours, list highlights, outline boxes, the gradient tool's preview, icon
// recolouring, and the mapping between the stabiliser slider and its level.
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Colours of a gradient drawing.
enum TGradColor : int32_t {
    GradColorForeBack = 0,  // foreground to background
    GradColorForeClear = 1, // foreground to transparent
    GradColorClearFore = 2, // transparent to foreground
    GradColorMap = 3,       // through the table of a gradient definition
};

// A gradient in one of the plain colour modes (0 ... 2) over the rectangle of the image. Only linear and
// radial shapes are drawn; any other shape, or start and end points that coincide, draws nothing. Pixels
// are skipped where the mask (when given) is 0 or does not reach, the mask being read at the pixel's
// position plus (mox, moy). Colours go in with destination-alpha blending, or with plain alpha blending
// when direct is set. The callback (when given) hears once per row, 0 ... 100 percent; false stops the
// drawing, and then the result is false.
bool DrawGradColor(CImage32& image, const CImageTile8* mask, const NRECT& rect, int mox, int moy,
                   const CGradParam& param, TGradColor mode, TBpp32 fore, TBpp32 back, bool direct,
                   TProgressCallback callback = nullptr);

// Every member is static. The colours follow CDovid::DarkMode.
class CDovidUI
{
public:
    static TBpp32 ListBG();
    static TBpp32 ListText();
    // Secondary text of the layer list and the page view.
    static TBpp32 ListText2();
    // Around the items of the engine-drawn panels and in the navigator.
    static TBpp32 ListOutside();
    static TBpp32 CanvasOutside();
    static TBpp32 BrushSizeBG();
    static TBpp32 BrushSizeMax();
    static TBpp32 BrushSizeMin();
    static TBpp32 BrushSizeAsterisk();
    // Ink and background of the brush stroke, tip and thumbnail previews.
    static TBpp32 BrushColorFore();
    static TBpp32 BrushColorBG();
    // The two colours of transparency checkerboards.
    static TBpp32 Checker0();
    static TBpp32 Checker1();

    // The selected item of a list: the highlight colour at alpha 196 (strong) or 148.
    static void ListFillActive(CImage32* image, int x, int y, int w, int h, bool strong);
    // The item under the pointer: white at alpha 12 in dark mode, the highlight colour at alpha 24 in light.
    static void ListFillHover(CImage32* image, int x, int y, int w, int h);
    // An outline n = trunc(scale) pixels thick (1 for scales below 1, nothing for negative scales), grown
    // outward by grow x n pixels on every side.
    static void DrawBox(CImage32* image, int x, int y, int w, int h, int grow, TBpp32 color, int alpha,
                        double scale);
    // Five nested outlines fading inward: folder frames and brush groups.
    static void DrawBoxFolder(CImage32* image, int x, int y, int w, int h, TBpp32 color, double scale);
    // The gradient tool's preview over a checkerboard, filling the whole image. In GradColorMap the shape,
    // spread and anti-aliasing come from the definition, and both tables are rebuilt from it.
    static void DrawGradPreview(CImage32& image, TGradColor mode, TGradType type, TGradSpread spread,
                                TBpp32 fore, TBpp32 back, CGradMapMaker& maker, CGradMap<TBpp32>& map32,
                                CGradMap<TBpp64>& map64);
    // Every pixel keeps its alpha and turns grey: 0xdc in dark mode, 0x80 in light mode.
    static void ApplyGearColor(CImage32& image);

    // The stabiliser slider. Global setting: indices up to 40 are levels, then steps of 10 (41 -> 50).
    static int BrushLatencyIndexToValue_Global(int i);
    static int BrushLatencyValueToIndex_Global(int v);
    // Per-brush setting: index 0 is level -1 (the global level), then as the global one shifted by one.
    static int BrushLatencyIndexToValue_Local(int i);
    static int BrushLatencyValueToIndex_Local(int v);
};

} // namespace vesk
