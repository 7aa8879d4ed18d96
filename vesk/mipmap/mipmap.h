// Ten-level pyramids of halved images that views, thumbnails and the navigator read at small scales.
// Level k shows the source at 2^-(k+1). The owner sets the source, resizes whenever the source size
// changes and rebuilds after every change; the pyramid keeps no freshness state of its own. Every rebuild
// path, pixel-exact or by blocks, whole or over a rectangle, gives the same level pixels: a level pixel
// reduces its 2x2 block of the image above, pixels outside that image read as 0 (edge tiles may hold
// anything beyond it), and whatever a rebuild writes beyond the level's own size is 0. (The 64-bit block
// kernels and the pixel-exact average still differ for blocks of four equal alphas below full, as their
// rules do.)
#pragma once

#include <cstdint>
#include <type_traits>

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Width (or height) of level k: size·2^-(k+1) truncated, rounded up to even, at least 1.
int NMipmapLevelSize(int size, int k);
// The same for repeating patterns: rounded down to even, 1 when that leaves less than 2.
int NMipmapLoopLevelSize(int size, int k);

// The smallest c in 0..9 whose half-scale image, source·2^-(c+1), fits the target on both axes; 10 when
// none does. The caller reads the source for c = 0 and level c - 1 otherwise.
int GetMipmapLevel(int targetWidth, int targetHeight, double sourceWidth, double sourceHeight);

// Clips the rectangle (source pixels) to a source of the given size; false when nothing is left.
bool NMipmapClipRect(int x, int y, int width, int height, int sourceWidth, int sourceHeight, NRECT* out);
// The tiles of the image above level k that a rebuild of the clipped source rectangle re-reduces: the
// rectangle widened outward to multiples of 2^(k+1), halved k times and widened to whole tiles, so that
// every pixel whose level pixel the rectangle touches is covered.
NRECT NMipmapStepTiles(const NRECT& clipped, int k);

template <class TLevel, int kLevels> class CMipmapLevels
{
public:
    CMipmapLevels()
    {
        for (int k = 0; k < kLevels; ++k)
            levels[k] = &store[k];
    }
    CMipmapLevels(const CMipmapLevels&) = delete;
    CMipmapLevels& operator=(const CMipmapLevels&) = delete;

    // Bytes of pixel memory held by allocated level tiles; uniform tiles cost nothing here.
    int64_t Size() const
    {
        int64_t total = 0;
        for (const auto* level : levels) {
            if (!level->tiles) continue;
            int64_t count = 0;
            for (int i = 0; i < level->tileCount; ++i)
                count += level->tiles[i] != nullptr;
            total += count * int64_t(TLevel::kTile) * TLevel::kTile * int64_t(sizeof(typename TLevel::P));
        }
        return total;
    }

    // Returns flat level tiles touched by the source rectangle to the uniform form; pixels are unchanged.
    void Optimize(int x, int y, int width, int height)
    {
        for (int k = 0; k < kLevels; ++k) {
            NRECT r(x, y, width, height);
            r.AlignDiv(1 << (k + 1));
            levels[k]->Optimize(&r);
        }
    }

    // Each points at its level in store, for the callers that walk or hand on the levels by pointer.
    TLevel* levels[kLevels] = {};

private:
    // The levels live inside the pyramid rather than in blocks of their own: every layer carries several
    // pyramids, most of them never drawn, and a document of a thousand layers made or closed otherwise
    // paid ten allocations and ten frees for each.
    TLevel store[kLevels];
};

template <class TSource, class TLevel, int kLevels = 10>
class CMipmapTile : public CMipmapLevels<TLevel, kLevels>
{
public:
    using CMipmapLevels<TLevel, kLevels>::levels;

    // Sizes every level from the source and empties it, also when the size is unchanged. False without a
    // source.
    bool Resize()
    {
        if (!source) return false;
        for (int k = 0; k < kLevels; ++k)
            levels[k]->Resize(NMipmapLevelSize(source->width, k), NMipmapLevelSize(source->height, k));
        return true;
    }

    // Empties every level, keeping the sizes; nothing without a source.
    void Clear()
    {
        if (!source) return;
        for (auto* level : levels)
            level->Clear();
    }

    // Pixel-exact rebuild of every level, each from the one above. False without a source.
    bool UpdateAll();
    // Rebuilds the whole level from the image above (the source or the previous level); nothing when
    // either is null.
    template <class TAbove> static void UpdateLevel(TLevel* level, const TAbove* above);
    // Brings the first depth levels up to date over a rectangle in source pixels. False without a source
    // or when the rectangle misses the source.
    bool Update(int x, int y, int width, int height, int depth);
    // Rebuilds the level pixels whose 2x2 blocks lie in the rectangle (pixels of the image above).
    static void UpdateLevelRect(TLevel* level, const TLevel* above, int x, int y, int width, int height);
    // The names the selection code knows the level-0 and the later rectangle steps by; the one step above.
    // The rectangle forms exist for the 8- and 16-bit pyramids.
    static void UpdateFirst(TLevel* level, const TLevel* above, int x, int y, int width,
                            int height) requires(std::is_same_v<TSource, TLevel> &&
                                                 (TLevel::kDepth == 8 || TLevel::kDepth == 16))
    {
        UpdateLevelRect(level, above, x, y, width, height);
    }
    static void UpdateNext(TLevel* level, const TLevel* above, int x, int y, int width,
                           int height) requires(std::is_same_v<TSource, TLevel> &&
                                                (TLevel::kDepth == 8 || TLevel::kDepth == 16))
    {
        UpdateLevelRect(level, above, x, y, width, height);
    }

    // Not owned; the owner keeps it alive while set.
    const TSource* source = nullptr;
};

template <class TImage, int kLevels = 10> class CMipmapTileLoop : public CMipmapLevels<TImage, kLevels>
{
public:
    using CMipmapLevels<TImage, kLevels>::levels;

    // Sizes and empties every level; without a source nothing changes, and it still succeeds.
    bool Resize()
    {
        if (!source) return true;
        for (int k = 0; k < kLevels; ++k) {
            levels[k]->Resize(NMipmapLoopLevelSize(source->width, k),
                              NMipmapLoopLevelSize(source->height, k));
            levels[k]->Clear();
        }
        return true;
    }

    void Clear()
    {
        if (!source) return;
        for (auto* level : levels)
            level->Clear();
    }

    // Pixel-exact rebuild as in CMipmapTile.
    bool UpdateAll();
    static void UpdateLevel(TImage* level, const TImage* above);

    const TImage* source = nullptr;
};

using CMipmapTile1 = CMipmapTile<CImageTile1, CImageTile8>;
using CMipmapTile8 = CMipmapTile<CImageTile8, CImageTile8>;
using CMipmapTile16 = CMipmapTile<CImageTile16, CImageTile16>;
using CMipmapTile32 = CMipmapTile<CImageTile32, CImageTile32>;
using CMipmapTile64 = CMipmapTile<CImageTile64, CImageTile64>;
using CMipmapTileLoop8 = CMipmapTileLoop<CImageTile8>;
using CMipmapTileLoop32 = CMipmapTileLoop<CImageTile32>;

} // namespace vesk
