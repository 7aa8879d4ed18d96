#include "vesk/disc_fill.h"

#include "vesk/image.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The clipped pixel box and the fixed-point set-up of one disc. Products are 64-bit: 32 x radius squared
// leaves 32 bits from a radius of 1448 on.
struct TDisc
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // clipped box, right and bottom exclusive
    bool corners = false;               // radius above 3: interior and exterior pixels need no samples
    int64_t r32sq = 0, cx32 = 0, cy32 = 0;
    int o = 1, stepX = 1, stepY = 1;
    int64_t rosq = 0, cxo = 0, cyo = 0;
    int64_t samples = 1;
};

template <class T>
bool SetUpDisc(const CCircleInfo<T>* info, int width, int height, const CCirclePos& pos, TDisc& d)
{
    const double r = pos.radius;
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(pos.x) || !std::isfinite(pos.y)) return false;
    if (r > kCircleMaxRadius) return false;
    const int o = std::max(1, info->oversample);
    if (o > kCircleMaxOversample) return false;

    // Box in doubles so that far-away discs cannot overflow an int before the clip.
    const double bx0 = std::floor(pos.x - r), by0 = std::floor(pos.y - r);
    const double bx1 = std::ceil(pos.x + r), by1 = std::ceil(pos.y + r);
    const double cx0 = std::max(bx0, 0.0), cy0 = std::max(by0, 0.0);
    const double cx1 = std::min(bx1, double(width)), cy1 = std::min(by1, double(height));
    if (!(cx0 < cx1) || !(cy0 < cy1)) return false;
    d.x0 = int(cx0);
    d.y0 = int(cy0);
    d.x1 = int(cx1);
    d.y1 = int(cy1);

    d.corners = r > 3;
    const int64_t r32 = int64_t(32 * r);
    d.r32sq = r32 * r32;
    d.cx32 = int64_t(32 * pos.x);
    d.cy32 = int64_t(32 * pos.y);

    d.o = o;
    d.stepX = std::max(1, info->stepX);
    d.stepY = std::max(1, info->stepY);
    const int64_t ro = int64_t(o * r);
    d.rosq = ro * ro;
    d.cxo = int64_t(o * pos.x);
    d.cyo = int64_t(o * pos.y);
    d.samples = int64_t((o - 1) / d.stepX + 1) * ((o - 1) / d.stepY + 1);
    return true;
}

// Coverage 0 ... 255 of pixel (px, py) from the sub-cell corners inside the disc.
inline uint32_t Coverage(const TDisc& d, int px, int py)
{
    const int64_t x0 = int64_t(d.o) * px - d.cxo;
    const int64_t yBase = int64_t(d.o) * py - d.cyo;
    int64_t inside = 0;
    for (int sy = 0; sy < d.o; sy += d.stepY) {
        const int64_t y = yBase + sy;
        const int64_t limit = d.rosq - y * y;
        for (int sx = 0; sx < d.o; sx += d.stepX) {
            const int64_t x = x0 + sx;
            inside += x * x < limit ? 1 : 0;
        }
    }
    return uint32_t(inside * 255 / d.samples);
}

// Walks the disc and hands each written pixel to put(px, py, opacity), where the opacity is the record's
// alpha for interior pixels and alpha x coverage / 255 on the rim.
template <class T, class TPut> void WalkDisc(const CCircleInfo<T>* info, const TDisc& d, TPut put)
{
    const uint32_t alpha = info->alpha;
    for (int py = d.y0; py < d.y1; ++py) {
        const int64_t dy0 = 32 * int64_t(py) - d.cy32, dy1 = dy0 + 32;
        const int64_t dy0sq = dy0 * dy0, dy1sq = dy1 * dy1;
        for (int px = d.x0; px < d.x1; ++px) {
            if (d.corners) {
                const int64_t dx0 = 32 * int64_t(px) - d.cx32, dx1 = dx0 + 32;
                const int64_t dx0sq = dx0 * dx0, dx1sq = dx1 * dx1;
                const int in = int(dx0sq + dy0sq < d.r32sq) + int(dx1sq + dy0sq < d.r32sq) +
                               int(dx0sq + dy1sq < d.r32sq) + int(dx1sq + dy1sq < d.r32sq);
                if (in == 0) continue;
                if (in == 4) {
                    put(px, py, alpha);
                    continue;
                }
            }
            uint32_t coverage = Coverage(d, px, py);
            if (!info->antiAlias) {
                if (coverage < 128) continue;
                coverage = 255;
            }
            // div255 is exact only for 8-bit products; a 16-bit alpha is scaled exactly so that full
            // coverage keeps full opacity.
            if constexpr (sizeof(typename CCircleInfo<T>::TAlpha) == 2)
                put(px, py, alpha * coverage / 255);
            else
                put(px, py, div255(alpha * coverage));
        }
    }
}

} // namespace

bool FillCircle8(const CCircleInfo<TBpp8>* info, CImage8* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage8> lock(image);
    const TBpp8 color = info->color;
    const bool da = info->blendDA;
    WalkDisc(info, d, [&](int px, int py, uint32_t a) {
        if (da)
            image->PixelSetDA(px, py, color, uint8_t(a));
        else
            image->PixelSetPA(px, py, color, uint8_t(a));
    });
    return true;
}

bool FillCircle16(const CCircleInfo<TBpp16>* info, CImage16* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage16> lock(image);
    const uint64_t color = info->color;
    const bool maxBlend = info->maxBlend;
    WalkDisc(info, d, [&](int px, int py, uint32_t a) {
        TBpp16* dst = image->PixelAddress(px, py);
        if (!dst) return;
        const uint64_t p = color * a;
        if (maxBlend)
            *dst = std::max<TBpp16>(*dst, TBpp16(div65535_64(p)));
        else
            *dst = TBpp16(div65535_64(p + uint64_t(65535 - a) * *dst));
    });
    return true;
}

bool FillCircle32(const CCircleInfo<TBpp32>* info, CImage32* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage32> lock(image);
    const TBpp32 color = info->color;
    const bool da = info->blendDA;
    WalkDisc(info, d, [&](int px, int py, uint32_t a) {
        if (da)
            image->PixelSetDA(px, py, color, uint8_t(a));
        else
            image->PixelSetPA(px, py, color, uint8_t(a));
    });
    return true;
}

} // namespace vesk
