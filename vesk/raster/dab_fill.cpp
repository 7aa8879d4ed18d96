#include "vesk/raster/dab_fill.h"

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/coverage_lanes_avx2.h"
#include "vesk/core/bits.h"
#include "vesk/core/simd.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;

// Mask values along a row: a pointer into a tile row, or one value, for mask x from start up to end.
struct TMaskRun
{
    const TBpp8* p = nullptr;
    TBpp8 v = 0;
    int64_t start = 0;
    int64_t end = INT64_MIN;
};

void FetchMask(const CImageTile8* mask, int64_t mx, int64_t my, TMaskRun& run)
{
    run.start = mx;
    run.p = nullptr;
    run.v = 0;
    if (my < 0 || my >= mask->height || mx >= mask->width) {
        run.end = INT64_MAX;
        return;
    }
    if (mx < 0) {
        run.end = 0;
        return;
    }
    run.p = PixelAddressOrValue(*mask, int(mx), int(my), &run.v);
    run.end = std::min<int64_t>((mx / kTile + 1) * kTile, mask->width);
}

#if VESK_SIMD_AVX2

// The weights of opacity v: w = div65535(ca x v) and mw = 65535 - w.
struct TDabWeights
{
    __m256i v, w, mw;
};

VESK_AVX2_INLINE TDabWeights DabWeights(__m256i ca, __m256i v)
{
    using namespace lanes_avx2;
    const __m256i w = Div65535(_mm256_mullo_epi32(ca, v));
    return {v, w, _mm256_sub_epi32(Set(65535), w)};
}

// CDabOver64 on eight pixels, the opacity v (1 ... 65535) per lane: a transparent pixel takes the colour
// at alpha w = div65535(ca x v) (which is ca at v = 65535), an opaque one the weighted mean, any other the
// general over formula of the compositing kernels (OverPartial64), which also gives the colour itself for an
// opaque colour at full opacity. Lanes of the other alphas are selected away.
VESK_AVX2_INLINE lanes_avx2::TChannels DabOverLanes(const lanes_avx2::TChannels& d,
                                                    const lanes_avx2::TChannels& c, const TDabWeights& k)
{
    using namespace lanes_avx2;
    const __m256i full = Set(65535);
    const __m256i w = k.w, mw = k.mw;
    const __m256i daZero = _mm256_cmpeq_epi32(d.a, _mm256_setzero_si256());
    const __m256i daFull = _mm256_cmpeq_epi32(d.a, full);
    const int zeroBits = _mm256_movemask_epi8(daZero), fullBits = _mm256_movemask_epi8(daFull);
    const TChannels clear = {c.b, c.g, c.r, w};
    if (zeroBits == -1) return clear;
    TChannels opaque{};
    if (fullBits) {
        opaque = {Mix16(d.b, c.b, w, mw), Mix16(d.g, c.g, w, mw), Mix16(d.r, c.r, w, mw), d.a};
        if (fullBits == -1) return opaque;
    }
    TChannels r = OverPartial64(d, c.b, c.g, c.r, c.a, k.v, w, mw);
    if (fullBits) r = Choose(r, opaque, daFull);
    if (zeroBits) r = Choose(r, clear, daZero);
    return r;
}

