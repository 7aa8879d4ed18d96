// One record of depth facts per pixel type, and the lists of depths from which the per-depth overloads of
// the fills, blits and conversions are stamped.
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"

namespace vesk {

namespace pixel_traits_detail {

template <class P, class C, int kBits> struct TPixelTraitsOf
{
    static_assert(sizeof(C) == 1 || sizeof(C) == 2, "channels are 8 or 16 bits");

    using TPixel = P;
    // One channel: the value of a single-channel pixel, each of B, G, R and A of a colour pixel, the byte of
    // a one-bit pixel.
    using TChannel = C;
    // Opacity of a request on this depth: 8 bits for 1-, 8- and 32-bit pixels, 16 bits for 16- and 64-bit.
    using TOpacity = C;
    // Bits per pixel.
    static constexpr int kDepth = kBits;
    // Full opacity, which is also the full channel value: 255 or 65535 (a one-bit pixel is full at 1, its
    // opacity at 255).
    static constexpr TOpacity kFull = TOpacity(~TOpacity(0));
    // x / kFull with the rounding of the compositing arithmetic.
    static constexpr uint64_t Div(uint64_t x)
    {
        if constexpr (sizeof(C) == 1)
            return div255_64(x);
        else
            return div65535_64(x);
    }
};

} // namespace pixel_traits_detail

template <class P> struct TPixelTraits;
template <> struct TPixelTraits<TBpp1> : pixel_traits_detail::TPixelTraitsOf<TBpp1, uint8_t, 1>
{
};
template <> struct TPixelTraits<TBpp8> : pixel_traits_detail::TPixelTraitsOf<TBpp8, uint8_t, 8>
{
};
template <> struct TPixelTraits<TBpp16> : pixel_traits_detail::TPixelTraitsOf<TBpp16, uint16_t, 16>
{
};
template <> struct TPixelTraits<TBpp32> : pixel_traits_detail::TPixelTraitsOf<TBpp32, uint8_t, 32>
{
};
template <> struct TPixelTraits<TBpp64> : pixel_traits_detail::TPixelTraitsOf<TBpp64, uint16_t, 64>
{
};

} // namespace vesk

// The pixel depths as X(bits, pixel type, flat image class), shallowest first. A family of per-depth
// overloads defines a one-line X that declares (or forwards) one depth and runs it over a list, so a new
// depth or a fixed forwarder is one line. The image classes are named only inside the expansions, so this
// header needs none of them.
#define VESK_FOR_EACH_DEPTH(X)                                                                               \
    X(1, TBpp1, CImage1)                                                                                     \
    X(8, TBpp8, CImage8)                                                                                     \
    X(16, TBpp16, CImage16)                                                                                  \
    X(32, TBpp32, CImage32)                                                                                  \
    X(64, TBpp64, CImage64)
// The single-channel grey depths.
#define VESK_FOR_EACH_GREY_DEPTH(X)                                                                          \
    X(8, TBpp8, CImage8)                                                                                     \
    X(16, TBpp16, CImage16)
// The colour depths (B, G, R, A).
#define VESK_FOR_EACH_COLOUR_DEPTH(X)                                                                        \
    X(32, TBpp32, CImage32)                                                                                  \
    X(64, TBpp64, CImage64)
