// Pixels of a layer of any raster kind, written and read as one 64-bit word whatever the depth: the
// tests of masks and moves run one table over every kind.
#pragma once

#include <cstdint>

#include "engine/layer/layer.h"

namespace vesk::test {

template <class TImage> void Paint(TImage& image, int x, int y, int w, int h, typename TImage::P v)
{
    CBltInfo<typename TImage::P> info(kBltCopy);
    info.color = v;
    image.Fill(&info, x, y, w, h);
}

inline void SetPixel(CDovidLayer& l, int x, int y, uint64_t v)
{
    switch (l.Type()) {
    case kLayer64Bpp:
        Paint(l.Img64(), x, y, 1, 1,
              TBpp64(uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint16_t(v >> 48)));
        break;
    case kLayer32Bpp:
        Paint(l.Img32(), x, y, 1, 1, TBpp32::FromWord(uint32_t(v)));
        break;
    case kLayer16Bpp:
        Paint(l.Img16(), x, y, 1, 1, TBpp16(uint16_t(v)));
        break;
    case kLayer8Bpp:
        Paint(l.Img8(), x, y, 1, 1, TBpp8(uint8_t(v)));
        break;
    case kLayer1Bpp:
        Paint(l.Img1(), x, y, 1, 1, TBpp1(uint8_t(v)));
        break;
    default:
        break;
    }
}

inline uint64_t GetPixel(const CDovidLayer& l, int x, int y)
{
    switch (l.Type()) {
    case kLayer64Bpp: {
        const TBpp64 p = l.Img64().PixelGet(x, y);
        return uint64_t(p.b) | uint64_t(p.g) << 16 | uint64_t(p.r) << 32 | uint64_t(p.a) << 48;
    }
    case kLayer32Bpp:
        return l.Img32().PixelGet(x, y).Word();
    case kLayer16Bpp:
        return l.Img16().PixelGet(x, y);
    case kLayer8Bpp:
        return l.Img8().PixelGet(x, y);
    case kLayer1Bpp:
        return l.Img1().PixelGet(x, y).v & 1;
    default:
        return 0;
    }
}

inline uint64_t Px64(uint16_t b, uint16_t g, uint16_t r, uint16_t a)
{
    return uint64_t(b) | uint64_t(g) << 16 | uint64_t(r) << 32 | uint64_t(a) << 48;
}

// The exact bounds of the non-zero pixels of the kind's image, in image coordinates.
inline NRECT ContentRect(const CDovidLayer& l)
{
    switch (l.Type()) {
    case kLayer64Bpp:
        return l.Img64().ColoredRectDetail();
    case kLayer32Bpp:
        return l.Img32().ColoredRectDetail();
    case kLayer16Bpp:
        return l.Img16().ColoredRectDetail();
    case kLayer8Bpp:
        return l.Img8().ColoredRectDetail();
    case kLayer1Bpp:
        return l.Img1().ColoredRectDetail();
    default:
        return NRECT();
    }
}

} // namespace vesk::test
