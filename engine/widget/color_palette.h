// The colour picker model: it draws the whole picker (a saturation/value square with a hue bar, or a hue
// ring holding a square or a colour triangle) into its own view, turns pointer drags into a colour of the
// active slot (foreground or background), and turns a colour back into picker positions for the
// eyedropper. It also holds the static swatch drawing that the foreground/background swatch, the
// transparent-colour swatch and the brush preview use. Sizes and pointer positions are device pixels: the
// host sets the input scale to its device pixel ratio before resizing. UI thread only.
//
// Line thicknesses follow the scale: e = 4 at scale 4 and above, 2 at 2 and above, else 1.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

class CImageView;

class CColorPalette
{
public:
    using TTriangle = std::array<CVector2<double>, 3>; // hue, black and white vertices

    CColorPalette();
    ~CColorPalette();
    CColorPalette(const CColorPalette&) = delete;
    CColorPalette& operator=(const CColorPalette&) = delete;

    // 0 square and bar, 1 hue ring; other values clamp (positive to 1). The host resizes afterwards.
    void SetType(int t) { type = t > 1 ? 1 : t < 0 ? 0 : t; }
    int Type() const { return type; }
    // Inside the ring: 0 square, 1 triangle; clamped alike.
    void SetCircleType(int t) { circleType = t > 1 ? 1 : t < 0 ? 0 : t; }
    int CircleType() const { return circleType; }
    // The triangle keeps one orientation instead of pointing at the hue (the settings keep it).
    void SetFixTriangle(bool on) { fixTriangle = on; }
    bool FixTriangle() const { return fixTriangle; }

    // Widget size and the hue bar's scale; the view follows times the input scale.
    void OnResize(int width, int height, double barScale);
    void UpdateView(TBpp32 background);
    void OnMouseDown(int x, int y, int button);
    void OnMouseMove(int x, int y);
    void OnMouseUp(int x, int y, int button);

    TBpp32 GetColor() const { return colors[size_t(active)]; }
    TBpp32 Color(int slot) const { return colors[size_t(slot & 1)]; }
    void SetColor(int slot, TBpp32 c) { colors[size_t(slot & 1)] = c; }
    int ActiveSlot() const { return active; }
    // The colour shown at the active slot's position.
    TBpp32 GetColorBuffer() const;
    // The eyedropper: the colour becomes the active slot's, the markers move to where it shows.
    void OnSpoit(TBpp32 colour);
    void InitColor();
    void Initialize();
    void SwapColor();
    int SwapForeBG();
    void RefreshView(bool regenerate);

    int HuePos() const { return hueRow[size_t(active)]; }
    double PosToCircleRad(int x, int y) const;
    TBpp32 PosToCircleHue(int x, int y) const;
    TBpp32 HueRadToHue(double angle) const;
    TTriangle GetTriangle(int slot) const;
    bool InsideTriangle(int x, int y) const;
    // Pulls a point just outside the triangle onto its nearest edge; false (point unchanged) when it is too
    // far from every edge it projects onto.
    bool ForceTriangle(int& x, int& y) const;
    // The barycentric weights of the active slot's triangle point; a triangle without area leaves them.
    void StoreTriangleWeight();
    static bool TriangleWeight(const TTriangle& t, const CVector2<double>& p, double out[3]);
    void DrawGrad(TBpp32 hue, CImage32& image) const;
    void DrawGradTri(TBpp32 hue, CImage32& image);
    // The marker: discs of 7k, 6k and 4k around (x, y).
    void DrawCurrent(CImage32& image, TBpp32 colour, int x, int y, double k) const;
    static TBpp32 HueColor(double degrees);

    // Geometry of the ring layout.
    int CHW() const { return std::max(18, ringMask.Width() / 10); }
    int CircleSize() const { return std::min(viewW, viewH); }
    int CircleOutsideR() const { return std::max(1, std::min(viewW, viewH) / 2); }
    int CircleInsideR() const { return std::max(1, CircleOutsideR() - CHW()); }

    const CImageView& View() const { return *view; }
    CImageView& View() { return *view; }
    const CImage32& Gradient() const { return grad; }
    const CImage32& TriangleColors() const { return triColors; }
    const CImage32& Bar() const { return bar; }
    NRECT BarRect() const { return barRect; }
    NRECT SquareRect() const { return squareRect; }

    // Per slot (slot 0 first in each pair).
    std::array<int, 2> hueRow{}, squareX{}, squareY{}, triX{}, triY{};
    std::array<double, 3> triWeight{0, 1, 0};
    std::array<double, 2> hueAngle{};
    bool touched = false;
    bool squareDrag = false, hueDrag = false;
    double inputScale = 1.0;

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

private:
    void ResetPositions();
    void ResizeView(int w, int h);
    // The squared-distance search for a colour: the first smallest wins; alpha-0 pixels are skipped when
    // asked. False for an empty image.
    static bool Nearest(const CImage32& image, TBpp32 colour, bool skipClear, int& bestX, int& bestY,
                        int& best);

    int active = 0;
    int type = 0;
    int circleType = 0;
    bool fixTriangle = false;
    std::array<TBpp32, 2> colors{TBpp32::FromWord(0xFF000000), TBpp32::FromWord(0xFFFFFFFF)};
    std::unique_ptr<CImageView> view;
    int viewW = 0, viewH = 0;
    double barScale = 1.0;
    CImage32 bar, barView, grad, gradView, ring, triColors;
    CImage8 ringMask, triMask;
    NRECT barRect, squareRect;
};

// n nested one-pixel frames, the i-th at (x + i, y + i) of (w - 2i) x (h - 2i), a side below 3 pixels
// counting as 2; each frame's top and bottom span the full width, its left and right sides lie between.
void DrawBorder(CImage32* image, int x, int y, int w, int h, TBpp32 colour, uint8_t alpha, int n);

} // namespace vesk
