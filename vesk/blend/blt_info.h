// The compositing request, the mask and falloff steps shared by the kernels, the per-pair kernel tables
// with their selection, and the row entries: Blt, BlendTest, the span fills (Fill, FillAA, FillTileLine)
// and the stretched row blits (BltStr).
//
// Kernel tables. Every (source, destination) pair has one constant table, TBltTable<S, D>, reached
// through NBltTableOf<S, D>(): a fallback kernel and one entry per identifier 0 to 71, a null entry
// meaning the fallback. A kernel unit that implements a pair defines that pair's table object (for
// example NBltTable32To64) itself with NBltMakeTable, which accepts only the identifiers that the pair
// serves (kBltServed), so a wrong entry fails to compile. Selection is a bounds check and a table read.
#pragma once

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/blend/radial_density.h"
#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/geometry/rect.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vesk {

class CImage8;

namespace blt_detail {
template <class D> D DefaultFillColor()
{
    D c{};
    SetDefaultFillColor(c);
    return c;
}
} // namespace blt_detail

// One compositing request onto destination pixels of type D. A plain value: callers start from the
// defaults, set what they need, and may reuse it for any number of calls.
template <class D> class CBltInfo
{
public:
    using TOpacity = typename TPixelTraits<D>::TOpacity;

    int thread = -1;          // row-cache slot of the worker of an image-level blit; -1 is slot 0
    TBltType type = kBltCopy; // the kernel identifier
    TOpacity opacity = TPixelTraits<D>::kFull;
    bool gamma = false; // blend colour channels in linear light where the kernel honours it
    D color = blt_detail::DefaultFillColor<D>(); // painted where a coverage source covers; written by fills
    D key{};                                     // source value the Key kernels leave out
    TBpp32 ref{};                                // reference colour of Bucket
    int tolerance = 1;                           // colour tolerance of Bucket
    const CImage8* mask = nullptr;               // optional, repeated over the destination plane; not owned
    int maskMode = 1;                            // 0 mix, 1 subtract the inverse, 2 multiply
    int maskOpacity = 255;
    int maskX = 0;
    int maskY = 0;
    bool maskFirst = false;                  // mask before the opacity and falloff steps
    const CAirBrushTable* falloff = nullptr; // optional radial falloff, weights 0 to 65535; not owned
    int x = 0;                               // destination position of pixel 0 of the current row
    int y = 0;
    NRECT dirty; // destination extent touched so far; grown only by the image-level blits

    CBltInfo() = default;
    explicit CBltInfo(TBltType t) : type(t) {}
};

// The mask step on a coverage c with mask value m. 8-bit coverages run 0 to 255, 16-bit ones 0 to
// 65535. The products m x c divide by 255 to floor(m x c / 255) on both scales: div255 is that quotient
// below 258 x 255 (every 8-bit product), and the 16-bit products, up to 255 x 65535, go through
// div65535 of 257 times the product (at most 65535^2, its exact range), so a full mask keeps a full
// coverage on both scales.
inline uint32_t NMaskStep(int maskMode, int maskOpacity, uint32_t m, uint32_t c, bool coverage16)
{
    const uint32_t l = maskOpacity < 0 ? 0u : maskOpacity > 255 ? 255u : uint32_t(maskOpacity);
    auto scale = [coverage16](uint32_t x) { return coverage16 ? div65535(x * 257u) : div255(x); };
    switch (maskMode) {
    case 2: {
        const uint32_t o = scale(m * c);
        return l == 255 ? o : scale(l * o);
    }
    case 1: {
        uint32_t r = 255 - m;
        if (l != 255) r = div255(l * r);
        if (coverage16) r *= 257;
        return c < r ? 0 : c - r;
    }
    case 0:
        return scale(l * scale(m * c) + (255 - l) * c);
    default:
        return c;
    }
}

// The mask value under pixel i of the current row: the mask repeats over the destination plane. TMask
// only defers the use of the image class to the kernel units that include it.
template <class TMask = CImage8, class D> inline uint32_t NBltMaskValue(const CBltInfo<D>* info, int i)
{
    const TMask* mask = info->mask;
    return mask->PixelGetLoop(info->x + i + info->maskX, info->y + info->maskY);
}

