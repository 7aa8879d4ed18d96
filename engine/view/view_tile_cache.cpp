/*
 * Caches a view's rendered tiles in an array of slots, with a hash map from tile key to slot index
 * so that lookups need no walk. A redraw takes slots through Acquire, draws what PlanRaster asks
 * for and ends with MarkRendered; edits come in through Dirt, which widens dirty rectangles or
 * frees slots. The slots, the map and freeFrom must change together: an occupied slot has its own
 * map entry, and no free slot lies below freeFrom. Placement images hang on their slots and go
 * stale when the slot's version advances.
 */
#include "engine/view/view_tile_cache.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <new>
#include <utility>

namespace vesk {

size_t CDovidViewGPU::TKeyHash::operator()(const TKey& k) const
{
    const uint64_t s = std::bit_cast<uint64_t>(k.scale);
    // The casts through uint32_t keep a negative y from sign-extending into the half that holds x.
    uint64_t h = (uint64_t(uint32_t(k.x)) << 32 | uint32_t(k.y)) * 0x9E3779B97F4A7C15ull;
    h ^= (s + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 29));
}

int CDovidViewGPU::FirstSlotOf(const TKey& key, bool renderedOnly) const
{
    int best = INT_MAX;
    // The map gives equal keys in no useful order, so the lowest slot is picked by comparison.
    const auto [lo, hi] = where.equal_range(key);
    for (auto it = lo; it != hi; ++it)
        if (it->second < best && (!renderedOnly || slots[size_t(it->second)].rendered)) best = it->second;
    return best == INT_MAX ? -1 : best;
}

int CDovidViewGPU::FirstFreeSlot()
{
    while (freeFrom < SlotNum() && slots[size_t(freeFrom)].image)
        ++freeFrom;
    return freeFrom;
}

void CDovidViewGPU::Occupy(int slot, const TKey& key)
{
    where.emplace(key, slot);
}

CDovidViewGPU::CDovidViewGPU(CDovidView* v) : view(v), slots(kInitialSlots) {}

CDovidViewGPU::~CDovidViewGPU() = default;

void CDovidViewGPU::Resize(int w, int h)
{
    // A 1920 x 1080 client gives 4 * 15 + 4 = 64 columns and 4 * 8 + 4 = 36 rows, so 2304 slots.
    const int cols = 4 * (w / kTileSize) + 4;
    const int rows = 4 * (h / kTileSize) + 4;
    // Emptied first because resize alone would keep old tiles whose map entries are dropped below.
    slots.clear();
    slots.resize(size_t(cols > 0 ? cols : 0) * size_t(rows > 0 ? rows : 0));
    where.clear();
    freeFrom = 0;
}

double CDovidViewGPU::MaxCacheMB() const
{
    // A tile takes 128 * 128 * 4 bytes, a sixteenth of a megabyte, so 2304 slots give 144.
    // Placement images are left out here but counted by CacheMB, which can therefore report more.
    return double(slots.size()) * kTileSize * kTileSize * 4 / (1024.0 * 1024.0);
}

double CDovidViewGPU::CacheMB() const
{
    int64_t bytes = 0;
    for (const Slot& s : slots) {
        if (s.image) bytes += int64_t(s.image->Height()) * s.image->RowBytes();
        if (s.shown) bytes += int64_t(s.shown->Height()) * s.shown->RowBytes();
    }
    return double(bytes) / (1024.0 * 1024.0);
}

void CDovidViewGPU::FreeSlot(int slot)
{
    Slot& s = slots[size_t(slot)];
    if (s.image) {
        // The key is rebuilt from the slot, so rect and scale must still be those Acquire set, and
        // the slot may be reset only afterwards. Other copies of the tile keep their entries.
        const auto [lo, hi] = where.equal_range(TKey{s.rect.x, s.rect.y, s.scale});
        for (auto it = lo; it != hi; ++it)
            if (it->second == slot) {
                where.erase(it);
                break;
            }
    }
    s = Slot();
    if (slot < freeFrom) freeFrom = slot;
}

void CDovidViewGPU::Clear()
{
    for (Slot& s : slots)
        s = Slot();
    where.clear();
    freeFrom = 0;
}

void CDovidViewGPU::Clear(int x, int y, double scale)
{
    const int g = TileSpan(scale);
    const NRECT area(x, y, g, g);
    for (int i = 0; i < SlotNum(); ++i)
        if (slots[size_t(i)].image && !NRECT::And(&slots[size_t(i)].rect, &area).IsNull()) FreeSlot(i);
}

