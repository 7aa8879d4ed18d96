// The print geometry of a comic page held by a document: the finished page (outer frame), the safe area
// (inner frame), the bleed around the page and, for a two-page spread, the spine. Lengths keep their own
// unit; the pixel forms are computed for a resolution.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

class CDovidCore;
class CImage32;
template <class T, int kTileSize> class CImageTile;

class CDovidComicGuide
{
public:
    // Units of the four frame lengths.
    enum TUnit : int32_t { UnitPixel = 0, UnitCm = 1, UnitInch = 2 };

    bool visible = false;
    bool inUse = false; // the document is a comic page
    int32_t dpi = 600;  // resolution chosen in the comic settings
    bool spread = false;
    double bleed = 0.3;      // cm, on each side of the finished page
    double spineWidth = 0.0; // cm, between the pages of a spread
    double innerWidth = 5.0;
    double innerHeight = 5.0;
    double outerWidth = 10.0;
    double outerHeight = 10.0;
    int32_t innerWidthUnit = UnitCm;
    int32_t innerHeightUnit = UnitCm;
    int32_t outerWidthUnit = UnitCm;
    int32_t outerHeightUnit = UnitCm;

    CDovidComicGuide() = default;

    // A length in pixels at dpi; a unit other than centimetres or inches is taken as pixels.
    static double ToPixel(double value, int32_t unit, int dpi);

    double OuterWidthPx(int dpi) const { return ToPixel(outerWidth, outerWidthUnit, dpi); }
    double OuterHeightPx(int dpi) const { return ToPixel(outerHeight, outerHeightUnit, dpi); }
    double InnerWidthPx(int dpi) const { return ToPixel(innerWidth, innerWidthUnit, dpi); }
    double InnerHeightPx(int dpi) const { return ToPixel(innerHeight, innerHeightUnit, dpi); }
    double BleedPx(int dpi) const { return ToPixel(bleed, UnitCm, dpi); }
    double SpinePx(int dpi) const { return ToPixel(spineWidth, UnitCm, dpi); }

    // The page canvas with its bleed, rounded half away from zero (clamped to the int range, NaN 0).
    int CanvasWidth(int dpi) const;
    int CanvasHeight(int dpi) const;
    double SpreadOuterWidth(int dpi) const;
    double SpreadCanvasWidth(int dpi) const;
    // The spread canvas with room for the trim marks on both sides.
    double SpreadTomboWidth(int dpi) const;
    double SpreadInnerWidth(int dpi) const;

    // Fits the frames to the document's canvas, in centimetres; the guide's own resolution, visibility,
    // use, spread and spine are kept.
    void Init(const CDovidCore* core);

    // "px" (also for unknown units), "cm", "inch"; and back, anything unknown reading as pixels.
    static const char* UnitString(int unit);
    static int32_t StringUnit(std::string_view s);

    // Printer's trim marks, two pixels thick, around the page or spread centred in the image.
    void DrawTombo(CImageTile<CImage32, 128>& image, int dpi) const;

    bool operator==(const CDovidComicGuide&) const = default;
};

} // namespace vesk
