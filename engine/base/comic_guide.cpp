/*
 * Turns the stored frame lengths into pixel sizes for a page or a spread and draws the trim marks
 * from them. Sizes go through ToPixel with the caller's dpi, not the guide's own dpi field. A
 * spread is two outer pages with the spine between them and bleed on the outside only. Init goes
 * the other way, from a canvas in pixels back to frames in centimetres.
 */
#include "engine/base/comic_guide.h"

#include <algorithm>
#include <cmath>

#include "engine/base/core.h"
#include "vesk/core/numbers.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

double CDovidComicGuide::ToPixel(double value, int32_t unit, int dpi)
{
    switch (unit) {
    case UnitCm:
        return Cm2Pixel(value, dpi);
    case UnitInch:
        return Inch2Pixel(value, dpi);
    default:
        return value;
    }
}

int CDovidComicGuide::CanvasWidth(int dpi) const
{
    return NRoundHalfAway(OuterWidthPx(dpi) + ToPixel(2 * bleed, UnitCm, dpi));
}

int CDovidComicGuide::CanvasHeight(int dpi) const
{
    return NRoundHalfAway(OuterHeightPx(dpi) + ToPixel(2 * bleed, UnitCm, dpi));
}

double CDovidComicGuide::SpreadOuterWidth(int dpi) const
{
    return 2 * OuterWidthPx(dpi) + SpinePx(dpi);
}

double CDovidComicGuide::SpreadCanvasWidth(int dpi) const
{
    return 2 * OuterWidthPx(dpi) + 2 * BleedPx(dpi) + SpinePx(dpi);
}

double CDovidComicGuide::SpreadTomboWidth(int dpi) const
{
    // The 2 cm on each side equal the mark length in DrawTombo; the two must change together.
    return SpreadCanvasWidth(dpi) + 2 * ToPixel(2.0, UnitCm, dpi);
}

double CDovidComicGuide::SpreadInnerWidth(int dpi) const
{
    const double inner = InnerWidthPx(dpi);
    // The span runs from the outer side of the left safe area to that of the right: two inner
    // widths, the spine and the two half margins beside it, which make one whole margin. With
    // outer 1000, inner 800.5 and spine 20 the margin is 199.5, cut to 199, and the result is
    // 1820.
    const double margin = OuterWidthPx(dpi) - inner;
    return 2 * inner + (margin > 0 ? std::trunc(margin) : 0.0) + SpinePx(dpi);
}

void CDovidComicGuide::Init(const CDovidCore* core)
{
    if (!core) return;
    // The canvas includes the bleed, so it comes off first; the 0.1 cm floor keeps a tiny canvas
    // from giving a zero or negative page. A canvas of 10.6 x 15.6 cm with bleed 0.3 gives 10 x 15
    // outside, margin 1.5 and 8.5 x 13.5 inside.
    outerWidth = std::max(Pixel2Cm(core->Width(), core->Dpi()) - 2 * bleed, 0.1);
    outerHeight = std::max(Pixel2Cm(core->Height(), core->Dpi()) - 2 * bleed, 0.1);
    const double margin = 0.15 * std::min(outerWidth, outerHeight);
    innerWidth = outerWidth - margin;
    innerHeight = outerHeight - margin;
    innerWidthUnit = innerHeightUnit = outerWidthUnit = outerHeightUnit = UnitCm;
}

const char* CDovidComicGuide::UnitString(int unit)
{
    switch (unit) {
    case UnitCm:
        return "cm";
    case UnitInch:
        return "inch";
    default:
        return "px";
    }
}

int32_t CDovidComicGuide::StringUnit(std::string_view s)
{
    if (s == "cm") return UnitCm;
    if (s == "inch") return UnitInch;
    return UnitPixel;
}

namespace {

// One trim mark: a one-pixel line and its twin one pixel to the right (vertical) or below (horizontal).
struct TomboPen
{
    CImageTile<CImage32, 128>& image;

    void Vertical(double x, double y1, double y2) const
    {
        const TBpp32 black = TBpp32::FromWord(0xFF000000);
        DrawLine(&image, black, 255, x, y1, x, y2);
        DrawLine(&image, black, 255, x + 1, y1, x + 1, y2);
    }
    void Horizontal(double y, double x1, double x2) const
    {
        const TBpp32 black = TBpp32::FromWord(0xFF000000);
        DrawLine(&image, black, 255, x1, y, x2, y);
        DrawLine(&image, black, 255, x1, y + 1, x2, y + 1);
    }
};

} // namespace

void CDovidComicGuide::DrawTombo(CImageTile<CImage32, 128>& image, int dpi) const
{
    const TomboPen pen{image};
    const double cx = image.width / 2.0;
    const double cy = image.height / 2.0;
    const double ow = OuterWidthPx(dpi);
    const double oh = OuterHeightPx(dpi);
    const double b = BleedPx(dpi);
    const double len = ToPixel(2.0, UnitCm, dpi);
    const double y0 = cy - (oh + 2 * b) / 2;
    const double y1 = cy + (oh + 2 * b) / 2;

    // The marks of a left or a right outer edge at bleed edge x; side is -1 to the left, +1 to the right.
    auto corners = [&](double x, double side) {
        // The sign does the mirroring: at a left edge x = 100 with b = 12 the trim line is at 112,
        // inward, while the horizontal marks run outward to 100 - len.
        const double trim = x - side * b;
        pen.Vertical(x, y0, y0 - len);
        pen.Vertical(trim, y0, y0 - len);
        pen.Horizontal(y0, x, x + side * len);
        pen.Horizontal(y0 + b, x, x + side * len);
    };
    auto bottomCorners = [&](double x, double side) {
        const double trim = x - side * b;
        pen.Vertical(x, y1, y1 + len);
        pen.Vertical(trim, y1, y1 + len);
        pen.Horizontal(y1, x, x + side * len);
        pen.Horizontal(y1 - b, x, x + side * len);
    };
    auto aboveBelow = [&](double x) {
        pen.Vertical(x, y0, y0 - len);
        pen.Vertical(x, y1, y1 + len);
    };

    if (!spread) {
        const double x0 = cx - (ow + 2 * b) / 2;
        const double x1 = cx + (ow + 2 * b) / 2;
        corners(x0, -1);
        corners(x1, 1);
        bottomCorners(x0, -1);
        bottomCorners(x1, 1);
        aboveBelow(cx);
        pen.Horizontal(cy, x0, x0 - len);
        pen.Horizontal(cy, x1, x1 + len);
        return;
    }

    const double s = SpinePx(dpi) / 2;
    aboveBelow(cx);
    // With no spine these two pairs would fall on the centre marks.
    if (spineWidth > 0) {
        aboveBelow(cx + s);
        aboveBelow(cx - s);
    }
    // Counted from the centre outward: half the spine, one page, then the bleed.
    const double x0 = cx - s - ow - b;
    corners(x0, -1);
    bottomCorners(x0, -1);
    aboveBelow(cx - s - ow / 2);
    pen.Horizontal(cy, x0, x0 - len);
    const double x1 = cx + s + ow + b;
    corners(x1, 1);
    bottomCorners(x1, 1);
    aboveBelow(cx + s + ow / 2);
    pen.Horizontal(cy, x1, x1 + len);
}

} // namespace vesk
