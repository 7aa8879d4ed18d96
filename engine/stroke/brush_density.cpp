/*
 * Keeps the sparse working images of a brush stroke at one common size and fills them on demand
 * from the layer being painted. Sizing is all or nothing for the document-sized set: a refusal or
 * an exception part way empties every buffer. The AddDirty methods take a rectangle in document
 * pixels, ask a dirty map which 128-pixel tiles it has not handed out yet, and copy or blur just
 * those from the target, shifted by the layer offset. The maps are therefore state shared between
 * calls, and ClearDirtyDensity has to run before the same tiles can be fetched again.
 */
#include "engine/stroke/brush_density.h"

#include "engine/base/dovid_log.h"
#include "engine/filter/box_blur.h"
#include "engine/stroke/stroke_engine.h"

#include <random>
#include <stdexcept>
#include <string>

namespace vesk {

namespace {

// Ties a log block to a scope, so End runs on a break, a return or an exception as well. Copying
// is deleted because a second destructor would end a block that was begun once.
class LogBlock
{
public:
    explicit LogBlock(const std::string& name) { CDovidLog::Begin(name); }
    ~LogBlock() { CDovidLog::End(); }
    LogBlock(const LogBlock&) = delete;
    LogBlock& operator=(const LogBlock&) = delete;
};

// Writes a message as a block that is closed at once, leaving the nesting of the surrounding
// blocks as it was.
void LogEmptyBlock(const std::string& name)
{
    CDovidLog::Begin(name);
    CDovidLog::End();
}

// Counts the tiles that hold pixels, not the image area: with 3 of 10 table entries set, the
// result is 3 tiles' worth of bytes. An image without a tile table counts as 0.
template <class TImage> size_t TileBytes(const TImage& image)
{
    size_t n = 0;
    if (image.tiles)
        for (int i = 0; i < image.tileCount; ++i)
            if (image.tiles[i]) ++n;
    return n * size_t(TImage::kRunBytes) * size_t(TImage::kTile);
}

// Equal dimensions are not enough; the tile table must exist too.
template <class TImage> bool SameSize(const TImage& image, int w, int h)
{
    return image.tiles && image.width == w && image.height == h;
}

} // namespace

CDovidBrushDensity::CDovidBrushDensity(int w, int h)
{
    // The Gaussian buffers start at the same size but are tried only once the document-sized set
    // has been accepted.
    if (ResizeDensity(w, h)) ResizeGauss(w, h);
}

void CDovidBrushDensity::EmptyAll()
{
    const auto empty = [](auto& image) { image.Resize(0, 0); };
    empty(dens8);
    empty(dens32);
    empty(edgeA);
    empty(edgeB);
    empty(liqA);
    empty(liqB);
    for (int i = 0; i < kStrokeLayers; ++i) {
        empty(densU16[i]);
        empty(densU64[i]);
    }
    empty(densUG);
    empty(uni1);
    empty(uni8);
    empty(uni16);
    empty(uni32);
    empty(uni64);
    empty(gauss64);
    empty(gauss32);
    empty(gauss8);
}

// Each group runs only while ok holds, so the first refusal skips the rest. If densU16[1] refuses,
// "Dens16 Failed: 1" is logged, the loop breaks, DensUG, Uni and Liq are skipped, and EmptyAll
// also drops what had already been sized.
bool CDovidBrushDensity::ResizeDensity(int w, int h)
{
    bool ok = true;
    try {
        {
            LogBlock block("Dens");
            ok = dens8.Resize(w, h) && dens32.Resize(w, h);
        }
        if (ok) {
            LogBlock block("Edge");
            ok = edgeA.Resize(w, h) && edgeB.Resize(w, h);
        }
        if (ok) {
            LogBlock block("DensU");
            for (int i = 0; ok && i < kStrokeLayers; ++i) {
                const std::string n = std::to_string(i);
                LogBlock layer("DensU " + n);
                ok = densU16[i].Resize(w, h);
                LogEmptyBlock((ok ? "Dens16 Success: " : "Dens16 Failed: ") + n);
                if (!ok) break;
                // This inner handler exists to log the message while the layer's block is still
                // open; the rethrow then reaches the outer handler, which does the emptying.
                // Exceptions of other types, std::bad_alloc for one, skip this log line but are
                // still cleaned up below.
                try {
                    ok = densU64[i].Resize(w, h);
                } catch (const std::runtime_error& e) {
                    LogEmptyBlock("Dens64 Failed with runtime error: " + std::string(e.what()));
                    throw;
                }
                if (!ok) LogEmptyBlock("Dens64 Failed: " + n);
            }
        }
        if (ok) {
            LogBlock block("DensUG");
            ok = densUG.Resize(w, h);
        }
        if (ok) {
            LogBlock block("Uni");
            ok = uni1.Resize(w, h) && uni8.Resize(w, h) && uni16.Resize(w, h) && uni32.Resize(w, h) &&
                 uni64.Resize(w, h);
        }
        // Testing liqA alone is enough because this function and EmptyAll give both images of the
        // pair the same size.
        if (ok && !SameSize(liqA, w, h)) {
            LogBlock block("Liq");
            ok = liqA.Resize(w, h) && liqB.Resize(w, h);
        }
    } catch (...) {
        EmptyAll();
        throw;
    }
    if (!ok) EmptyAll();
    return ok;
}

// A refusal here resets the three Gaussian buffers and leaves the document-sized ones untouched.
bool CDovidBrushDensity::ResizeGauss(int w, int h)
{
    if (gauss64.Resize(w, h) && gauss32.Resize(w, h) && gauss8.Resize(w, h)) return true;
    gauss64.Resize(0, 0);
    gauss32.Resize(0, 0);
    gauss8.Resize(0, 0);
    return false;
}

void CDovidBrushDensity::ClearDensity(bool edge, bool liquify)
{
    dens8.Clear();
    dens32.Clear();
    for (int i = 0; i < kStrokeLayers; ++i) {
        densU16[i].Clear();
        densU64[i].Clear();
    }
    densUG.Clear();
    uni1.Clear();
    uni8.Clear();
    uni16.Clear();
    uni32.Clear();
    uni64.Clear();
    if (liquify) {
        liqA.Clear();
        liqB.Clear();
    }
    if (edge) ClearEdge();
}

void CDovidBrushDensity::ClearEdge()
{
    edgeA.Clear();
    edgeB.Clear();
}

void CDovidBrushDensity::ClearGauss()
{
    gauss64.Clear();
    gauss32.Clear();
    gauss8.Clear();
}

size_t CDovidBrushDensity::Size() const
{
    size_t n = TileBytes(dens8) + TileBytes(dens32) + TileBytes(edgeA) + TileBytes(edgeB) + TileBytes(liqA) +
               TileBytes(liqB);
    for (int i = 0; i < kStrokeLayers; ++i)
        n += TileBytes(densU16[i]) + TileBytes(densU64[i]);
    n += TileBytes(densUG) + TileBytes(uni1) + TileBytes(uni8) + TileBytes(uni16) + TileBytes(uni32) +
         TileBytes(uni64) + TileBytes(gauss32) + TileBytes(gauss8);
    return n;
}

bool CDovidBrushDensity::Matches(int w, int h) const
{
    bool ok = SameSize(dens8, w, h) && SameSize(dens32, w, h) && SameSize(edgeA, w, h) &&
              SameSize(edgeB, w, h) && SameSize(liqA, w, h) && SameSize(liqB, w, h) &&
              SameSize(densUG, w, h) && SameSize(uni1, w, h) && SameSize(uni8, w, h) &&
              SameSize(uni16, w, h) && SameSize(uni32, w, h) && SameSize(uni64, w, h);
    for (int i = 0; ok && i < kStrokeLayers; ++i)
        ok = SameSize(densU16[i], w, h) && SameSize(densU64[i], w, h);
    return ok;
}

namespace {

// The map of tiles already taken follows the buffers: a map of another size starts over.
void FitDirty(CDirtyRect& dirty, const CDovidBrushDensity& d)
{
    if (dirty.Width() != d.Width() || dirty.Height() != d.Height() || dirty.Unit() != 128)
        dirty.Resize(d.Width(), d.Height(), 128, true);
}

// Tile rectangles (document pixels) of rect that the map had not handed out yet; they are marked handed out.
std::vector<NRECT> NewTiles(CDirtyRect& dirty, const CDovidBrushDensity& d, const NRECT& rect)
{
    FitDirty(dirty, d);
    dirty.Add(&rect);
    std::vector<NRECT> out;
    dirty.GetRectsOnce(out);
    return out;
}

// The target's area under each tile (target at document position minus the layer offset) into the
// working image, through a Copy request, widening where the depths differ.
template <class TDst, class TSrc>
void CopyTiles(TDst* work, const TSrc* target, const std::vector<NRECT>& tiles, int ofsX, int ofsY)
{
    CBltInfo<typename TDst::P> copy;
    for (const NRECT& r : tiles)
        TDst::Blt(&copy, work, r.x, r.y, target, int(int64_t(r.x) - ofsX), int(int64_t(r.y) - ofsY), r.width,
                  r.height);
}

// One-bit and grey targets reach the colour working image through 32 bits, whose Copy takes them.
template <class TSrc>
void CopyTilesVia32(CImageTile64* work, const TSrc* target, const std::vector<NRECT>& tiles, int ofsX,
                    int ofsY)
{
    if (tiles.empty()) return;
    // The temporary has the working image's size, so both steps use the same document coordinates
    // and the offset is applied only in the first.
    CImageTile32 temp;
    if (!temp.Resize(work->width, work->height)) return;
    for (const NRECT& r : tiles) {
        CBltInfo<TBpp32> to32;
        CImageTile32::Blt(&to32, &temp, r.x, r.y, target, int(int64_t(r.x) - ofsX), int(int64_t(r.y) - ofsY),
                          r.width, r.height);
        CBltInfo<TBpp64> to64;
        CImageTile64::Blt(&to64, work, r.x, r.y, &temp, r.x, r.y, r.width, r.height);
    }
}

NRECT InLayer(const NRECT& r, int ofsX, int ofsY)
{
    return NRECT(int(int64_t(r.x) - ofsX), int(int64_t(r.y) - ofsY), r.width, r.height);
}

} // namespace

// The target is checked before NewTiles is called, so a call without one leaves the map unmarked.
// The 64, 32, 16 and 8 variants share densityDirty: a tile taken through one is not handed out
// again through another. The 64 and 32 variants fill densU64[0], the 16 and 8 variants densU16[0].
void CDovidBrush::AddDirtyDensity64(const NRECT& rect)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || !buffer.dest64) return;
    CopyTiles(&d->densU64[0], buffer.dest64, NewTiles(densityDirty, *d, rect), layerOfsX, layerOfsY);
}

