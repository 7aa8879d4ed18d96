// The colour picker model. For now it holds the static swatch drawing that the foreground/background
// swatch, the transparent-colour swatch and the brush preview use; the picker itself joins this class.
//
// Line thicknesses follow the scale: e = 4 at scale 4 and above, 2 at 2 and above, else 1.
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"

namespace vesk {

class CImage32;
class CImageView;

class CColorPalette
{
public:
    // The background swatch (size - d, size - d, d, d) and over it the foreground swatch (0, 0, d, d),
    // each filled and framed e thick; the highlighted foreground gets a dark frame with a light one inside.
    // Needs the Qt build (the view is a Qt image).
    static void DrawForeBG(CImageView* view, TBpp32 fore, TBpp32 back, int size, int d, bool highlight,
                           double scale);
    // A white and 0xFFE0E0E0 checkerboard of 8e cells inside the margin, starting white at the margin,
    // framed 0xFF808080 e thick; with red, a red frame 2e thick around the whole image.
    static void DrawChecker(CImage32* image, int margin, bool red, double scale);
    static void DrawChecker(CImage32* image, double scale) { DrawChecker(image, 0, false, scale); }
    // Filled with the colour and framed black at alpha 128, e thick.
    static void DrawColor(CImage32* image, TBpp32 colour, double scale);

    // The frame thickness e at a scale.
    static int LineWidth(double scale) { return scale >= 4 ? 4 : scale >= 2 ? 2 : 1; }
};

// n nested one-pixel frames, the i-th at (x + i, y + i) of (w - 2i) x (h - 2i), a side below 3 pixels
// counting as 2; each frame's top and bottom span the full width, its left and right sides lie between.
void DrawBorder(CImage32* image, int x, int y, int w, int h, TBpp32 colour, uint8_t alpha, int n);

} // namespace vesk
