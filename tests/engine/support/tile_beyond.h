// Edge tiles whose pixels beyond the image are filled, and the check that a file gave such tiles back
// blank there.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "vesk/image/tile_image.h"

namespace vesk::test {

// Every tile allocated and filled with noise, beyond the image's edge too.
template <class TTile> void FillTilesWithNoise(TTile& image, std::mt19937& rng)
{
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            auto* tile = image.AllocTile(c, r);
            if (!tile) continue;
            tile->LockPixel();
            auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
            for (int i = 0; i < TTile::kRunBytes * TTile::kTile; ++i)
                bytes[i] = uint8_t(rng());
            tile->UnlockPixel();
        }
}

// The first pixel of an allocated tile beyond the image's edge that is not zero ("(x, y)" in image
// coordinates), or an empty string.
template <class TTile> std::string FirstPixelBeyondTheImage(const TTile& image)
{
    constexpr int kTile = TTile::kTile;
    const typename TTile::P zero{};
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            typename TTile::P uniform{};
            const auto* tile = image.GetTile(c, r, &uniform);
            if (!tile) continue;
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x) {
                    const int ix = c * kTile + x, iy = r * kTile + y;
                    if (ix < image.width && iy < image.height) continue;
                    if (!(tile->PixelGet(x, y) == zero))
                        return "(" + std::to_string(ix) + ", " + std::to_string(iy) + ")";
                }
        }
    return "";
}

} // namespace vesk::test