void CDovidBrush::AddDirtyDensity32(const NRECT& rect)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || !buffer.dest32) return;
    CopyTiles(&d->densU64[0], buffer.dest32, NewTiles(densityDirty, *d, rect), layerOfsX, layerOfsY);
}

void CDovidBrush::AddDirtyDensity16(const NRECT& rect)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || !buffer.dest16) return;
    CopyTiles(&d->densU16[0], buffer.dest16, NewTiles(densityDirty, *d, rect), layerOfsX, layerOfsY);
}

void CDovidBrush::AddDirtyDensity8(const NRECT& rect)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || !buffer.dest8) return;
    CopyTiles(&d->densU16[0], buffer.dest8, NewTiles(densityDirty, *d, rect), layerOfsX, layerOfsY);
}

// Each stroke layer has its own map, so a tile already copied for layer 0 is still copied for
// layer 1. The depth code selects the target: 5 for dest64, 4 for dest32, 2 for dest8 and 1 for
// dest1.
void CDovidBrush::AddDirtyDensityU(const NRECT& rect, int layer, int depth)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || layer < 0 || layer >= CDovidBrushDensity::kStrokeLayers) return;
    const std::vector<NRECT> tiles = NewTiles(unifiedDirty[layer], *d, rect);
    CImageTile64* work = &d->densU64[layer];
    switch (depth) {
    case 5:
        if (buffer.dest64) CopyTiles(work, buffer.dest64, tiles, layerOfsX, layerOfsY);
        break;
    case 4:
        if (buffer.dest32) CopyTiles(work, buffer.dest32, tiles, layerOfsX, layerOfsY);
        break;
    case 2:
        if (buffer.dest8) CopyTilesVia32(work, buffer.dest8, tiles, layerOfsX, layerOfsY);
        break;
    case 1:
        if (buffer.dest1) CopyTilesVia32(work, buffer.dest1, tiles, layerOfsX, layerOfsY);
        break;
    default:
        break;
    }
}