void CDovidViewGPU::ClearDelay()
{
    // rendered stays true, so GetCached goes on returning the old pixels, while the full-size
    // rectangle makes PlanRaster choose a whole redraw.
    for (Slot& s : slots)
        if (s.image) s.dirty.Set(0, 0, s.rect.width, s.rect.height);
}

bool CDovidViewGPU::HasDirtyTile() const
{
    for (const Slot& s : slots)
        if (s.image && SlotIsDirty(s)) return true;
    return false;
}

int CDovidViewGPU::DirtyTileNum() const
{
    int n = 0;
    for (const Slot& s : slots)
        if (s.image && SlotIsDirty(s)) ++n;
    return n;
}

void CDovidViewGPU::EvictIfFull()
{
    if (FirstFreeSlot() < SlotNum()) return;
    int oldest = -1;
    for (int i = 0; i < SlotNum(); ++i)
        if (oldest < 0 || slots[i].lastUse < slots[oldest].lastUse) oldest = i;
    if (oldest >= 0) FreeSlot(oldest);
}

void CDovidViewGPU::FreeOldest()
{
    EvictIfFull();
}

int CDovidViewGPU::Acquire(int x, int y, double scale, bool create, bool& current)
{
    current = false;
    // Evicting before the lookup leaves a free slot to compare with. In a full cache the tile
    // asked for may itself be the oldest; it is then dropped and, when create is set, prepared
    // anew.
    EvictIfFull();
    const int g = TileSpan(scale);
    const TKey key{x, y, scale};
    const int found = FirstSlotOf(key, false);
    const int free = FirstFreeSlot();
    if (found >= 0 && found < free) {
        Slot& s = slots[size_t(found)];
        s.lastUse = ++useClock;
        current = !SlotIsDirty(s);
        return found;
    }
    // A copy cached beyond the first free slot is not seen; it ages out by eviction.
    if (free >= SlotNum() || !create) return -1;
    Slot& s = slots[size_t(free)];
    // Memory refused for a tile (the image allocator throws, or leaves the image at 1 x 1) leaves the slot
    // free and the tile missing: this redraw goes on without it, and the next one asks again.
    try {
        s.image = std::make_unique<CImage32>(kTileSize, kTileSize);
        if (s.image->Width() != kTileSize || s.image->Height() != kTileSize) s.image.reset();
    } catch (const std::bad_alloc&) {
        s.image.reset();
    }
    if (!s.image) return -1;
    s.scale = scale;
    s.rect.Set(x, y, g, g);
    s.dirty.SetNull();
    s.rendered = false;
    s.lastUse = ++useClock;
    try {
        // Entered last: if the map cannot grow, dropping the image is enough to make the slot free
        // again.
        Occupy(free, key);
    } catch (const std::bad_alloc&) {
        s.image.reset();
        return -1;
    }
    return free;
}

int CDovidViewGPU::Allocate(int x, int y, double scale)
{
    bool current = false;
    const int slot = Acquire(x, y, scale, true, current);
    return current ? -1 : slot;
}

CImage32* CDovidViewGPU::GetCached(int x, int y, int /*level*/, double scale)
{
    // Unlike Acquire, this also finds a copy beyond the first free slot.
    const int slot = FirstSlotOf(TKey{x, y, scale}, true);
    if (slot < 0) return nullptr;
    Slot& s = slots[size_t(slot)];
    s.lastUse = ++useClock;
    return s.image.get();
}

int CDovidViewGPU::CachedSlot(int x, int y, double scale)
{
    const int slot = FirstSlotOf(TKey{x, y, scale}, true);
    if (slot >= 0) slots[size_t(slot)].lastUse = ++useClock;
    return slot;
}

CImage32* CDovidViewGPU::Shown(int slot, int k, uint64_t look, int width, int height, bool& current)
{
    current = false;
    if (!Occupied(slot) || !slots[size_t(slot)].rendered || width < 1 || height < 1) return nullptr;
    Slot& s = slots[size_t(slot)];
    s.shownUse = ++shownClock;
    // Marking a tile dirty does not advance its version, so the placement image still matches the
    // old pixels until MarkRendered runs.
    if (s.shown && s.shownVersion == s.version && s.shownMag == k && s.shownLook == look &&
        s.shown->Width() == width && s.shown->Height() == height) {
        current = true;
        return s.shown.get();
    }
    if (!s.shown) s.shown = std::make_unique<CImage32>();
    if (!s.shown->Resize(width, height)) {
        s.shown.reset();
        return nullptr;
    }
    // Stamped before the caller has drawn anything: the next call with the same values reports
    // current, so the caller must fill the image first.
    s.shownVersion = s.version;
    s.shownMag = k;
    s.shownLook = look;
    return s.shown.get();
}

