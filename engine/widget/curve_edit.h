// Mouse editing and drawing of response curves (the tone-curve filter, the brush input curves).
//
// A w x h editing area maps to the unit square with x to the right and the curve's output upward: pixel
// (x, y) is (x / w, (h - y - 1) / h) while editing and (x / w, 1 - y / h) for the hover tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/widget/button_type.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/curve.h"

namespace vesk {

class CImage32;

// Turns presses, drags and releases into adding, moving and removing control points.
class CCurveEdit
{
public:
    void Resize(int w, int h);

    // Near the curve: a left press on it inserts a point, a left press on a point picks it up, a right
    // press on an inner point removes it. A dragged point stays between its neighbours; an inner point
    // dragged out of the area is removed.
    void OnMouseDown(CInputOutputCurve* curve, int x, int y, TButtonType button);
    void OnMouseMove(CInputOutputCurve* curve, int x, int y);
    void OnMouseUp(CInputOutputCurve* curve, int x, int y, TButtonType button);

    // Whether the pointer is within 7 pixels of a control point, or of the curve; distance gets the
    // distance in 1/256 of the unit square. The hosts choose the cursor with them.
    bool OnVertex(const CInputOutputCurve* curve, int x, int y, double* distance = nullptr) const;
    bool OnLine(const CInputOutputCurve* curve, int x, int y, double* distance = nullptr) const;

    int Width() const { return width; }
    int Height() const { return height; }
    bool ButtonDown() const { return buttonDown; }
    bool Dragging() const { return dragging; }
    int Point() const { return point; }

private:
    int32_t width = 256;
    int32_t height = 256;
    bool buttonDown = false;
    bool dragging = false;
    int32_t point = -1;
};

// Background, curve and control-point drawing.
class CCurveDraw
{
public:
    // White with a black centre cross at alpha 32.
    static void DrawBG(CImage32* image);
    // One unbroken one-pixel line across the image's columns.
    static void DrawCurve(CImage32* image, const CInputOutputCurve* curve, TBpp32 colour, uint8_t alpha);
    // Black squares; the fixed end points look hollow.
    static void DrawAnchor(CImage32* image, const CInputOutputCurve* curve);
    // The row at which column x of a w x h image shows the 256-entry table.
    static int PosY(const std::vector<double>& table, int x, int w, int h);
};

// The four curves of the tone-curve filter with one editor. While the master curve is edited the colour
// curves follow it one move behind; the dialog calls ApplyToRGB once more before it filters.
class CToneCurve
{
public:
    enum { Master = 0, Red, Green, Blue };

    CToneCurve() { Init(); }
    ~CToneCurve() = default;

    void Init();
    void Resize(int w, int h) { edit.Resize(w, h); }
    // The master curve's points, polyline and identity flag copied into red, green and blue.
    void ApplyToRGB();

    void OnMouseDown(int x, int y, TButtonType button);
    void OnMouseMove(int x, int y, TButtonType button);
    void OnMouseUp(int x, int y, TButtonType button);
    void Draw(CImage32* image) const;

    // The curve being edited; null for a channel outside 0 ... 3.
    CInputOutputCurve* Selected();
    const CInputOutputCurve* Selected() const;

    std::array<CInputOutputCurve, 4> curves;
    int32_t channel = Master; // written by the host
    CCurveEdit edit;
};

} // namespace vesk