// The mask values under a run of row pixels from pixel first on, walked along the mask row instead of
// addressed pixel by pixel: the same values as NBltMaskValue. An empty mask reads 0.
template <class TMask = CImage8> class TBltMaskRow
{
public:
    template <class D> TBltMaskRow(const CBltInfo<D>* info, int first)
    {
        const TMask* mask = info->mask;
        if (!mask || mask->Width() <= 0 || mask->Height() <= 0) return;
        row = mask->PixelAddress(0, Wrap(int64_t(info->y) + info->maskY, mask->Height()));
        width = mask->Width();
        x = Wrap(int64_t(info->x) + first + info->maskX, width);
    }
    uint32_t Next()
    {
        if (!row) return 0;
        const uint32_t m = row[x];
        if (++x == width) x = 0;
        return m;
    }
    // The next n values at once when they lie in one stretch of the mask row (the walk moves past them);
    // null, and nothing moved, when the stretch would wrap around the row end or the mask is empty.
    const TBpp8* Take(int n)
    {
        if (!row || n > width - x) return nullptr;
        const TBpp8* p = row + x;
        x += n;
        if (x == width) x = 0;
        return p;
    }

private:
    static int Wrap(int64_t v, int n)
    {
        const int64_t r = v % n;
        return int(r < 0 ? r + n : r);
    }
    const TBpp8* row = nullptr;
    int x = 0;
    int width = 0;
};

// The mask step of pixel i when the request has a mask; c unchanged otherwise.
template <class TMask = CImage8, class D>
inline uint32_t NBltMask8(const CBltInfo<D>* info, int i, uint32_t c)
{
    if (!info->mask) return c;
    return NMaskStep(info->maskMode, info->maskOpacity, NBltMaskValue<TMask>(info, i), c, false);
}
template <class TMask = CImage8, class D>
inline uint32_t NBltMask16(const CBltInfo<D>* info, int i, uint32_t c)
{
    if (!info->mask) return c;
    return NMaskStep(info->maskMode, info->maskOpacity, NBltMaskValue<TMask>(info, i), c, true);
}

// The falloff step for destination pixel (px, py): 0 at and beyond the radius, else the coverage scaled
// by the weight at index 4 d^2 / r. The squared distance is formed in 64 bits, so far pixels cannot wrap
// into the table. A falloff without weights leaves the coverage.
inline uint32_t NBltFalloff(const CAirBrushTable* f, int px, int py, uint32_t c)
{
    if (!f || !f->values) return c;
    const int64_t dx = int64_t(px) - f->intCenterX;
    const int64_t dy = int64_t(py) - f->intCenterY;
    const int64_t q = dx * dx + dy * dy;
    if (q >= int64_t(f->squaredRadius)) return 0;
    const int64_t r = f->intRadius > 0 ? f->intRadius : 1;
    uint64_t w = f->values[(4 * q) / r];
    if (w > 65535) w = 65535;
    return uint32_t(div65535_64(uint64_t(c) * w));
}

// Kernel signatures. Rows with a one-bit side are passed as row bases with bit positions.
template <class S, class D> struct TBltSignature
{
    using type = void (*)(const CBltInfo<D>* info, D* dst, const S* src, int count);
};
template <class D> struct TBltSignature<TBpp1, D>
{
    using type = void (*)(const CBltInfo<D>* info, D* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                          int count);
};
template <class S> struct TBltSignature<S, TBpp1>
{
    using type = void (*)(const CBltInfo<TBpp1>* info, TBpp1* dstRow, int dstX, const S* src, int count);
};
template <> struct TBltSignature<TBpp1, TBpp1>
{
    using type = void (*)(const CBltInfo<TBpp1>* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                          int count);
};
template <class S, class D> using TBltFunc = typename TBltSignature<S, D>::type;

// A set of kernel identifiers 0 to 71.
struct TBltIdSet
{
    uint64_t bits[2] = {0, 0};

    constexpr bool Has(int id) const
    {
        return id >= 0 && id < kBltTypeCount && ((bits[id >> 6] >> (id & 63)) & 1) != 0;
    }
    constexpr TBltIdSet With(int first, int last) const
    {
        TBltIdSet s = *this;
        for (int id = first; id <= last; ++id)
            s.bits[id >> 6] |= uint64_t(1) << (id & 63);
        return s;
    }
    constexpr TBltIdSet With(int id) const { return With(id, id); }
};

