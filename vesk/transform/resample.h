// Scaling of whole images into a destination rectangle, the covered-pixel average sampler and the vertical
// flip of a rectangle. The point samplers (PixelGetAA, PixelGetBC, CBicubicFloat::Get4) live in
// sampler.h and are used here.
//
// Every stretch fills the rectangle (x, y, w, h) of dst, clipped to dst, with src scaled to dst's full
// size. Whole-multiple enlargements (equal sizes included) always repeat each source pixel exactly.
// Nearest and area average step by src size / dst size, bilinear and bicubic by (src size - 1) /
// (dst size - 1) so that the first and last destination pixels sample the first and last source pixels
// exactly. Steps are 16.16 fixed point and products of a pixel index with a step are 64-bit, so sources
// of 32768 pixels and more sample correctly.
//
// Every stretch reports progress after each row, on the calling thread. Stretch honours a cancel from its
// callback: it then empties the clipped rectangle (zero pixels) and returns false. Resample, ResampleTile
// and StretchTile ignore the callback's answer. A stretch writes its destination without a lock of its
// own, so nobody else may write the destination (or a tile destination's tile table) meanwhile. The
// source is only read.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/sampler.h"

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
// The plain-destination members: CImage64 from CImageTile64 or CImage64, CImage32 from CImageTile32 or
// CImage32, CImage16 from CImageTile16 or CImage16, CImage8 from CImageTile8 or CImage8, and CImage8 from
// the one-bit CImageTile1 or CImage1. One-bit sources know two rules: the area average gives the covered
// share of set pixels (0 to 255); every other kind takes the nearest pixel, 255 where it is set.
// True when the stretch ran; false for a null image, a source that is the destination, or a cancel.
template <class TDst, class TSrc>
bool Stretch(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
             TProgressCallback callback = nullptr);

// Area average of the source pixels that destination pixel (dx, dy) covers when the destination is
// scaled by the 16.16 steps; partly covered edge pixels count by their coverage. Colour is averaged with
// alpha as the weight; a region of one alpha keeps it exactly; a single-channel region of one value keeps
// it. Nothing covered gives 0. For the plain and tile images of 8, 16, 32 and 64 bits.
template <class TImage>
void PixelGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy,
                     TSamplerPixelOf<TImage>& out);
// PixelGetAverage of the n destination pixels (dx, dy) to (dx + n - 1, dy) into out, in one pass over the
// source rows they share.
template <class TImage>
void RowGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy, int n,
                   TSamplerPixelOf<TImage>* out);

// Mirrors the rectangle top to bottom: row rect.y + k receives what row rect.y + height - 1 - k held, rows
// of the rectangle outside the image reading as transparent. Progress after each column, not cancellable.
void UpsideDown(CImage32* image, const NRECT& rect, TProgressCallback callback = nullptr);

#define VESK_STRETCH_MEMBER(D, S)                                                                            \
    extern template bool Stretch<D, S>(D*, const S*, int, int, int, int, TStretchType, TProgressCallback);
VESK_STRETCH_MEMBER(CImage64, CImageTile64)
VESK_STRETCH_MEMBER(CImage64, CImage64)
VESK_STRETCH_MEMBER(CImage32, CImageTile32)
VESK_STRETCH_MEMBER(CImage32, CImage32)
VESK_STRETCH_MEMBER(CImage16, CImageTile16)
VESK_STRETCH_MEMBER(CImage16, CImage16)
VESK_STRETCH_MEMBER(CImage8, CImageTile8)
VESK_STRETCH_MEMBER(CImage8, CImage8)
VESK_STRETCH_MEMBER(CImage8, CImageTile1)
VESK_STRETCH_MEMBER(CImage8, CImage1)
#undef VESK_STRETCH_MEMBER

#define VESK_AVERAGE_OF(I)                                                                                   \
    extern template void PixelGetAverage<I>(const I*, int64_t, int64_t, int, int, TSamplerPixelOf<I>&);      \
    extern template void RowGetAverage<I>(const I*, int64_t, int64_t, int, int, int, TSamplerPixelOf<I>*);
VESK_AVERAGE_OF(CImage64)
VESK_AVERAGE_OF(CImage32)
VESK_AVERAGE_OF(CImage16)
VESK_AVERAGE_OF(CImage8)
VESK_AVERAGE_OF(CImageTile64)
VESK_AVERAGE_OF(CImageTile32)
VESK_AVERAGE_OF(CImageTile16)
VESK_AVERAGE_OF(CImageTile8)
#undef VESK_AVERAGE_OF

} // namespace vesk