// CDabOver64::Apply on count pixels, eight at a time, at opacity b (1 ... 65535) or, with a mask row m, at
// alpha x m / 255 per pixel, pixels of opacity 0 left as they are.
VESK_AVX2 void DabOverSpanAvx2(TBpp64* d, const TBpp64& colour, uint32_t b, const TBpp8* m, uint32_t alpha,
                               int count)
{
    using namespace lanes_avx2;
    const TChannels c = {Set(colour.b), Set(colour.g), Set(colour.r), Set(colour.a)};
    const __m256i order = Order();
    const __m256i a = Set(alpha), d255 = Set(255);
    const __m256 r255 = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i zero = _mm256_setzero_si256();
    TDabWeights k = DabWeights(c.a, Set(b));
    const bool opaque = colour.a == 65535;
    const TColour64 words = Colour64(colour);
    // The last group of fewer than eight goes through a copy, only its own pixels written back.
    TBpp64 tail[8] = {};
    TBpp8 tailMask[8] = {};
    for (int i = 0; i < count; i += 8) {
        TBpp64* p = d + i;
        const TBpp8* mi = m ? m + i : nullptr;
        const int n = std::min(count - i, 8);
        if (n < 8) {
            std::copy(p, p + n, tail);
            if (m) std::copy(mi, mi + n, tailMask);
            p = tail;
            mi = m ? tailMask : nullptr;
        }
        __m256i skip = zero;
        if (mi) {
            // alpha x m <= 65535 x 255 < 2^24: the exact quotient of the plain scaling.
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mi));
            const __m256i mv = _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(bytes), order);
            const __m256i v = DivExactSmall(_mm256_mullo_epi32(a, mv), d255, r255);
            skip = _mm256_cmpeq_epi32(v, zero);
            if (_mm256_movemask_epi8(skip) == -1) continue;
            k = DabWeights(c.a, v);
        }
        if (opaque) {
            // An opaque colour paints like the coverage kernels' opaque road: the colour at alpha v onto
            // transparent pixels, and one step from the colour for the others.
            NormalDABlock64<true>(p, words, k.v, skip, _mm256_movemask_epi8(skip));
        } else {
            const TChannels px = Load64(p);
            TChannels r = DabOverLanes(px, c, k);
            if (mi) r = Choose(r, px, skip);
            Store64(p, r);
        }
        if (n < 8) std::copy(tail, tail + n, d + i);
    }
}

#endif