template <class S, class D>
inline constexpr bool kBltPair = !(std::is_same_v<S, TBpp64> && std::is_same_v<D, TBpp1>);

// The identifiers each pair serves with a kernel of its own; every other value selects the fallback.
template <class S, class D> inline constexpr TBltIdSet kBltServed{};
template <> inline constexpr TBltIdSet kBltServed<TBpp1, TBpp64> = TBltIdSet().With(4, 53);
template <> inline constexpr TBltIdSet kBltServed<TBpp1, TBpp32> = TBltIdSet().With(0).With(2, 53);
template <> inline constexpr TBltIdSet kBltServed<TBpp1, TBpp16> = TBltIdSet().With(0);
template <> inline constexpr TBltIdSet kBltServed<TBpp1, TBpp8> = TBltIdSet().With(0).With(2);
template <> inline constexpr TBltIdSet kBltServed<TBpp1, TBpp1> = TBltIdSet().With(0, 3).With(7).With(58);
template <>
inline constexpr TBltIdSet kBltServed<TBpp8, TBpp64> = TBltIdSet().With(4, 54).With(56, 59).With(67).With(69,
                                                                                                          71);
template <>
inline constexpr TBltIdSet kBltServed<TBpp8, TBpp32> = TBltIdSet().With(0).With(4, 54).With(62, 63).With(69,
                                                                                                         71);
template <>
inline constexpr TBltIdSet
    kBltServed<TBpp8, TBpp16> = TBltIdSet().With(0).With(4).With(7).With(28).With(56).With(58).With(60, 61);
template <>
inline constexpr TBltIdSet kBltServed<TBpp8, TBpp8> =
    TBltIdSet().With(0, 2).With(4, 5).With(7, 8).With(28).With(58).With(60, 61).With(64).With(69).With(71);
template <>
inline constexpr TBltIdSet kBltServed<TBpp8, TBpp1> = TBltIdSet().With(2).With(7).With(60).With(69).With(71);
template <> inline constexpr TBltIdSet kBltServed<TBpp16, TBpp64> = TBltIdSet().With(0).With(4, 55);
template <> inline constexpr TBltIdSet kBltServed<TBpp16, TBpp32> = TBltIdSet().With(0).With(4, 55);
template <>
inline constexpr TBltIdSet kBltServed<TBpp16, TBpp16> =
    TBltIdSet().With(0).With(2).With(4).With(7).With(28).With(52).With(54).With(60, 61);
template <>
inline constexpr TBltIdSet
    kBltServed<TBpp16, TBpp8> = TBltIdSet().With(0).With(4).With(7).With(28).With(52).With(54).With(60, 61);
template <>
inline constexpr TBltIdSet
    kBltServed<TBpp16, TBpp1> = TBltIdSet().With(2).With(7).With(52).With(60).With(69).With(71);
template <> inline constexpr TBltIdSet kBltServed<TBpp32, TBpp64> = TBltIdSet().With(0).With(4, 53).With(58);
template <>
inline constexpr TBltIdSet kBltServed<TBpp32, TBpp32> = TBltIdSet().With(0, 2).With(4, 54).With(64, 65);
template <> inline constexpr TBltIdSet kBltServed<TBpp32, TBpp16> = TBltIdSet().With(0);
template <>
inline constexpr TBltIdSet
    kBltServed<TBpp32, TBpp8> = TBltIdSet().With(0).With(4).With(7).With(28).With(66).With(68);
template <> inline constexpr TBltIdSet kBltServed<TBpp32, TBpp1> = TBltIdSet().With(4).With(7);
template <> inline constexpr TBltIdSet kBltServed<TBpp64, TBpp64> = TBltIdSet().With(0).With(2).With(4, 56);
template <> inline constexpr TBltIdSet kBltServed<TBpp64, TBpp32> = TBltIdSet().With(0).With(4, 55);
template <> inline constexpr TBltIdSet kBltServed<TBpp64, TBpp16> = TBltIdSet().With(0).With(28);
template <>
inline constexpr TBltIdSet kBltServed<TBpp64, TBpp8> = TBltIdSet().With(0).With(4).With(7).With(60);

