/*
 * Tests pixel runs for greyness, draws random opaque colours, and averages pixels through
 * accumulators that Add fills and Average reads. Two macros stamp out both methods for the colour
 * and the grey depths, while the one-bit accumulator is written by hand. Colour sums hold
 * alpha-weighted channels, which AverageColour divides back by the summed alpha. Average changes
 * nothing, so more pixels can be added after a reading.
 */
#include "vesk/color/color_convert.h"

#include "vesk/core/numbers.h"

namespace vesk {

bool IsGrayscale(const TBpp32* pixels, int count)
{
    // Tested before the pointer, so an empty run counts as grey even when pixels is null.
    if (count <= 0) return true;
    if (!pixels) return false;
    for (int i = 0; i < count; ++i) {
        if (pixels[i].r != pixels[i].g || pixels[i].g != pixels[i].b) return false;
    }
    return true;
}

TBpp32 Bpp32Random()
{
    // Separate statements fix the order of the draws; as constructor arguments the three calls
    // could be evaluated in any order.
    const uint8_t r = uint8_t(NRand());
    const uint8_t g = uint8_t(NRand());
    const uint8_t b = uint8_t(NRand());
    return TBpp32(b, g, r, 255);
}

TBpp64 Bpp64Random()
{
    const uint16_t r = uint16_t(NRand());
    const uint16_t g = uint16_t(NRand());
    const uint16_t b = uint16_t(NRand());
    return TBpp64(b, g, r, 65535);
}

namespace {

// Colour is divided by the summed alpha, but alpha by the pixel count. An opaque pixel with red
// 200 plus a transparent one give sumR 51000, sumA 255 and count 2, hence red 200 and alpha 127.
template <class TSum, class TPixel, class TChannel> TPixel AverageColour(const TSum& s)
{
    // With no alpha gathered there is no colour to recover, and the divisions below would be by
    // zero.
    if (s.sumA == 0 || s.count <= 0) return TPixel();
    return TPixel(TChannel(s.sumB / s.sumA), TChannel(s.sumG / s.sumA), TChannel(s.sumR / s.sumA),
                  TChannel(s.sumA / uint64_t(s.count)));
}

} // namespace

// Null is skipped before the count, so it does not dilute the mean. Alpha is widened to 64 bits
// before it multiplies a channel, because 65535 x 65535 does not fit an int.
#define VESK_COLOUR_SUM(n, P, I)                                                                             \
    void CBpp##n##Sum::Add(const P* p)                                                                       \
    {                                                                                                        \
        if (!p) return;                                                                                      \
        ++count;                                                                                             \
        if (p->a == 0) return;                                                                               \
        const uint64_t a = p->a;                                                                             \
        sumA += a;                                                                                           \
        sumB += a * p->b;                                                                                    \
        sumG += a * p->g;                                                                                    \
        sumR += a * p->r;                                                                                    \
    }                                                                                                        \
    P CBpp##n##Sum::Average() const                                                                          \
    {                                                                                                        \
        return AverageColour<CBpp##n##Sum, P, TPixelTraits<P>::TChannel>(*this);                             \
    }
VESK_FOR_EACH_COLOUR_DEPTH(VESK_COLOUR_SUM)
#undef VESK_COLOUR_SUM

#define VESK_GREY_SUM(n, P, I)                                                                               \
    void CBpp##n##Sum::Add(const P* p)                                                                       \
    {                                                                                                        \
        if (!p) return;                                                                                      \
        ++count;                                                                                             \
        sum += *p;                                                                                           \
    }                                                                                                        \
    P CBpp##n##Sum::Average() const                                                                          \
    {                                                                                                        \
        return sum == 0 || count <= 0 ? P(0) : P(sum / uint64_t(count));                                     \
    }
VESK_FOR_EACH_GREY_DEPTH(VESK_GREY_SUM)
#undef VESK_GREY_SUM

void CBpp1Sum::Add(const TBpp1* p)
{
    if (!p) return;
    ++count;
    if (p->v) ++set;
}

TBpp1 CBpp1Sum::Average() const
{
    // Reads set and not count, so an empty sum gives 0 without a division.
    return TBpp1(set != 0 ? 1 : 0);
}

} // namespace vesk
