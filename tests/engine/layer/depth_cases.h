// Test support: the raster layer kinds with their image and copy image, for typed suites over depths.
#pragma once

#include <cstring>

#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"

namespace vesk::test {

template <class TImage> struct TDepth;
#define KV_DEPTH_CASE(n, kind)                                                                               \
    template <> struct TDepth<CImageTile##n>                                                                 \
    {                                                                                                        \
        static constexpr TLayerType kKind = kind;                                                            \
        static CImageTile##n& Img(CDovidLayer& l) { return l.Img##n(); }                                     \
        static CImageTile##n& Copy(CDovidLayer& l) { return l.copy##n; }                                     \
    };
KV_DEPTH_CASE(1, kLayer1Bpp)
KV_DEPTH_CASE(8, kLayer8Bpp)
KV_DEPTH_CASE(16, kLayer16Bpp)
KV_DEPTH_CASE(32, kLayer32Bpp)
KV_DEPTH_CASE(64, kLayer64Bpp)
#undef KV_DEPTH_CASE

// A distinct, non-zero value of every depth for a small k.
template <class P> P Shade(unsigned k);
template <> inline TBpp1 Shade<TBpp1>(unsigned k)
{
    return TBpp1(uint8_t(k != 0));
}
template <> inline TBpp8 Shade<TBpp8>(unsigned k)
{
    return TBpp8(uint8_t(k));
}
template <> inline TBpp16 Shade<TBpp16>(unsigned k)
{
    return TBpp16(uint16_t(k * 257));
}
template <> inline TBpp32 Shade<TBpp32>(unsigned k)
{
    return TBpp32(uint8_t(k), uint8_t(k * 3), uint8_t(k * 7), 255);
}
template <> inline TBpp64 Shade<TBpp64>(unsigned k)
{
    return TBpp64(uint16_t(k * 257), uint16_t(k * 771), uint16_t(k * 99), 65535);
}

template <class P> bool Same(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

// Pixels, and which tiles are present with which uniform value.
template <class TImage> bool SameTiles(const TImage& a, const TImage& b)
{
    using P = typename TImage::P;
    if (a.width != b.width || a.height != b.height) return false;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            P ua{}, ub{};
            const auto* ta = a.GetTile(c, r, &ua);
            const auto* tb = b.GetTile(c, r, &ub);
            if ((ta == nullptr) != (tb == nullptr)) return false;
            if (!ta && !Same(ua, ub)) return false;
        }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!Same(a.PixelGet(x, y), b.PixelGet(x, y))) return false;
    return true;
}

// Fills a rectangle through the image's own writes.
} // namespace vesk::test
