/*
 * Pixelates an image into averaged cells, or adds seeded random noise to it, for several pixel
 * depths. The public overloads forward to templates that check the arguments, lock source,
 * destination and mask, and blend new values with the source through the mask. Mosaic sums a cell
 * completely before writing it. Noise restarts the random sequence from the shared seed at the
 * start of a run, so equal input and seed give equal noise. A false result can come after part of
 * the destination has been written.
 */
#include "engine/effect/mosaic_noise.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/core/numbers.h"
#include "vesk/core/progress.h"

namespace vesk {

// Atomic, so the seed may be set on one thread while another starts a noise run; a run loads it
// once.
std::atomic<uint64_t> m_gNoiseSeed{0};

void NoiseSeed(uint64_t seed)
{
    m_gNoiseSeed = seed;
}

namespace {

using effect_detail::CMaskReader;
using effect_detail::CTileWriter;
using effect_detail::MixAll;
using effect_detail::RowOf;

// Pixels of four bytes or more have r, g, b and a members; smaller ones are treated as a single
// channel.
template <class P> constexpr bool kColour = sizeof(P) >= 4;

// Sums of a cell: colour layers weigh each channel by alpha; single channels add plainly.
template <class P> struct TCellSum
{
    // With 16-bit channels a pixel adds less than 2^32 to a colour sum, so 64 bits hold cells of
    // up to 2^32 pixels.
    uint64_t a = 0, r = 0, g = 0, b = 0;
    void Add(const P& p, uint64_t n)
    {
        if constexpr (kColour<P>) {
            if (p.a == 0) return;
            a += uint64_t(p.a) * n;
            r += uint64_t(p.r) * p.a * n;
            g += uint64_t(p.g) * p.a * n;
            b += uint64_t(p.b) * p.a * n;
        } else {
            a += uint64_t(p) * n;
        }
    }
    P Value(uint64_t count) const
    {
        if constexpr (kColour<P>) {
            // A cell without any alpha has no colour to average and would divide by zero, so it
            // becomes an empty pixel.
            if (a == 0 || count == 0) return P();
            using C = decltype(P().r);
            P v;
            // Colours are divided by the alpha sum and alpha by the pixel count. An opaque pixel
            // with red 200 beside a transparent one gives red 200 and alpha 255 / 2 = 127:
            // transparency thins the cell but does not darken it.
            v.r = C(r / a);
            v.g = C(g / a);
            v.b = C(b / a);
            v.a = C(a / count);
            return v;
        } else {
            return count ? P(a / count) : P();
        }
    }
};

// Adds pixels x0 to x1 - 1 of row y (inside the image), a tile run at a time.
template <class TImage, class TSum>
void AddRow(const CImageTile<TImage>* src, int x0, int x1, int y, TSum& sum)
{
    using P = typename CImageTile<TImage>::P;
    while (x0 < x1) {
        // The run ends at the next 128-pixel tile boundary: 100 to 300 is added as 100-127,
        // 128-255 and 256-299.
        const int end = std::min(x1, (x0 & ~127) + 128);
        P uniform;
        const TImage* tile = src->GetTile(x0 >> 7, y >> 7, &uniform);
        if (!tile) {
            // Without a tile the whole run has one value, which is added once with its length as
            // weight.
            sum.Add(uniform, uint64_t(end - x0));
        } else {
            const P* row = RowOf(tile, y & 127);
            for (int x = x0; x < end; ++x)
                sum.Add(row[x & 127], 1);
        }
        x0 = end;
    }
}

template <class TImage>
bool Mosaic(const CFilterInfo* info, const CImageTile<TImage>* src, CImageTile<TImage>* dst, int cw, int ch,
            int whole)
{
    using P = typename CImageTile<TImage>::P;
    if (!info || !src || !dst || cw < 1 || ch < 1) return false;
    if (src->width != dst->width || src->height != dst->height) return false;
    const int64_t w = src->width, h = src->height;
    const NRECT& rc = info->rect;
    // Cells are anchored at the image origin, not at the rectangle, so they line up between
    // different selections. Whole cells are processed: rows 10 to 49 with height 16 cover rows 0
    // to 63, as far as the image goes. For a negative start the remainder rounds towards zero,
    // which skips nothing but rows above the image.
    const int64_t y0 = rc.y - rc.y % ch, yEnd = int64_t(rc.y) + rc.height;
    const int64_t x0 = rc.x - rc.x % cw, xEnd = int64_t(rc.x) + rc.width;
    const CImageTile8* mask = info->mask;
    CImageLockPixelGuard<const CImageTile<TImage>> lockSource(src);
    CImageLockPixelGuard<CImageTile<TImage>> lockDest(dst);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    // Declared after the locks, so writer and mask reader are destroyed while the images are still
    // locked.
    CTileWriter<TImage> writer(dst);
    std::optional<CMaskReader> maskReader;
    if (mask) maskReader.emplace(mask);
    for (int64_t cy = y0; cy < yEnd; cy += ch) {
        const int64_t cyEnd = cy + ch;
        // Rows and columns of the cell inside the image; counted pixels include those above and left of it.
        const int ya = int(std::max<int64_t>(cy, 0)), yb = int(std::min(cyEnd, h));
        for (int64_t cx = x0; cx < xEnd && ya < yb; cx += cw) {
            const int64_t cxEnd = cx + cw;
            const int xa = int(std::max<int64_t>(cx, 0)), xb = int(std::min(cxEnd, w));
            if (xa >= xb) continue;
            TCellSum<P> sum;
            for (int y = ya; y < yb; ++y)
                AddRow(src, xa, xb, y, sum);
            // A cell cut by the right or bottom edge is averaged over its part inside the image:
            // at width 100 and cell width 16 the last cell counts 4 columns.
            const uint64_t count = uint64_t(yb - cy) * uint64_t(xb - cx);
            const P value = sum.Value(count);
            bool fill = !mask;
            if (mask && whole) {
                // The mean over every pixel of the cell; mask pixels outside the mask read 0.
                const int64_t mx0 = std::max<int64_t>(cx + info->maskOfsX, 0),
                              mx1 = std::min<int64_t>(cxEnd + info->maskOfsX, mask->width);
                // Mask coordinates are image coordinates plus the mask offset; the limits are cut
                // to the mask so that the loop skips positions that add nothing.
                const int64_t my0 = std::max<int64_t>(cy + info->maskOfsY, 0),
                              my1 = std::min<int64_t>(cyEnd + info->maskOfsY, mask->height);
                uint64_t ms = 0;
                for (int64_t my = my0; my < my1; ++my)
                    for (int64_t mx = mx0; mx < mx1; ++mx)
                        ms += maskReader->At(mx, my);
                // Integer division by the full cell size, even for a cell cut by the image edge. A
                // 16 by 16 cell needs a mask sum of 256, so a single pixel of 255 is not enough.
                fill = ms / (uint64_t(cw) * uint64_t(ch)) >= 1;
                if (!fill) {
                    // A rejected cell is still written, mixed at weight 0 with the source, so the
                    // result does not depend on what the destination held.
                    for (int y = ya; y < yb; ++y)
                        for (int x = xa; x < xb; ++x)
                            writer.Set(x, y, MixAll(0, value, src->PixelGet(x, y)));
                    continue;
                }
            }
            if (fill) {
                for (int y = ya; y < yb; ++y)
                    if (!writer.Fill(xa, xb, y, value)) return false;
                continue;
            }
            for (int y = ya; y < yb; ++y)
                for (int x = xa; x < xb; ++x) {
                    // Reached when there is a mask and whole is zero: the cell has one value, but
                    // its strength follows the mask pixel by pixel.
                    const unsigned m =
                        maskReader->At(int64_t(x) + info->maskOfsX, int64_t(y) + info->maskOfsY);
                    if (!writer.Set(x, y, m == 255 ? value : MixAll(m, value, src->PixelGet(x, y))))
                        return false;
                }
        }
        // The 64-bit cell positions are clamped because the callback takes int.
        CallbackPercent(info->callback, int(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX)),
                        int(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)),
                        int(std::min<int64_t>(yEnd, INT32_MAX)));
    }
    return true;
}

