/*
 * Turns the content by inverse mapping: a pixel to be swirled looks up the source position it
 * comes from, so the turned part has no holes. The FilterSwirl overloads only choose the pixel
 * depth and the form, Swirl does the work, and SwirlInPlace feeds it a private copy. The copy is
 * needed because the lookups read unswirled pixels elsewhere in the image, which rows already
 * written would have replaced.
 */
#include "engine/effect/swirl.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/core/numbers.h"
#include "vesk/core/progress.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

template <class TImage>
bool Swirl(const CFilterInfo* info, const CImageTile<TImage>* src, CImageTile<TImage>* dst, double angle)
{
    using P = typename CImageTile<TImage>::P;
    if (!src || !dst || !std::isfinite(angle)) return false;
    if (src->width != dst->width || src->height != dst->height) return false;
    const int w = src->width, h = src->height;
    if (w <= 0 || h <= 0) return true;
    NRECT area(0, 0, w, h);
    if (info) {
        const NRECT whole = area;
        area.GetAnd(&whole, &info->rect);
    }
    if (area.width <= 0 || area.height <= 0) return true;
    const double cx = w / 2.0, cy = h / 2.0;
    // The radius of the inscribed ellipse in the direction of sine s and cosine c.
    auto ellipse = [cx, cy](double s, double c) {
        return cx * cy / std::sqrt(cx * cx * s * s + cy * cy * c * c);
    };
    const CImageTile8* mask = info ? info->mask : nullptr;
    CImageLockPixelGuard<const CImageTile<TImage>> lockSource(src);
    CImageLockPixelGuard<CImageTile<TImage>> lockDest(dst);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    std::optional<effect_detail::CMaskReader> maskReader;
    if (mask) maskReader.emplace(mask);
    effect_detail::CTileWriter<TImage> writer(dst);
    for (int y = area.y; y < area.Bottom(); ++y) {
        const double dy = y - cy;
        for (int x = area.x; x < area.Right(); ++x) {
            // A mask reader exists only when info does, so the offsets can be read without another
            // test.
            const unsigned m =
                maskReader ? maskReader->At(int64_t(x) + info->maskOfsX, int64_t(y) + info->maskOfsY) : 255;
            const P old = src->PixelGet(x, y);
            P v = old;
            const double dx = x - cx, r2 = dx * dx + dy * dy;
            const double r = r2 > 0 ? std::sqrt(r2) : 0.0;
            // At the centre the direction is 0 (sine 0, cosine 1).
            const double e = r > 0 ? ellipse(dy / r, dx / r) : cx;
            if (m != 0 && r < e) {
                // The source lies at the same relative distance t in the turned direction, so
                // content moves along concentric ellipses. On a 200 x 100 image with angle pi,
                // pixel (150, 50) has t = 50 / 100 = 0.5. From direction 0 it turns by pi / 2,
                // where the ellipse radius is 50, so it reads (100, 75).
                const double t = r / e, phi = Atan3(dy, dx) + (1.0 - t) * angle;
                const double sp = std::sin(phi), cp = std::cos(phi), rr = ellipse(sp, cp) * t;
                const double sx = rr * cp + cx, sy = rr * sp + cy;
                // Positions are passed in 16.16 fixed point: 100.5 becomes 6586368.
                PixelGetAA(src, int64_t(sx * 65536.0), int64_t(sy * 65536.0), v);
                if (m != 255) v = effect_detail::MixAll(m, v, old);
            }
            if (!writer.Set(x, y, v)) return false;
        }
        if (info) CallbackPercent(info->callback, y - area.y, area.height);
    }
    return true;
}

template <class TImage> bool SwirlInPlace(const CFilterInfo* info, CImageTile<TImage>* image, double angle)
{
    if (!image || !std::isfinite(angle)) return false;
    bool ok = false;
    // The arguments are checked first, so a call that must fail does not pay for the copy.
    const CImageTile<TImage> copy(*image, &ok);
    return ok && Swirl(info, &copy, image, angle);
}

} // namespace

bool FilterSwirl(const CFilterInfo* info, CImageTile32* image, double angle)
{
    return SwirlInPlace(info, image, angle);
}
bool FilterSwirl(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, double angle)
{
    return Swirl(info, source, dest, angle);
}
bool FilterSwirl(const CFilterInfo* info, CImageTile8* image, double angle)
{
    return SwirlInPlace(info, image, angle);
}
bool FilterSwirl(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, double angle)
{
    return Swirl(info, source, dest, angle);
}

} // namespace vesk