// The selection table of one pair.
template <class S, class D> struct TBltTable
{
    TBltFunc<S, D> fallback = nullptr;
    TBltFunc<S, D> kernel[kBltTypeCount] = {};
};

template <class S, class D> struct TBltEntry
{
    int id;
    TBltFunc<S, D> kernel;
};

namespace blt_detail {
// Reached only while building a table at compile time, where it makes the build fail with its name.
inline void BltTableError_IdNotServedOrRepeatedOrNull() {}
} // namespace blt_detail

// Builds a pair's table at compile time: the fallback and the kernels of the identifiers the pair serves.
template <class S, class D>
consteval TBltTable<S, D> NBltMakeTable(TBltFunc<S, D> fallback,
                                        std::initializer_list<TBltEntry<S, D>> entries)
{
    TBltTable<S, D> t;
    if (!fallback) blt_detail::BltTableError_IdNotServedOrRepeatedOrNull();
    t.fallback = fallback;
    for (const TBltEntry<S, D>& e : entries) {
        if (!kBltServed<S, D>.Has(e.id) || !e.kernel || t.kernel[e.id])
            blt_detail::BltTableError_IdNotServedOrRepeatedOrNull();
        t.kernel[e.id] = e.kernel;
    }
    return t;
}

template <class S, class D> inline TBltFunc<S, D> NBltSelect(const TBltTable<S, D>& t, int type)
{
    if (unsigned(type) < unsigned(kBltTypeCount)) {
        const TBltFunc<S, D> f = t.kernel[type];
        if (f) return f;
    }
    return t.fallback;
}

// The table objects, one per pair (there is no 64-bit onto one-bit pair).
extern const TBltTable<TBpp1, TBpp64> NBltTable1To64;
extern const TBltTable<TBpp1, TBpp32> NBltTable1To32;
extern const TBltTable<TBpp1, TBpp16> NBltTable1To16;
extern const TBltTable<TBpp1, TBpp8> NBltTable1To8;
extern const TBltTable<TBpp1, TBpp1> NBltTable1To1;
extern const TBltTable<TBpp8, TBpp64> NBltTable8To64;
extern const TBltTable<TBpp8, TBpp32> NBltTable8To32;
extern const TBltTable<TBpp8, TBpp16> NBltTable8To16;
extern const TBltTable<TBpp8, TBpp8> NBltTable8To8;
extern const TBltTable<TBpp8, TBpp1> NBltTable8To1;
extern const TBltTable<TBpp16, TBpp64> NBltTable16To64;
extern const TBltTable<TBpp16, TBpp32> NBltTable16To32;
extern const TBltTable<TBpp16, TBpp16> NBltTable16To16;
extern const TBltTable<TBpp16, TBpp8> NBltTable16To8;
extern const TBltTable<TBpp16, TBpp1> NBltTable16To1;
extern const TBltTable<TBpp32, TBpp64> NBltTable32To64;
extern const TBltTable<TBpp32, TBpp32> NBltTable32To32;
extern const TBltTable<TBpp32, TBpp16> NBltTable32To16;
extern const TBltTable<TBpp32, TBpp8> NBltTable32To8;
extern const TBltTable<TBpp32, TBpp1> NBltTable32To1;
extern const TBltTable<TBpp64, TBpp64> NBltTable64To64;
extern const TBltTable<TBpp64, TBpp32> NBltTable64To32;
extern const TBltTable<TBpp64, TBpp16> NBltTable64To16;
extern const TBltTable<TBpp64, TBpp8> NBltTable64To8;

