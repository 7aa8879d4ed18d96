// The rendered 128 x 128 tiles of one view, kept in main memory so that a redraw renders only the tiles
// that are missing or dirty. A tile is identified by its canvas rectangle (x, y, g, g), g = (int)(128 /
// scale), together with its level scale (compared exactly).
//
// A slot made by Allocate holds no rendered pixels until its Rasterize has finished: GetCached skips it and
// it counts as dirty, so a redraw stopped by its time budget never shows unrendered pixels and the next
// rasterisation renders that tile whole.
//
// Get, Allocate, GetCached, the dirty marking, Clear, ClearDelay and Resize run on one thread at a time (the
// redraw's or the edit's, under the document's drawing lock). Rasterize runs on the task runner's workers
// after every Allocate of that rasterisation; each call touches only its own slot.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vesk {

class CDovidView;

class CDovidViewGPU
{
public:
    static constexpr int kTileSize = 128;
    static constexpr int kInitialSlots = 64;

    explicit CDovidViewGPU(CDovidView* view);
    ~CDovidViewGPU();
    CDovidViewGPU(const CDovidViewGPU&) = delete;
    CDovidViewGPU& operator=(const CDovidViewGPU&) = delete;

    CDovidView* View() const { return view; }

    // Frees every tile and makes room for (4 * (w / 128) + 4) x (4 * (h / 128) + 4) tiles of a w x h client.
    void Resize(int w, int h);
    int SlotNum() const { return int(slots.size()); }
    // Whether the slot holds an image, and then the zoom factor it was rasterised at.
    bool SlotScale(int slot, double& scale) const
    {
        if (!Occupied(slot)) return false;
        scale = slots[size_t(slot)].scale;
        return true;
    }
    // The slot's tile image, current or stale, or null when the slot is free.
    const CImage32* SlotImage(int slot) const
    {
        return Occupied(slot) ? slots[size_t(slot)].image.get() : nullptr;
    }
    double MaxCacheMB() const;
    double CacheMB() const;

    void Clear();
    // Frees every tile whose canvas rectangle meets (x, y, g, g) of that scale.
    void Clear(int x, int y, double scale);
    // Marks every tile wholly stale while keeping its pixels on show.
    void ClearDelay();
    bool HasDirtyTile() const;
    int DirtyTileNum() const;
    // Frees the least recently used tile when every slot is occupied.
    void FreeOldest();

    // A current tile, rendered on the calling thread (worker slot -1) when missing or dirty. hit tells
    // whether it was current already. None when noCreate is set and the tile is not cached, or when no
    // free slot was reached.
    template <class Drawer>
    CImage32* Get(Drawer* drawer, int x, int y, int level, double scale, bool& hit, bool noCreate);
    // The slot the caller must Rasterize, or -1 when the tile is current or cannot be placed.
    int Allocate(int x, int y, double scale);
    // Renders the slot's dirty part (aligned to whole level pixels) or, when it is wholly dirty or was
    // never rendered, the whole tile. Nothing for -1 or a free slot.
    template <class Drawer>
    void Rasterize(Drawer* drawer, int slot, int x, int y, int level, double scale, int worker);
    // The cached tile, current or stale, for the merge; never a slot whose rendering has not finished.
    CImage32* GetCached(int x, int y, int level, double scale);
    // The same, as its slot (-1 when none).
    int CachedSlot(int x, int y, double scale);

    // Beside a rendered slot's tile, the tile as the whole-frame merge places it: magnified k times into a
    // width x height image from the placement's top left (only as far as the merge reads it: a tile
    // magnified 64 times is 8192 pixels a side, of which a document of a pixel or two fills a corner), with
    // the view's grid over it when look (an id the caller gives each look of the grid) is not 0. It is kept
    // while the tile's pixels, k, the size and look stay the same: current tells whether it still holds
    // them; otherwise the caller draws it anew before it is used. Null for a slot that is free or not
    // rendered, or when the image could not be had.
    CImage32* Shown(int slot, int k, uint64_t look, int width, int height, bool& current);
    // Frees the placement images beyond the keep most recently asked for.
    void TrimShown(size_t keep);
    int ShownNum() const;

    // Marks the tiles under r dirty: a tile position that r covers wholly drops its tiles of every scale;
    // one covered partly drops the tiles of other scales and adds the part to the dirty rectangle of its
    // tile of this scale.
    void Dirt(const NRECT& r, double scale);
    // One tile position of Dirt at (x, y), always partial.
    void DirtPart(int x, int y, double scale, const NRECT& r);

    // The canvas rectangles of the tiles the current redraw needs, and parallel to them where each lands in
    // the unrotated canvas image; filled by the redraw.
    std::vector<NRECT>& SourceTiles() { return sourceTiles; }
    std::vector<NRECT>& Placements() { return placements; }
    // Percent of the listed tiles that were current in the last rasterisation.
    int HitPercent() const { return hitPercent; }
    void SetHitPercent(int percent) { hitPercent = percent; }