void CDovidBrush::AddDirtyDensityUG(const NRECT& rect, int layer, double sigma, int depth)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || layer < 0 || layer >= CDovidBrushDensity::kStrokeLayers) return;
    const std::vector<NRECT> tiles = NewTiles(unifiedDirty[layer], *d, rect);
    CImageTile64* work = &d->densU64[layer];
    for (const NRECT& r : tiles) {
        const std::vector<NRECT> one{r};
        // The copy takes document coordinates and subtracts the offset itself, while the blur
        // needs its source area already in layer coordinates. With offset (28, -10), the tile at
        // (128, 0) gives an area at (100, 10).
        const NRECT area = InLayer(r, layerOfsX, layerOfsY);
        if (depth == 5 && buffer.dest64) {
            CopyTiles(work, buffer.dest64, one, layerOfsX, layerOfsY);
            GaussBlurBox(&d->densUG, r.x, r.y, buffer.dest64, &area, sigma);
        } else if (depth == 4 && buffer.dest32) {
            CopyTiles(work, buffer.dest32, one, layerOfsX, layerOfsY);
            GaussBlurBox(&d->densUG, r.x, r.y, buffer.dest32, &area, sigma);
        } else if (depth == 2 && buffer.dest8) {
            CopyTilesVia32(work, buffer.dest8, one, layerOfsX, layerOfsY);
        } else if (depth == 1 && buffer.dest1) {
            CopyTilesVia32(work, buffer.dest1, one, layerOfsX, layerOfsY);
        }
    }
}

