/*
 * Allocates, clears and measures the set of images a stroke is painted through, keeping them at
 * one common size. The constructor sizes the density group first and goes on to the gauss group
 * only if that worked. A density resize either completes or empties every image, gauss included,
 * so callers do not meet a half-sized set. A gauss failure empties just the three gauss images and
 * leaves the density group usable. Progress is written to CDovidLog as nested blocks, which have
 * to be closed in the reverse order of opening.
 */
#include "engine/brush/brush_density.h"

#include "engine/document/dovid_log.h"

#include <stdexcept>
#include <string>

namespace vesk {

namespace {

// Ties a log block to a scope, so End runs on a normal exit, on a break and while an exception
// unwinds. Copying is deleted because a second object would call End again for the same Begin.
class LogBlock
{
public:
    explicit LogBlock(const std::string& name) { CDovidLog::Begin(name); }
    ~LogBlock() { CDovidLog::End(); }
    LogBlock(const LogBlock&) = delete;
    LogBlock& operator=(const LogBlock&) = delete;
};

void LogEmptyBlock(const std::string& name)
{
    CDovidLog::Begin(name);
    CDovidLog::End();
}

// Counts the tile pointers that are set and multiplies by the bytes of one tile. With 10 table
// entries of which 3 are set, the result is 3 * kRunBytes * kTile, whatever the image's width and
// height.
template <class TImage> size_t TileBytes(const TImage& image)
{
    size_t n = 0;
    if (image.tiles)
        for (int i = 0; i < image.tileCount; ++i)
            if (image.tiles[i]) ++n;
    return n * size_t(TImage::kRunBytes) * size_t(TImage::kTile);
}

// An image without a tile table never matches, even when its width and height agree.
template <class TImage> bool SameSize(const TImage& image, int w, int h)
{
    return image.tiles && image.width == w && image.height == h;
}

} // namespace

// The result of ResizeGauss is dropped: the object is then still built, with its density images in
// place. An exception from ResizeDensity leaves the constructor after the images have been
// emptied.
CDovidBrushDensity::CDovidBrushDensity(int w, int h)
{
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

// Each group is tried only while ok holds, and the && chains stop at the first image that fails.
// Both ways of failing, a false result and an exception, end in EmptyAll; the exception is then
// passed on to the caller.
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
                // Leaves before the 64-bit image of this layer is tried; ok stays false, so the
                // later groups are skipped too.
                if (!ok) break;
                // Caught here only to log the message while the layer's block is still open. The
                // rethrow closes the open blocks and reaches the outer handler, which does the
                // emptying.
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
        // Liquify images that already have this size are not touched by the resize. Testing liqA
        // alone is enough as long as the two are resized as a pair.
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

// The three images are kept or dropped together, so a failure of the last one also gives up the
// first two.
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

// The gauss images are not compared, in keeping with a constructor that accepts density images
// without them. One differing image is enough for false.
bool CDovidBrushDensity::Matches(int w, int h) const
{
    bool ok = SameSize(dens8, w, h) && SameSize(dens32, w, h) && SameSize(edgeA, w, h) &&
              SameSize(edgeB, w, h) && SameSize(liqA, w, h) && SameSize(liqB, w, h) && SameSize(densUG, w, h) &&
              SameSize(uni1, w, h) && SameSize(uni8, w, h) && SameSize(uni16, w, h) && SameSize(uni32, w, h) &&
              SameSize(uni64, w, h);
    for (int i = 0; ok && i < kStrokeLayers; ++i)
        ok = SameSize(densU16[i], w, h) && SameSize(densU64[i], w, h);
    return ok;
}

} // namespace vesk
