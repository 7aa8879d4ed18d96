// Scaling of whole images into a destination rectangle, the covered-pixel average sampler and the vertical
// flip of a rectangle. The point samplers (PixelGetAA, PixelGetBC, CBicubicFloat::Get4) live in
// sampler.h and are used here.
//
// Every stretch fills the rectangle (x, y, w, h) of dst, clipped to dst, with src scaled to dst's full
// size. Whole-multiple enlargements (equal sizes included) always use the nearest pixel. Nearest and
// area average step by src size / dst size, bilinear and bicubic by (src size - 1) / (dst size - 1) so
// that the first and last destination pixels sample the first and last source pixels exactly. Steps are
// 16.16 fixed point and products of a pixel index with a step are 64-bit, so sources of 32768 pixels and
// more sample correctly.
//
// A stretch reports progress after each row but cannot be cancelled; it writes its destination without a
// lock of its own, so nobody else may write the destination (or a tile destination's tile table)
// meanwhile. The source is only read.
#pragma once

#include <cstdint>

#include "vesk/image32.h"
#include "vesk/image8.h"
#include "vesk/progress.h"
#include "vesk/rect.h"
#include "vesk/sampler.h"
#include "vesk/tile_image.h"

namespace vesk {

// Values outside 0 to 3 are kept as they are and make a stretch write nothing.
enum TStretchType : int32_t {
    StretchNearest = 0,
    StretchBilinear = 1,
    StretchBicubic = 2,
    StretchAverage = 3, // area average of the covered source pixels, for reductions
};

// True when the stretch ran (also for an empty rectangle or an unknown kind); false only for a null
// image or a source that is the destination itself.
bool Resample(CImage32* dst, const CImage32* src, int x, int y, int w, int h, TStretchType kind,
              TProgressCallback callback = nullptr);
bool ResampleTile(CImageTile32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                  TProgressCallback callback = nullptr);
bool StretchTile(CImage32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback = nullptr);
// Instantiated for CImage8 onto CImage8.
template <class TDst, class TSrc>
bool Stretch(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
             TProgressCallback callback = nullptr);

// Area average of the source pixels that destination pixel (dx, dy) covers when the destination is
// scaled by the 16.16 steps; partly covered edge pixels count by their coverage. Colour is averaged with
// alpha as the weight; a region of one alpha keeps it exactly. Nothing covered gives 0.
// For CImage32, CImage8 and CImageTile32.
template <class TImage>
void PixelGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy,
                     TSamplerPixelOf<TImage>& out);

// Mirrors the rectangle top to bottom: row rect.y + k receives what row rect.y + height - 1 - k held, rows
// of the rectangle outside the image reading as transparent. Progress after each column, not cancellable.
void UpsideDown(CImage32* image, const NRECT& rect, TProgressCallback callback = nullptr);

extern template bool Stretch<CImage8, CImage8>(CImage8*, const CImage8*, int, int, int, int, TStretchType,
                                               TProgressCallback);
extern template void PixelGetAverage<CImage32>(const CImage32*, int64_t, int64_t, int, int, TBpp32&);
extern template void PixelGetAverage<CImage8>(const CImage8*, int64_t, int64_t, int, int, TBpp8&);
extern template void PixelGetAverage<CImageTile32>(const CImageTile32*, int64_t, int64_t, int, int, TBpp32&);

} // namespace vesk