template <class S, class D> inline const TBltTable<S, D>& NBltTableOf()
{
    static_assert(kBltPair<S, D> && sizeof(S) == 0, "no kernel table for this source and destination");
}
template <> inline const TBltTable<TBpp1, TBpp64>& NBltTableOf<TBpp1, TBpp64>()
{
    return NBltTable1To64;
}
template <> inline const TBltTable<TBpp1, TBpp32>& NBltTableOf<TBpp1, TBpp32>()
{
    return NBltTable1To32;
}
template <> inline const TBltTable<TBpp1, TBpp16>& NBltTableOf<TBpp1, TBpp16>()
{
    return NBltTable1To16;
}
template <> inline const TBltTable<TBpp1, TBpp8>& NBltTableOf<TBpp1, TBpp8>()
{
    return NBltTable1To8;
}
template <> inline const TBltTable<TBpp1, TBpp1>& NBltTableOf<TBpp1, TBpp1>()
{
    return NBltTable1To1;
}
template <> inline const TBltTable<TBpp8, TBpp64>& NBltTableOf<TBpp8, TBpp64>()
{
    return NBltTable8To64;
}
template <> inline const TBltTable<TBpp8, TBpp32>& NBltTableOf<TBpp8, TBpp32>()
{
    return NBltTable8To32;
}
template <> inline const TBltTable<TBpp8, TBpp16>& NBltTableOf<TBpp8, TBpp16>()
{
    return NBltTable8To16;
}
template <> inline const TBltTable<TBpp8, TBpp8>& NBltTableOf<TBpp8, TBpp8>()
{
    return NBltTable8To8;
}
template <> inline const TBltTable<TBpp8, TBpp1>& NBltTableOf<TBpp8, TBpp1>()
{
    return NBltTable8To1;
}
template <> inline const TBltTable<TBpp16, TBpp64>& NBltTableOf<TBpp16, TBpp64>()
{
    return NBltTable16To64;
}
template <> inline const TBltTable<TBpp16, TBpp32>& NBltTableOf<TBpp16, TBpp32>()
{
    return NBltTable16To32;
}
template <> inline const TBltTable<TBpp16, TBpp16>& NBltTableOf<TBpp16, TBpp16>()
{
    return NBltTable16To16;
}
template <> inline const TBltTable<TBpp16, TBpp8>& NBltTableOf<TBpp16, TBpp8>()
{
    return NBltTable16To8;
}
template <> inline const TBltTable<TBpp16, TBpp1>& NBltTableOf<TBpp16, TBpp1>()
{
    return NBltTable16To1;
}
template <> inline const TBltTable<TBpp32, TBpp64>& NBltTableOf<TBpp32, TBpp64>()
{
    return NBltTable32To64;
}
template <> inline const TBltTable<TBpp32, TBpp32>& NBltTableOf<TBpp32, TBpp32>()
{
    return NBltTable32To32;
}
template <> inline const TBltTable<TBpp32, TBpp16>& NBltTableOf<TBpp32, TBpp16>()
{
    return NBltTable32To16;
}
template <> inline const TBltTable<TBpp32, TBpp8>& NBltTableOf<TBpp32, TBpp8>()
{
    return NBltTable32To8;
}
template <> inline const TBltTable<TBpp32, TBpp1>& NBltTableOf<TBpp32, TBpp1>()
{
    return NBltTable32To1;
}
template <> inline const TBltTable<TBpp64, TBpp64>& NBltTableOf<TBpp64, TBpp64>()
{
    return NBltTable64To64;
}
template <> inline const TBltTable<TBpp64, TBpp32>& NBltTableOf<TBpp64, TBpp32>()
{
    return NBltTable64To32;
}
template <> inline const TBltTable<TBpp64, TBpp16>& NBltTableOf<TBpp64, TBpp16>()
{
    return NBltTable64To16;
}
template <> inline const TBltTable<TBpp64, TBpp8>& NBltTableOf<TBpp64, TBpp8>()
{
    return NBltTable64To8;
}

// The kernel that the request's identifier selects for the pair of S onto D; never null. The second
// argument only names the source type (callers pass a null pointer of it).
template <class D, class S> inline TBltFunc<S, D> GetBltFunc(const CBltInfo<D>* info, const S*)
{
    const TBltTable<S, D>& t = NBltTableOf<S, D>();
    return info ? NBltSelect(t, info->type) : t.fallback;
}

// Row entry with a kernel resolved before by GetBltFunc for the same pair: count pixels of the source
// from srcX onto the destination from dstX (bit positions on one-bit rows). Null rows do nothing.
template <class D, class S>
inline void Blt(const CBltInfo<D>* info, TBltFunc<S, D> kernel, const S* src, int srcX, D* dst, int dstX,
                int count)
{
    if (!info || !kernel || !src || !dst || count <= 0) return;
    if constexpr (std::is_same_v<S, TBpp1>)
        kernel(info, dst, dstX, src, srcX, count);
    else if constexpr (std::is_same_v<D, TBpp1>)
        kernel(info, dst, dstX, src + srcX, count);
    else
        kernel(info, dst + dstX, src + srcX, count);
}