// One row of a dab into a tile image of any depth; kMix selects the mixing write of deep colour.
template <class TImg, bool kMix>
void RowFill(CImageTile<TImg>* image, const CImageTile8* mask, const CImage8* pattern,
             CFillLineInfo<typename CImageTile<TImg>::P>& L, int y)
{
    using P = typename CImageTile<TImg>::P;
    constexpr int kDepth = CImageTile<TImg>::kDepth;
    constexpr uint32_t kFull = TPixelTraits<P>::kFull;
    constexpr bool k16 = kFull == 65535;

    const CCircleInfo<P>* info = L.info;
    const TClipFillInfo* box = L.rect;
    if (!image || !info || !box || !image->tiles || unsigned(y) >= unsigned(image->height)) return;
    if (info->airbrush && !L.airbrushTable.values) return;
    if constexpr (kDepth == 1 || kDepth == 32) pattern = nullptr;

    CImageLockPixelGuard<CImageTile<TImg>> lockDst(image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    CImageLockPixelGuard<const CImage8> lockPattern(pattern);

    const int64_t dyc = L.cy8 - 8 * int64_t(y) - 4;
    const int64_t dyc2 = dyc * dyc;
    const int64_t dy0 = L.rowDy, dy1 = dy0 + 8;
    const int64_t dy0sq = dy0 * dy0, dy1sq = dy1 * dy1;
    const int64_t cxc = L.cx8 - 4;
    const int64_t td = L.small ? L.r8sq : L.r8sq >> 8;
    const int64_t r8sq = L.r8sq;
    const int64_t inner8sq = L.inner8sq;
    const bool airbrush = info->airbrush;
    const bool antiAlias = info->antiAlias;
    const bool dither = !kMix && info->dither;
    const bool maxBlend = L.maxBlend;
    const uint32_t alpha = info->alpha;
    const P color = L.color;
    const int tileRow = y / kTile;
    const int ty = y & (kTile - 1);

    const int x0 = std::max(box->x, 0);
    const int x1 = std::min<int64_t>(int64_t(box->x) + box->width, image->width);
    // Pixels with no corner inside are never written. With h the largest value whose square lies below
    // r8sq minus the nearer corner row's dy², a corner can lie inside only for -h - 8 <= dx <= h (from h = 4
    // on, the two corner columns leave no gap between). The max blend reads pixels before the test, so it
    // visits the whole box.
    int xa = x0, xb = x1;
    if (!L.plain && !L.small && !airbrush && !maxBlend) {
        const int64_t limit = r8sq - std::min(dy0sq, dy1sq);
        if (limit <= 0) return;
        const int64_t h = NDiscChord(limit);
        if (h >= 4) {
            xa = int(std::max<int64_t>(x0, box->x + NFloorDiv(-h - 8 - L.rowDx + 7, 8)));
            xb = int(std::min<int64_t>(x1, box->x + NFloorDiv(h - L.rowDx, 8) + 1));
        }
    }
    int64_t dx = L.rowDx + 8 * int64_t(xa - box->x);
    int64_t mx = L.maskX + (xa - box->x);
    TMaskRun run;

    [[maybe_unused]] CDabOver64 over64(TBpp64{});
    if constexpr (kDepth == 64) over64 = CDabOver64(color);
    // The write of one pixel at opacity b (1 ... full).
    auto write = [&](P* dst, uint32_t b) {
        if constexpr (kDepth == 8) {
            const uint32_t d = *dst, c = color;
            if (maxBlend) {
                if (b > d) *dst = TBpp8(b);
            } else if (b == 255) {
                *dst = color;
            } else if (info->screen) {
                const uint32_t s = div255(b * c);
                const uint32_t v = 255 * d + b * c + 1 - d * s;
                *dst = TBpp8((v + (v >> 8)) >> 8);
            } else {
                *dst = TBpp8(div255(b * c + d * (255 - b)));
            }
        } else if constexpr (kDepth == 16) {
            const uint64_t d = *dst, c = color;
            if (maxBlend) {
                if (b > d) *dst = TBpp16(b);
            } else if (b == 65535) {
                *dst = color;
            } else if (info->screen) {
                const uint64_t p = c * b;
                const uint64_t v = 65535 * d + p - div65535_64(p) * d + 1;
                *dst = TBpp16((v + (v >> 16)) >> 16);
            } else {
                const uint64_t v = b * c + d * (65535 - b) + 1;
                *dst = TBpp16((v + (v >> 16)) >> 16);
            }
        } else if constexpr (kDepth == 32) {
            if (info->blendDA)
                NDabCompositeOver(dst, color, b);
            else
                PixelSet(dst, &color, uint8_t(b));
        } else if constexpr (kDepth == 64) {
            if (kMix)
                NDabMix(dst, color, b);
            else if (info->blendDA)
                over64.Apply(dst, b);
            else
                PixelSet(dst, &color, uint16_t(b));
        }
    };

    // The tile under the current pixel: its row (kRow), an absent tile with uniform value u that no write
    // has changed yet (kAbsent), or a tile this row passes over (kPass).
    enum TTileState { kUnknown, kRow, kAbsent, kPass };
    TTileState state = kUnknown;
    P u{};
    unsigned char* row = nullptr;
    auto mark = [&](int c, uint8_t v) {
        L.reach[int64_t(tileRow - L.reachRow) * L.reachCols + (c - L.reachCol)].store(
            v, std::memory_order_relaxed);
    };
    // Whether writing at opacity b changes a pixel of value v visibly. Colour under zero alpha is not seen,
    // so a transparent value that stays transparent is unchanged.
    auto changes = [&](P v, uint32_t b) {
        if constexpr (kDepth == 1) {
            (void)b;
            return (v.v & 1) != (color.v & 1);
        } else {
            P n = v;
            write(&n, b);
            if constexpr (kDepth == 32 || kDepth == 64) {
                if (v.a == 0 && n.a == 0) return false;
                return !(n == v);
            } else {
                return n != v;
            }
        }
    };
    // Finds the state of the tile under x. False when a tile could not be fetched: the row ends there.
    auto classify = [&](int x) {
        if (state != kUnknown) return true;
        const int c = x / kTile;
        TImg* t = image->tiles[tileRow * image->cols + c];
        if (t && L.reach) {
            mark(c, 2);
            state = kPass;
        } else if (t) {
            if (!L.shared) t = image->AllocTile(c, tileRow); // advances the count of the present tile
            if (!t) return false;
            row = tile_detail::TileRow(t, ty);
            state = kRow;
        } else if (L.shared && !L.reach) {
            state = kPass;
        } else {
            u = image->tileColors[tileRow * image->cols + c];
            state = kAbsent;
        }
        return true;
    };
    // Ready to write at opacity b: 1 with the row in hand, 0 to leave the pixel, -1 to end the row. An absent
    // tile is created only by a write that changes it.
    auto reach = [&](int x, uint32_t b) {
        if (!classify(x)) return -1;
        if (state == kRow) return 1;
        if (state == kPass || !changes(u, b)) return 0;
        const int c = x / kTile;
        if (L.reach) {
            mark(c, 1);
            state = kPass;
            return 0;
        }
        TImg* t = image->AllocTile(c, tileRow);
        if (!t) return -1;
        row = tile_detail::TileRow(t, ty);
        state = kRow;
        return 1;
    };

    // Sample-row chords of this row, worked out at the first pixel that needs coverage.
    int64_t chords[kCircleMaxOversample];
    bool haveChords = false;
    auto coverage = [&](int x) {
        if (!haveChords) {
            L.RowChords(y, chords);
            haveChords = true;
        }
        return L.CoverageChords(chords, x);
    };

    // The deep composite over runs eight pixels at a time where the processor allows; that road also takes
    // the mask inside the span.
    bool overLanes = false;
#if VESK_SIMD_AVX2
    if constexpr (kDepth == 64 && !kMix) overLanes = !L.plain && info->blendDA && NSimdAvx2();
#endif
    // Span form: with nothing that varies per pixel but the mask, the pixels whose four corners lie inside,
    // -h <= dx and dx + 8 <= h with h² below r8sq minus the farther corner row's dy², take the alpha (scaled
    // by the mask) without tests.
    int64_t spanA = 0, spanB = 0;
    if (!L.plain && !L.small && !airbrush && (!mask || overLanes) && !dither && !pattern && !maxBlend &&
        alpha != 0 && kDepth != 1) {
        const int64_t limit = r8sq - std::max(dy0sq, dy1sq);
        if (limit > 0) {
            const int64_t h = NDiscChord(limit);
            spanA = std::max<int64_t>(NFloorDiv(L.cx8 - h + 7, 8), x0);
            spanB = std::min<int64_t>(NFloorDiv(h + L.cx8 - 8, 8) + 1, x1);
        }
    }

    int tileEnd = xa;
    for (int x = xa; x < xb; ++x, dx += 8, ++mx) {
        if (x >= tileEnd) {
            tileEnd = (x / kTile + 1) * kTile;
            row = nullptr;
            state = kUnknown;
        }
        if (state == kPass) {
            const int n = std::min(tileEnd, xb) - 1 - x;
            x += n;
            dx += 8 * int64_t(n);
            mx += n;
            continue;
        }
        if (x >= spanA && x < spanB) {
            const int end = int(std::min<int64_t>(spanB, tileEnd));
#if VESK_SIMD_AVX2
            if constexpr (kDepth == 64 && !kMix) {
                if (overLanes) {
                    // Stretches of one mask run: a row of mask values or one value. The tile is created at
                    // the first pixel that gets written, as by the pixel-by-pixel form.
                    for (int k = x; k < end;) {
                        const int64_t mk = mx + (k - x);
                        int stop = end;
                        uint32_t b = alpha;
                        const TBpp8* mp = nullptr;
                        if (mask) {
                            if (mk >= run.end) FetchMask(mask, mk, L.maskY, run);
                            if (run.end != INT64_MAX) stop = int(std::min<int64_t>(end, k + (run.end - mk)));
                            if (run.p)
                                mp = run.p + (mk - run.start);
                            else if (run.v < 255)
                                b = NScaleOpacity<k16>(alpha, run.v);
                        }
                        if (!mp && b == 0) {
                            k = stop;
                            continue;
                        }
                        auto opacity = [&](int i) { return mp ? NScaleOpacity<k16>(alpha, mp[i]) : b; };
                        int i = 0;
                        const int count = stop - k;
                        for (; state != kRow && i < count; ++i) {
                            const uint32_t o = opacity(i);
                            if (o == 0) continue;
                            const int got = reach(k, o);
                            if (got < 0) return;
                            if (got > 0 || state == kPass) break;
                        }
                        if (state == kRow && i < count) {
                            P* d = reinterpret_cast<P*>(row) + (k & (kTile - 1));
                            DabOverSpanAvx2(d + i, color, b, mp ? mp + i : nullptr, alpha, count - i);
                        }
                        k = stop;
                    }
                }
            }
#endif
            if (!overLanes) {
                // One opacity over the stretch: one answer for all of it.
                const int got = reach(x, alpha);
                if (got < 0) return;
                if (got > 0) {
                    P* d = reinterpret_cast<P*>(row) + (x & (kTile - 1));
                    for (int k = x; k < end; ++k)
                        write(d++, alpha);
                }
            }
            const int n = end - 1 - x;
            x += n;
            dx += 8 * int64_t(n);
            mx += n;
            continue;
        }
        uint32_t m = 255;
        if (mask) {
            if (mx >= run.end) FetchMask(mask, mx, L.maskY, run);
            m = run.p ? run.p[mx - run.start] : run.v;
            if (m == 0) continue;
        }
        // Tiles are fetched when first written, so the corners of a large box create none.
        P* dst = nullptr;
        if constexpr (kDepth == 8 || kDepth == 16) {
            if (maxBlend) {
                if (!classify(x)) return;
                if (state == kPass) continue;
                if (state == kRow) dst = reinterpret_cast<P*>(row) + (x & (kTile - 1));
                if (int64_t(dst ? *dst : u) >= L.maxValue) continue;
            }
        }

        uint32_t b;
        int corners;
        if (airbrush) {
            const int64_t ex = cxc - 8 * int64_t(x);
            const int64_t d2 = ex * ex + dyc2;
            if (d2 >= r8sq) continue;
            int64_t index = td == 0 ? 0 : (L.small ? d2 : d2 >> 8) * L.tableScale / td;
            if (index < 0) continue;
            index = std::min(index, L.tableSize - 1);
            b = uint32_t(L.airbrushTable.values[index]);
            if (b == 0) continue;
            corners = L.small ? 1 : 4;
        } else {
            b = maxBlend ? uint32_t(L.maxValue) : alpha;
            if (L.small) {
                corners = 1;
            } else {
                const int64_t dx2 = dx * dx;
                if (dx2 + dy0sq < inner8sq) {
                    corners = 4;
                } else {
                    const int64_t dxr = dx + 8, dxr2 = dxr * dxr;
                    corners = int(dx2 + dy0sq < r8sq) + int(dxr2 + dy0sq < r8sq) + int(dx2 + dy1sq < r8sq) +
                              int(dxr2 + dy1sq < r8sq);
                    if (corners == 0) continue;
                }
            }
        }

        if constexpr (kDepth == 1) {
            // The mask is on or off, the dither tests the base value, coverage only decides.
            if (m < 128) continue;
            if (dither && CDitherTable::Get(x, y) > b) continue;
            if (corners != 4 && coverage(x) < 128) continue;
            if (const int got = reach(x, b); got <= 0) {
                if (got < 0) return;
                continue;
            }
            const int bit = BitFlags()[CBitFlags::kBit + (x & 7)];
            unsigned char& byte = row[(x & (kTile - 1)) >> 3];
            if (color.v & 1)
                byte = uint8_t(byte | bit);
            else
                byte = uint8_t(byte & ~bit);
        } else {
            if (m < 255) b = NScaleOpacity<k16>(b, m);
            if (corners != 4) {
                uint32_t c = coverage(x);
                if (!antiAlias) {
                    if (c < 128) continue;
                    c = 255;
                }
                b = NScaleOpacity<k16>(b, c);
            }
            if (dither) {
                const uint32_t t = CDitherTable::Get(x, y);
                if (t > (k16 ? b >> 8 : b)) continue;
                b = kFull;
            }
            if (pattern) b = NScaleOpacity<k16>(b, pattern->PixelGetLoop(x, y));
            if (b == 0) continue;
            if (!dst) {
                const int got = reach(x, b);
                if (got < 0) return;
                if (got == 0) continue;
                dst = reinterpret_cast<P*>(row) + (x & (kTile - 1));
            }

            write(dst, b);
        }
    }
}

// Dabs land anywhere, so each row of a small dab tends to miss the cache; asking for every row of the box
// before painting lets those misses overlap. Only present tiles are touched, and nothing is written.
template <class TImg> void PrefetchBox(const CImageTile<TImg>* image, const TClipFillInfo& box)
{
    using P = typename CImageTile<TImg>::P;
    if constexpr (CImageTile<TImg>::kDepth < 8) {
        return;
    } else {
        if (box.height > 64 || NImagePixelLockEnabled()) return;
        const int c0 = box.x / kTile, c1 = (box.x + box.width - 1) / kTile;
        for (int y = box.y; y < box.y + box.height; ++y) {
            const int r = y / kTile;
            for (int c = c0; c <= c1; ++c) {
                const TImg* t = image->tiles[r * image->cols + c];
                if (!t) continue;
                const int a = std::max(box.x, c * kTile) - c * kTile;
                const int b = std::min(box.x + box.width, (c + 1) * kTile) - c * kTile;
                const unsigned char* row = tile_detail::TileRow(t, y & (kTile - 1));
                for (int64_t off = int64_t(a) * sizeof(P); off < int64_t(b) * int64_t(sizeof(P)); off += 64)
                    __builtin_prefetch(row + off, 1);
                __builtin_prefetch(row + int64_t(b) * sizeof(P) - 1, 1);
            }
        }
    }
}

// The tiles of a dab's box and one reach mark per tile (see CFillLineInfo::reach).
class TReachMarks
{
public:
    explicit TReachMarks(const TClipFillInfo& box)
        : c0(box.x / kTile), r0(box.y / kTile), cols((box.x + box.width - 1) / kTile - c0 + 1),
          rowCount((box.y + box.height - 1) / kTile - r0 + 1), count(size_t(cols) * size_t(rowCount)),
          marks(count <= kInline ? inline_ : new std::atomic<uint8_t>[count])
    {
        for (size_t i = 0; i < count; ++i)
            marks[i].store(0, std::memory_order_relaxed);
    }
    ~TReachMarks()
    {
        if (marks != inline_) delete[] marks;
    }
    TReachMarks(const TReachMarks&) = delete;
    TReachMarks& operator=(const TReachMarks&) = delete;

    template <class T> void Attach(CFillLineInfo<T>& line) const
    {
        line.reach = marks;
        line.reachCol = c0;
        line.reachRow = r0;
        line.reachCols = cols;
    }
    // Calls f(c, r, mark) for every tile of the box.
    template <class F> void ForEach(F&& f) const
    {
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < cols; ++c)
                f(c0 + c, r0 + r,
                  marks[size_t(r) * size_t(cols) + size_t(c)].load(std::memory_order_relaxed));
    }

private:
    static constexpr size_t kInline = 16;
    int c0, r0, cols, rowCount;
    size_t count;
    std::atomic<uint8_t> inline_[kInline];
    std::atomic<uint8_t>* marks;
};

