// Bilinear samples of an 8-bit image along a line of constant height, the vector road of the loops that
// resample a tip or a particle row by row when the mapping keeps the source row fixed along a destination
// row (no turn, or a half turn, with any zoom and mirror). out[k] is what PixelGetAA gives at
// (x + k dx, y) in 16.16, taps outside the image reading 0; with `halved` both coordinates are first halved
// toward zero, as the smaller level of a two-level tip reads them.
//
// It takes the road only at the AVX2 level, for an image with direct pixels no wider than
// kSampleRowMaxWidth and positions that stay well inside 32 bits; otherwise it returns false and writes
// nothing, and the caller samples with its own plain loop, which is the reference this road matches bit for
// bit.
#pragma once

#include <cstdint>

#include "vesk/image/image8.h"

namespace vesk {

constexpr int kSampleRowMaxWidth = 8192;

bool NSampleRowBilinear8(TBpp8* out, const CImage8* image, int64_t x, int64_t dx, int64_t y, int64_t n,
                         bool halved);

// Two levels of a tip in one pass: out[k] = (a (255 - m) + b m) / 255 (div255) with a the tip's sample at
// (x + k dx, y) and b the smaller level's at the halved position, as above; m at most 255.
bool NSampleRowTriLinear8(TBpp8* out, const CImage8* tip, const CImage8* half, int64_t x, int64_t dx,
                          int64_t y, int64_t n, uint32_t m);

// A tip and, when given, its next smaller level prepared once for the runs of one dab, which are those of
// the two functions above bit for bit (refused where they refuse). The tap rows of a level of at most
// kSampleRowKeptPixels pixels are kept per thread and built once for the later dabs of a stroke: each
// preparation compares the level's pixels with the ones its rows were built from, so a level changed in
// place, or another image at the same address, gets fresh rows. Larger levels build each row's taps per
// run, as the functions above do. Only the preparing thread uses it; the images stay unchanged and alive
// while it lives.
constexpr int64_t kSampleRowKeptPixels = 65536;

class CSampleRowLevels
{
public:
    CSampleRowLevels(const CImage8* tip, const CImage8* half);
    ~CSampleRowLevels();
    CSampleRowLevels(const CSampleRowLevels&) = delete;
    CSampleRowLevels& operator=(const CSampleRowLevels&) = delete;

    // NSampleRowBilinear8 of the tip.
    bool Bilinear(TBpp8* out, int64_t x, int64_t dx, int64_t y, int64_t n, bool halved) const;
    // NSampleRowTriLinear8 of the tip and the smaller level.
    bool TriLinear(TBpp8* out, int64_t x, int64_t dx, int64_t y, int64_t n, uint32_t m) const;
    // TriLinear of the same run at each of the heights ys[0 ... rows - 1], run r into out + r n: the rows
    // of an unturned dab, checked once for all of them.
    bool TriLinearRows(TBpp8* out, int64_t x, int64_t dx, const int64_t* ys, int64_t rows, int64_t n,
                       uint32_t m) const;

private:
    const CImage8* tip;
    const CImage8* half;
    void* tipRows = nullptr;
    void* halfRows = nullptr;
};

} // namespace vesk
