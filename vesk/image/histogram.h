// Level histograms of images and tile images, and their drawing into a small colour image.
//
// A histogram is 256 unsigned 64-bit counters indexed by an 8-bit level, owned and cleared by the caller;
// the counting functions only add to it, so several images can be counted into one. The combined form
// counts red, green and blue of a colour pixel into the same counters (the single level of an 8-bit
// pixel); the channel form counts each channel into its own histogram. Deep pixels count by the high byte
// of each channel. Colour pixels with alpha 0 are not counted; all others count by their stored colour.
//
// Counting only reads the image (under its pixel lock when pageable memory is on). One histogram must not
// be filled by two threads at once.
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

constexpr int kHistogramBins = 256;

// Each histogram pointer addresses kHistogramBins counters. A null image or histogram counts nothing.
void GetHistBuf(uint64_t* hist, const CImage64* image);
void GetHistBuf(uint64_t* hist, const CImage32* image);
void GetHistBuf(uint64_t* hist, const CImage8* image);
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImage64* image);
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImage32* image);
void GetHistBuf(uint64_t* hist, const CImageTile64* image);
void GetHistBuf(uint64_t* hist, const CImageTile32* image);
void GetHistBuf(uint64_t* hist, const CImageTile8* image);
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImageTile64* image);
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImageTile32* image);

// Clears `all` (only that one), then counts every pixel, transparent ones included, into it and into the
// three channel histograms; *mean receives the average over all pixels of (red + green + blue) / 3.
void GetHistogramAll(const CImage32* image, uint64_t* all, uint64_t* red, uint64_t* green, uint64_t* blue,
                     double* mean);

// Bars of `bar` on `back`, column x showing bin floor(x / width * 256), bars growing up from the bottom
// row; the largest bin fills its column, an empty one still shows its bottom pixel. `scale` multiplies
// the bar heights. Columns whose bin lies below lo or above hi are dimmed with grey.
void DrawHistogram(const uint64_t* hist, CImage32* image, double scale, TBpp32 bar, TBpp32 back, int lo,
                   int hi);
// The three channel histograms as additive red, green and blue bars on dark grey, against the largest
// counter of all three; dimmed as above.
void DrawHistogram(const uint64_t* red, const uint64_t* green, const uint64_t* blue, CImage32* image,
                   double scale, int lo, int hi);
// n bins, one column per bin from the left, blended onto the image as it is (no clearing). Mode 0 scales
// the bars against the average count (half height at the average), mode 1 against the largest (0.8 of
// the height); any other mode draws only the bottom pixel of each non-empty bin.
void DrawHistogram(const uint64_t* hist, int n, CImage32* image, TBpp32 colour, uint8_t opacity, int mode);

} // namespace vesk