// Row entry selecting the kernel from the request. One-bit and 32-bit sources onto 16-bit rows have only
// their Copy kernel, which they apply whatever the identifier.
template <class D, class S>
inline void Blt(const CBltInfo<D>* info, const S* src, int srcX, D* dst, int dstX, int count)
{
    if (!info || !src || !dst) return;
    if constexpr (std::is_same_v<D, TBpp16> && (std::is_same_v<S, TBpp1> || std::is_same_v<S, TBpp32>))
        Blt(info, NBltTableOf<S, D>().fallback, src, srcX, dst, dstX, count);
    else
        Blt(info, GetBltFunc(info, src), src, srcX, dst, dstX, count);
}

template <class S, class D>
inline constexpr bool kBltHasBlendTest = std::is_same_v<S, TBpp8> || std::is_same_v<S, TBpp16> ||
                                         (std::is_same_v<S, TBpp32> && !std::is_same_v<D, TBpp16>) ||
                                         (std::is_same_v<S, TBpp64> && !std::is_same_v<D, TBpp16> &&
                                          !std::is_same_v<D, TBpp1>);

// The value the selected kernel makes of *dst with *src, leaving *dst alone. For a one-bit destination
// the result is the pixel in bit 0, the other bits those of *dst.
template <class D, class S> inline D BlendTest(const CBltInfo<D>* info, const D* dst, const S* src)
{
    static_assert(kBltHasBlendTest<S, D>, "no single-pixel test for this source and destination");
    if (!dst) return D{};
    D local = *dst;
    if (!info || !src) return local;
    const TBltFunc<S, D> kernel = GetBltFunc(info, src);
    if constexpr (std::is_same_v<D, TBpp1>)
        kernel(info, &local, 0, src, 1);
    else
        kernel(info, &local, src, 1);
    return local;
}

// Span fills. FillTileLine writes raw copies of one value into bytes of pixel memory (wider values fill
// whole units only; a zero value clears every byte). Fill writes the request colour into count pixels from
// x with the fill kernel its identifier selects; FillAA covers the part of a row between two real
// positions, the end pixels in proportion. Fills read only type, opacity, color (and gamma in the 64-bit
// NormalDA); they ignore the mask, the falloff and the dirty rectangle.
void FillTileLine(unsigned char* data, int bytes, TBpp1 value);
void FillTileLine(unsigned char* data, int bytes, TBpp8 value);
void FillTileLine(unsigned char* data, int bytes, TBpp16 value);
void FillTileLine(unsigned char* data, int bytes, TBpp32 value);
void FillTileLine(unsigned char* data, int bytes, TBpp64 value);

class CFill8
{
public:
    using TFunc = void (*)(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count);
    static void Copy(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count);
    static void Normal(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count);
    static void Above(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count);
    static TFunc GetFunc(const CBltInfo<TBpp8>* info);
};

class CFill16
{
public:
    using TFunc = void (*)(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count);
    static void Copy(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count);
    static void Normal(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count);
    static void Above(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count);
    static TFunc GetFunc(const CBltInfo<TBpp16>* info);
};