void CDovidBrush::AddDirtyDensity32Blur(const NRECT& rect, double sigma)
{
    CDovidBrushDensity* d = buffer.density;
    if (!d || !buffer.copy32) return;
    FitDirty(densityDirty, *d);
    densityDirty.Add(&rect);
    std::vector<NRECT> chunks;
    densityDirty.GetRectsOnceChunk(chunks);
    // The generator is rebuilt on every call, so the same seed and chunk order give the same
    // tints.
    std::minstd_rand random{uint32_t(seed)};
    for (const NRECT& c : chunks) {
        const NRECT area = InLayer(c, layerOfsX, layerOfsY);
        // A sigma of 0 is replaced by 1.0, so the blur is never asked for a zero width.
        GaussBlurBox(&d->dens32, c.x, c.y, buffer.copy32, &area, sigma == 0 ? 1.0 : sigma);
        CBltInfo<TBpp32> tint(kBltNormal);
        // The low 24 bits of the random number become the colour and the top byte is forced to
        // 0xFF. With seed 1 the first number is 48271, or 0xBC8F, giving 0xFF00BC8F. The fill
        // comes after the blur so that it lies over the blurred pixels.
        tint.color = TBpp32::FromWord(0xFF000000u | (uint32_t(random()) & 0xFFFFFFu));
        tint.opacity = 64;
        d->dens32.Fill(&tint, c.x, c.y, c.width, c.height);
    }
}

// Resets the shared map and the per-layer ones together, so the next AddDirty call reads its tiles
// from the target afresh. The pixels in the working images are not touched; ClearDensity does
// that.
void CDovidBrush::ClearDirtyDensity()
{
    densityDirty.Clear();
    for (CDirtyRect& u : unifiedDirty)
        u.Clear();
}

} // namespace vesk
