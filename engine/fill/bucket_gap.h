// The gap-closing region finder of the bucket and the wand. Its input is a density image (255 where the
// reference differs from the value under the seed: a line or other barrier, 0 where it matches); its
// output a mask with 255 on the area enclosed around the seed, as if every opening in the barriers up to
// twice the gap width were drawn shut, while the area still reaches up to the lines and into the openings.
//
// Two stages. Prepare closes the density with a square window of the gap width, floods the closed picture
// from the seed, and derives the closed image (where the fill may go: the closed barriers one pixel
// thicker, joined with the region and shrunk by one) and the bank image (the crevices that a closing of
// radius 2 adds next to the region). The two-phase flood then spreads through open pixels inside the
// closed image, stopping in front of bank pixels, and afterwards fills the bank pixels connected to where
// it stopped. Everything runs on the calling thread, except the morphology passes, which use the task
// runner. The bucket's reference densities (bucket_reference.h) are members of the same class.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fill/bucket_flood.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;
class NMemHandle;

// Plain byte rows of an 8-bit tile image, fetched 64 rows at a time on first use (one buffer of tile
// columns x 128 bytes per row, pageable image memory). The image must outlive the cache and not change
// while it is in use.
class CBucketLineCache
{
public:
    explicit CBucketLineCache(const CImageTile8& image);
    ~CBucketLineCache();
    CBucketLineCache(const CBucketLineCache&) = delete;
    CBucketLineCache& operator=(const CBucketLineCache&) = delete;

    const CImageTile8& Image() const { return image; }
    // The row's bytes (column x at [x]), or null for a row outside the image or one whose buffer could
    // not be allocated. Valid until the cache is destroyed.
    const uint8_t* Line(int row);

private:
    struct TRow
    {
        NMemHandle* handle = nullptr;
        const uint8_t* data = nullptr;
    };
    void CacheBlock(int row);

    const CImageTile8& image;
    std::vector<TRow> lines;
};

// Scanline flood over the rows of a line cache: R receives value on the 4-connected area around (x, y)
// whose source values are within the tolerance of the seed's (|u - s| <= tolerance). With a clip only its
// rows and columns are entered. With an area limit the flood stops, returning false, once the bounding
// rectangle of its spans holds that many pixels (R keeps what was written). False also when the seed is
// outside the image or its row has no buffer; a row without a buffer counts as holding no open pixel.
bool BucketFloodLines(CBucketLineCache& source, CImageTile8& region, int x, int y, int value, int tolerance,
                      const NRECT* clip, const int64_t* areaLimit);

// The two-phase flood over density D, bank B and closed C into output O (a non-zero pixel of O counts as
// filled already). Phase 1 spreads through the pixels whose density equals the seed's, inside C; a scan
// stops at a zero of C (leak) and in front of a bank pixel, which is deferred; phase 2 fills the pixels
// of bank value 255 connected to the deferred ones (each write adds one to count1). edge: the fill
// touched the border. False, with nothing written, when the seed lies outside D.
bool BucketFloodLeak(const CImageTile8& density, CImageTile8& out, const CImageTile8& bank,
                     const CImageTile8& closed, int x, int y, int value, const NRECT* clip,
                     CBucketResult& result);

class CDovidBucketLeak
{
public:
    // Gap closing (bucket_gap.cpp)
    // The whole finder: Prepare, then the two-phase flood into out, then the density is emptied. False
    // at once for a gap below 1 (density and out untouched); false when the seed lies outside the
    // density or memory ran out on the way (out untouched). The density is emptied in both latter cases.
    static bool Bucket(int x, int y, const NRECT* clip, CImageTile8& density, CImageTile8& out, int gap);
    // Builds the closed and bank images of a density for a seed. False when memory ran out (closed and
    // bank then hold nothing usable).
    static bool Prepare(int x, int y, const CImageTile8& density, CImageTile8& closed, CImageTile8& bank,
                        int gap);
    // Bank = (density closed by radius, kept only on tiles within one tile of the region) minus density.
    // The region is emptied. debug dumps the steps through the debug images. False when memory ran out.
    static bool GetBank(const CImageTile8& density, CImageTile8& region, CImageTile8& bank, int radius,
                        bool debug);
    // Only the two-phase flood, over closed and bank images the caller made.
    static bool BucketLasso(int x, int y, const NRECT* clip, const CImageTile8& density,
                            const CImageTile8& closed, const CImageTile8& bank, CImageTile8& out,
                            CBucketResult& result);
    // The 1-bit gaps of a line image: what a closing of radius r adds to it (the plugs of openings up to
    // 2r wide, filled notches). False when memory ran out.
    static bool PrepareLasso(const CImageTile1& lines, CImageTile1& gaps, int r);

    // Reference density (bucket_reference.cpp)
    // The comparison family: for every pixel of the source that differs from the seed's value (the source
    // pixel at (x, y), 0 outside) by the depth's rule, the density gets 255; other pixels keep their value.
    // Uniform source tiles are settled with one comparison by the same rule. The density must be at least
    // the source's size. False when memory for a density tile was refused.
    //   64-bit: BucketColorDiffers of TBpp64; 32-bit: of TBpp32; 16-bit (mask): |p - s| > 256 t;
    //   8-bit: |p - s| > t; 1-bit: the bits differ.
    static bool LayerDif64(const CImageTile64* source, CImageTile8& density, int x, int y, int t);
    static bool LayerDif32(const CImageTile32* source, CImageTile8& density, int x, int y, int t);
    static bool LayerDif16(const CImageTile16* source, CImageTile8& density, int x, int y, int t);
    static bool LayerDif8(const CImageTile8* source, CImageTile8& density, int x, int y, int t);
    static bool LayerDif1(const CImageTile1* source, CImageTile8& density, int x, int y);
    // The composited canvas's density around (x, y): exact within one tile of the plain flood's area when
    // that area's bounding rectangle stays below 4,194,304 pixels, else over the whole canvas. False when
    // memory ran out.
    static bool GetCanvasDensity(CDovidEngine* engine, CImageTile8& density, int x, int y, int t);
    // The edited layer's (or its mask's) density, placed on the canvas grid; kinds without pixels give
    // no barrier. False when memory ran out.
    static bool GetLayerDensity(CDovidLayer* layer, CImageTile8& density, int x, int y, int t);
    // The canvas density of the control's bucket tolerance through Bucket with its gap width.
    static bool GetCanvas(CDovidEvent* event, int x, int y, CImageTile8& out, const NRECT* clip);
    // Gap-closing bucket entry points: find the area, fill the layer (or its mask) through it with one
    // undo step, and OR it into the accumulation image (may be null). True when the layer was filled.
    static bool GetCanvas(CDovidEvent* event, int x, int y, TBpp32 color, CDovidLayer* layer,
                          const NRECT* clip, CImageTile8* accumulation);
    static bool GetLayer(CDovidEvent* event, int x, int y, TBpp32 color, CDovidLayer* layer,
                         const NRECT* clip, CImageTile8* accumulation);
    // The same chain on a bare tile image, without clip.
    static bool Get32(const CImageTile32* source, int x, int y, CImageTile8& out, int t, int gap);
    static bool Get1(const CImageTile1* source, int x, int y, CImageTile8& out, int gap);
};

} // namespace vesk
