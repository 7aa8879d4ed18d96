/*
 * Draws plain and anti-aliased straight lines into flat and tiled images, and rectangular frames
 * into flat ones. Each line routine rejects a null image or a non-finite coordinate, lets ClipLine
 * shorten the segment in place and pick the major axis, then visits one major position per step
 * while accumulating the minor coordinate. Pixels go out through PixelSetDA while a pixel lock
 * guard is in scope. Plain lines track the minor coordinate in double; anti-aliased ones use 16.16
 * fixed point and share alpha between two neighbouring pixels.
 */
#include "vesk/raster/line_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vesk/core/saturate.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/clip.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

namespace {

// Maps a pixel type to the image class of its tiles. The image parameter of DrawLineAAT uses this
// nested type, which cannot be deduced, so P comes from the colour argument alone; a pixel type
// without a specialisation fails to compile.
template <class P> struct TTileImageOf;
template <> struct TTileImageOf<TBpp32>
{
    using type = CImage32;
};
template <> struct TTileImageOf<TBpp8>
{
    using type = CImage8;
};

inline int WidthOf(const CImage32* i)
{
    return i->Width();
}
inline int HeightOf(const CImage32* i)
{
    return i->Height();
}
// Tiled images expose their size as fields and CImage32 through accessors; these overloads let
// DrawLineT serve both.
template <class T> inline int WidthOf(const CImageTile<T, 128>* i)
{
    return i->width;
}
template <class T> inline int HeightOf(const CImageTile<T, 128>* i)
{
    return i->height;
}

// Sets one pixel per major step, rounding the minor coordinate by adding 0.5 and truncating.
// Clipped ends (0, 0) and (4, 2) give slope 0.5 and rows 0, 1, 1, 2, 2 for columns 0 to 4.
template <class TImage, class P>
bool DrawLineT(TImage* image, P c, uint8_t o, double x1, double y1, double x2, double y2)
{
    if (!image) return false;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    const NRECT rect(0, 0, WidthOf(image), HeightOf(image));
    bool swapped = false, xMajor = false;
    if (!ClipLine(x1, y1, x2, y2, rect, swapped, xMajor)) return false;
    CImageLockPixelGuard<TImage> guard(image);
    const double a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2;
    const double b1 = xMajor ? y1 : x1, b2 = xMajor ? y2 : x2;
    // A segment whose major ends coincide has no slope; zero avoids the division and leaves the
    // minor coordinate at b1.
    const double slope = a2 == a1 ? 0.0 : (b2 - b1) / (a2 - a1);
    // The major ends lie inside 0..size after clipping; only the minor coordinate can be far outside.
    const int64_t n = int64_t(a2) - int64_t(a1);
    if (n < 0 || n >= INT32_MAX) return true;
    const int64_t start = int64_t(a1 + 0.5);
    double m = b1;
    for (int64_t k = 0; k <= n; ++k, m += slope) {
        const double r = m + 0.5;
        // Must precede the cast, since converting an out-of-range double to int is undefined. The
        // negated form also skips NaN.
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

bool DrawLine(CImageTile<CImage1, 128>* image, TBpp1 c, uint8_t opacity, double x1, double y1, double x2,
              double y2)
{
    return DrawLineT(image, c, opacity, x1, y1, x2, y2);
}

namespace {

// The top 16 bits of the minor position pick the nearer pixel and the next 8 bits weight the
// split. From minor 10 to 13 over 4 steps, the second position is 10.75, so f is 192; with alpha
// 200, pixel 10 gets 49 and pixel 11 gets 150.
template <class P>
bool DrawLineAAT(CImageTile<typename TTileImageOf<P>::type, 128>* image, uint8_t alpha1, uint8_t alpha2, P c,
                 double x1, double y1, double x2, double y2)
{
    if (!image) return false;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    const double ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
    const NRECT rect(0, 0, image->width, image->height);
    bool swapped = false, xMajor = false;
    if (!ClipLine(x1, y1, x2, y2, rect, swapped, xMajor)) return false;
    // A clipped end takes the alpha of the original line at that point, so the ramp stays where it was.
    const double span = xMajor ? ox2 - ox1 : oy2 - oy1;
    // Measures t from the unclipped start, so it holds even if clipping exchanged the ends:
    // numerator and span then share a sign. A ramp of 0 to 200 from x = 100 down to 0 gives t =
    // 0.75 and alpha 150 at x = 25.
    auto alphaAt = [&](double x, double y) {
        if (span == 0.0) return double(alpha1);
        const double t = std::clamp(((xMajor ? x : y) - (xMajor ? ox1 : oy1)) / span, 0.0, 1.0);
        return alpha1 + (double(alpha2) - alpha1) * t;
    };
    const int64_t a0 = int64_t(alphaAt(x1, y1) + 0.5), a1 = int64_t(alphaAt(x2, y2) + 0.5);
    CImageLockPixelGuard<CImageTile<typename TTileImageOf<P>::type, 128>> guard(image);
    const int64_t X0 = int64_t(x1), Y0 = int64_t(y1), X1 = int64_t(x2), Y1 = int64_t(y2);
    const int64_t major0 = xMajor ? X0 : Y0, major1 = xMajor ? X1 : Y1;
    const int64_t minor0 = xMajor ? Y0 : X0, minor1 = xMajor ? Y1 : X1;
    const int64_t n = major1 - major0;
    if (n < 0 || n >= INT32_MAX) return true;
    int64_t minor = minor0 * 65536, alpha = a0 * 65536;
    // Integer division truncates toward zero, so neither ramp overshoots its end, though it may
    // stop slightly short: alpha 0 to 255 over 100 steps finishes at 254.
    const int64_t minorStep = n ? (minor1 - minor0) * 65536 / n : 0,
                  alphaStep = n ? (a1 - a0) * 65536 / n : 0;
    for (int64_t k = 0; k <= n; ++k, minor += minorStep, alpha += alphaStep) {
        const int64_t f = (minor >> 8) & 255, m = minor >> 16, a = alpha >> 16;
        // Position -1 is kept because its neighbour, pixel 0, can still be visible; the upper
        // limit keeps m + 1 within int.
        if (m < -1 || m > INT32_MAX - 2) continue;
        const int major = int(major0 + k);
        const uint8_t near = uint8_t((255 - f) * a / 255), far = uint8_t(f * a / 255);
        if (xMajor) {
            image->PixelSetDA(major, int(m), c, near);
            image->PixelSetDA(major, int(m + 1), c, far);
        } else {
            image->PixelSetDA(int(m), major, c, near);
            image->PixelSetDA(int(m + 1), major, c, far);
        }
    }
    return true;
}

} // namespace

bool DrawLineAA(CImageTile<CImage32, 128>* image, uint8_t alpha1, uint8_t alpha2, TBpp32 c, double x1,
                double y1, double x2, double y2)
{
    return DrawLineAAT(image, alpha1, alpha2, c, x1, y1, x2, y2);
}
bool DrawLineAA(CImageTile<CImage8, 128>* image, uint8_t alpha1, uint8_t alpha2, TBpp8 c, double x1,
                double y1, double x2, double y2)
{
    return DrawLineAAT(image, alpha1, alpha2, c, x1, y1, x2, y2);
}

// Draws concentric one-pixel rings, each inset by one from the last; a thickness of zero or less
// draws nothing. A 10 by 6 frame at the origin has a second ring spanning columns 1 to 8 and rows
// 1 to 4.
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
        // The vertical sides start below the top edge and stop above the bottom one, so in a ring
        // at least 3 high the corners are not drawn twice with a partial opacity.
        DrawLine(image, c, opacity, l, t + 1, l, b - 1);
        DrawLine(image, c, opacity, r, t + 1, r, b - 1);
    }
}

} // namespace vesk

namespace vesk {

// Unlike the tiled overloads, this one spreads the alpha ramp over the clipped segment, so the
// given alphas apply at the clipped ends.
bool DrawLineAA(CImage32* image, int alpha0, int alpha1, TBpp32 c, double x0, double y0, double x1, double y1)
{
    if (image == nullptr) return false;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    bool swapped = false, xMajor = false;
    if (!ClipLine(x0, y0, x1, y1, NRECT(0, 0, image->Width(), image->Height()), swapped, xMajor))
        return false;
    // Keeps each alpha with its own end when ClipLine has exchanged them.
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
        // Skips zero weights, so a line lying exactly on a pixel row touches only that row.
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
