// Where a disc or brush dab lies and how it is painted, and the anti-aliased disc fill into plain images.
// The tile fills of dabs read the same two records; fields they alone read are documented with them.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/clip.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

#include <algorithm>
#include <cstdint>

namespace vesk {

// Centre and radius in pixel coordinates of the target; pixel (px, py) covers (px, py) to (px + 1, py + 1).
struct CCirclePos
{
    double x = 0;
    double y = 0;
    double radius = 0;
};

template <class T> struct CCircleInfo
{
    using TAlpha = typename TPixelTraits<T>::TOpacity;

    T color{};
    TAlpha alpha = TPixelTraits<T>::kFull;
    bool gamma = false;
    bool antiAlias = true;
    int softEdge = 0;
    // Values below 1 are taken as 1.
    int oversample = 5;
    int stepX = 1;
    int stepY = 1;
    bool blendDA = true;
    bool screen = false;
    bool keepAlpha = false;
    bool airbrush = false;
    int airbrushKind = 0;
    double airbrushPower = 1.0;
    bool dither = false;
    bool maxBlend = false;
    bool mix = false;
    CImageTile<CImage64, 128>* source = nullptr;
    int sourceX = 0;
    int sourceY = 0;
    bool sourceKeepAlpha = false;
    CImageTile<CImage64, 128>* warp = nullptr;
    int warpMode = 0;
    int warpStrength = 0;
    CVector2<double> direction{0, 0};
};

// Largest radius (and distance of the disc's box from the image) the fixed-point arithmetic takes, and
// the largest sub-pixel grid; beyond them the fills draw nothing and return false.
constexpr double kCircleMaxRadius = 1048576.0;
constexpr int kCircleMaxOversample = 1024;

// The sub-pixel sample grid of one disc, shared by every disc and dab fill: oversample x oversample
// sub-cells per pixel visited with the strides, a sample at each sub-cell's top-left corner, inside when
// X² + Y² < rosq around the centre (cxo, cyo) on that grid. Products are 64-bit, so any radius the
// limits above allow is exact.
struct CDiscSampler
{
    int oversample = 1;
    int stepX = 1;
    int stepY = 1;
    int64_t rosq = 0;
    int64_t cxo = 0;
    int64_t cyo = 0;
    int64_t samples = 1; // samples taken per pixel
    // Set by SetGrid for the chord counts: the last sample column and row indices and the reciprocals of
    // the column and row strides and of samples (ExactDiv).
    int64_t lastColumn = 0;
    int64_t lastRow = 0;
    uint64_t stepXReciprocal = 0;
    uint64_t stepYReciprocal = 0;
    uint64_t samplesReciprocal = 0;

    // floor(v / d) from r = Reciprocal(d) whenever v x d < 2^64: with r = ceil(2^64 / d) the product
    // v x r / 2^64 exceeds v / d by v x (r d - 2^64) / (d 2^64) < v / 2^64 < 1 / d, which never reaches
    // the next integer, so the high word is the quotient. r = 0 stands for d = 1.
    static uint64_t Reciprocal(uint64_t d) { return d > 1 ? ~uint64_t(0) / d + 1 : 0; }
    static uint64_t ExactDiv(uint64_t v, uint64_t r)
    {
        return r ? uint64_t((static_cast<unsigned __int128>(v) * r) >> 64) : v;
    }

    // Grid, strides (values below 1 taken as 1) and rosq = trunc(o·radius)²; the centre is truncated
    // onto the grid. Callers keep o at most kCircleMaxOversample and the radius within kCircleMaxRadius.
    void SetGrid(int o, int sx, int sy, double radius);
    void SetCentre(double x, double y)
    {
        cxo = int64_t(oversample * x);
        cyo = int64_t(oversample * y);
    }
    // Samples of pixel (px, py) inside the disc.
    int64_t Inside(int64_t px, int64_t py) const
    {
        const int64_t x0 = oversample * px - cxo;
        const int64_t yBase = oversample * py - cyo;
        int64_t inside = 0;
        for (int sy = 0; sy < oversample; sy += stepY) {
            const int64_t y = yBase + sy;
            const int64_t limit = rosq - y * y;
            for (int sx = 0; sx < oversample; sx += stepX) {
                const int64_t x = x0 + sx;
                inside += x * x < limit ? 1 : 0;
            }
        }
        return inside;
    }
    // 0 ... 255.
    uint32_t Coverage(int64_t px, int64_t py) const { return uint32_t(Inside(px, py) * 255 / samples); }