// Rows and columns of the request inside the image.
struct TRange
{
    int x0, x1, y0, y1;
};
// The far edge is added in 64 bits, so a huge rectangle cannot overflow. x = -10 with width 50
// gives 0 to 40; a rectangle wholly outside gives an end not above its start, and the loops do not
// run.
TRange NoiseRange(const NRECT& rc, int w, int h)
{
    auto end = [](int64_t a, int64_t size) { return int(std::clamp<int64_t>(a, 0, size)); };
    return {std::max(rc.x, 0), end(int64_t(rc.x) + rc.width, w), std::max(rc.y, 0),
            end(int64_t(rc.y) + rc.height, h)};
}

// For the unsigned channel types used here, C(~C(0)) is the largest value, 255 or 65535. The sum
// is clamped instead of wrapping: 250 + 10 gives 255.
template <class C> C AddClamped(C v, int offset)
{
    return C(std::clamp<int64_t>(int64_t(v) + offset, 0, int64_t(C(~C(0)))));
}

template <class TImage>
bool Noise(const CFilterInfo* info, const CImageTile<TImage>* src, CImageTile<TImage>* dst, double amount,
           int mode)
{
    using P = typename CImageTile<TImage>::P;
    constexpr int kDepth = CImageTile<TImage>::kDepth;
    if (!info || !src || !dst || !std::isfinite(amount)) return false;
    if (src->width != dst->width || src->height != dst->height) return false;
    const double full = kDepth == 64 || kDepth == 16 ? 65535.0 : 255.0;
    const int64_t k0 = int64_t(std::clamp(amount, 0.0, 1.0) * full);
    // k is the number of different offsets. It stays at least 1 because it is a divisor, and k = 1
    // gives offset 0, which changes nothing.
    const int k = k0 < 2 ? 1 : int(k0);
    const TRange rg = NoiseRange(info->rect, src->width, src->height);
    CImageLockPixelGuard<const CImageTile<TImage>> lockSource(src);
    CImageLockPixelGuard<CImageTile<TImage>> lockDest(dst);
    CImageLockPixelGuard<const CImageTile8> lockMask(info->mask);
    std::optional<CMaskReader> maskReader;
    if (info->mask) maskReader.emplace(info->mask);
    CTileWriter<TImage> writer(dst);
    const NRandomGuard guard(static_cast<unsigned long>(uint32_t(m_gNoiseSeed.load())));
    // Centres the offsets around zero: for non-negative random values, amount 0.1 at 8 bits gives
    // k = 25 and offsets -12 to 12.
    auto offset = [k] { return NRand() % k - k / 2; };
    for (int y = rg.y0; y < rg.y1; ++y) {
        for (int x = rg.x0; x < rg.x1; ++x) {
            const P p = src->PixelGet(x, y);
            // The mask value does not influence how many random numbers are drawn, so editing the
            // mask leaves the noise pattern in place. A different rectangle, or different
            // transparent pixels, does shift it.
            const unsigned m =
                maskReader ? maskReader->At(int64_t(x) + info->maskOfsX, int64_t(y) + info->maskOfsY) : 255;
            if constexpr (kDepth == 1) {
                // The threshold is compared with 256 possible values: amount 0.25 gives 63, so
                // about a quarter of the pixels flip. The cap of 128 means half of them, the most
                // random state of a 1-bit image.
                const int threshold =
                    int(std::clamp<int64_t>(int64_t(std::clamp(amount, 0.0, 1.0) * 255.0), 1, 128));
                const bool flip = (NRand() & 255) < threshold;
                // One bit cannot hold a mixture, so the mask acts as a switch at 128; below it the
                // destination pixel keeps what it held.
                if (m >= 128) dst->PixelSet(x, y, TBpp1(flip ? uint8_t(!p.v) : p.v));
            } else {
                P n = p;
                if constexpr (kColour<P>) {
                    // Fully transparent pixels stay as they are and draw no random number. Alpha
                    // itself is not changed in any mode.
                    if (p.a != 0) {
                        // Mode 0 moves the channels independently and gives coloured specks; mode
                        // 1 uses one offset for all three, which mainly changes brightness.
                        // Another mode leaves colour pixels unchanged.
                        if (mode == 0) {
                            n.r = AddClamped(p.r, offset());
                            n.g = AddClamped(p.g, offset());
                            n.b = AddClamped(p.b, offset());
                        } else if (mode == 1) {
                            const int o = offset();
                            n.r = AddClamped(p.r, o);
                            n.g = AddClamped(p.g, o);
                            n.b = AddClamped(p.b, o);
                        }
                    }
                } else {
                    n = AddClamped(p, offset());
                }
                if (!writer.Set(x, y, m == 255 ? n : MixAll(m, n, p))) return false;
            }
        }
        CallbackPercent(info->callback, y - info->rect.y, std::max(info->rect.height, 1));
    }
    return true;
}

