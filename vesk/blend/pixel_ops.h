// The process-wide data of the compositing library (gamma and square-root tables, the old-add switch) and
// the small per-pixel operations that are not blend modes: 2 x 2 averages for halving images, the
// alpha-weighted mix of two colours, black per pixel type, and the single-channel normal, above, add and
// subtract formulas.
#pragma once

#include "vesk/core/pixel.h"

#include <atomic>
#include <cstdint>

namespace vesk {

// Gamma and square-root lookup tables. The arrays are part of the object, so the one process-wide
// instance needs no allocation and its table addresses never change, not even across SetGamma.
class CBlendTable
{
public:
    // Fills sqrtTable and the gamma tables for the default gamma 1.8.
    CBlendTable();
    CBlendTable(const CBlendTable&) = delete;
    CBlendTable& operator=(const CBlendTable&) = delete;

    static constexpr double kDefaultGamma = 1.8;

    // Rebuilds the four gamma tables for gamma g; sqrtTable is left alone. A gamma that is not a positive
    // finite number is refused (false) and the tables stay as they were. Not synchronised: call it only
    // while nothing composites.
    bool SetGamma(double g);

    // Entry i of each table is the integer part of: sqrt(i / 255) x 255; pow(i / 255, g) x 255;
    // pow(i / 255, 1 / g) x 255; and the same two powers on the 16-bit scale. Entry 0 is always 0.
    uint8_t sqrtTable[256];
    uint8_t toLinear8[256];
    uint8_t fromLinear8[256];
    uint64_t toLinear16[65536];
    uint64_t fromLinear16[65536];
};

// The process-wide tables, built once (thread-safe) with gamma 1.8; valid until the process exits.
inline CBlendTable* BlendTable()
{
    static CBlendTable table;
    return &table;
}

namespace pixel_ops_detail {
inline std::atomic<bool> oldPixelAdd{false};
}

// Selects the older form of the Add formulas. Set it only while nothing composites.
inline bool UseOldPixelAdd()
{
    return pixel_ops_detail::oldPixelAdd.load(std::memory_order_relaxed);
}
inline void SetUseOldPixelAdd(bool on)
{
    pixel_ops_detail::oldPixelAdd.store(on, std::memory_order_relaxed);
}

// 2 x 2 averages of p[0], p[1], p[stride], p[stride + 1].

// Colour channels weighted by a quarter of each alpha; fewer than 4 alpha units in all give zero.
inline TBpp64 PixelGetAverage2x2(const TBpp64* p, int stride)
{
    const TBpp64& a = p[0];
    const TBpp64& b = p[1];
    const TBpp64& c = p[stride];
    const TBpp64& d = p[stride + 1];
    const uint64_t e = uint64_t(a.a) + b.a + c.a + d.a;
    if (e == 4 * 65535ull)
        return TBpp64(uint16_t((uint64_t(a.b) + b.b + c.b + d.b) >> 2),
                      uint16_t((uint64_t(a.g) + b.g + c.g + d.g) >> 2),
                      uint16_t((uint64_t(a.r) + b.r + c.r + d.r) >> 2), 65535);
    if (e < 4) return TBpp64();
    const uint64_t wa = a.a >> 2, wb = b.a >> 2, wc = c.a >> 2, wd = d.a >> 2;
    const uint64_t q = e >> 2;
    return TBpp64(uint16_t((wa * a.b + wb * b.b + wc * c.b + wd * d.b) / q),
                  uint16_t((wa * a.g + wb * b.g + wc * c.g + wd * d.g) / q),
                  uint16_t((wa * a.r + wb * b.r + wc * c.r + wd * d.r) / q), uint16_t(q));
}

// Colour channels weighted by the full alphas.
inline TBpp32 PixelGetAverage2x2(const TBpp32* p, int stride)
{
    const TBpp32& a = p[0];
    const TBpp32& b = p[1];
    const TBpp32& c = p[stride];
    const TBpp32& d = p[stride + 1];
    const uint64_t e = uint64_t(a.a) + b.a + c.a + d.a;
    if (e == 0) return TBpp32();
    if (e == 1020)
        return TBpp32(uint8_t((unsigned(a.b) + b.b + c.b + d.b) >> 2),
                      uint8_t((unsigned(a.g) + b.g + c.g + d.g) >> 2),
                      uint8_t((unsigned(a.r) + b.r + c.r + d.r) >> 2), 255);
    const uint64_t wa = a.a, wb = b.a, wc = c.a, wd = d.a;
    return TBpp32(uint8_t((wa * a.b + wb * b.b + wc * c.b + wd * d.b) / e),
                  uint8_t((wa * a.g + wb * b.g + wc * c.g + wd * d.g) / e),
                  uint8_t((wa * a.r + wb * b.r + wc * c.r + wd * d.r) / e), uint8_t(e >> 2));
}

inline TBpp16 PixelGetAverage2x2(const TBpp16* p, int stride)
{
    return TBpp16((uint32_t(p[0]) + p[1] + p[stride] + p[stride + 1]) >> 2);
}

inline TBpp8 PixelGetAverage2x2(const TBpp8* p, int stride)
{
    return TBpp8((uint32_t(p[0]) + p[1] + p[stride] + p[stride + 1]) >> 2);
}

// As the plain averages, with every colour value taken through toLinear before summing and the channel
// result through fromLinear; alpha is averaged as in the plain form.
inline TBpp64 PixelGetAverage2x2Gamma(const TBpp64* p, int stride, const uint64_t* toLinear,
                                      const uint64_t* fromLinear)
{
    const TBpp64& a = p[0];
    const TBpp64& b = p[1];
    const TBpp64& c = p[stride];
    const TBpp64& d = p[stride + 1];
    const uint64_t e = uint64_t(a.a) + b.a + c.a + d.a;
    const uint64_t* t = toLinear;
    if (e == 4 * 65535ull)
        return TBpp64(uint16_t(fromLinear[(t[a.b] + t[b.b] + t[c.b] + t[d.b]) >> 2]),
                      uint16_t(fromLinear[(t[a.g] + t[b.g] + t[c.g] + t[d.g]) >> 2]),
                      uint16_t(fromLinear[(t[a.r] + t[b.r] + t[c.r] + t[d.r]) >> 2]), 65535);
    if (e < 4) return TBpp64();
    const uint64_t wa = a.a >> 2, wb = b.a >> 2, wc = c.a >> 2, wd = d.a >> 2;
    const uint64_t q = e >> 2;
    auto channel = [&](uint16_t ca, uint16_t cb, uint16_t cc, uint16_t cd) {
        return uint16_t(fromLinear[((wa * t[ca] + wb * t[cb] + wc * t[cc] + wd * t[cd]) / q) & 0xFFFF]);
    };
    return TBpp64(channel(a.b, b.b, c.b, d.b), channel(a.g, b.g, c.g, d.g), channel(a.r, b.r, c.r, d.r),
                  uint16_t(q));
}

inline TBpp32 PixelGetAverage2x2Gamma(const TBpp32* p, int stride, const uint8_t* toLinear,
                                      const uint8_t* fromLinear)
{
    const TBpp32& a = p[0];
    const TBpp32& b = p[1];
    const TBpp32& c = p[stride];
    const TBpp32& d = p[stride + 1];
    const uint64_t e = uint64_t(a.a) + b.a + c.a + d.a;
    const uint8_t* t = toLinear;
    if (e == 0) return TBpp32();
    if (e == 1020)
        return TBpp32(fromLinear[(unsigned(t[a.b]) + t[b.b] + t[c.b] + t[d.b]) >> 2],
                      fromLinear[(unsigned(t[a.g]) + t[b.g] + t[c.g] + t[d.g]) >> 2],
                      fromLinear[(unsigned(t[a.r]) + t[b.r] + t[c.r] + t[d.r]) >> 2], 255);
    const uint64_t wa = a.a, wb = b.a, wc = c.a, wd = d.a;
    auto channel = [&](uint8_t ca, uint8_t cb, uint8_t cc, uint8_t cd) {
        return fromLinear[((wa * t[ca] + wb * t[cb] + wc * t[cc] + wd * t[cd]) / e) & 0xFF];
    };
    return TBpp32(channel(a.b, b.b, c.b, d.b), channel(a.g, b.g, c.g, d.g), channel(a.r, b.r, c.r, d.r),
                  uint8_t(e >> 2));
}

// Plain channel means with full alpha, whatever the four alphas are.
inline TBpp64 PixelGetAverage2x2Fast(const TBpp64* p, int stride)
{
    const TBpp64& a = p[0];
    const TBpp64& b = p[1];
    const TBpp64& c = p[stride];
    const TBpp64& d = p[stride + 1];
    return TBpp64(uint16_t((uint32_t(a.b) + b.b + c.b + d.b) >> 2),
                  uint16_t((uint32_t(a.g) + b.g + c.g + d.g) >> 2),
                  uint16_t((uint32_t(a.r) + b.r + c.r + d.r) >> 2), 65535);
}

inline TBpp32 PixelGetAverage2x2Fast(const TBpp32* p, int stride)
{
    const TBpp32& a = p[0];
    const TBpp32& b = p[1];
    const TBpp32& c = p[stride];
    const TBpp32& d = p[stride + 1];
    return TBpp32(uint8_t((unsigned(a.b) + b.b + c.b + d.b) >> 2),
                  uint8_t((unsigned(a.g) + b.g + c.g + d.g) >> 2),
                  uint8_t((unsigned(a.r) + b.r + c.r + d.r) >> 2), 255);
}

// Alpha-weighted mean colour of a and b with half their summed alpha; two transparent pixels give zero.
inline TBpp32 PixelMix(const TBpp32* a, const TBpp32* b)
{
    const uint32_t c = uint32_t(a->a) + b->a;
    if (c == 0) return TBpp32();
    return TBpp32(uint8_t((uint32_t(a->b) * a->a + uint32_t(b->b) * b->a) / c),
                  uint8_t((uint32_t(a->g) * a->a + uint32_t(b->g) * b->a) / c),
                  uint8_t((uint32_t(a->r) * a->a + uint32_t(b->r) * b->a) / c), uint8_t(c >> 1));
}

inline TBpp64 PixelMix(const TBpp64* a, const TBpp64* b)
{
    const uint64_t c = uint64_t(a->a) + b->a;
    if (c == 0) return TBpp64();
    return TBpp64(uint16_t((uint64_t(a->b) * a->a + uint64_t(b->b) * b->a) / c),
                  uint16_t((uint64_t(a->g) * a->a + uint64_t(b->g) * b->a) / c),
                  uint16_t((uint64_t(a->r) * a->a + uint64_t(b->r) * b->a) / c), uint16_t(c >> 1));
}

// Black is full ink: the full value on the single-channel types, opaque black on the colour types.
inline void PixelSetBlack(TBpp1* p)
{
    *p = TBpp1(1);
}
inline void PixelSetBlack(TBpp8* p)
{
    *p = 255;
}
inline void PixelSetBlack(TBpp16* p)
{
    *p = 65535;
}
inline void PixelSetBlack(TBpp32* p)
{
    *p = TBpp32(0, 0, 0, 255);
}
inline void PixelSetBlack(TBpp64* p)
{
    *p = TBpp64(0, 0, 0, 65535);
}

// The source blended in at op, written only where it raises the destination.
inline void PixelSetAbove(TBpp16* dst, const TBpp16* src, uint16_t op)
{
    const uint64_t d = *dst;
    const uint64_t s = *src;
    const uint64_t r = op == 65535 ? s : div65535_64((65535 - uint64_t(op)) * d + s * op);
    if (r > d) *dst = TBpp16(r);
}

// 16-bit normal blend. The mix divides by 65535 (not a shift by 16), so a full value blended over a full
// value stays full at every opacity.
inline void PixelSet(TBpp16* dst, const TBpp16* src, uint16_t op)
{
    if (op == 0) return;
    if (op == 65535) {
        *dst = *src;
        return;
    }
    *dst = TBpp16(div65535_64(uint64_t(*src) * op + (65535 - uint64_t(op)) * *dst));
}

inline void PixelSet(TBpp8* dst, const TBpp8* src, uint8_t op)
{
    *dst = TBpp8(div255((255u - op) * *dst + uint32_t(op) * *src));
}

inline void PixelSetAdd(TBpp8* dst, const TBpp8* src, uint8_t op)
{
    const uint32_t v = *dst + div255(uint32_t(*src) * op);
    *dst = TBpp8(v < 255 ? v : 255);
}

inline void PixelSetSub(TBpp8* dst, const TBpp8* src, uint8_t op)
{
    const uint32_t k = div255(uint32_t(*src) * op);
    *dst = TBpp8(*dst > k ? *dst - k : 0);
}

} // namespace vesk
