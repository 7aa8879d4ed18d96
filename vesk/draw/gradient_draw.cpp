/*
 * Drawing walks the part of the rectangle that lies inside the image and looks up one table colour
 * per pixel. The geometry is computed once up front, and each unmasked pixel is shifted by the
 * offset and then coloured through GradPosition or a plain GradIndex lookup.
 */
#include "vesk/draw/gradient_draw.h"

#include <algorithm>
#include <climits>

#include "vesk/draw/gradient_position.h"
#include "vesk/image/image.h"

namespace vesk {

namespace {

int ClampInt(int64_t v)
{
    // The sums arrive in 64 bits, so a large offset saturates at the int limits instead of
    // wrapping round.
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

bool DrawGradMap(CImage32& image, const CImageTile8* mask, const NRECT& rect, int ox, int oy,
                 const CGradParam& param, CGradMap<TBpp32>& map)
{
    CGradGeometry geometry;
    // Coinciding end points return here, before the table is filled or a pixel touched.
    if (!geometry.Set(param)) return false;
    if (map.entries.empty()) map.entries.assign(kGradTableSize, TBpp32());
    const std::vector<TBpp32>& entries = map.entries;

    CImageLockPixelGuard<CImage32> imageLock(&image);
    CImageLockPixelGuard<const CImageTile8> maskLock(mask);
    if (rect.width <= 0 || rect.height <= 0) return true;

    // Writes outside the image are ignored anyway, so the loops only visit the part inside it.
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    // Widened before adding, because x + width may exceed the int range.
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width, image.Width());
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height, image.Height());
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            if (mask) {
                // Pixels beyond a smaller mask are skipped as if masked out.
                if (uint64_t(x) >= uint32_t(mask->width) || uint64_t(y) >= uint32_t(mask->height)) continue;
                if (mask->PixelGet(int(x), int(y)) == 0) continue;
            }
            const int X = ClampInt(x + ox), Y = ClampInt(y + oy);
            TBpp32 c;
            if (param.aa) {
                c = GradPosition(param, geometry, entries, X, Y);
            } else {
                const size_t index = size_t(GradIndex(param, geometry, double(X), double(Y)));
                c = index < entries.size() ? entries[index] : TBpp32();
            }
            if (param.protectAlpha)
                image.PixelSet(int(x), int(y), c, 255);
            else
                image.PixelSetDA(int(x), int(y), c, 255);
        }
    }
    return true;
}

} // namespace vesk
