#include "engine/view/view_tile_cache.h"

namespace vesk {

CDovidViewGPU::CDovidViewGPU(CDovidView* v) : view(v), slots(kInitialSlots) {}

CDovidViewGPU::~CDovidViewGPU() = default;

void CDovidViewGPU::Resize(int w, int h)
{
    const int cols = 4 * (w / kTileSize) + 4;
    const int rows = 4 * (h / kTileSize) + 4;
    slots.clear();
    slots.resize(size_t(cols > 0 ? cols : 0) * size_t(rows > 0 ? rows : 0));
}

double CDovidViewGPU::MaxCacheMB() const
{
    return double(slots.size()) * kTileSize * kTileSize * 4 / (1024.0 * 1024.0);
}

double CDovidViewGPU::CacheMB() const
{
    int64_t bytes = 0;
    for (const Slot& s : slots)
        if (s.image) bytes += int64_t(s.image->Height()) * s.image->RowBytes();
    return double(bytes) / (1024.0 * 1024.0);
}

void CDovidViewGPU::FreeSlot(Slot& s)
{
    s = Slot();
}

void CDovidViewGPU::Clear()
{
    for (Slot& s : slots)
        FreeSlot(s);
}

void CDovidViewGPU::Clear(int x, int y, double scale)
{
    const int g = TileSpan(scale);
    const NRECT area(x, y, g, g);
    for (Slot& s : slots)
        if (s.image && !NRECT::And(&s.rect, &area).IsNull()) FreeSlot(s);
}

void CDovidViewGPU::ClearDelay()
{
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
    int oldest = -1;
    for (int i = 0; i < SlotNum(); ++i) {
        if (!slots[i].image) return;
        if (oldest < 0 || slots[i].lastUse < slots[oldest].lastUse) oldest = i;
    }
    if (oldest >= 0) FreeSlot(slots[oldest]);
}

void CDovidViewGPU::FreeOldest()
{
    EvictIfFull();
}

int CDovidViewGPU::Acquire(int x, int y, double scale, bool create, bool& current)
{
    current = false;
    EvictIfFull();
    const int g = TileSpan(scale);
    for (int i = 0; i < SlotNum(); ++i) {
        Slot& s = slots[i];
        if (!s.image) {
            // A copy cached beyond the first free slot is not seen; it ages out by eviction.
            if (!create) return -1;
            s.image = std::make_unique<CImage32>(kTileSize, kTileSize);
            s.scale = scale;
            s.rect.Set(x, y, g, g);
            s.dirty.SetNull();
            s.rendered = false;
            s.lastUse = ++useClock;
            return i;
        }
        if (s.scale == scale && s.rect.x == x && s.rect.y == y && s.rect.width == g && s.rect.height == g) {
            s.lastUse = ++useClock;
            current = !SlotIsDirty(s);
            return i;
        }
    }
    return -1;
}

int CDovidViewGPU::Allocate(int x, int y, double scale)
{
    bool current = false;
    const int slot = Acquire(x, y, scale, true, current);
    return current ? -1 : slot;
}

CImage32* CDovidViewGPU::GetCached(int x, int y, int /*level*/, double scale)
{
    const int g = TileSpan(scale);
    for (Slot& s : slots) {
        if (!s.image || !s.rendered) continue;
        if (s.scale == scale && s.rect.x == x && s.rect.y == y && s.rect.width == g && s.rect.height == g) {
            s.lastUse = ++useClock;
            return s.image.get();
        }
    }
    return nullptr;
}

CDovidViewGPU::RasterPlan CDovidViewGPU::PlanRaster(int slot, int x, int y, double scale) const
{
    const Slot& s = slots[slot];
    RasterPlan plan;
    plan.tile = s.image.get();
    const int g = TileSpan(scale);
    if (!s.rendered || s.dirty.IsNull() || (s.dirty.width == g && s.dirty.height == g)) return plan;
    plan.whole = false;
    NRECT d = s.dirty;
    d.Align(int(1 / scale)); // whole pixels of the level
    plan.part.Set(x + d.x, y + d.y, d.width, d.height);
    plan.dx = int(d.x * scale);
    plan.dy = int(d.y * scale);
    plan.width = int(d.width * scale);
    plan.height = int(d.height * scale);
    return plan;
}

void CDovidViewGPU::MarkRendered(int slot)
{
    Slot& s = slots[slot];
    s.dirty.SetNull();
    s.rendered = true;
}

void CDovidViewGPU::DirtTile(int e, int d, int a, double scale, const NRECT& f, bool whole)
{
    const NRECT pos(e, d, a, a);
    NRECT part = f;
    part.Move(-e, -d);
    for (Slot& s : slots) {
        if (!s.image || NRECT::And(&s.rect, &pos).IsNull()) continue;
        if (whole || s.scale != scale)
            FreeSlot(s);
        else
            s.dirty.Add(&part);
    }
}

void CDovidViewGPU::Dirt(const NRECT& r, double scale)
{
    if (r.width <= 0 || r.height <= 0) return;
    const int a = TileSpan(scale);
    if (a <= 0) return;
    NRECT area = r;
    area.Align(a);
    for (int d = area.y; d < area.Bottom(); d += a) {
        for (int e = area.x; e < area.Right(); e += a) {
            const NRECT pos(e, d, a, a);
            const NRECT f = NRECT::And(&r, &pos);
            if (f.IsNull()) continue;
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
    DirtTile(x, y, g, scale, f, false);
}

} // namespace vesk