// Blend and BlendDA take a formula type of blend_formula_da.h (TFormulaMul, ...): Blend applies its
// keep-alpha formula to every pixel, BlendDA its destination-alpha formula and, on opaque pixels, the
// keep-alpha one; a transparent pixel takes the colour with its alpha scaled by the opacity.
class CFill32
{
public:
    using TFunc = void (*)(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void Copy(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void Normal(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void NormalDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void AddDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void SubDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static void MulDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
    static TFunc GetFunc(const CBltInfo<TBpp32>* info);

    template <class F> static void Blend(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
    {
        const TBpp32 c = info->color;
        const uint8_t op = info->opacity;
        for (TBpp32 *d = row + x, *e = row + x + (count > 0 ? count : 0); d < e; ++d)
            F::Keep(d, &c, op);
    }

    template <class F> static void BlendDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
    {
        const TBpp32 c = info->color;
        const uint8_t op = info->opacity;
        TBpp32 transparent = c;
        transparent.a = uint8_t(div255(uint32_t(c.a) * op));
        for (TBpp32 *d = row + x, *e = row + x + (count > 0 ? count : 0); d < e; ++d) {
            if (d->a == 0)
                *d = transparent;
            else if (d->a == 255)
                F::Keep(d, &c, op);
            else
                F::DA(d, &c, op);
        }
    }
};

class CFill64
{
public:
    using TFunc = void (*)(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count);
    static void Copy(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count);
    static void Normal(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count);
    static void NormalDA(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count);
    static TFunc GetFunc(const CBltInfo<TBpp64>* info);

    template <class F> static void Blend(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
    {
        const TBpp64 c = info->color;
        const uint16_t op = info->opacity;
        for (TBpp64 *d = row + x, *e = row + x + (count > 0 ? count : 0); d < e; ++d)
            F::Keep(d, &c, op);
    }

    template <class F> static void BlendDA(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
    {
        const TBpp64 c = info->color;
        const uint16_t op = info->opacity;
        TBpp64 transparent = c;
        transparent.a = uint16_t(div65535_64(uint64_t(c.a) * op));
        for (TBpp64 *d = row + x, *e = row + x + (count > 0 ? count : 0); d < e; ++d) {
            if (d->a == 0)
                *d = transparent;
            else if (d->a == 65535)
                F::Keep(d, &c, op);
            else
                F::DA(d, &c, op);
        }
    }
};

// Null rows of the wider types do nothing. One-bit rows map 0 and 28 to set, 1 and, 2 or, 3 xor with the
// colour's bit; any other identifier leaves the row.
void Fill(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count);
void Fill(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count);
void Fill(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count);
void Fill(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count);
void Fill(const CBltInfo<TBpp1>* info, TBpp1* row, int x, int count);

// Fills that reach far past the caches. When the kernel of info writes the colour outright (whatever the
// pixel held), FillStream writes count pixels from row with stores that go around the caches, as a large
// memset does, and answers true; any other kernel writes nothing and answers false, for Fill to do it.
// The bytes are those of Fill. Pays off only for areas several times the size of the last-level cache.
bool FillStream(const CBltInfo<TBpp64>* info, TBpp64* row, int64_t count);
bool FillStream(const CBltInfo<TBpp32>* info, TBpp32* row, int64_t count);
constexpr int64_t kFillStreamBytes = int64_t(16) << 20;

// Positions in either order, clipped to pixels 0 to width - 1. On one-bit rows the whole pixels from the
// smaller position are set to the colour's bit, kept inside the row.
void FillAA(const CBltInfo<TBpp64>* info, TBpp64* row, int width, double x0, double x1);
void FillAA(const CBltInfo<TBpp32>* info, TBpp32* row, int width, double x0, double x1);
void FillAA(const CBltInfo<TBpp16>* info, TBpp16* row, int width, double x0, double x1);
void FillAA(const CBltInfo<TBpp8>* info, TBpp8* row, int width, double x0, double x1);
void FillAA(const CBltInfo<TBpp1>* info, TBpp1* row, int width, double x0, double x1);

// Stretched row blits onto 32-bit rows: destination pixel dstX + i takes source pixel
// (srcPos + i x step) >> 16, positions in 16.16 fixed point. Only Copy, Normal and NormalDA are served;
// any other identifier composites nothing. The caller keeps every sampled position inside the source row.
class CBltStr32
{
public:
    static void Copy(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count, int srcPos,
                     int step);
    static void Normal(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count, int srcPos,
                       int step);
    static void NormalDA(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count, int srcPos,
                         int step);
};

void BltStr(const CBltInfo<TBpp32>* info, const TBpp32* src, TBpp32* dst, int dstX, int count, int srcPos,
            int srcWidth, int step);
void BltStr(const CBltInfo<TBpp32>* info, const TBpp8* src, TBpp32* dst, int dstX, int count, int srcPos,
            int srcWidth, int step);
void BltStr(const CBltInfo<TBpp32>* info, const TBpp1* src, TBpp32* dst, int dstX, int count, int srcPos,
            int srcWidth, int step);

} // namespace vesk
