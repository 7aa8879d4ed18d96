// Small helpers of the texture-mapping and tile-transform suites: filling and reading images of every
// depth, plain or tiled, with a reproducible pattern.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/transform/texmap.h"
#include "vesk/transform/sampler.h"

namespace texmap_test {

using namespace vesk;

template <class TImage> struct TPixelOf
{
    using type = TSamplerPixelOf<TImage>;
};
template <> struct TPixelOf<CImage1>
{
    using type = TBpp1;
};
template <> struct TPixelOf<CImageTile1>
{
    using type = TBpp1;
};
template <class TImage> using PixelOf = typename TPixelOf<TImage>::type;

template <class TImage> constexpr bool kTiled = !std::is_base_of_v<CImageBase, TImage>;

template <class TImage> int W(const TImage& i)
{
    if constexpr (kTiled<TImage>)
        return i.width;
    else
        return i.Width();
}
template <class TImage> int H(const TImage& i)
{
    if constexpr (kTiled<TImage>)
        return i.height;
    else
        return i.Height();
}

// A pixel from a seed: colour pixels are never fully transparent, so that every depth can be compared
// after a destination-alpha composite onto an empty destination.
template <class P> P Pattern(uint32_t seed)
{
    uint32_t h = seed * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(h & 1));
    else if constexpr (std::is_same_v<P, TBpp8>)
        return TBpp8(h);
    else if constexpr (std::is_same_v<P, TBpp16>)
        return TBpp16(h);
    else if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(1 + (h >> 24) % 255));
    else
        return TBpp64(uint16_t(h), uint16_t(h >> 7), uint16_t(h >> 14), uint16_t(1 + (h >> 16) % 65535));
}

template <class TImage> void Put(TImage& image, int x, int y, PixelOf<TImage> v)
{
    if constexpr (kTiled<TImage>) {
        auto* t = image.AllocTile(x / 128, y / 128);
        if (t) t->PixelSet(x & 127, y & 127, v);
    } else {
        image.PixelSet(x, y, v);
    }
}

template <class TImage> PixelOf<TImage> Get(const TImage& image, int x, int y)
{
    return PixelOf<TImage>(image.PixelGet(x, y));
}

template <class TImage> void FillPattern(TImage& image, uint32_t salt)
{
    for (int y = 0; y < H(image); ++y)
        for (int x = 0; x < W(image); ++x)
            Put(image, x, y, Pattern<PixelOf<TImage>>(uint32_t(x * 7919 + y * 104729) ^ salt));
}

// The source rectangle mapped onto (ox, oy) at scale 1.
inline CTexmapVertex IdentityQuad(double ox, double oy, double w, double h)
{
    CTexmapVertex q;
    q.Add(ox, oy, 0, 0);
    q.Add(ox + w, oy, w, 0);
    q.Add(ox + w, oy + h, w, h);
    q.Add(ox, oy + h, 0, h);
    return q;
}

template <class A, class B> bool SamePixels(const A& a, const B& b)
{
    if (W(a) != W(b) || H(a) != H(b)) return false;
    for (int y = 0; y < H(a); ++y)
        for (int x = 0; x < W(a); ++x)
            if (!(Get(a, x, y) == Get(b, x, y))) return false;
    return true;
}

} // namespace texmap_test