    // The same counts from chords, for many pixels of one row: RowChords stores, for each sample row of
    // pixel row py, the largest h with h² < rosq - Y² (-1 when the row misses the disc), in SampleRows()
    // entries; InsideChords counts the sample columns of pixel px within them.
    int SampleRows() const { return (oversample - 1) / stepY + 1; }
    void RowChords(int64_t py, int64_t* chords) const;
    int64_t InsideChords(const int64_t* chords, int64_t px) const
    {
        return InsideAlong(chords, SampleRows(), oversample * px - cxo, stepX, stepXReciprocal, lastColumn);
    }
    uint32_t CoverageChords(const int64_t* chords, int64_t px) const
    {
        return uint32_t(ExactDiv(uint64_t(InsideChords(chords, px) * 255), samplesReciprocal));
    }

    // The same counts by columns, the disc being symmetric in its axes: ColumnChords stores, for each
    // sample column of pixel column px, the largest h with h² < rosq - X² (-1 when the column misses the
    // disc), in SampleColumns() entries; InsideColumnChords counts the sample rows of pixel py within them.
    // A grid with fewer sample columns than rows (the one a stroke along x gets) counts in fewer steps so.
    int SampleColumns() const { return (oversample - 1) / stepX + 1; }
    void ColumnChords(int64_t px, int64_t* chords) const;
    int64_t InsideColumnChords(const int64_t* chords, int64_t py) const
    {
        return InsideAlong(chords, SampleColumns(), oversample * py - cyo, stepY, stepYReciprocal, lastRow);
    }
    uint32_t CoverageColumnChords(const int64_t* chords, int64_t py) const
    {
        return uint32_t(ExactDiv(uint64_t(InsideColumnChords(chords, py) * 255), samplesReciprocal));
    }

private:
    // The chords of n sample lines from base on, stride apart.
    void Chords(int64_t base, int64_t stride, int n, int64_t* chords) const;

    // The samples within the n chords of one pixel whose sub-cells across the chords start at a0 and are
    // visited stride apart (reciprocal of the stride, last the last sample index): rows and columns count
    // alike, the disc being symmetric in its axes.
    int64_t InsideAlong(const int64_t* chords, int n, int64_t a0, int stride, uint64_t reciprocal,
                        int64_t last) const
    {
        const int64_t a1 = a0 + oversample - 1;
        int64_t inside = 0;
        for (int j = 0; j < n; ++j) {
            const int64_t h = chords[j];
            const int64_t lo = std::max(a0, -h), hi = std::min(a1, h);
            if (hi < lo) continue;
            if (stride == 1) {
                inside += hi - lo + 1;
            } else {
                // Both numerators lie within 0 ... oversample + stride.
                const int64_t k0 = int64_t(ExactDiv(uint64_t(lo - a0 + stride - 1), reciprocal));
                const int64_t k1 = std::min(int64_t(ExactDiv(uint64_t(hi - a0), reciprocal)), last);
                inside += k1 >= k0 ? k1 - k0 + 1 : 0;
            }
        }
        return inside;
    }
};

// The largest h with h² < limit (limit > 0), exact in 64 bits.
int64_t NDiscChord(int64_t limit);
// Division rounding toward minus infinity (d > 0).
constexpr int64_t NFloorDiv(int64_t n, int64_t d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The disc's pixel box floor(x - r) ... ceil(x + r) clipped to a width x height image. False for a
// radius of 0 or less, a non-finite position, a radius beyond kCircleMaxRadius or an empty clip.
bool NDiscBox(const CCirclePos& pos, int width, int height, TClipFillInfo& box);

// An opacity scaled by an 8-bit factor f (coverage, mask, pattern). 8-bit opacities use div255; 16-bit
// ones are divided exactly, so that a full factor keeps a full opacity (65535, not the 65533 of div255).
template <bool k16> inline uint32_t NScaleOpacity(uint32_t a, uint32_t f)
{
    if constexpr (k16)
        return a * f / 255;
    else
        return div255(a * f);
}

// False, with nothing written, for a radius of 0 or less, a disc whose box misses the image, a
// non-finite position or a disc beyond the limits above. The record is only read.
bool FillCircle8(const CCircleInfo<TBpp8>* info, CImage8* image, const CCirclePos& pos);
bool FillCircle16(const CCircleInfo<TBpp16>* info, CImage16* image, const CCirclePos& pos);
bool FillCircle32(const CCircleInfo<TBpp32>* info, CImage32* image, const CCirclePos& pos);

} // namespace vesk
