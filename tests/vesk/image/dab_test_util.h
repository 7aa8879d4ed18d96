// Small helpers of the dab and blit suites: seeded content for tile images and pixel comparisons.
#pragma once

#include <cstdint>
#include <random>
#include <type_traits>

#include "vesk/image/tile_image.h"

namespace dab_test {

using namespace vesk;

template <class P> P RandomPixel(std::mt19937& rng)
{
    // Draws a full 32 bits and lets the casts keep the low ones, as the standard does not define
    // this distribution for 8-bit types.
    std::uniform_int_distribution<uint32_t> u(0, 0xFFFFFFFFu);
    if constexpr (std::is_same_v<P, TBpp8>)
        return P(uint8_t(u(rng)));
    else if constexpr (std::is_same_v<P, TBpp16>)
        return P(uint16_t(u(rng)));
    else if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(uint8_t(u(rng)), uint8_t(u(rng)), uint8_t(u(rng)), uint8_t(u(rng)));
    else if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(u(rng) & 1));
    else {
        // Separate statements fix the draw order b, g, r, a for a given seed.
        P p;
        p.b = uint16_t(u(rng));
        p.g = uint16_t(u(rng));
        p.r = uint16_t(u(rng));
        p.a = uint16_t(u(rng));
        return p;
    }
}

// Every third tile present with noise, every third absent with a random value, the rest absent zero.
template <class I> void Scatter(CImageTile<I, 128>& image, std::mt19937& rng)
{
    using P = typename CImageTile<I, 128>::P;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            // Drawn anew per tile, so the thirds hold on average; a small image may lack one of
            // the kinds.
            const int kind = int(rng() % 3);
            if (kind == 1) {
                image.SetTileColor(c, r, RandomPixel<P>(rng));
            } else if (kind == 2) {
                I* t = image.AllocTile(c, r);
                if (!t) continue;
                for (int y = 0; y < 128; ++y) {
                    unsigned char* row = tile_detail::TileRow(t, y);
                    if constexpr (std::is_same_v<P, TBpp1>) {
                        // Eight pixels share a byte, so 16 bytes fill a row of 128.
                        for (int x = 0; x < 16; ++x)
                            row[x] = (unsigned char)(rng());
                    } else {
                        P* px = reinterpret_cast<P*>(row);
                        // Zero pixels on every fifth diagonal break up the noise. The loop fills
                        // the whole tile, including any part beyond the image edge.
                        for (int x = 0; x < 128; ++x)
                            px[x] = (x + y) % 5 == 0 ? P{} : RandomPixel<P>(rng);
                    }
                }
            }
        }
}

// Every pixel, and the presence of every tile when tiles is set.
template <class I> bool Same(const CImageTile<I, 128>& a, const CImageTile<I, 128>& b, bool tiles = false)
{
    // The sizes have to agree first, because the loops below use a's bounds to index b.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    // A present tile of one colour and an absent tile with that value give equal pixels; this step
    // tells them apart.
    if (tiles)
        for (int i = 0; i < a.tileCount; ++i)
            if ((a.tiles[i] == nullptr) != (b.tiles[i] == nullptr)) return false;
    return true;
}

} // namespace dab_test
