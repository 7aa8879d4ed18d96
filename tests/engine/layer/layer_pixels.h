// Pixels of a layer of any raster kind for the mask, move and geometry suites: written and read as one
// 64-bit word whatever the depth, at image positions or at canvas positions (image position plus offset),
// so that one table runs over every kind.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"

namespace vesk::test {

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

template <class P> uint64_t Packed(P p)
{
    uint64_t v = 0;
    static_assert(sizeof(P) <= sizeof(v));
    std::memcpy(&v, &p, sizeof(P));
    return v;
}

template <class TImage> uint64_t ImageAt(const TImage& img, int x, int y)
{
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return 0;
    return Packed(img.PixelGet(x, y));
}

inline uint64_t LayerAt(const CDovidLayer& l, int cx, int cy)
{
    const int x = cx - l.OfsX(), y = cy - l.OfsY();
    switch (l.Type()) {
    case kLayer1Bpp:
        return ImageAt(l.Img1(), x, y);
    case kLayer8Bpp:
        return ImageAt(l.Img8(), x, y);
    case kLayer16Bpp:
        return ImageAt(l.Img16(), x, y);
    case kLayer32Bpp:
        return ImageAt(l.Img32(), x, y);
    case kLayer64Bpp:
        return ImageAt(l.Img64(), x, y);
    default:
        return 0;
    }
}

inline uint64_t MaskAt(const CDovidLayer& l, int cx, int cy)
{
    const CDovidLayerMask* m = l.Mask();
    return m ? ImageAt(m->img, cx - m->OfsX(), cy - m->OfsY()) : 0;
}

// A non-zero value for every position, distinct for neighbours, in the pixel type of the image.
template <class P> P Marked(int x, int y)
{
    const uint32_t h = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
    if constexpr (sizeof(P) == 8)
        return P(uint16_t(h), uint16_t(h >> 7), uint16_t(h >> 13), uint16_t(1 + (h >> 17) % 65535));
    else if constexpr (sizeof(P) == 4)
        return P(uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(1 + (h >> 24) % 255));
    else if constexpr (sizeof(P) == 2)
        return P(1 + h % 65535);
    else
        return P(1 + h % 255);
}

// Writes Marked pixels into the rectangle (image positions); one-bit images get a checkerboard of runs.
template <class TImage> void PaintMarked(TImage& img, int x0, int y0, int w, int h)
{
    using P = typename TImage::P;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            P v;
            if constexpr (TImage::kDepth == 1)
                v = P(((x / 3 + y / 2) & 1) ? 1 : 0);
            else
                v = Marked<P>(x, y);
            img.AllocTile(x / 128, y / 128)->PixelSetNC(x % 128, y % 128, v);
        }
}

inline void PaintLayer(CDovidLayer& l, int x0, int y0, int w, int h)
{
    switch (l.Type()) {
    case kLayer1Bpp:
        PaintMarked(l.Img1(), x0, y0, w, h);
        break;
    case kLayer8Bpp:
        PaintMarked(l.Img8(), x0, y0, w, h);
        break;
    case kLayer16Bpp:
        PaintMarked(l.Img16(), x0, y0, w, h);
        break;
    case kLayer32Bpp:
        PaintMarked(l.Img32(), x0, y0, w, h);
        break;
    case kLayer64Bpp:
        PaintMarked(l.Img64(), x0, y0, w, h);
        break;
    default:
        break;
    }
}

} // namespace vesk::test
