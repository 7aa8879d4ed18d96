#include "vesk/raster/disc_fill.h"

#include "vesk/image/image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

// The clipped pixel box and the fixed-point set-up of one disc. Products are 64-bit: 32 x radius squared
// leaves 32 bits from a radius of 1448 on.
struct TDisc
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // clipped box, right and bottom exclusive
    bool corners = false;               // radius above 3: interior and exterior pixels need no samples
    int64_t r32sq = 0, cx32 = 0, cy32 = 0;
    CDiscSampler grid;
};

template <class T>
bool SetUpDisc(const CCircleInfo<T>* info, int width, int height, const CCirclePos& pos, TDisc& d)
{
    if (info->oversample > kCircleMaxOversample) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, width, height, box)) return false;
    d.x0 = box.x;
    d.y0 = box.y;
    d.x1 = box.x + box.width;
    d.y1 = box.y + box.height;

    const double r = pos.radius;
    d.corners = r > 3;
    const int64_t r32 = int64_t(32 * r);
    d.r32sq = r32 * r32;
    d.cx32 = int64_t(32 * pos.x);
    d.cy32 = int64_t(32 * pos.y);
    d.grid.SetGrid(info->oversample, info->stepX, info->stepY, r);
    d.grid.SetCentre(pos.x, pos.y);
    return true;
}

// Walks the disc and hands each written pixel to put(px, py, opacity), where the opacity is the record's
// alpha for interior pixels and alpha x coverage / 255 on the rim.
template <class T, class TPut> void WalkDisc(const CCircleInfo<T>* info, const TDisc& d, TPut put)
{
    const uint32_t alpha = info->alpha;
    std::vector<int64_t> chords(size_t(d.grid.SampleRows()));
    for (int py = d.y0; py < d.y1; ++py) {
        d.grid.RowChords(py, chords.data());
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
            uint32_t coverage = d.grid.CoverageChords(chords.data(), px);
            if (!info->antiAlias) {
                if (coverage < 128) continue;
                coverage = 255;
            }
            put(px, py, NScaleOpacity<sizeof(typename CCircleInfo<T>::TAlpha) == 2>(alpha, coverage));
        }
    }
}

} // namespace

void CDiscSampler::SetGrid(int o, int sx, int sy, double radius)
{
    oversample = std::max(1, o);
    stepX = std::max(1, sx);
    stepY = std::max(1, sy);
    const int64_t ro = int64_t(oversample * radius);
    rosq = ro * ro;
    samples = int64_t((oversample - 1) / stepX + 1) * ((oversample - 1) / stepY + 1);
}

void CDiscSampler::RowChords(int64_t py, int64_t* chords) const
{
    const int64_t yBase = oversample * py - cyo;
    const int n = SampleRows();
    for (int j = 0; j < n; ++j) {
        const int64_t y = yBase + int64_t(j) * stepY;
        const int64_t limit = rosq - y * y;
        // Branch-free, so that the rows of one pixel go through the square root together.
        int64_t h = int64_t(std::sqrt(double(std::max<int64_t>(limit, 0))));
        h -= int64_t(h * h >= limit && h > 0);
        h += int64_t((h + 1) * (h + 1) < limit);
        chords[j] = limit > 0 ? h : -1;
    }
}

int64_t NDiscChord(int64_t limit)
{
    // The root in doubles is within one of the answer for any limit below 2^62; one step each way
    // makes it exact.
    int64_t h = int64_t(std::sqrt(double(limit)));
    if (h > 0 && h * h >= limit) --h;
    if ((h + 1) * (h + 1) < limit) ++h;
    return h;
}

bool NDiscBox(const CCirclePos& pos, int width, int height, TClipFillInfo& box)
{
    const double r = pos.radius;
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(pos.x) || !std::isfinite(pos.y)) return false;
    if (r > kCircleMaxRadius) return false;
    // Box in doubles so that far-away discs cannot overflow an int before the clip.
    const double bx0 = std::floor(pos.x - r), by0 = std::floor(pos.y - r);
    const double bx1 = std::ceil(pos.x + r), by1 = std::ceil(pos.y + r);
    const double cx0 = std::max(bx0, 0.0), cy0 = std::max(by0, 0.0);
    const double cx1 = std::min(bx1, double(width)), cy1 = std::min(by1, double(height));
    if (!(cx0 < cx1) || !(cy0 < cy1)) return false;
    box.x = int(cx0);
    box.y = int(cy0);
    box.width = int(cx1) - box.x;
    box.height = int(cy1) - box.y;
    return true;
}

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
