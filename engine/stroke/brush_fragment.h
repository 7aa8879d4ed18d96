// One update of a stroke (what the caller wants painted), one dab of it, and the images a stroke paints
// with. All three are plain records that own nothing: every pointer in them is borrowed.
#pragma once

#include "engine/brush/stroke.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CBrushInfo;
class CBrushStroke;
class CDirtyRect;
class CDovidBrushDensity;
class CDovidEngine;

// What the caller wants painted in one stroke: colours, pressure exponent, size, opacity and two switches.
struct CDovidBrushUpdateInfo
{
    TBpp32 foreColor = TBpp32::FromWord(0xFF000000);
    TBpp32 backColor = TBpp32::FromWord(0xFFFFFFFF);
    bool tmpEraser = false; // the temporary eraser is held
    bool antiAlias = true;
    double pressurePower = 1.0; // applied to the pressure before the brush's own curves
    double size = 1.0;          // diameter in pixels
    double opacity = 1.0;       // 0..1

    CDovidBrushUpdateInfo() = default;
    // The brush's size and opacity, every other value the default.
    explicit CDovidBrushUpdateInfo(const CBrushInfo& brush);

    // One-bit ink: 1 for a dark colour (luma below 128).
    int ColorFore1() const { return Ink1(foreColor); }
    int ColorBG1() const { return Ink1(backColor); }
    // Grey densities: dark means much paint.
    int ColorFore8() const { return Ink8(foreColor); }
    int ColorBG8() const { return Ink8(backColor); }
    int ColorFore16() const { return Ink8(foreColor) * 257; }
    int ColorBG16() const { return Ink8(backColor) * 257; }
    TBpp64 ColorFore64() const { return Bpp64(foreColor); }
    TBpp64 ColorBG64() const { return Bpp64(backColor); }
    // Truncated, not rounded.
    int Alpha8() const;
    int Alpha16() const;

private:
    static int Ink8(TBpp32 c);
    static int Ink1(TBpp32 c) { return ((255 - Luma(c)) >> 7) & 1; }
    static int Luma(TBpp32 c);
};

// One dab of a stroke as the renderers receive it. Copied member by member, so it stays trivially
// copyable.
struct CDovidBrushFragment
{
    NRECT rect; // layer pixels this dab changed; the renderer grows it
    CBrushStroke* stroke = nullptr;
    CDovidBrushUpdateInfo* info = nullptr;
    int32_t dabIndex = 0;   // serial number within its stroke layer and symmetric copy
    int32_t layerIndex = 0; // stroke layer 0, 1, 2
    int32_t symmNum = 1;
    int32_t symmIndex = 0; // 0: the drawn stroke
    int32_t mirror = 0;    // 0 none, 1 left-right, 2 top-bottom
    bool draw = true;      // false: kept in its list but skipped
    double x = 0;          // centre in layer pixels
    double y = 0;
    double speed = 0; // 0..1
    CStylusParam stylus;
    double radius = 0;
    double distance = 1.0; // from the previous dab of the same stroke layer
    // Handed unchanged to the disc fill.
    int32_t oversample = 5;
    int32_t oversampleX = 1;
    int32_t oversampleY = 1;
    double prevX = 0; // centre of the previous dab of the same stroke layer
    double prevY = 0;
    bool first = false; // the first dab of its stroke layer
    int32_t pointIndex = 0;
    double pointFraction = 0;
    double opacity = 1.0;
    double pressAlpha = 1.0;
    // Filled by the particle step.
    int32_t tipIndex = 0;
    double angle = 0; // radians
    double particleSize = 1.0;
    double tipScaleX = 1.0;
    double tipScaleY = 1.0;
    // Drawn once per dab, so every symmetric copy of a dab uses the same values.
    double random0 = 0;
    double random1 = 0;
    double random2 = 0;
    double random3 = 0;

    CDovidBrushFragment() = default;
    CDovidBrushFragment(CBrushStroke* s, CDovidBrushUpdateInfo* i) : stroke(s), info(i) {}

    // Clears dirty and empties rect, then marks every dab's truncated centre grown by its truncated radius
    // + 2.
    static void GetRect(const std::vector<CDovidBrushFragment>& list, CDirtyRect* dirty, NRECT* rect);

    // The square of half-side r + 2 around (x, y), every value truncated toward zero.
    void Update(double cx, double cy, double r);
    void Update(int left, int top, int width, int height);
    void Update(const NRECT& r) { rect.Add(&r); }
    void UpdateNormal() { Update(x, y, radius); }
    // The bounding box of the points (each truncated, then moved by dx, dy) grown by 2.
    void UpdatePoints(const std::vector<CVector2<double>>& points, int dx, int dy);
    void UpdatePoints(const std::vector<std::vector<CVector2<double>>>& lists, int dx, int dy);
    void GetUpdate(NRECT* out) const { *out = rect; }
    void AddUpdate(NRECT* out) const { out->Add(&rect); }
    void AddUpdate(CDirtyRect* dirty) const;

    int Opacity8() const { return int(opacity * 255); }
    int Opacity16() const { return int(opacity * 65535); }
    int Opacity8(double f) const { return int(f * opacity * 255); }
    int Opacity16(double f) const { return int(f * opacity * 65535); }
    int PressAlpha8() const { return int(pressAlpha * 255); }
    int PressAlpha16() const { return int(pressAlpha * 65535); }
};

// The images one stroke paints with. Only the target and copy of the target depth are set; the main 8-bit
// density is reached through density.
struct CDovidBrushBuffer
{
    CDovidEngine* engine = nullptr; // null for previews and pen layers
    CImageTile64* dest64 = nullptr;
    CImageTile32* dest32 = nullptr;
    CImageTile16* dest16 = nullptr;
    CImageTile8* dest8 = nullptr;
    CImageTile1* dest1 = nullptr;
    // The target as it was before the stroke.
    CImageTile64* copy64 = nullptr;
    CImageTile32* copy32 = nullptr;
    CImageTile16* copy16 = nullptr;
    CImageTile8* copy8 = nullptr;
    CImageTile1* copy1 = nullptr;
    const CImageTile8* mask = nullptr; // limits the stroke; null: none
    CDovidBrushDensity* density = nullptr;
    CImageTile32* dens32 = nullptr;
    CImageTile8* edgeA = nullptr;
    CImageTile8* edgeB = nullptr;
    CImageTile64* blur64 = nullptr;
    CImageTile32* blur32 = nullptr;
    CImageTile8* blur8 = nullptr;
    CImageTile64* liq64 = nullptr;
    CImageTile16* densU16[3] = {nullptr, nullptr, nullptr};
    CImageTile64* densU64[3] = {nullptr, nullptr, nullptr};
    CImageTile64* densUG = nullptr;
    CImageTile1* uni1 = nullptr;
    CImageTile8* uni8 = nullptr;
    CImageTile16* uni16 = nullptr;
    CImageTile32* uni32 = nullptr;
    CImageTile64* uni64 = nullptr;

    CDovidBrushBuffer() = default;
    void Clear() { *this = CDovidBrushBuffer(); }
};

} // namespace vesk