template <class TImg> bool AnyAbsentTile(const CImageTile<TImg>* image, const TClipFillInfo& box)
{
    for (int r = box.y / kTile; r <= (box.y + box.height - 1) / kTile; ++r)
        for (int c = box.x / kTile; c <= (box.x + box.width - 1) / kTile; ++c)
            if (!image->tiles[r * image->cols + c]) return true;
    return false;
}

template <class TImg, bool kMix>
bool FillDab(const CCircleInfo<typename CImageTile<TImg>::P>* info, CImageTile<TImg>* image,
             const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask)
{
    if (!info || !image) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;
    CFillLineInfo<typename CImageTile<TImg>::P> line;
    if (!line.Init(info, &box, pos.x, pos.y, pos.radius)) return false;
    CImageLockPixelGuard<CImageTile<TImg>> lockDst(image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask.tile);
    CImageLockPixelGuard<const CImage8> lockPattern(mask.pattern);
    auto rows = [&]() {
        for (int y = box.y; y < box.y + box.height; ++y) {
            line.SetRow(y, mask);
            RowFill<TImg, kMix>(image, mask.tile, mask.pattern, line, y);
        }
    };
    // The absent tiles that the dab changes are created before any pixel is painted, so that each of their
    // pixels is painted as in a present tile whichever row reaches the tile first, as on the banded road.
    if (AnyAbsentTile(image, box)) {
        TReachMarks marks(box);
        marks.Attach(line);
        rows();
        line.reach = nullptr;
        marks.ForEach([&](int c, int r, uint8_t m) {
            if (m == 1) image->AllocTile(c, r);
        });
    }
    PrefetchBox(image, box);
    rows();
    return true;
}