    // Tile edge in canvas pixels at a level scale.
    static int TileSpan(double scale) { return int(kTileSize / scale); }

private:
    struct Slot
    {
        std::unique_ptr<CImage32> image; // none when the slot is free
        double scale = 1.0;
        NRECT rect;
        int64_t lastUse = 0;
        NRECT dirty;           // canvas pixels from the tile's origin; null when current
        bool rendered = false; // false from Allocate until its Rasterize finished
        uint64_t version = 0;  // advances with every finished rendering of the slot's pixels
        // The placement image (see Shown), what it was drawn from, and when it was last asked for.
        std::unique_ptr<CImage32> shown;
        uint64_t shownVersion = 0;
        uint64_t shownLook = 0;
        int32_t shownMag = 0;
        int64_t shownUse = 0;
    };

    // What one Rasterize call must draw: the whole tile, or part into a temporary image placed at (dx, dy).
    struct RasterPlan
    {
        CImage32* tile = nullptr;
        bool whole = true;
        NRECT part; // canvas rectangle of the part
        int dx = 0;
        int dy = 0;
        int width = 0;
        int height = 0;
    };

    // A tile's identity: its canvas origin and its scale, compared exactly.
    struct TKey
    {
        int32_t x = 0;
        int32_t y = 0;
        double scale = 1.0;
        bool operator==(const TKey& o) const { return x == o.x && y == o.y && scale == o.scale; }
    };
    struct TKeyHash
    {
        size_t operator()(const TKey& k) const;
    };

    void EvictIfFull();
    // Eviction and lookup; finds or (when create) prepares the slot of the tile. current tells whether it
    // needs no rendering. -1 when none.
    int Acquire(int x, int y, double scale, bool create, bool& current);
    // The lowest slot holding the tile (any state, or only rendered ones), -1 when none.
    int FirstSlotOf(const TKey& key, bool renderedOnly) const;
    // The lowest free slot, SlotNum() when every slot is occupied.
    int FirstFreeSlot();
    void Occupy(int slot, const TKey& key);
    void FreeSlot(int slot);
    bool SlotIsDirty(const Slot& s) const { return !s.rendered || !s.dirty.IsNull(); }
    bool Occupied(int slot) const { return slot >= 0 && slot < SlotNum() && slots[slot].image; }
    RasterPlan PlanRaster(int slot, int x, int y, double scale) const;
    void MarkRendered(int slot);
    // Marks the slots meeting tile position (e, d, a, a) with part f of it (canvas coordinates).
    void DirtTile(int e, int d, int a, double scale, const NRECT& f, bool whole);

    CDovidView* view; // not owned
    std::vector<Slot> slots;
    // The occupied slots of each tile (a tile may sit in more than one: a copy beyond the first free slot is
    // not seen by Acquire, which makes another), and a slot index at or below the lowest free slot. The
    // lookups answer what a walk over the slots in order would, without the walk.
    std::unordered_multimap<TKey, int, TKeyHash> where;
    int freeFrom = 0;
    int32_t useClock = 0;
    int64_t shownClock = 0;
    std::vector<NRECT> sourceTiles;
    std::vector<NRECT> placements;
    int32_t hitPercent = 0;
};

template <class Drawer>
CImage32* CDovidViewGPU::Get(Drawer* drawer, int x, int y, int level, double scale, bool& hit, bool noCreate)
{
    hit = false;
    bool current = false;
    const int slot = Acquire(x, y, scale, !noCreate, current);
    if (slot < 0) return nullptr;
    CImage32* tile = slots[slot].image.get();
    if (current) {
        hit = true;
        return tile;
    }
    const int g = TileSpan(scale);
    drawer->GetMipmapTile(tile, NRECT(x, y, g, g), level, scale, -1);
    MarkRendered(slot);
    return tile;
}

template <class Drawer>
void CDovidViewGPU::Rasterize(Drawer* drawer, int slot, int x, int y, int level, double scale, int worker)
{
    if (!Occupied(slot)) return;
    const RasterPlan plan = PlanRaster(slot, x, y, scale);
    if (plan.whole) {
        const int g = TileSpan(scale);
        drawer->GetMipmapTile(plan.tile, NRECT(x, y, g, g), level, scale, worker);
    } else if (plan.width > 0 && plan.height > 0) {
        CImage32 part(plan.width, plan.height);
        drawer->GetMipmapTile(&part, plan.part, level, scale, worker);
        plan.tile->Blt(plan.dx, plan.dy, &part, 0, 0, plan.width, plan.height);
        const int g = TileSpan(scale);
        drawer->FillCanvasOuter(plan.tile, NRECT(x, y, g, g), scale);
    }
    MarkRendered(slot);
}

} // namespace vesk
