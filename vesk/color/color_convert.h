// Small conversions and measures on pixel values shared across the engine: luma and lightness, channel
// swaps, colour distances for tolerance tests, black/white and greyscale tests, random colours, the
// highlight colours of the engine-drawn interface, and the accumulators that average a pixel
// neighbourhood (the eyedropper's averaging).
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"

#include <cstdint>
#include <cstdlib>

namespace vesk {

// Every colour depth N, as the depth's channel type (uint8_t, uint16_t), a null pointer giving 0:
//   ARGB2Y(const TBppN&), ARGB2Y(const TBppN*)
//     luma with the weights 19595, 38469, 7471 (they sum to 65535, so white stays full); alpha is ignored;
//   ARGB2Y2(const TBppN&), ARGB2Y2(const TBppN*)
//     plain mean of R, G and B, truncated.
#define VESK_COLOUR_LUMA(n, P, I)                                                                            \
    inline TPixelTraits<P>::TChannel ARGB2Y(const P& c)                                                      \
    {                                                                                                        \
        return TPixelTraits<P>::TChannel(div65535_64(19595ull * c.r + 38469ull * c.g + 7471ull * c.b));      \
    }                                                                                                        \
    inline TPixelTraits<P>::TChannel ARGB2Y(const P* c)                                                      \
    {                                                                                                        \
        return c ? ARGB2Y(*c) : 0;                                                                           \
    }                                                                                                        \
    inline TPixelTraits<P>::TChannel ARGB2Y2(const P& c)                                                     \
    {                                                                                                        \
        return TPixelTraits<P>::TChannel((unsigned(c.r) + c.g + c.b) / 3);                                   \
    }                                                                                                        \
    inline TPixelTraits<P>::TChannel ARGB2Y2(const P* c)                                                     \
    {                                                                                                        \
        return c ? ARGB2Y2(*c) : 0;                                                                          \
    }
VESK_FOR_EACH_COLOUR_DEPTH(VESK_COLOUR_LUMA)
#undef VESK_COLOUR_LUMA

// Lightness: (max + min) / 2 of R, G and B, truncated.
inline uint8_t ARGB2L(const TBpp32& c)
{
    unsigned mx = c.r > c.g ? c.r : c.g;
    mx = mx > c.b ? mx : c.b;
    unsigned mn = c.r < c.g ? c.r : c.g;
    mn = mn < c.b ? mn : c.b;
    return uint8_t((mx + mn) >> 1);
}

// Exchange R and B in place; G and A stay.
inline void RGB2BGR(TBpp32& c)
{
    const uint8_t t = c.r;
    c.r = c.b;
    c.b = t;
}
inline void RGB2BGR(TBpp32* c)
{
    if (c) RGB2BGR(*c);
}
inline void RGB2BGR(unsigned int* w)
{
    if (w) *w = (*w & 0xFF00FF00u) | ((*w >> 16) & 0xFFu) | ((*w & 0xFFu) << 16);
}

// Squared distance over R, G and B (0 to 3 x 255 x 255); alpha is ignored.
inline int Distance(TBpp32 a, TBpp32 b)
{
    const int dr = int(a.r) - b.r, dg = int(a.g) - b.g, db = int(a.b) - b.b;
    return dr * dr + dg * dg + db * db;
}
inline int Distance(TBpp8 a, TBpp8 b)
{
    return std::abs(int(a) - int(b));
}
inline int Distance(TBpp1 a, TBpp1 b)
{
    return (a.v != 0) != (b.v != 0) ? 255 : 0;
}
// A colour and a single-channel value are not comparable: always 0.
inline int Distance(TBpp32, TBpp8)
{
    return 0;
}

namespace convert_detail {

// Sum of absolute channel differences scaled to 0 to 255; any difference at all gives at least 1.
inline int ScaledSum(int s)
{
    if (s == 0) return 0;
    if (s <= 2) return 1;
    return s / 3 < 255 ? s / 3 : 255;
}

} // namespace convert_detail

// Distance 0 to 255, alpha included.
inline int DistanceM(TBpp32 a, TBpp32 b)
{
    return convert_detail::ScaledSum(std::abs(int(a.b) - b.b) + std::abs(int(a.g) - b.g) +
                                     std::abs(int(a.r) - b.r) + std::abs(int(a.a) - b.a));
}
inline int DistanceM(TBpp8 a, TBpp8 b)
{
    return std::abs(int(a) - int(b));
}
inline int DistanceM(TBpp1 a, TBpp1 b)
{
    return Distance(a, b);
}
// Distance 0 to 255 over the colour channels only.
inline int DistanceM3(TBpp32 a, TBpp32 b)
{
    return convert_detail::ScaledSum(std::abs(int(a.b) - b.b) + std::abs(int(a.g) - b.g) +
                                     std::abs(int(a.r) - b.r));
}

// Alpha is ignored by all three.
inline bool IsBlack(TBpp32 c)
{
    return c.r == 0 && c.g == 0 && c.b == 0;
}
inline bool IsWhite(TBpp32 c)
{
    return c.r == 255 && c.g == 255 && c.b == 255;
}
inline bool IsBH(TBpp32 c)
{
    return IsBlack(c) || IsWhite(c);
}
// True when R = G = B in every pixel; true for a count of 0 or less, false for missing pixels.
bool IsGrayscale(const TBpp32* pixels, int count);

// A random opaque colour from the process's generator (NRand), drawn R, G, B in that order so that seeded
// sequences repeat; the low byte (or word) of each draw.
TBpp32 Bpp32Random();
TBpp64 Bpp64Random();

// Fixed colours of the engine-drawn interface.
constexpr TBpp32 UIColorHighlight()
{
    return TBpp32::FromWord(0xFF80C4F7u);
}
constexpr TBpp32 UIColorHighlight2()
{
    return TBpp32::FromWord(0xFFC8E3F3u);
}
constexpr TBpp32 UIColorHighlight3()
{
    return TBpp32::FromWord(0xFF3399FFu);
}

// Accumulators. Colour sums weight each channel by its alpha: a transparent pixel counts towards the mean
// alpha but adds no colour. Every sum is 64-bit so that large neighbourhoods cannot overflow.
// CBpp32Sum and CBpp64Sum:
#define VESK_COLOUR_SUM(n, P, I)                                                                             \
    class CBpp##n##Sum                                                                                       \
    {                                                                                                        \
    public:                                                                                                  \
        void Add(const P* p);                                                                                \
        P Average() const;                                                                                   \
                                                                                                             \
        uint64_t sumB = 0, sumG = 0, sumR = 0, sumA = 0;                                                     \
        int count = 0;                                                                                       \
    };
VESK_FOR_EACH_COLOUR_DEPTH(VESK_COLOUR_SUM)
#undef VESK_COLOUR_SUM

// CBpp8Sum and CBpp16Sum:
#define VESK_GREY_SUM(n, P, I)                                                                               \
    class CBpp##n##Sum                                                                                       \
    {                                                                                                        \
    public:                                                                                                  \
        void Add(const P* p);                                                                                \
        P Average() const;                                                                                   \
                                                                                                             \
        uint64_t sum = 0;                                                                                    \
        int count = 0;                                                                                       \
    };
VESK_FOR_EACH_GREY_DEPTH(VESK_GREY_SUM)
#undef VESK_GREY_SUM

// Average is 1 when any added pixel was set (not a majority vote).
class CBpp1Sum
{
public:
    void Add(const TBpp1* p);
    TBpp1 Average() const;

    uint64_t set = 0;
    int count = 0;
};

} // namespace vesk
