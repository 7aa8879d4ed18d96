// The five pixel value types, their widening and narrowing, default fill values and the rounding divisions
// every image and kernel relies on.
#pragma once

#include <cstdint>
#include <cstring>

namespace vesk {

// One-bit pixel as a single value (0 or 1); rows pack eight per byte, least significant bit first.
// A distinct one-byte type (not a typedef of uint8_t) so that overloads and kernel tables can tell one-bit
// from 8-bit pixels; it converts to and from its byte implicitly.
struct TBpp1
{
    uint8_t v = 0;
    constexpr TBpp1() = default;
    constexpr TBpp1(uint8_t x) : v(x) {}
    constexpr operator uint8_t() const { return v; }
};
static_assert(sizeof(TBpp1) == 1);
// Single 8-bit channel: mask, alpha, grey, coverage, density.
using TBpp8 = uint8_t;
// Single 16-bit channel.
using TBpp16 = uint16_t;

// Colour pixel, memory order B, G, R, A; as a little-endian word 0xAARRGGBB. Straight alpha.
struct TBpp32
{
    uint8_t b = 0, g = 0, r = 0, a = 0;

    constexpr TBpp32() = default;
    constexpr TBpp32(uint8_t b_, uint8_t g_, uint8_t r_, uint8_t a_) : b(b_), g(g_), r(r_), a(a_) {}
    static constexpr TBpp32 FromWord(uint32_t w)
    {
        return TBpp32(uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24));
    }
    constexpr uint32_t Word() const
    {
        return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
    }
    constexpr bool operator==(const TBpp32& o) const { return Word() == o.Word(); }
};
static_assert(sizeof(TBpp32) == 4);

// Deep colour pixel, memory order B, G, R, A of 16 bits each; as a little-endian word 0xAAAARRRRGGGGBBBB.
struct TBpp64
{
    uint16_t b = 0, g = 0, r = 0, a = 0;

    constexpr TBpp64() = default;
    constexpr TBpp64(uint16_t b_, uint16_t g_, uint16_t r_, uint16_t a_) : b(b_), g(g_), r(r_), a(a_) {}
    static constexpr TBpp64 FromWord(uint64_t w)
    {
        return TBpp64(uint16_t(w), uint16_t(w >> 16), uint16_t(w >> 32), uint16_t(w >> 48));
    }
    constexpr uint64_t Word() const
    {
        return uint64_t(b) | (uint64_t(g) << 16) | (uint64_t(r) << 32) | (uint64_t(a) << 48);
    }
    constexpr bool operator==(const TBpp64& o) const { return Word() == o.Word(); }
};
static_assert(sizeof(TBpp64) == 8);

// Sampling filter of resampling, rotation and transforms.
enum TPixelGetFilter : int { PGF_NEAREST = 0, PGF_BILINEAR = 1, PGF_BICUBIC = 2 };

inline TBpp64 Bpp64(const TBpp32& c)
{
    return TBpp64(uint16_t(c.b * 257u), uint16_t(c.g * 257u), uint16_t(c.r * 257u), uint16_t(c.a * 257u));
}
inline TBpp32 Bpp32(const TBpp64& c)
{
    return TBpp32(uint8_t(c.b >> 8), uint8_t(c.g >> 8), uint8_t(c.r >> 8), uint8_t(c.a >> 8));
}
inline TBpp16 Bpp16(const TBpp8& v)
{
    return TBpp16(v * 257u);
}
inline TBpp8 Bpp8(const TBpp16& v)
{
    return TBpp8(v >> 8);
}

inline TPixelGetFilter AA2PGF_BL(bool aa)
{
    return aa ? PGF_BILINEAR : PGF_NEAREST;
}
inline TPixelGetFilter AA2PGF_BC(bool aa)
{
    return aa ? PGF_BICUBIC : PGF_NEAREST;
}

// Default fill values: the full value of each type (opaque black for colour).
inline void SetDefaultFillColor(TBpp1& v)
{
    v = 1;
}
inline void SetDefaultFillColor(TBpp8& v)
{
    v = 255;
}
inline void SetDefaultFillColor(TBpp16& v)
{
    v = 65535;
}
inline void SetDefaultFillColor(TBpp32& v)
{
    v = TBpp32(0, 0, 0, 255);
}
inline void SetDefaultFillColor(TBpp64& v)
{
    v = TBpp64(0, 0, 0, 65535);
}

// The division by 255 used by the images: equals v / 255 rounded down for 0 <= v <= 65025.
constexpr uint32_t DivideBy255(uint32_t v)
{
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// The rounding divisions of the compositing arithmetic. div255 equals floor(x / 255) below 258 x 255,
// div65535 equals floor(x / 65535) up to 65535 x 65535; beyond that the expression is the contract.
constexpr uint32_t div255(uint32_t x)
{
    return (x + 1 + ((x + 1) >> 8)) >> 8;
}
constexpr uint64_t div255_64(uint64_t x)
{
    return (x + 1 + ((x + 1) >> 8)) >> 8;
}
constexpr uint32_t div65535(uint32_t x)
{
    return uint32_t((uint64_t(x) + 1 + ((uint64_t(x) + 1) >> 16)) >> 16);
}
constexpr uint64_t div65535_64(uint64_t x)
{
    return (x + 1 + ((x + 1) >> 16)) >> 16;
}

} // namespace vesk