void CDovidViewGPU::TrimShown(size_t keep)
{
    std::vector<std::pair<int64_t, int>> held;
    for (int i = 0; i < SlotNum(); ++i)
        if (slots[size_t(i)].shown) held.emplace_back(slots[size_t(i)].shownUse, i);
    if (held.size() <= keep) return;
    // Moves the least recently asked for to the front without a full sort. With 10 held and keep
    // 8, the first two are freed.
    std::nth_element(held.begin(), held.begin() + ptrdiff_t(held.size() - keep), held.end());
    for (size_t i = 0; i < held.size() - keep; ++i)
        slots[size_t(held[i].second)].shown.reset();
}

int CDovidViewGPU::ShownNum() const
{
    int n = 0;
    for (const Slot& s : slots)
        if (s.shown) ++n;
    return n;
}

CDovidViewGPU::RasterPlan CDovidViewGPU::PlanRaster(int slot, int x, int y, double scale) const
{
    const Slot& s = slots[slot];
    RasterPlan plan;
    plan.tile = s.image.get();
    const int g = TileSpan(scale);
    // A tile that was never rendered, has no dirty part or is dirty all over is drawn whole.
    if (!s.rendered || s.dirty.IsNull() || (s.dirty.width == g && s.dirty.height == g)) return plan;
    plan.whole = false;
    NRECT d = s.dirty;
    d.Align(int(1 / scale)); // whole pixels of the level
    // The dirty rectangle counts from the tile's origin and the drawer wants canvas coordinates.
    // At scale 0.25, an aligned d of (8, 4, 12, 8) lands at (2, 1) in the tile, 3 x 2 pixels
    // large.
    plan.part.Set(x + d.x, y + d.y, d.width, d.height);
    plan.dx = int(d.x * scale);
    plan.dy = int(d.y * scale);
    plan.width = int(d.width * scale);
    plan.height = int(d.height * scale);
    return plan;
}

// Call only once the pixels are drawn: it drops the whole dirty rectangle, including anything
// added since the plan was made.
void CDovidViewGPU::MarkRendered(int slot)
{
    Slot& s = slots[slot];
    s.dirty.SetNull();
    s.rendered = true;
    ++s.version;
}

void CDovidViewGPU::DirtTile(int e, int d, int a, double scale, const NRECT& f, bool whole)
{
    const NRECT pos(e, d, a, a);
    NRECT part = f;
    // From canvas coordinates to the tile's own, as Slot::dirty holds them. This relies on (e, d)
    // being the origin of the tile of this scale.
    part.Move(-e, -d);
    for (int i = 0; i < SlotNum(); ++i) {
        Slot& s = slots[size_t(i)];
        if (!s.image || NRECT::And(&s.rect, &pos).IsNull()) continue;
        // A tile of another scale spans a different area, so the part would not fit its dirty
        // rectangle.
        if (whole || s.scale != scale)
            FreeSlot(i);
        else
            s.dirty.Add(&part);
    }
}

void CDovidViewGPU::Dirt(const NRECT& r, double scale)
{
    if (r.width <= 0 || r.height <= 0) return;
    const int a = TileSpan(scale);
    // A scale above 128 gives a span of 0, with which the loops below would not advance.
    if (a <= 0) return;
    NRECT area = r;
    area.Align(a);
    for (int d = area.y; d < area.Bottom(); d += a) {
        for (int e = area.x; e < area.Right(); e += a) {
            const NRECT pos(e, d, a, a);
            const NRECT f = NRECT::And(&r, &pos);
            if (f.IsNull()) continue;
            // At scale 1, r = (100, 0, 200, 128) dirties 28 columns of the tile at 0, drops the
            // tile at 128 and dirties 44 columns of the one at 256.
            DirtTile(e, d, a, scale, f, f.width == a && f.height == a);
        }
    }
}

void CDovidViewGPU::DirtPart(int x, int y, double scale, const NRECT& r)
{
    const int g = TileSpan(scale);
    const NRECT pos(x, y, g, g);
    const NRECT f = NRECT::And(&pos, &r);
    if (f.IsNull()) return;
    // Passing false keeps the tile of this scale on show even when r covers it entirely.
    DirtTile(x, y, g, scale, f, false);
}

} // namespace vesk
