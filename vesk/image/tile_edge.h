// The pixels of an image's edge tiles that lie beyond the image: a tile keeps whatever they held by chance
// (whole tiles read from files, tiles filled whole, an edge tile of one colour inside kept as that colour),
// and writers blank them so that no file carries them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vesk/image/tile_image.h"

namespace vesk {

// How many of the image's columns and rows tile (c, r) holds; false when it holds the whole tile.
template <class T> bool NTileCutByEdge(const CImageTile<T>& image, int c, int r, int& insideW, int& insideH)
{
    constexpr int kTile = CImageTile<T>::kTile;
    insideW = int(std::clamp<int64_t>(int64_t(image.width) - int64_t(c) * kTile, 0, kTile));
    insideH = int(std::clamp<int64_t>(int64_t(image.height) - int64_t(r) * kTile, 0, kTile));
    return insideW < kTile || insideH < kTile;
}

// The tile's pixel bytes (kRunBytes a row, kTile rows) into out, with every pixel at or beyond column
// insideW or row insideH cleared. The tile's pixels must be locked by the caller.
template <class T> void NCopyTileInsideEdge(const T& tile, int insideW, int insideH, uint8_t* out)
{
    using TImage = CImageTile<T>;
    using P = typename TImage::P;
    constexpr size_t kRun = size_t(TImage::kRunBytes);
    constexpr int kTile = TImage::kTile;
    const auto* src = reinterpret_cast<const uint8_t*>(const_cast<T&>(tile).PixelAddress(0, 0));
    std::memset(out, 0, kRun * kTile);
    const int w = std::clamp(insideW, 0, kTile), h = std::clamp(insideH, 0, kTile);
    const size_t whole = TImage::kDepth == 1 ? size_t(w) / 8 : size_t(w) * sizeof(P);
    // 1-bit rows keep their pixels least significant bit first.
    const uint8_t partMask = TImage::kDepth == 1 && (w & 7) ? uint8_t((1u << (w & 7)) - 1) : uint8_t(0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + size_t(y) * kRun;
        uint8_t* to = out + size_t(y) * kRun;
        std::memcpy(to, row, whole);
        if (partMask) to[whole] = uint8_t(row[whole] & partMask);
    }
}

// Whether every pixel of the tile's first insideW columns of its first insideH rows equals its pixel (0, 0),
// which *value receives; what lies beyond is not read. The tile's pixels must be locked by the caller.
template <class T>
bool NTileFlatInside(const T& tile, int insideW, int insideH, typename CImageTile<T>::P* value)
{
    using TImage = CImageTile<T>;
    using P = typename TImage::P;
    constexpr size_t kRun = size_t(TImage::kRunBytes);
    constexpr int kTile = TImage::kTile;
    const auto* src = reinterpret_cast<const uint8_t*>(const_cast<T&>(tile).PixelAddress(0, 0));
    const int w = std::clamp(insideW, 0, kTile), h = std::clamp(insideH, 0, kTile);
    if constexpr (TImage::kDepth == 1) {
        const uint8_t bit = src[0] & 1;
        *value = P(bit);
        const uint8_t whole = bit ? 0xFF : 0x00;
        const uint8_t partMask = uint8_t((1u << (w & 7)) - 1);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = src + size_t(y) * kRun;
            for (int b = 0; b < w / 8; ++b)
                if (row[b] != whole) return false;
            if ((w & 7) && (row[w / 8] & partMask) != (whole & partMask)) return false;
        }
    } else {
        std::memcpy(value, src, sizeof(P));
        const size_t bytes = size_t(w) * sizeof(P);
        // Row 0 is checked against its first pixel, every later row against row 0.
        for (size_t b = sizeof(P); b < bytes; b += sizeof(P))
            if (std::memcmp(src + b, src, sizeof(P)) != 0) return false;
        for (int y = 1; y < h; ++y)
            if (std::memcmp(src + size_t(y) * kRun, src, bytes) != 0) return false;
    }
    return true;
}

} // namespace vesk