// Reads from a copy while writing to the image. If the copy fails, the image is left untouched and
// the result is false.
template <class TImage>
bool NoiseInPlace(const CFilterInfo* info, CImageTile<TImage>* image, double amount, int mode)
{
    if (!info || !image || !std::isfinite(amount)) return false;
    bool ok = false;
    const CImageTile<TImage> copy(*image, &ok);
    return ok && Noise(info, &copy, image, amount, mode);
}

} // namespace

bool FilterMosaic(const CFilterInfo* info, const CImageTile64* source, CImageTile64* dest, int cellWidth,
                  int cellHeight, int wholeCell)
{
    return Mosaic(info, source, dest, cellWidth, cellHeight, wholeCell);
}
bool FilterMosaic(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, int cellWidth,
                  int cellHeight, int wholeCell)
{
    return Mosaic(info, source, dest, cellWidth, cellHeight, wholeCell);
}
bool FilterMosaic(const CFilterInfo* info, const CImageTile16* source, CImageTile16* dest, int cellWidth,
                  int cellHeight, int wholeCell)
{
    return Mosaic(info, source, dest, cellWidth, cellHeight, wholeCell);
}
bool FilterMosaic(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, int cellWidth,
                  int cellHeight, int wholeCell)
{
    return Mosaic(info, source, dest, cellWidth, cellHeight, wholeCell);
}

