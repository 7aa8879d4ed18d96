/*
 * Draws a 32-bit picture or an 8-bit coverage image onto a 32-bit image, either at a fractional
 * position or scaled, turned and mirrored about a centre. The public functions reject null images,
 * lock the pixels and wrap the picture in a small source type. The templates Plain and Turned then
 * walk the clipped destination, ask that source for a colour and a starting alpha, adjust the
 * alpha by masks and falloff, and hand both to the caller's pixel function. The request's x and y
 * are overwritten on the way, so a caller cannot count on them afterwards.
 */
#include "vesk/draw/rect_blit.h"

#include <algorithm>
#include <cmath>

#include "vesk/blend/radial_density.h"
#include "vesk/geometry/rect.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

// Source positions are fixed point with 16 fraction bits, held in 64 bits so that a large width
// times 65536 does not overflow.
constexpr int64_t kOne = 65536;

// The request's mask on the alpha of the pixel at column i of the current row.
uint32_t MaskAlpha(const CBltInfo<TBpp32>* info, int i, uint32_t b)
{
    // The column i counts from info->x, so both loops must set info->x and info->y to match before
    // they call this.
    return NMaskStep(info->maskMode, info->maskOpacity, NBltMaskValue(info, i), b, false);
}

// A colour sample and the alpha it starts from.
struct TColourSource
{
    const CImage32* image;
    bool Sample(const CBltInfo<TBpp32>* info, int64_t x, int64_t y, TBpp32& colour, uint32_t& base) const
    {
        PixelGetAA(image, x, y, colour);
        // False tells the loop to leave the destination pixel untouched. Only a sample with all
        // four channels zero is dropped here; one with zero alpha but some colour still reaches
        // the pixel function.
        if (colour.Word() == 0) return false;
        base = info->opacity;
        return true;
    }
};

// A coverage sample painted in the request's colour.
struct TCoverageSource
{
    const CImage8* image;
    bool Sample(const CBltInfo<TBpp32>* info, int64_t x, int64_t y, TBpp32& colour, uint32_t& base) const
    {
        TBpp8 v = 0;
        PixelGetAA(image, x, y, v);
        if (v == 0) return false;
        colour = info->color;
        // Coverage scales the opacity instead of the colour: coverage 128 at opacity 128 starts
        // from an alpha of about 64.
        base = div255(uint32_t(v) * info->opacity);
        return true;
    }
};

// Either of the above mixed with its half-size level: the half is read at half the position.
template <class TSource> struct TLevelSource;

// The weight t runs from 0, the full-size level alone, to 255, the half-size level alone. It must
// not exceed 255, or the unsigned 255 - t would wrap; LevelWeight keeps it in range.
template <> struct TLevelSource<TColourSource>
{
    const CImage32* image;
    const CImage32* half;
    uint32_t t;
    bool Sample(const CBltInfo<TBpp32>* info, int64_t x, int64_t y, TBpp32& colour, uint32_t& base) const
    {
        TBpp32 a, b;
        PixelGetAA(image, x, y, a);
        PixelGetAA(half, x / 2, y / 2, b);
        const auto mix = [this](uint8_t first, uint8_t second) {
            return uint8_t(div255(t * second + (255 - t) * first));
        };
        // Alpha is mixed like the colour channels. With t = 64, values 200 and 100 give (64 * 100
        // + 191 * 200) / 255, about 175.
        colour = TBpp32(mix(a.b, b.b), mix(a.g, b.g), mix(a.r, b.r), mix(a.a, b.a));
        if (colour.Word() == 0) return false;
        base = info->opacity;
        return true;
    }
};

template <> struct TLevelSource<TCoverageSource>
{
    const CImage8* image;
    const CImage8* half;
    uint32_t t;
    bool Sample(const CBltInfo<TBpp32>* info, int64_t x, int64_t y, TBpp32& colour, uint32_t& base) const
    {
        TBpp8 a = 0, b = 0;
        PixelGetAA(image, x, y, a);
        PixelGetAA(half, x / 2, y / 2, b);
        // The levels are mixed before the zero test, so a pixel is drawn when just one of them has
        // coverage there, provided the mix does not come to 0.
        const uint32_t v = div255(t * b + (255 - t) * a);
        if (v == 0) return false;
        colour = info->color;
        base = div255(v * info->opacity);
        return true;
    }
};

