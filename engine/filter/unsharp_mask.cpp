/*
 * Sharpens a tiled image in place by adding to each channel a percentage of its difference from a
 * blurred copy. The three public overloads share one template, which blurs the copy, lists the
 * tiles of the range and hands each to the per-tile routine. Workers share the blurred copy for
 * reading, and each record names a different tile to write. Tiles are sharpened whole, so pixels
 * outside the requested rectangle but in a touched tile change too.
 */
#include "engine/filter/unsharp_mask.h"

#include <algorithm>
#include <vector>

#include "engine/filter/tile_lines_internal.h"
#include "vesk/runtime/task.h"

namespace vesk {

using namespace filter_detail;

namespace {

// The division truncates toward zero and the result is clamped to the channel's range. With amount
// 150, o = 200 and b = 180 give 200 + 20 * 150 / 100 = 230; with amount 100, o = 10 and b = 60
// give -40, stored as 0.
template <class C> inline C Sharpen(C o, C b, int64_t amount)
{
    constexpr int64_t kMax = C(~C(0));
    const int64_t v = int64_t(o) + (int64_t(o) - int64_t(b)) * amount / 100;
    return C(std::clamp<int64_t>(v, 0, kMax));
}

template <class P> inline P SharpenPixel(P o, P b, int64_t amount)
{
    // Colour channels are sharpened independently; alpha is taken from the original pixel, so
    // edges in transparency stay as they were.
    if constexpr (kColour<P>)
        return P(Sharpen(o.b, b.b, amount), Sharpen(o.g, b.g, amount), Sharpen(o.r, b.r, amount), o.a);
    else
        return Sharpen(o, b, amount);
}

// Sharpens the 128 x 128 tile at (ox, oy) against the blurred copy (same grid as the image).
template <class T> void SharpenTile(T* tile, const CImageTile<T>& blurred, int ox, int oy, int64_t amount)
{
    using P = typename CImageTile<T>::P;
    P b[128];
    // Pixels of an edge tile beyond the image stay as they are.
    const int w = std::min(128, blurred.width - ox), h = std::min(128, blurred.height - oy);
    for (int y = 0; y < h; ++y) {
        // Passing ox as the base puts image column ox at b[0], in step with row[0].
        ReadLine<P>(blurred, true, oy + y, ox, ox + w, b, ox);
        P* row = TileRow(tile, y);
        for (int x = 0; x < w; ++x)
            if (!(row[x] == b[x])) row[x] = SharpenPixel(row[x], b[x], amount);
    }
}

template <class T> void Unsharp(const CFilterInfo* info, CImageTile<T>* image, double sigma, int amount)
{
    if (!info || !image || !FilterSigmaValid(sigma)) return;
    int c0, r0, nc, nr;
    GetFilterRange(&info->rect, &c0, &r0, &nc, &nr);
    CImageTile<T> blurred;
    // The copy must precede any write, since every tile is compared with blurred original pixels.
    // If it fails, the image is left untouched.
    if (!blurred.Copy(*image)) return;
    GaussBlurBox(info, &blurred, sigma);

    // Absent tiles of a non-zero value become real: next to an edge they change too. Uniform 0 cannot rise.
    std::vector<CFilterUnsharpMaskApplyThread<T>> records;
    std::vector<std::pair<int, int>> cells;
    for (int r = r0; r < r0 + nr; ++r)
        for (int c = c0; c < c0 + nc; ++c) {
            if (!image->InGrid(c, r)) continue;
            const int idx = r * image->cols + c;
            if (!image->tiles[idx] && image->tileColors[idx] == typename CImageTile<T>::P{}) continue;
            T* tile = image->AllocTile(c, r);
            if (!tile) continue;
            records.push_back({tile, &blurred, c * 128, r * 128, amount});
            cells.emplace_back(c, r);
        }
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    CImageLockPixelGuard<CImageTile<T>> lockB(&blurred);
    if constexpr (CImageTile<T>::kDepth == 8) {
        for (auto& rec : records)
            SharpenTile(rec.tile, blurred, rec.originX, rec.originY, amount);
    } else {
        std::vector<void*> params;
        params.reserve(records.size());
        // Pointers are taken only once records is complete, because a growing vector would move
        // its elements.
        for (auto& rec : records)
            params.push_back(&rec);
        NRunInfo run(&CFilterUnsharpMaskApplyThread<T>::Func, info->callback);
        NRunTask(&run, params);
    }
    // The workers wrote into the tiles' pixels only; the counts advance here, on the calling thread.
    for (auto [c, r] : cells)
        image->AllocTile(c, r);
}

} // namespace

template <class T> void CFilterUnsharpMaskApplyThread<T>::Func(void* task)
{
    auto* rec = static_cast<CFilterUnsharpMaskApplyThread*>(GetTaskFuncParam(task));
    SharpenTile(rec->tile, *rec->blurred, rec->originX, rec->originY, rec->amount);
}

// The 8-bit branch sharpens on the calling thread and never names Func, so only the colour types
// are instantiated.
template struct CFilterUnsharpMaskApplyThread<CImage32>;
template struct CFilterUnsharpMaskApplyThread<CImage64>;

void FilterUnsharpMask(const CFilterInfo* info, CImageTile64* image, double sigma, int amount)
{
    Unsharp(info, image, sigma, amount);
}
void FilterUnsharpMask(const CFilterInfo* info, CImageTile32* image, double sigma, int amount)
{
    Unsharp(info, image, sigma, amount);
}
void FilterUnsharpMask(const CFilterInfo* info, CImageTile8* image, double sigma, int amount)
{
    Unsharp(info, image, sigma, amount);
}

} // namespace vesk