constexpr int kMaxBands = 8;

template <class TImg, bool kMix>
bool FillDabMT(const CCircleInfo<typename CImageTile<TImg>::P>* info, CImageTile<TImg>* image,
               const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask)
{
    using TImage = CImageTile<TImg>;
    if (!info || !image) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;
    const int n = std::clamp<int>(NProperThread(kMaxBands), 1, kMaxBands);
    const int h = box.height;
    const int bandRows = (h + n - 1) / n;

    CFillLineInfo<typename TImage::P> lines[kMaxBands];
    TFillCircleWork<TImage> work[kMaxBands];
    std::vector<void*> items;
    items.reserve(kMaxBands);
    for (int k = 0; k < n; ++k) {
        if (!lines[k].Init(info, &box, pos.x, pos.y, pos.radius)) return false;
        lines[k].shared = true;
        work[k].line = &lines[k];
        work[k].image = image;
        work[k].mask = &mask;
        work[k].firstRow = std::min(box.y + k * bandRows, box.y + h);
        work[k].endRow = std::min(work[k].firstRow + bandRows, box.y + h);
        items.push_back(&work[k]);
    }

    // A first run of the bands writes nothing and marks the tiles the dab reaches: the absent ones it
    // changes are then created here on the caller's thread, and the count of every reached tile advances
    // here, before and again after the painting run, so that no change is missed by a reader of the counts.
    // Tiles the dab cannot change stay as they are.
    TReachMarks marks(box);
    for (int k = 0; k < n; ++k)
        marks.Attach(lines[k]);
    CImageLockPixelGuard<TImage> lockDst(image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask.tile);
    CImageLockPixelGuard<const CImage8> lockPattern(mask.pattern);
    NRunWarpInfo run;
    run.func = &CFillCircleThread<TImage, kMix>::Func;
    NRunWarp(&run, items);
    for (int k = 0; k < n; ++k)
        lines[k].reach = nullptr;
    auto touchTiles = [&]() {
        marks.ForEach([&](int c, int r, uint8_t m) {
            if (m != 0) image->AllocTile(c, r);
        });
    };
    touchTiles();
    NRunWarp(&run, items);
    touchTiles();
    return true;
}

} // namespace

