/*
 * Computes one blended pixel at a fixed-point position by finding the surrounding taps and handing
 * them to the inline arithmetic of the kernel header. The samplers that do not repeat over the
 * plane first ask whether all taps can be read from one buffer, then whether they share one
 * uniform value, and only then fetch them one by one with a bounds test. These routes agree in
 * their result and differ in cost. The repeating bilinear sampler skips this search and folds each
 * tap coordinate back into the image.
 */
#include "vesk/transform/sampler.h"

#include "vesk/image/image_size.h"

#include <algorithm>
#include <type_traits>

namespace vesk {

namespace {

// One tap; 0 outside the image. An absent tile gives its uniform value through the tile image's reader.
template <class TImage> TSamplerPixelOf<TImage> Tap(const TImage* image, int64_t cx, int64_t cy)
{
    // Tested in 64 bits before the narrowing to int, so a far position cannot fold back into the
    // image.
    if (cx < 0 || cy < 0 || cx >= WidthOf(image) || cy >= HeightOf(image)) return TSamplerPixelOf<TImage>{};
    return image->PixelGet(int(cx), int(cy));
}

// Remainder that is never negative: % takes the sign of v, so -1 with size 10 gives -1 and then 9.
// size must be above 0.
int64_t Wrap(int64_t v, int64_t size)
{
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

// The direct pixels holding the taps (x0 ... x0 + n - 1, y0 ... y0 + n - 1) and their stride, or null when
// they are not all inside the image or not all reachable from one buffer. A tiled image answers for taps
// within one tile; an absent tile gives its uniform value instead (uniform = true).
template <class TImage>
const TSamplerPixelOf<TImage>* TapBuffer(const TImage* image, int64_t x0, int64_t y0, int n,
                                         ptrdiff_t& stride, int64_t& bx, int64_t& by, bool& uniform,
                                         TSamplerPixelOf<TImage>& value)
{
    uniform = false;
    // With n = 4 and a width of 100, x0 = 96 still passes, as its last tap is column 99; x0 = 97
    // does not.
    if (x0 < 0 || y0 < 0 || x0 + n > WidthOf(image) || y0 + n > HeightOf(image)) return nullptr;
    if constexpr (std::is_base_of_v<CImageBase, TImage>) {
        bx = by = 0;
        return PixelBuffer(image, stride);
    } else {
        constexpr int K = TImage::kTile;
        const int64_t x1 = x0 + n - 1, y1 = y0 + n - 1;
        // Taps on both sides of a tile border have no common buffer: with n = 2, x0 = K - 1 puts
        // the second tap in the next tile. The caller then reads them singly.
        if (x0 / K != x1 / K || y0 / K != y1 / K) return nullptr;
        const int c = int(x0 / K), r = int(y0 / K);
        const auto* tile = image->GetTile(c, r, &value);
        // All taps lie in this one absent tile and are equal. Blending equal taps returns the tap,
        // so the caller can use value without any weights.
        if (!tile) {
            uniform = true;
            return nullptr;
        }
        // Keeps direct reads inside the tile's own pixels should it be smaller than K.
        if (x1 - int64_t(c) * K >= tile->Width() || y1 - int64_t(r) * K >= tile->Height()) return nullptr;
        // The tile's corner in image pixels. Callers subtract it, shifted left by 16, from the
        // position; that changes the whole part only, so the weights stay the same.
        bx = int64_t(c) * K;
        by = int64_t(r) * K;
        return PixelBuffer(tile, stride);
    }
}

} // namespace

// These overloads work out the weights from t at each call, whereas PixelGetBC looks them up in
// the table of CubicWeightsAt.
TBpp8 CBicubicFloat::Get4(TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d, float t)
{
    return Cubic4(a, b, c, d, CubicWeights(t));
}
TBpp16 CBicubicFloat::Get4(TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d, float t)
{
    return Cubic4(a, b, c, d, CubicWeights(t));
}
TBpp32 CBicubicFloat::Get4(const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d, float t)
{
    return Cubic4(a, b, c, d, CubicWeights(t));
}
TBpp64 CBicubicFloat::Get4(const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d, float t)
{
    return Cubic4(a, b, c, d, CubicWeights(t));
}

template <class TImage>
bool PixelGetAA(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    // Down to one pixel before the edge, the image still fades in. At x = -32768, y = 0 the
    // outside tap weighs 127 and the tap in column 0 weighs 128, so an 8-bit pixel of 255 there
    // gives 128.
    if (!image || x < -65536 || y < -65536) return false;
    const int64_t ix = x >> 16, iy = y >> 16;
    if (ix >= WidthOf(image) || iy >= HeightOf(image)) return false;
    ptrdiff_t stride = 0;
    int64_t bx = 0, by = 0;
    bool uniform = false;
    TSamplerPixelOf<TImage> value{};
    if (const auto* base = TapBuffer(image, ix, iy, 2, stride, bx, by, uniform, value)) {
        out = BilinearInBuffer(base, stride, x - (bx << 16), y - (by << 16));
        return true;
    }
    if (uniform) {
        out = value;
        return true;
    }
    // Reached at image edges, across tile borders or when there is no direct buffer; Tap supplies
    // 0 for whatever lies outside.
    out = BilinearBlend(BilinearWeightsAt(x, y), Tap(image, ix, iy), Tap(image, ix + 1, iy),
                        Tap(image, ix, iy + 1), Tap(image, ix + 1, iy + 1));
    return true;
}

template <class TImage>
void PixelGetAALoop(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    // An empty image must leave here, because Wrap would divide by its size.
    if (!image || WidthOf(image) <= 0 || HeightOf(image) <= 0) return;
    const int64_t w = WidthOf(image), h = HeightOf(image);
    const int64_t ix = x >> 16, iy = y >> 16;
    // Each tap is wrapped by itself, from any distance: with w = 10, ix = 9 blends columns 9 and
    // 0. The results are always in range, so PixelGet needs no test before it.
    const int c0 = int(Wrap(ix, w)), c1 = int(Wrap(ix + 1, w));
    const int r0 = int(Wrap(iy, h)), r1 = int(Wrap(iy + 1, h));
    out = BilinearBlend(BilinearWeightsAt(x, y), image->PixelGet(c0, r0), image->PixelGet(c1, r0),
                        image->PixelGet(c0, r1), image->PixelGet(c1, r1));
}

template <class TImage>
bool PixelGetBC(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out, bool wrap)
{
    using P = TSamplerPixelOf<TImage>;
    out = P{};
    // A missing image counts as a successful 0 here, unlike in PixelGetAA, which returns false.
    if (!image) return true;
    const int64_t w = WidthOf(image), h = HeightOf(image);
    const int64_t ix = x >> 16, iy = y >> 16;
    // Taps all inside need no wrapping.
    ptrdiff_t stride = 0;
    int64_t bx = 0, by = 0;
    bool uniform = false;
    P value{};
    if (const P* base = TapBuffer(image, ix - 1, iy - 1, 4, stride, bx, by, uniform, value)) {
        out = BicubicInBuffer(base, stride, x - (bx << 16), y - (by << 16));
        return true;
    }
    if (uniform) {
        out = value;
        return true;
    }
    // One shift by the image size at most; anything still outside reads 0.
    auto shift = [wrap](int64_t v, int64_t size) {
        // With size 10, -2 becomes 8 and 11 becomes 1, but -12 becomes -2, which Tap then reads as
        // 0.
        if (wrap) {
            if (v < 0)
                v += size;
            else if (v >= size)
                v -= size;
        }
        return v;
    };
    // The four rows share one horizontal fraction, so these weights are fetched once. Each row is
    // blended to a whole pixel first and the four results are blended vertically, in the same
    // order as BicubicInBuffer, which keeps both routes equal.
    const TCubicWeights wx = CubicWeightsAt(x);
    P rows[4];
    for (int j = 0; j < 4; ++j) {
        const int64_t r = shift(iy - 1 + j, h);
        P p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = Tap(image, shift(ix - 1 + i, w), r);
        rows[j] = Cubic4(p[0], p[1], p[2], p[3], wx);
    }
    out = Cubic4(rows[0], rows[1], rows[2], rows[3], CubicWeightsAt(y));
    return true;
}

// The template bodies are visible only here, so a further image type needs a line in this list and
// a matching extern one in the header.
template bool PixelGetAA<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
template bool PixelGetAA<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
template bool PixelGetAA<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&);
template bool PixelGetAA<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&);
template bool PixelGetAA<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);
template bool PixelGetAA<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);
template bool PixelGetAA<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
template bool PixelGetAA<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

// CImage64 and CImage16 are not among the repeating instantiations; calling PixelGetAALoop with
// them from another source file would fail to link.
template void PixelGetAALoop<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
template void PixelGetAALoop<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

template void PixelGetAALoop<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
template void PixelGetAALoop<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
template void PixelGetAALoop<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);

template void PixelGetAALoop<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);

template bool PixelGetBC<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&, bool);
template bool PixelGetBC<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&, bool);
template bool PixelGetBC<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&, bool);
template bool PixelGetBC<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&, bool);
template bool PixelGetBC<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&, bool);
template bool PixelGetBC<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&, bool);
template bool PixelGetBC<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&, bool);
template bool PixelGetBC<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&, bool);

} // namespace vesk
