// Random pixels of every type for the blit suites: empty, full and opaque values (the kernels' special
// cases) as often as arbitrary ones.
#pragma once

#include "vesk/image/tile_image.h"

#include <cstdint>
#include <random>
#include <type_traits>

namespace vesk_test {

template <class TFlat> using Px = typename vesk::TTileTraits<TFlat>::TPixel;

template <class P> P RandomValue(std::mt19937& rng)
{
    auto pick = [&](uint32_t full) -> uint32_t {
        switch (rng() % 4) {
        case 0:
            return 0;
        case 1:
            return full;
        default:
            return rng() % (full + 1);
        }
    };
    if constexpr (std::is_same_v<P, vesk::TBpp1>)
        return vesk::TBpp1(uint8_t(rng() & 1));
    else if constexpr (std::is_same_v<P, vesk::TBpp8>)
        return vesk::TBpp8(pick(255));
    else if constexpr (std::is_same_v<P, vesk::TBpp16>)
        return vesk::TBpp16(pick(65535));
    else if constexpr (std::is_same_v<P, vesk::TBpp32>)
        return vesk::TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(pick(255)));
    else
        return vesk::TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(pick(65535)));
}

} // namespace vesk_test