// Draws the picture unscaled with its top left corner at (x, y). The whole part of the position
// chooses the destination pixels and the fraction becomes a constant shift of the sampling
// position.
template <class TSource>
void Plain(CBltInfo<TBpp32>* info, CImage32* dst, const TSource& source, int sw, int sh, TRectPixelFn fn,
           double x, double y)
{
    if (!info || !dst || !fn || !std::isfinite(x) || !std::isfinite(y)) return;
    const double fxd = std::floor(x), fyd = std::floor(y);
    // Tested on doubles before the casts to int, since a far-off position would not fit an int.
    if (fxd + sw < -1 || fyd + sh < -1 || fxd >= dst->Width() || fyd >= dst->Height() || sh < 0) return;
    const int fx = int(fxd), fy = int(fyd);
    // The shift is zero or negative. For x = 10.25, fx is 10 and ox is -16384, so column 10
    // samples the source at -0.25 and column 11 at 0.75.
    const int64_t ox = int64_t((fxd - x) * kOne), oy = int64_t((fyd - y) * kOne);
    // The last column is fx + sw, one more than the width, because a fractional position spreads
    // the picture over an extra column: width 4 at 10.25 touches columns 10 to 14. Rows work the
    // same way.
    const int c0 = std::max(fx, 0), c1 = std::min(fx + sw, dst->Width() - 1);
    const int r0 = std::max(fy, 0), r1 = std::min(fy + sh, dst->Height() - 1);
    const bool masked = info->mask != nullptr;
    info->x = fx;
    for (int r = r0; r <= r1; ++r) {
        info->y = r;
        for (int c = c0; c <= c1; ++c) {
            TBpp32 colour;
            uint32_t b = 0;
            if (!source.Sample(info, ox + int64_t(c - fx) * kOne, oy + int64_t(r - fy) * kOne, colour, b))
                continue;
            // maskFirst decides whether the mask acts on the alpha before or after the falloff; it
            // is applied once in either case.
            if (masked && info->maskFirst) b = MaskAlpha(info, c - fx, b);
            if (info->falloff) b = NBltFalloff(info->falloff, c, r, b);
            if (masked && !info->maskFirst) b = MaskAlpha(info, c - fx, b);
            fn(dst->PixelAddressNC(c, r), &colour, uint8_t(std::min<uint32_t>(b, 255)));
        }
    }
}

// Works backwards from the destination: each pixel in the turned picture's bounding box is mapped
// to a source position, so enlarging leaves no holes. A negative scale is accepted, and the box
// uses its absolute value.
template <class TSource>
void Turned(CBltInfo<TBpp32>* info, CImage32* dst, const TSource& source, int sw, int sh, int mirror,
            const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx, double cy, double scale,
            double angle, TRectPixelFn fn)
{
    if (!info || !dst || !fn || sw <= 0 || sh <= 0) return;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(scale) || !std::isfinite(angle)) return;
    // Below 1/65536 a destination pixel would step more than a whole fixed-point range through the
    // source; such a picture is smaller than a pixel anyway.
    if (scale == 0 || std::fabs(scale) < 1.0 / kOne || std::fabs(scale) > kOne) return;
    double bw = 0, bh = 0;
    const NRECT sourceRect(0, 0, sw, sh);
    MinRotRect(&sourceRect, angle, &bw, &bh);
    // hh and ii are half the height and width of that box, rounded up to whole pixels. Their
    // diagonal is the radius at which the falloff below reaches its end.
    const double hh = std::ceil(0.5 * std::fabs(scale) * bh), ii = std::ceil(0.5 * std::fabs(scale) * bw);
    const double radius = std::trunc(std::sqrt(ii * ii + hh * hh));
    const double x0 = std::floor(cx - ii), y0 = std::floor(cy - hh);
    // Clipping stays in doubles until the range is known to overlap the image, so the later casts
    // to int cannot overflow for a distant centre.
    const double firstCol = std::max(x0, 0.0), lastCol = std::min(x0 + 2 * ii, double(dst->Width() - 1));
    const double firstRow = std::max(y0, 0.0), lastRow = std::min(y0 + 2 * hh, double(dst->Height() - 1));
    if (firstCol > lastCol || firstRow > lastRow) return;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // Source step for one destination column, divided by scale because the mapping is inverse. At
    // scale 2 and angle 0, du is 32768, half a source pixel.
    const int64_t du = int64_t(cs / scale * kOne), dv = int64_t(sn / scale * kOne);
    const int64_t wFixed = int64_t(sw) * kOne, hFixed = int64_t(sh) * kOne;
    const bool masked = info->mask != nullptr;
    const int c0 = int(firstCol), c1 = int(lastCol);
    info->x = c0;
    for (int r = int(firstRow); r <= int(lastRow); ++r) {
        info->y = r;
        const double dx = c0 - cx, dy = r - cy;
        // Recomputed from doubles for each row, so the truncation in du and dv adds up over a
        // single row at most.
        int64_t u = int64_t(((dx * cs - dy * sn) / scale + sw / 2.0) * kOne);
        int64_t v = int64_t(((dx * sn + dy * cs) / scale + sh / 2.0) * kOne);
        for (int c = c0; c <= c1; ++c, u += du, v += dv) {
            // Moves from edge-based to pixel-index positions. With sw = 4, the column at cx has u
            // = 2 and samples at 1.5, midway between source pixels 1 and 2. Mirroring replaces p
            // or q only, so u and v keep stepping evenly.
            int64_t p = u - kOne / 2, q = v - kOne / 2;
            if (mirror == 1) p = wFixed - u + kOne / 2 - 1;
            if (mirror == 2) q = hFixed - v + kOne / 2 - 1;
            TBpp32 colour;
            uint32_t b = 0;
            if (!source.Sample(info, p, q, colour, b)) continue;
            if (mask) {
                // The tile is addressed in destination pixels shifted by (maskX, maskY), so it
                // does not turn with the picture. Pixels outside the tile are not drawn.
                const int mx = c + maskX, my = r + maskY;
                if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) continue;
                const uint32_t m = mask->PixelGet(mx, my);
                if (m != 255) b = div255(m * b);
            }
            if (masked && info->maskFirst) b = MaskAlpha(info, c - c0, b);
            // Unlike Plain, the falloff here is centred on (cx, cy) and reads only its power.
            // Pixels at or beyond the radius are skipped, and a radius of 0 skips them all.
            if (info->falloff) {
                const double ex = c + 0.5 - cx, ey = r + 0.5 - cy;
                const double d = radius > 0 ? std::sqrt(ex * ex + ey * ey) / radius : 1.0;
                if (!(d < 1)) continue;
                const double g = CDistanceTable::Gauss(d, info->falloff->power);
                // The factor is held within 0 to 1 before the conversion, because a negative
                // double cannot be cast to an unsigned value and one above 1 would raise the
                // alpha.
                b = g <= 0 ? 0 : uint32_t(std::min(1.0, g) * b);
            }
            if (masked && !info->maskFirst) b = MaskAlpha(info, c - c0, b);
            if (b == 0) continue;
            fn(dst->PixelAddressNC(c, r), &colour, uint8_t(std::min<uint32_t>(b, 255)));
        }
    }
}

