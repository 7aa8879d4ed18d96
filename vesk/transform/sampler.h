// Point samplers: one interpolated pixel of an image at a 16.16 fixed-point position, bilinear
// (PixelGetAA, wrapping PixelGetAALoop) or bicubic (PixelGetBC over CBicubicFloat::Get4).
//
// Pixel (i, j) sits exactly at (i * 65536, j * 65536); the integer part of a position is an arithmetic
// shift by 16, and only the top eight bits of the fraction weigh. Positions are 64-bit so that callers
// stepping in 64-bit products reach every pixel of sources of 32768 pixels and more; ordinary int
// positions convert implicitly. Taps outside the image read 0 unless a sampler wraps.
//
// Every sampler is a pure function of the image and the position: no allocation, no lock, only the
// output pixel is written. With pageable image memory on, the caller holds the image pixel-locked.
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/sampler_kernel.h"

namespace vesk {

// The pixel a sampler returns for an image type (flat or tiled).
template <class TImage> struct TSamplerPixel
{
    using type = typename TTileTraits<TImage>::TPixel;
};
template <class T, int K> struct TSamplerPixel<CImageTile<T, K>>
{
    using type = typename TTileTraits<T>::TPixel;
};
template <class TImage> using TSamplerPixelOf = typename TSamplerPixel<TImage>::type;

// Bilinear sample. False, with out = 0, when x or y lies below -65536 or the integer part reaches the
// width or height; true otherwise. Colour pixels average their colour with alpha as the weight, so
// transparent taps lend no colour; alpha and single channels average plainly.
// For CImage64, CImage32, CImage16, CImage8 and the tile images over them.
template <class TImage>
bool PixelGetAA(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out);

// Bilinear sample of the image repeated over the plane: the last column blends with the first, the last
// row with the first. An image without pixels gives 0. For the 16- and 8-bit tile images, the plain 8- and
// 32-bit images (repeating brush tips) and the 64- and 32-bit tile images (repeating layers, the texture
// fill); colour taps are weighted by their alpha as in PixelGetAA.
template <class TImage>
void PixelGetAALoop(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out);

// Bicubic sample over the 4 x 4 taps around the position. With wrap, a tap one image size outside is
// taken from the opposite edge (a tap still outside reads 0). The result never leaves the range of the
// taps it blends. Always true. Same image types as PixelGetAA.
template <class TImage>
bool PixelGetBC(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out, bool wrap);

// Cubic convolution (kernel parameter -0.75) between b and c of four pixels at offsets -1, 0, +1, +2, at
// t from 0 (b) to 1 (c), in single precision. Four equal inputs return that input; the result is limited
// per channel to the range of the four inputs. t outside [0, 1] (or NaN) is taken as the nearer end.
class CBicubicFloat
{
public:
    static TBpp8 Get4(TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d, float t);
    static TBpp16 Get4(TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d, float t);
    static TBpp32 Get4(const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d, float t);
    static TBpp64 Get4(const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d, float t);
};

extern template bool PixelGetAA<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
extern template bool PixelGetAA<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
extern template bool PixelGetAA<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&);
extern template bool PixelGetAA<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&);
extern template bool PixelGetAA<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);
extern template bool PixelGetAA<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);
extern template bool PixelGetAA<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
extern template bool PixelGetAA<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

extern template void PixelGetAALoop<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
extern template void PixelGetAALoop<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

// Repeating plain tips and repeating 64-bit layers.
extern template void PixelGetAALoop<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
extern template void PixelGetAALoop<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
extern template void PixelGetAALoop<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);

// Repeating 32-bit layers and the texture fill.
extern template void PixelGetAALoop<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);

extern template bool PixelGetBC<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&, bool);
extern template bool PixelGetBC<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&, bool);
extern template bool PixelGetBC<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&, bool);
extern template bool PixelGetBC<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&, bool);
extern template bool PixelGetBC<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&, bool);
extern template bool PixelGetBC<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&, bool);
extern template bool PixelGetBC<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&, bool);
extern template bool PixelGetBC<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&, bool);

} // namespace vesk