bool NDabOverSpan(TBpp64* d, const TBpp64& colour, uint32_t b, const TBpp8* mask, uint32_t alpha, int count)
{
#if VESK_SIMD_AVX2
    if (!NSimdAvx2()) return false;
    if (count > 0 && d && (mask || b != 0))
        DabOverSpanAvx2(d, colour, std::min<uint32_t>(b, 65535), mask, std::min<uint32_t>(alpha, 65535),
                        count);
    return true;
#else
    (void)d, (void)colour, (void)b, (void)mask, (void)alpha, (void)count;
    return false;
#endif
}

const TBpp8* PixelAddressOrValue(const CImageTile8& mask, int x, int y, TBpp8* value)
{
    TBpp8 v = 0;
    const TBpp8* p = nullptr;
    if (unsigned(x) < unsigned(mask.width) && unsigned(y) < unsigned(mask.height)) {
        if (const CImage8* t = mask.GetTile(x / kTile, y / kTile, &v))
            p = t->PixelAddress(x & (kTile - 1), y & (kTile - 1));
    }
    if (value) *value = v;
    return p;
}

template <class T>
bool CFillLineInfo<T>::Init(const CCircleInfo<T>* paint, const TClipFillInfo* box, double cx, double cy,
                            double r)
{
    if (!paint || !box || paint->oversample > kCircleMaxOversample) return false;
    if (!(r > 0) || r > kCircleMaxRadius || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    info = paint;
    rect = box;
    x = cx;
    y = cy;
    radius = r;
    small = r <= 3;
    cx8 = int64_t(8 * cx);
    cy8 = int64_t(8 * cy);
    const int64_t r8 = int64_t(8 * r);
    r8sq = r8 * r8;
    tableScale = int64_t(4 * r);
    const int64_t i8 = r > 2 ? int64_t(8 * (r - 2)) : 0;
    inner8sq = i8 * i8;
    SetGrid(paint->oversample, paint->stepX, paint->stepY, r);
    SetCentre(cx, cy);
    // Only the single-channel fills keep the larger value; the colour fills do not read the flag.
    if constexpr (std::is_same_v<T, TBpp8> || std::is_same_v<T, TBpp16>) {
        maxBlend = paint->maxBlend;
        maxValue = int64_t(paint->color) * paint->alpha / int64_t(TPixelTraits<T>::kFull);
    } else {
        maxBlend = false;
        maxValue = 0;
    }
    color = paint->color;
    shared = false;
    if (paint->airbrush) {
        if (!airbrushTable.Create(r, int(paint->alpha), paint->airbrushKind, paint->airbrushPower))
            return false;
        tableSize = int64_t(std::trunc((std::max(0.25, r) + 5) * 4));
    } else {
        airbrushTable.Clear();
        tableSize = 0;
    }
    return true;
}

template <class T> void CFillLineInfo<T>::SetRow(int row, const CMaskTexture<CImageTile8>& mask)
{
    const int bx = rect ? rect->x : 0;
    rowDx = 8 * int64_t(bx) - cx8;
    rowDy = 8 * int64_t(row) - cy8;
    maskX = int(std::clamp<int64_t>(int64_t(bx) + mask.x, INT_MIN, INT_MAX));
    maskY = int(std::clamp<int64_t>(int64_t(row) + mask.y, INT_MIN, INT_MAX));
}

#define VESK_DAB_LINE_INFO(n, P, I) template struct CFillLineInfo<P>;
VESK_FOR_EACH_DEPTH(VESK_DAB_LINE_INFO)
#undef VESK_DAB_LINE_INFO

// The per-depth entry points: thin names for the shared row fill, single-thread and banded drivers.
#define VESK_DAB_ENTRIES(n, P, I)                                                                            \
    void FillLineTile(CImageTile<I, 128>* image, const CImageTile8* mask, const CImage8* pattern,            \
                      CFillLineInfo<P>& line, int y)                                                         \
    {                                                                                                        \
        RowFill<I, false>(image, mask, pattern, line, y);                                                    \
    }                                                                                                        \
    bool FillCircleTiled(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,       \
                         const CMaskTexture<CImageTile8>& mask)                                              \
    {                                                                                                        \
        return FillDab<I, false>(info, image, pos, mask);                                                    \
    }                                                                                                        \
    bool FillCircle_Auto(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,       \
                         const CMaskTexture<CImageTile8>& mask)                                              \
    {                                                                                                        \
        return UseFillCircleMT(pos) ? FillCircle_MT(info, image, pos, mask)                                  \
                                    : FillCircleTiled(info, image, pos, mask);                               \
    }                                                                                                        \
    bool FillCircle_MT(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,         \
                       const CMaskTexture<CImageTile8>& mask)                                                \
    {                                                                                                        \
        return FillDabMT<I, false>(info, image, pos, mask);                                                  \
    }
VESK_FOR_EACH_DEPTH(VESK_DAB_ENTRIES)
#undef VESK_DAB_ENTRIES

void FillLineTileMix(CImageTile<CImage64, 128>* image, const CImageTile8* mask, const CImage8* pattern,
                     CFillLineInfo<TBpp64>& line, int y)
{
    RowFill<CImage64, true>(image, mask, pattern, line, y);
}
bool FillCircleMixTiled(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                        const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask)
{
    return FillDab<CImage64, true>(info, image, pos, mask);
}
bool FillCircleMix_Auto(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                        const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask)
{
    return UseFillCircleMT(pos) ? FillCircleMix_MT(info, image, pos, mask)
                                : FillCircleMixTiled(info, image, pos, mask);
}
bool FillCircleMix_MT(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                      const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask)
{
    return FillDabMT<CImage64, true>(info, image, pos, mask);
}

bool FillCircleTiled(const CCircleInfo<TBpp1>* info, CImageTile<CImage1, 128>* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;
    const double r = pos.radius;
    for (int y = box.y; y < box.y + box.height; ++y) {
        const double dy = y - pos.y;
        const double d = r * r - dy * dy;
        if (!(d > 0)) continue;
        const double s = std::sqrt(d);
        const double right = std::trunc(pos.x + s);
        if (right < 0) continue;
        const double left = std::trunc(pos.x - s);
        if (!(left < image->width)) continue;
        const int x0 = int(std::max(left, 0.0));
        const int x1 = int(std::min(right, double(image->width)));
        image->FillSpan(x0, x1, y, info->color, 255);
    }
    return true;
}

bool UseFillCircleMT(const CCirclePos& pos)
{
    return pos.radius >= 256;
}

template <class TImage, bool kMix> void CFillCircleThread<TImage, kMix>::Func(void* item, int32_t, int32_t)
{
    auto* w = static_cast<TFillCircleWork<TImage>*>(item);
    if (!w || !w->line || !w->mask) return;
    for (int y = w->firstRow; y < w->endRow; ++y) {
        w->line->SetRow(y, *w->mask);
        RowFill<typename TImage::TTile, kMix>(w->image, w->mask->tile, w->mask->pattern, *w->line, y);
    }
}

#define VESK_DAB_THREAD(n, P, I) template class CFillCircleThread<CImageTile<I, 128>, false>;
VESK_FOR_EACH_DEPTH(VESK_DAB_THREAD)
#undef VESK_DAB_THREAD
template class CFillCircleThread<CImageTile<CImage64, 128>, true>;

} // namespace vesk
