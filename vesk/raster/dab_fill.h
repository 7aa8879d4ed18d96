// Round brush dabs painted row by row into tile images, through an optional 8-bit mask tile image laid over
// the canvas and an optional repeating pattern: the per-dab line record, the row fill of every depth, the
// single-thread dab fill and the driver that splits large dabs into row bands over worker threads.
//
// Threads. A row fill touches only its own row and only reads the line record, the mask and the pattern,
// so several workers may fill different rows of one dab at once, each with its own line record. The
// multi-threaded driver first lets its workers find the tiles the dab changes, creates those on the calling
// thread and advances the tile counts itself, so that its workers only write pixels of existing tiles and
// never touch the counts.
#pragma once

#include "vesk/blend/radial_density.h"
#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/image/clip.h"
#include "vesk/image/image1.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/disc_fill.h"

#include <atomic>
#include <cstdint>

namespace vesk {

// Composite over of a dab colour at opacity b (0 ... 255) onto a colour pixel, the alpha updated. Channels
// equal to the colour's keep their value where the weighted mean would round.
inline void NDabCompositeOver(TBpp32* d, const TBpp32& c, uint32_t b)
{
    const uint32_t da = d->a, ca = c.a;
    if (da == 0) {
        *d = c;
        if (b < 255) d->a = uint8_t(div255(b * ca));
        return;
    }
    if (ca == 255 && b == 255) {
        *d = c;
        return;
    }
    const uint32_t bc = b * ca;
    const uint32_t e = div255(bc);
    if (da == 255) {
        d->b = uint8_t(div255(d->b * (255 - e) + c.b * e));
        d->g = uint8_t(div255(d->g * (255 - e) + c.g * e));
        d->r = uint8_t(div255(d->r * (255 - e) + c.r * e));
        return;
    }
    const uint32_t n = 255 * da + bc - e * da;
    if (n == 0) return;
    const uint32_t w = (255 - e) * da;
    if (d->b != c.b) d->b = uint8_t((d->b * w + c.b * bc) / n);
    if (d->g != c.g) d->g = uint8_t((d->g * w + c.g * bc) / n);
    if (d->r != c.r) d->r = uint8_t((d->r * w + c.r * bc) / n);
    d->a = uint8_t(div255(n));
}

// Composite over of one deep colour, the alpha updated: PixelSetFastDA_Inline bit for bit. Runs of
// pixels with the same alpha share one set of weights, and the divisions by the new alpha go through one
// reciprocal with an exact correction.
class CDabOver64
{
public:
    explicit CDabOver64(const TBpp64& colour) : s(colour) {}

    void Apply(TBpp64* d, uint32_t b)
    {
        const uint64_t op = b < 65535 ? b : 65535;
        const uint64_t da = d->a;
        if (da == 0) {
            *d = s;
            if (op != 65535) d->a = uint16_t(div65535_64(uint64_t(s.a) * op));
            return;
        }
        if (s.a == 65535 && op == 65535) {
            *d = s;
            return;
        }
        if (op != cachedOp) {
            cachedOp = op;
            x = uint64_t(s.a) * op;
            w = div65535_64(x);
            cachedDa = ~uint64_t(0);
        }
        if (da == 65535) {
            const uint64_t k = 65535 - w;
            d->b = uint16_t(div65535_64(d->b * k + s.b * w));
            d->g = uint16_t(div65535_64(d->g * k + s.g * w));
            d->r = uint16_t(div65535_64(d->r * k + s.r * w));
            return;
        }
        if (da != cachedDa) {
            cachedDa = da;
            ra = div65535_64(x + da * 65535 - w * da);
            m = div65535_64(da * (65535 - w));
            inv = ra ? 1.0 / double(ra) : 0.0;
        }
        if (ra == 0) return;
        if (d->b != s.b) d->b = Quotient(m * d->b + w * s.b);
        if (d->g != s.g) d->g = Quotient(m * d->g + w * s.g);
        if (d->r != s.r) d->r = Quotient(m * d->r + w * s.r);
        d->a = uint16_t(ra);
    }

private:
    // n < 2^34, so the product is within one of n / ra and one step makes it exact.
    uint16_t Quotient(uint64_t n) const
    {
        uint64_t q = uint64_t(double(n) * inv);
        if (q * ra > n)
            --q;
        else if ((q + 1) * ra <= n)
            ++q;
        return uint16_t(q);
    }

