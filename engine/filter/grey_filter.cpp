/*
 * Turns colour pixels to grey, or to black ink that keeps darkness as alpha, in place and under an
 * optional mask. Flat images go row by row through GreyFlat. Tiled ones go through WalkTiles,
 * which picks the tiles, while GreyTiles and Lines work on the rows and fetch the mask for one row
 * span at a time. Where an AVX2 routine applies, it takes the front of a row and returns how far
 * it got, and the scalar loop finishes from there, so both must agree pixel for pixel. Image and
 * mask stay locked for the whole run.
 */
#include "engine/filter/grey_filter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/filter/table_lanes_internal.h"
#include "engine/filter/table_rows_internal.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image.h"

namespace vesk {

using namespace table_detail;

namespace {

enum class TGrey { Luma, Mean };

template <TGrey kMode, class P> inline auto GreyOf(const P& p)
{
    if constexpr (kMode == TGrey::Luma)
        return ARGB2Y(p);
    else
        return ARGB2Y2(p);
}

// How a partial mask value mixes a channel toward grey: the flat forms divide by 255; the tile forms use
// the shift form on 8-bit channels and the exact division on 16-bit ones, which keeps a channel that equals
// its grey unchanged.
enum class TMix { Flat, Tile };

// The weights m and 255 - m add up to 255, so the result lies between c and grey and fits C
// without clamping.
template <TMix kMix, class C> inline C Mix(uint64_t m, uint64_t grey, uint64_t c)
{
    if constexpr (kMix == TMix::Tile && sizeof(C) == 1) {
        // Adding 1 first makes the shifts equal to a truncating division by 255 for sums up to
        // 65534, and the largest sum here is 255 * 255 = 65025. With m = 128, grey = 100 and c =
        // 200 the sum is 38200, s is 38201, and (38201 + 149) >> 8 gives 149, as 38200 / 255 does.
        const uint64_t s = m * grey + c * (255 - m) + 1;
        return C((s + (s >> 8)) >> 8);
    } else {
        return C((m * grey + c * (255 - m)) / 255);
    }
}

// The unmasked 32-bit row as whole words, the same luma or mean.
template <TGrey kMode> void GreyWords(TBpp32* row, int n)
{
    int i = 0;
#if VESK_SIMD_AVX2
    // i becomes the number of pixels already done; without AVX2 it stays 0 and the loop below does
    // the whole row.
    if (NSimdAvx2()) i = kMode == TGrey::Luma ? LumaRowAvx2(row, n) : MeanRowAvx2(row, n);
#endif
    unsigned char* p = reinterpret_cast<unsigned char*>(row + i);
    for (; i < n; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        const uint32_t r = (w >> 16) & 255, g = (w >> 8) & 255, b = w & 255;
        uint32_t y;
        if constexpr (kMode == TGrey::Luma) {
            // The three weights add up to 65535, not 65536, so the next line divides by 65535 with
            // the same add-one-and-shift method. White gives t = 16711425 and comes out as exactly
            // 255; a plain shift by 16 would give 254.
            const uint32_t t = 19595 * r + 38469 * g + 7471 * b;
            y = (t + 1 + ((t + 1) >> 16)) >> 16;
        } else {
            y = (r + g + b) / 3;
        }
        const uint32_t o = (w & 0xFF000000u) | (y * 0x010101u);
        // Alpha 0 selects the old word, so hidden colour survives. The choice is made on whole
        // words, with no early exit from the loop body.
        w = (w >> 24) != 0 ? o : w;
        std::memcpy(p, &w, 4);
    }
}

// Pixels [0, n) of a row; m null means every pixel fully.
template <TGrey kMode, TMix kMix, class P> void GreyRow(P* row, int n, const uint8_t* m)
{
    using C = decltype(row->b);
    // Unmasked 32-bit rows leave here, so the unmasked branch further down serves the 64-bit
    // pixels.
    if constexpr (std::is_same_v<P, TBpp32>) {
        if (!m) {
            GreyWords<kMode>(row, n);
            return;
        }
    }
    if (!m) {
        int i = 0;
#if VESK_SIMD_AVX2
        if (NSimdAvx2()) i = kMode == TGrey::Luma ? LumaRowAvx2(row, n) : MeanRowAvx2(row, n);
#endif
        for (; i < n; ++i) {
            P& p = row[i];
            if (p.a == 0) continue;
            const C g = GreyOf<kMode>(p);
            p.b = p.g = p.r = g;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        P& p = row[i];
        const uint64_t mv = m[i];
        if (mv == 0 || p.a == 0) continue;
        // The grey is taken from all three channels before one of them is overwritten; the mixes
        // below rely on that too.
        const C g = GreyOf<kMode>(p);
        if (mv == 255) {
            p.b = p.g = p.r = g;
        } else {
            p.b = Mix<kMix, C>(mv, g, p.b);
            p.g = Mix<kMix, C>(mv, g, p.g);
            p.r = Mix<kMix, C>(mv, g, p.r);
        }
    }
}

// A null mask means the whole image is greyed at full strength, which is why the masked entry
// points test their mask before calling.
template <TGrey kMode, class T> void GreyFlat(T* image, const CImage8* mask)
{
    if (!image) return;
    CImageLockPixelGuard<T> lock(image);
    CImageLockPixelGuard<const CImage8> lockM(mask);
    const int w = image->Width(), h = image->Height();
    // The mask is read in row order alongside the image, as one run of w x h values.
    const uint8_t* mp = mask ? mask->CacheMT(0, 0) : nullptr;
    // A mask was given but its pixels cannot be had: leave the image alone, since a null mp would
    // otherwise read as "no mask" below.
    if (mask && !mp) return;
    for (int y = 0; y < h; ++y) {
        auto* row = RowOf(image, y);
        if (!row) continue;
        GreyRow<kMode, TMix::Flat>(row, w, mp ? mp + int64_t(y) * w : nullptr);
    }
}

// Visits the tiles of the request that may change: inside the grid, not absent transparent black, meeting
// the rectangle; f(tile, span, tile origin x, tile origin y, position counter, position count).
template <class T, class F> void WalkTiles(const CFilterInfo* info, CImageTile<T>* image, F&& f)
{
    using P = typename CImageTile<T>::P;
    int c0, r0, nc, nr;
    GetFilterRange(&info->rect, &c0, &r0, &nc, &nr);
    const TWorkArea area = WorkArea(info->rect, *image, false);
    if (area.Empty()) return;
    int64_t counter = 0;
    const int64_t total = int64_t(nc) * nr;
    for (int r = r0; r < r0 + nr; ++r)
        for (int c = c0; c < c0 + nc; ++c) {
            // Counted before the tests that skip a tile, so progress follows grid positions and
            // not changed tiles. In a 3 x 2 range, the third position reports 50 percent even if
            // the first two were skipped.
            ++counter;
            TTileSpan s;
            // InGrid has to come first: the index formed below is valid only for positions inside
            // the grid.
            if (!image->InGrid(c, r) || !TileSpan(area, c, r, s)) continue;
            const int idx = r * image->cols + c;
            // An absent tile stands for one uniform colour. If that is all zero there is nothing
            // to change and no memory is spent; otherwise a real tile is needed to hold the
            // result.
            if (!image->tiles[idx] && image->tileColors[idx] == P{}) continue;
            T* tile = image->AllocTile(c, r);
            if (!tile) continue;
            f(tile, s, int64_t(c) * 128, int64_t(r) * 128, counter, total);
        }
}

template <TGrey kMode, class T> void GreyTiles(const CFilterInfo* info, CImageTile<T>* image)
{
    if (!info || !image || !image->tiles) return;
    const CImageTile8* mask = info->mask;
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    CImageLockPixelGuard<const CImageTile8> lockM(mask);
    uint8_t m[128];
    WalkTiles(info, image, [&](T* tile, const TTileSpan& s, int64_t ox, int64_t oy, int64_t k, int64_t n) {
        CallbackPercent(info->callback, double(k) / double(n) * 100.0);
        for (int y = s.y0; y < s.y1; ++y) {
            // Mask coordinates are image coordinates plus the mask offset. For tile column 2, s.x0
            // = 5 and maskOfsX = -10 the run starts at mask x 256 + 5 - 10 = 251. m[0] belongs to
            // pixel s.x0, so the row pointer below is advanced by the same amount.
            if (mask) MaskRow(*mask, oy + y + info->maskOfsY, ox + s.x0 + info->maskOfsX, s.x1 - s.x0, m);
            GreyRow<kMode, TMix::Tile>(RowOf(tile, y) + s.x0, s.x1 - s.x0, mask ? m : nullptr);
        }
    });
}

template <class T> void Lines(const CFilterInfo* info, const CLevelTableInfo* level, CImageTile<T>* image)
{
    using P = typename CImageTile<T>::P;
    using C = decltype(P{}.b);
    // The largest channel value, 255 or 65535. The inner cast is needed because ~ works on the
    // promoted int and gives -1.
    constexpr uint64_t kN = C(~C(0));
    if (!info || !image || !image->tiles) return;
    // One entry for each possible channel value, so the lookups below need no range check.
    std::vector<C> table(size_t(kN) + 1);
    CColorTable::MakeLevel(table.data(), level);
    const CImageTile8* mask = info->mask;
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    CImageLockPixelGuard<const CImageTile8> lockM(mask);
    uint8_t m[128];
    const C* t = table.data();
    // The vector road of 32-bit layers looks the levels up through byte shuffles.
    [[maybe_unused]] const bool vector = kN == 255 && NSimdAvx2();
    WalkTiles(info, image, [&](T* tile, const TTileSpan& s, int64_t ox, int64_t oy, int64_t, int64_t) {
        for (int y = s.y0; y < s.y1; ++y) {
            if (mask) MaskRow(*mask, oy + y + info->maskOfsY, ox + s.x0 + info->maskOfsX, s.x1 - s.x0, m);
            P* row = RowOf(tile, y) + s.x0;
            int i = 0;
#if VESK_SIMD_AVX2
            if constexpr (kN == 255)
                if (vector) i = LinesRowAvx2(row, s.x1 - s.x0, mask ? m : nullptr, t);
#endif
            for (; i < s.x1 - s.x0; ++i) {
                P& p = row[i];
                if (p.a == 0 || (mask && m[i] < 128)) continue;
                // The levelled colour serves just to measure luma and is not stored; the pixel's
                // own colour is replaced by black.
                const P lv(t[p.b], t[p.g], t[p.r], p.a);
                const uint64_t Y = ARGB2Y(lv);
                uint64_t a;
                if constexpr (kN == 255) {
                    a = DivideBy255(uint32_t(p.a * (255 - Y)));
                } else {
                    const uint64_t w = uint64_t(p.a) * (65535 - Y) + 1;
                    // Truncating division by 65535, again by adding 1 and shifting. With a = 40000
                    // and Y = 13107, a fifth of full scale, the new alpha is 32000, four fifths of
                    // the old one.
                    a = (w + (w >> 16)) >> 16;
                }
                p = P(0, 0, 0, C(a));
            }
        }
    });
}

} // namespace

void FilterMonoY(CImage32* image)
{
    GreyFlat<TGrey::Luma>(image, nullptr);
}
void FilterMonoY(CImage32* image, const CImage8* mask)
{
    if (mask) GreyFlat<TGrey::Luma>(image, mask);
}
void FilterMonoY(CImage64* image)
{
    GreyFlat<TGrey::Luma>(image, nullptr);
}
void FilterMonoY(CImage64* image, const CImage8* mask)
{
    if (mask) GreyFlat<TGrey::Luma>(image, mask);
}
void FilterMonoRGB(CImage32* image)
{
    GreyFlat<TGrey::Mean>(image, nullptr);
}
void FilterMonoRGB(CImage32* image, const CImage8* mask)
{
    if (mask) GreyFlat<TGrey::Mean>(image, mask);
}
void FilterMonoRGB(CImage64* image)
{
    GreyFlat<TGrey::Mean>(image, nullptr);
}
void FilterMonoRGB(CImage64* image, const CImage8* mask)
{
    if (mask) GreyFlat<TGrey::Mean>(image, mask);
}

void FilterMonoY(const CFilterInfo* info, CImageTile32* image)
{
    GreyTiles<TGrey::Luma>(info, image);
}
void FilterMonoY(const CFilterInfo* info, CImageTile64* image)
{
    GreyTiles<TGrey::Luma>(info, image);
}
void FilterMonoRGB(const CFilterInfo* info, CImageTile32* image)
{
    GreyTiles<TGrey::Mean>(info, image);
}
void FilterMonoRGB(const CFilterInfo* info, CImageTile64* image)
{
    GreyTiles<TGrey::Mean>(info, image);
}

void FilterExtractingLines(const CFilterInfo* info, const CLevelTableInfo* level, CImageTile32* image)
{
    Lines(info, level, image);
}
void FilterExtractingLines(const CFilterInfo* info, const CLevelTableInfo* level, CImageTile64* image)
{
    Lines(info, level, image);
}

} // namespace vesk
