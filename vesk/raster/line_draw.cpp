#include "vesk/raster/line_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vesk/core/saturate.h"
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

namespace vesk {

bool DrawLineAA(CImage32* image, int alpha0, int alpha1, TBpp32 c, double x0, double y0, double x1, double y1)
{
    if (image == nullptr) return false;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    bool swapped = false, xMajor = false;
    if (!ClipLine(x0, y0, x1, y1, NRECT(0, 0, image->Width(), image->Height()), swapped, xMajor))
        return false;
    if (swapped) std::swap(alpha0, alpha1);
    alpha0 = std::clamp(alpha0, 0, 255);
    alpha1 = std::clamp(alpha1, 0, 255);
    // The clipped major ends lie inside the image; the minor ends may still be far outside, so the
    // fixed-point arithmetic runs in 64 bits.
    const int64_t m0 = NTruncInt32(xMajor ? x0 : y0), m1 = NTruncInt32(xMajor ? x1 : y1);
    const int64_t n0 = NTruncInt32(xMajor ? y0 : x0), n1 = NTruncInt32(xMajor ? y1 : x1);
    const int64_t span = m1 - m0;
    if (span < 0) return false;
    const int64_t minorStep = span > 0 ? ((n1 - n0) * 65536) / span : 0;
    const int64_t alphaStep = span > 0 ? ((int64_t(alpha1) - alpha0) * 65536) / span : 0;
    CImageLockPixelGuard<CImage32> guard(image);
    int64_t minor = n0 * 65536, alpha = int64_t(alpha0) * 65536;
    for (int64_t k = 0; k <= span; ++k, minor += minorStep, alpha += alphaStep) {
        const int64_t at = minor >> 16;
        if (at < INT32_MIN + 1 || at > INT32_MAX - 1) continue;
        const int f = int((minor >> 8) & 0xFF);
        const int a = int(std::clamp<int64_t>(alpha >> 16, 0, 255));
        const int major = int(m0 + k), first = int(at);
        const auto put = [&](int m, int v) {
            if (v <= 0) return;
            if (xMajor)
                image->PixelSetDA(major, m, c, uint8_t(v));
            else
                image->PixelSetDA(m, major, c, uint8_t(v));
        };
        put(first, (255 - f) * a / 255);
        put(first + 1, f * a / 255);
    }
    return true;
}

} // namespace vesk
