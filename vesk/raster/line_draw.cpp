#include "vesk/raster/line_draw.h"

#include <cmath>
#include <cstdint>

#include "vesk/geometry/rect.h"
#include "vesk/image/clip.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

namespace {

inline int WidthOf(const CImage32* i)
{
    return i->Width();
}
inline int HeightOf(const CImage32* i)
{
    return i->Height();
}
inline int WidthOf(const CImageTile<CImage32, 128>* i)
{
    return i->width;
}
inline int HeightOf(const CImageTile<CImage32, 128>* i)
{
    return i->height;
}

template <class TImage>
bool DrawLineT(TImage* image, TBpp32 c, uint8_t o, double x1, double y1, double x2, double y2)
{
    if (!image) return false;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    const NRECT rect(0, 0, WidthOf(image), HeightOf(image));
    bool swapped = false, xMajor = false;
    if (!ClipLine(x1, y1, x2, y2, rect, swapped, xMajor)) return false;
    CImageLockPixelGuard<TImage> guard(image);
    const double a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2;
    const double b1 = xMajor ? y1 : x1, b2 = xMajor ? y2 : x2;
    const double slope = a2 == a1 ? 0.0 : (b2 - b1) / (a2 - a1);
    // The major ends lie inside 0..size after clipping; only the minor coordinate can be far outside.
    const int64_t n = int64_t(a2) - int64_t(a1);
    if (n < 0 || n >= INT32_MAX) return true;
    const int64_t start = int64_t(a1 + 0.5);
    double m = b1;
    for (int64_t k = 0; k <= n; ++k, m += slope) {
        const double r = m + 0.5;
        if (!(r > -2.0 && r < 2147483000.0)) continue;
        const int major = int(start + k), minor = int(r);
        if (xMajor)
            image->PixelSetDA(major, minor, c, o);
        else
            image->PixelSetDA(minor, major, c, o);
    }
    return true;
}

} // namespace

bool DrawLine(CImage32* image, TBpp32 c, uint8_t opacity, double x1, double y1, double x2, double y2)
{
    return DrawLineT(image, c, opacity, x1, y1, x2, y2);
}

bool DrawLine(CImageTile<CImage32, 128>* image, TBpp32 c, uint8_t opacity, double x1, double y1, double x2,
              double y2)
{
    return DrawLineT(image, c, opacity, x1, y1, x2, y2);
}

void DrawRectFrame(CImage32* image, int x, int y, int width, int height, TBpp32 c, uint8_t opacity,
                   int thickness)
{
    if (!image) return;
    for (int64_t i = 0; i < thickness; ++i) {
        const int64_t left = int64_t(x) + i, top = int64_t(y) + i;
        // Inner rings only move right and down; once past the image's far edge nothing more can land.
        if (left > image->Width() || top > image->Height()) break;
        int64_t w = int64_t(width) - 2 * i, h = int64_t(height) - 2 * i;
        if (w < 3) w = 2;
        if (h < 3) h = 2;
        const double l = double(left), t = double(top);
        const double r = double(left + w - 1), b = double(top + h - 1);
        DrawLine(image, c, opacity, l, t, r, t);
        DrawLine(image, c, opacity, l, b, r, b);
        DrawLine(image, c, opacity, l, t + 1, l, b - 1);
        DrawLine(image, c, opacity, r, t + 1, r, b - 1);
    }
}

} // namespace vesk
