// Square grow and shrink of 8- and 1-bit masks in tile images, as two separable passes (rows, then
// columns) spread over the task runner one chunk of tiles per job.
//
//   Extend       every pixel becomes the largest value of the (2r + 1)^2 square around it; outside
//                pixels take no part.
//   ExtendCross  the largest value of the plus-shaped cross with arms of r pixels.
//   Shrink       the smallest value of the square; outside pixels count as 0, so masks also shrink away
//                from the image edges.
//   Shrink2      the smallest value of the square cut to the image: the edges do not erode.
//
// A negative radius counts as 0. The whole-image operations work on temporaries and replace the image
// only when done: false, with the image and its edit counts unchanged, when the progress callback refused
// or memory ran out. The result does not depend on the number of workers.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

namespace vesk {

bool Extend(CImageTile8* image, int radius, TProgressCallback callback = nullptr);
bool Extend(CImageTile1* image, int radius, TProgressCallback callback = nullptr);
bool ExtendCross(CImageTile8* image, int radius, TProgressCallback callback = nullptr);
bool ExtendCross(CImageTile1* image, int radius, TProgressCallback callback = nullptr);
bool Shrink(CImageTile8* image, int radius, TProgressCallback callback = nullptr);
bool Shrink(CImageTile1* image, int radius, TProgressCallback callback = nullptr);
bool Shrink2(CImageTile8* image, int radius, TProgressCallback callback = nullptr);
bool Shrink2(CImageTile1* image, int radius, TProgressCallback callback = nullptr);
// The flat form: false, with the image unchanged, when memory was refused.
bool Extend(CImage8* image, int radius);

// The single passes: destination takes the source's size and becomes the row-wise (Pass1) or column-wise
// (Pass2) extreme over 2r + 1 pixels of the source, which is left as it is. False when cancelled (the
// destination is then partly computed) or when memory was refused.
#define VESK_MORPH_PASSES(TImage)                                                                            \
    bool ExtendPass1(const TImage* source, TImage* destination, int radius, TProgressCallback callback);     \
    bool ExtendPass2(const TImage* source, TImage* destination, int radius, TProgressCallback callback);     \
    bool ShrinkPass1(const TImage* source, TImage* destination, int radius, TProgressCallback callback);     \
    bool ShrinkPass2(const TImage* source, TImage* destination, int radius, TProgressCallback callback);     \
    bool Shrink2Pass1(const TImage* source, TImage* destination, int radius, TProgressCallback callback);    \
    bool Shrink2Pass2(const TImage* source, TImage* destination, int radius, TProgressCallback callback);    \
    /* One destination tile (column, row) of a pass, computed from the source; the destination tile must */  \
    /* exist (nothing happens otherwise), so that workers never change the grid. */                          \
    void ExtendRows(int column, int row, const TImage* source, TImage* destination, int radius);             \
    void ExtendColumns(int column, int row, const TImage* source, TImage* destination, int radius);          \
    void ShrinkRows(int column, int row, const TImage* source, TImage* destination, int radius);             \
    void ShrinkColumns(int column, int row, const TImage* source, TImage* destination, int radius);          \
    void Shrink2Rows(int column, int row, const TImage* source, TImage* destination, int radius);            \
    void Shrink2Columns(int column, int row, const TImage* source, TImage* destination, int radius);
VESK_MORPH_PASSES(CImageTile8)
VESK_MORPH_PASSES(CImageTile1)
#undef VESK_MORPH_PASSES

// Task record of a single-tile job: kind 1 a row job, 0 a column job.
template <class TImage> struct TMorphJob
{
    uint8_t kind = 1;
    const TImage* source = nullptr;
    TImage* destination = nullptr;
    int32_t column = 0;
    int32_t row = 0;
    int32_t radius = 0;
};

// Task workers over TMorphJob records, for callers that schedule single tiles themselves (their
// destination tiles created beforehand).
template <class TImage> struct CShrinkThread
{
    static void Func(void* task);
    static void ShrinkRows(int c, int r, const TImage* s, TImage* d, int n)
    {
        vesk::ShrinkRows(c, r, s, d, n);
    }
    static void ShrinkColumns(int c, int r, const TImage* s, TImage* d, int n)
    {
        vesk::ShrinkColumns(c, r, s, d, n);
    }
};
template <class TImage> struct CShrinkThread2
{
    static void Func(void* task);
};
template <class TImage> struct CExtendThread
{
    static void Func(void* task);
};

extern template struct CShrinkThread<CImageTile8>;
extern template struct CShrinkThread<CImageTile1>;
extern template struct CShrinkThread2<CImageTile8>;
extern template struct CShrinkThread2<CImageTile1>;
extern template struct CExtendThread<CImageTile8>;
extern template struct CExtendThread<CImageTile1>;

} // namespace vesk