bool FilterNoise(const CFilterInfo* info, CImageTile64* image, double amount, int mode)
{
    return NoiseInPlace(info, image, amount, mode);
}
bool FilterNoise(const CFilterInfo* info, CImageTile32* image, double amount, int mode)
{
    return NoiseInPlace(info, image, amount, mode);
}
// The single-channel depths take no mode; the 0 passed on is not looked at for them.
bool FilterNoise(const CFilterInfo* info, CImageTile16* image, double amount)
{
    return NoiseInPlace(info, image, amount, 0);
}
bool FilterNoise(const CFilterInfo* info, CImageTile8* image, double amount)
{
    return NoiseInPlace(info, image, amount, 0);
}
bool FilterNoise(const CFilterInfo* info, CImageTile1* image, double amount)
{
    return NoiseInPlace(info, image, amount, 0);
}
// With separate images both must have the same size, and destination pixels outside the rectangle
// are not written.
bool FilterNoise(const CFilterInfo* info, const CImageTile64* source, CImageTile64* dest, double amount,
                 int mode)
{
    return Noise(info, source, dest, amount, mode);
}
bool FilterNoise(const CFilterInfo* info, const CImageTile32* source, CImageTile32* dest, double amount,
                 int mode)
{
    return Noise(info, source, dest, amount, mode);
}
bool FilterNoise(const CFilterInfo* info, const CImageTile16* source, CImageTile16* dest, double amount)
{
    return Noise(info, source, dest, amount, 0);
}
bool FilterNoise(const CFilterInfo* info, const CImageTile8* source, CImageTile8* dest, double amount)
{
    return Noise(info, source, dest, amount, 0);
}
bool FilterNoise(const CFilterInfo* info, const CImageTile1* source, CImageTile1* dest, double amount)
{
    return Noise(info, source, dest, amount, 0);
}

} // namespace vesk
