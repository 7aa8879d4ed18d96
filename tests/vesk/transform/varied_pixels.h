// Sources for the stretch suites: a varied pixel of each type for every position, and pixels written into
// plain images and tiled ones (allocating the tile) alike.
#pragma once

#include "vesk/transform/resample.h"

#include <cstdint>
#include <type_traits>

namespace vesk_test {

// A varied pixel of each type; colour pixels take several alphas, 0 included.
template <class P> P Varied(int x, int y)
{
    const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    if constexpr (std::is_same_v<P, vesk::TBpp32>)
        return vesk::TBpp32(uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16),
                            uint8_t((h >> 24) % 3 == 0 ? 0 : h >> 24));
    else if constexpr (std::is_same_v<P, vesk::TBpp64>)
        return vesk::TBpp64(uint16_t(h), uint16_t(h >> 5), uint16_t(h >> 11),
                            uint16_t((h >> 24) % 3 == 0 ? 0 : h >> 16));
    else if constexpr (std::is_same_v<P, vesk::TBpp1>)
        return vesk::TBpp1(uint8_t((h >> 7) & 1));
    else
        return P(h >> 9);
}

template <class TImage> void Put(TImage& img, int x, int y, vesk::TSamplerPixelOf<TImage> v)
{
    if constexpr (std::is_base_of_v<vesk::CImageBase, TImage>)
        img.PixelSetNC(x, y, v);
    else
        img.AllocTile(x / 128, y / 128)->PixelSetNC(x % 128, y % 128, v);
}

} // namespace vesk_test