    TBpp64 s;
    uint64_t cachedOp = ~uint64_t(0);
    uint64_t x = 0, w = 0;
    uint64_t cachedDa = ~uint64_t(0);
    uint64_t ra = 0, m = 0;
    double inv = 0;
};

// CDabOver64::Apply over count pixels at opacity b (1 ... 65535) or, with a mask row, at alpha x m / 255
// per pixel (pixels of mask value 0 or opacity 0 left alone), eight pixels at a time. False, with nothing
// written, where the processor lacks the vector instructions: the caller then composites pixel by pixel.
bool NDabOverSpan(TBpp64* d, const TBpp64& colour, uint32_t b, const TBpp8* mask, uint32_t alpha, int count);

// The mixing write of deep colour at opacity b (0 ... 65535): the colour composites over as by the
// destination-alpha blend, while the alpha moves from the pixel's towards the colour's by b instead of
// accumulating.
inline void NDabMix(TBpp64* d, const TBpp64& c, uint32_t b)
{
    const uint64_t da = d->a;
    const uint64_t g = uint64_t(c.a) * b;
    if (da == 0) {
        *d = c;
        if (b < 65535) d->a = uint16_t(div65535_64(g));
        return;
    }
    const uint64_t e = div65535_64(g);
    uint64_t k = 65535 * da + g + 1 - e * da;
    k += k >> 16;
    if (k < 65536) return;
    const uint64_t n = k >> 16;
    const uint64_t m = div65535_64((65535 - e) * da);
    if (d->b != c.b) d->b = uint16_t((d->b * m + c.b * e) / n);
    if (d->g != c.g) d->g = uint16_t((d->g * m + c.g * e) / n);
    if (d->r != c.r) d->r = uint16_t((d->r * m + c.r * e) / n);
    const uint64_t h = g + 1 + (65535 - uint64_t(b)) * da;
    d->a = uint16_t((h + (h >> 16)) >> 16);
}

// A dab's mask and pattern. The span fill reads tile, x, y and pattern; the per-tile fills read the
// pattern's mode, strength and offset too. Callers without a pattern set mode 1 and strength 255.
template <class TTile> struct CMaskTexture
{
    const TTile* tile = nullptr; // mask laid over the canvas; null means no mask
    int x = 0;                   // added to a canvas position to find its mask pixel
    int y = 0;
    const CImage8* pattern = nullptr; // repeating pattern multiplied into the opacity; null means none
    int patternMode = 1;              // 0 blend, 1 subtract, 2 multiply
    int patternStrength = 255;        // 0 ... 255
    int patternX = 0;
    int patternY = 0;
};

using CDabMask = CMaskTexture<CImageTile8>;

// The address of mask pixel (x, y) inside its tile, or null for an absent tile, in which case *value
// receives the tile's uniform value (0 outside the image). A read: no count advances.
const TBpp8* PixelAddressOrValue(const CImageTile8& mask, int x, int y, TBpp8* value);

// The fixed-point constants of one dab, built once per dab (or per worker) by Init; the per-row fields are
// set before each row. Lengths are in eighths of a pixel. Not copyable: it owns the airbrush table.
template <class T> struct CFillLineInfo : CDiscSampler
{
    double x = 0;
    double y = 0;
    double radius = 0;
    int64_t cx8 = 0; // trunc(8 x), trunc(8 y)
    int64_t cy8 = 0;
    int64_t rowDx = 0; // left edge of the row's first pixel relative to cx8
    int64_t rowDy = 0; // top edge of the row relative to cy8
    int maskX = 0;     // mask position of the row's first pixel
    int maskY = 0;
    int64_t r8sq = 0;     // trunc(8 r)²
    int64_t inner8sq = 0; // trunc(8 (r - 2))² above radius 2: a top-left corner within it is wholly inside
    bool maxBlend = false;
    int64_t maxValue = 0; // color x alpha / full, truncated: the value a max-blend dab raises pixels to
    bool small = false;   // radius 3 or less: every pixel is sub-sampled
    T color{};
    CAirBrushTable airbrushTable; // built only for airbrush dabs
    int64_t tableScale = 0;       // trunc(4 r)
    int64_t tableSize = 0;        // entries of airbrushTable
    const CCircleInfo<T>* info = nullptr;
    const TClipFillInfo* rect = nullptr; // the clipped box; rows run from its x over its width
    // Set by the multi-threaded driver: the tiles the dab changes exist and their counts are the driver's,
    // so the rows only address them and pass over absent ones.
    bool shared = false;
    // Set by the drivers for a pass that writes nothing and only finds which tiles the dab reaches: the
    // entry of tile (c, r), at (r - reachRow) x reachCols + c - reachCol, becomes 1 for an absent tile
    // whose uniform value a write would change visibly and 2 for a present tile. Several bands may mark
    // one tile row.
    std::atomic<uint8_t>* reach = nullptr;
    int reachCol = 0;
    int reachRow = 0;
    int reachCols = 0;
    // Forces the pixel-by-pixel form over the whole box, against which the span form of the interior (eight
    // pixels at a time where the processor allows) and the skipped ends of each row are checked.
    bool plain = false;

    CFillLineInfo() = default;
    CFillLineInfo(const CFillLineInfo&) = delete;
    CFillLineInfo& operator=(const CFillLineInfo&) = delete;

    // False when the record is missing, the grid is beyond kCircleMaxOversample or the airbrush table
    // could not be allocated.
    bool Init(const CCircleInfo<T>* paint, const TClipFillInfo* box, double cx, double cy, double r);
    // The per-row fields of row y.
    void SetRow(int y, const CMaskTexture<CImageTile8>& mask);
};

// One row y of the dab's box. An absent destination tile is created when a pixel write would first change
// its uniform value visibly (a transparent value that stays transparent counts as unchanged); a tile that
// cannot be created ends the row there. The 32-bit and 1-bit fills ignore the pattern. Every depth N:
//   FillLineTile(CImageTile<CImageN, 128>*, const CImageTile8* mask, const CImage8* pattern,
//                CFillLineInfo<TBppN>&, int y)
#define VESK_DAB_FILL_LINE(n, P, I)                                                                          \
    void FillLineTile(CImageTile<I, 128>* image, const CImageTile8* mask, const CImage8* pattern,            \
                      CFillLineInfo<P>& line, int y);
VESK_FOR_EACH_DEPTH(VESK_DAB_FILL_LINE)
#undef VESK_DAB_FILL_LINE
// Mixes colour and alpha towards the dab colour; dither is not read.
void FillLineTileMix(CImageTile<CImage64, 128>* image, const CImageTile8* mask, const CImage8* pattern,
                     CFillLineInfo<TBpp64>& line, int y);

// One dab on the calling thread. False, with nothing written, for a radius of 0 or less, a box outside the
// image or a line record that could not be built. Every depth N:
//   FillCircleTiled(const CCircleInfo<TBppN>*, CImageTile<CImageN, 128>*, const CCirclePos&,
//                   const CMaskTexture<CImageTile8>&)
#define VESK_DAB_FILL(n, P, I)                                                                               \
    bool FillCircleTiled(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,       \
                         const CMaskTexture<CImageTile8>& mask);
VESK_FOR_EACH_DEPTH(VESK_DAB_FILL)
#undef VESK_DAB_FILL
// The aliased disc of a 1-bit image without a mask: whole-row spans set to the colour's bit.
bool FillCircleTiled(const CCircleInfo<TBpp1>* info, CImageTile<CImage1, 128>* image, const CCirclePos& pos);
bool FillCircleMixTiled(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                        const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask);

// Large dabs (radius 256 or more) are split into row bands over worker threads.
bool UseFillCircleMT(const CCirclePos& pos);

// Chooses FillCircle_MT for large dabs and FillCircleTiled otherwise; the result is the chosen call's.
// Every depth N, with FillCircleTiled's parameters:
//   FillCircle_Auto(const CCircleInfo<TBppN>*, CImageTile<CImageN, 128>*, pos, mask)
#define VESK_DAB_FILL_AUTO(n, P, I)                                                                          \
    bool FillCircle_Auto(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,       \
                         const CMaskTexture<CImageTile8>& mask);
VESK_FOR_EACH_DEPTH(VESK_DAB_FILL_AUTO)
#undef VESK_DAB_FILL_AUTO
bool FillCircleMix_Auto(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                        const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask);

// The dab split into up to 8 row bands (NProperThread(8)) run through NRunWarp; the result equals the
// single-thread fill bit for bit. False as FillCircleTiled. Every depth N, with FillCircleTiled's
// parameters:
//   FillCircle_MT(const CCircleInfo<TBppN>*, CImageTile<CImageN, 128>*, pos, mask)
#define VESK_DAB_FILL_MT(n, P, I)                                                                            \
    bool FillCircle_MT(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,         \
                       const CMaskTexture<CImageTile8>& mask);
VESK_FOR_EACH_DEPTH(VESK_DAB_FILL_MT)
#undef VESK_DAB_FILL_MT
bool FillCircleMix_MT(const CCircleInfo<TBpp64>* info, CImageTile<CImage64, 128>* image,
                      const CCirclePos& pos, const CMaskTexture<CImageTile8>& mask);

// One band of rows [firstRow, endRow) of a multi-threaded dab.
template <class TImage> struct TFillCircleWork
{
    using P = typename TImage::P;
    CFillLineInfo<P>* line = nullptr;
    TImage* image = nullptr;
    const CMaskTexture<CImageTile8>* mask = nullptr;
    int firstRow = 0;
    int endRow = 0;
};

// Worker functions of the bands: item is a TFillCircleWork of the image type; index and count are not
// read.
template <class TImage, bool kMix> class CFillCircleThread
{
public:
    static void Func(void* item, int32_t index, int32_t count);
};
// CFillCircleNThread for every depth N, and the mixing CFillCircleMix64Thread.
#define VESK_DAB_FILL_THREAD(n, P, I)                                                                        \
    using CFillCircle##n##Thread = CFillCircleThread<CImageTile<I, 128>, false>;
VESK_FOR_EACH_DEPTH(VESK_DAB_FILL_THREAD)
#undef VESK_DAB_FILL_THREAD
using CFillCircleMix64Thread = CFillCircleThread<CImageTile<CImage64, 128>, true>;

} // namespace vesk