uint32_t LevelWeight(double t)
{
    // Written as a negated comparison so that NaN also gives 0. Values from 1 up give 255, and 0.5
    // gives 127.
    if (!(t > 0)) return 0;
    return t >= 1 ? 255u : uint32_t(255 * t);
}

} // namespace

void BltRectAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, TRectPixelFn fn, double x,
               double y)
{
    // Both pointers are tested before the guards and the size queries use them; info, fn and the
    // position are checked in Plain. The guards live until the function returns, so they cover the
    // whole drawing loop.
    if (!src || !dst) return;
    CImageLockPixelGuard<const CImage32> a(src);
    CImageLockPixelGuard<CImage32> b(dst);
    Plain(info, dst, TColourSource{src}, src->Width(), src->Height(), fn, x, y);
}

void BltRectAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, TRectPixelFn fn, double x, double y)
{
    if (!src || !dst) return;
    CImageLockPixelGuard<const CImage8> a(src);
    CImageLockPixelGuard<CImage32> b(dst);
    Plain(info, dst, TCoverageSource{src}, src->Width(), src->Height(), fn, x, y);
}

void BltRectRotAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, int mirror,
                  const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx, double cy,
                  double scale, double angle, TRectPixelFn fn)
{
    if (!src || !dst) return;
    CImageLockPixelGuard<const CImage32> a(src);
    CImageLockPixelGuard<CImage32> b(dst);
    Turned(info, dst, TColourSource{src}, src->Width(), src->Height(), mirror, mask, maskX, maskY, cx, cy,
           scale, angle, fn);
}

void BltRectRotAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, int mirror,
                  const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx, double cy,
                  double scale, double angle, TRectPixelFn fn)
{
    if (!src || !dst) return;
    CImageLockPixelGuard<const CImage8> a(src);
    CImageLockPixelGuard<CImage32> b(dst);
    Turned(info, dst, TCoverageSource{src}, src->Width(), src->Height(), mirror, mask, maskX, maskY, cx, cy,
           scale, angle, fn);
}

void BltRectRotTri(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, const CImage32* half, double t,
                   int mirror, const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx,
                   double cy, double scale, double angle, TRectPixelFn fn)
{
    if (!src || !half || !dst || std::isnan(t)) return;
    CImageLockPixelGuard<const CImage32> a(src), h(half);
    CImageLockPixelGuard<CImage32> b(dst);
    // Size and placement come from the full-size level alone; half only supplies samples at halved
    // positions, so changing t blends the levels without moving the picture.
    Turned(info, dst, TLevelSource<TColourSource>{src, half, LevelWeight(t)}, src->Width(), src->Height(),
           mirror, mask, maskX, maskY, cx, cy, scale, angle, fn);
}

void BltRectRotTri(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, const CImage8* half, double t,
                   int mirror, const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx,
                   double cy, double scale, double angle, TRectPixelFn fn)
{
    if (!src || !half || !dst || std::isnan(t)) return;
    CImageLockPixelGuard<const CImage8> a(src), h(half);
    CImageLockPixelGuard<CImage32> b(dst);
    Turned(info, dst, TLevelSource<TCoverageSource>{src, half, LevelWeight(t)}, src->Width(), src->Height(),
           mirror, mask, maskX, maskY, cx, cy, scale, angle, fn);
}

} // namespace vesk
