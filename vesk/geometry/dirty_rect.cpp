/*
 * Records changes as marks on tiles and reads them back as rectangles. Add splits a rectangle over
 * the tiles it touches and SetDirty stores each piece; the queries walk the dirty tiles through
 * ForEachDirty or, in GetRectsMinChunk, a loop over the same span. Scans and clears visit only
 * that span, so whatever marks a record or hands it out for writing has to call Touch and unset
 * clean, or the mark is neither reported nor cleared. Results are either full tile squares or the
 * changed parts inside them.
 */
#include "vesk/geometry/dirty_rect.h"

#include <algorithm>

namespace vesk {

CDirtyRect::CDirtyRect()
{
    Resize(128, 128, 128, true);
}

CDirtyRect::CDirtyRect(int w, int h, int u)
{
    Resize(w, h, u, true);
}

CDirtyRect::~CDirtyRect() = default;

void CDirtyRect::ZeroAll()
{
    for (int row = row0; row <= row1; ++row) {
        const auto first = tiles.begin() + std::ptrdiff_t(size_t(col0) + size_t(row) * size_t(tileWidth));
        std::fill(first, first + (col1 - col0 + 1), DirtyInfo());
    }
    ResetSpan();
    clean = true;
}

void CDirtyRect::Resize(int w, int h, int u, bool clear)
{
    if (u <= 0 || w < 0 || h < 0) return;
    if (w == width && h == height && u == unit) {
        if (clear) ZeroAll();
        return;
    }
    // 64-bit so that a size near the int limit cannot overflow the rounding up.
    const int64_t tw = (int64_t(w) + u - 1) / u;
    const int64_t th = (int64_t(h) + u - 1) / u;
    // Allocated before any member changes, so a failed allocation leaves the map as it was. A
    // width of 300 with unit 128 takes 3 columns.
    std::vector<DirtyInfo> fresh(size_t(tw) * size_t(th));
    tiles.swap(fresh);
    unit = u;
    width = w;
    height = h;
    tileWidth = int(tw);
    tileHeight = int(th);
    ResetSpan();
    clean = true;
}

void CDirtyRect::SetDirty(int col, int row, const NRECT* r)
{
    if (col < 0 || row < 0 || col >= tileWidth || row >= tileHeight) return;
    DirtyInfo& t = tiles[size_t(col) + size_t(row) * size_t(tileWidth)];
    t.dirty = 1;
    clean = false;
    Touch(col, row);
    // A tile marked only without r is dirty but has no changed rectangle: GetRects returns it,
    // GetRectsMin does not.
    if (!r) return;
    const NRECT square = Square(col, row);
    const NRECT area(width, height);
    // Tiles at the right and lower edges can reach beyond the area: with width 300 and unit 128,
    // column 2 spans 256 to 384 and its part is cut at 300.
    const NRECT inArea = NRECT::And(&square, &area);
    const NRECT part = NRECT::And(&inArea, r);
    if (!part.IsNull()) t.rect.Add(&part);
}

void CDirtyRect::Add(const NRECT* r)
{
    if (!r || r->IsNull()) return;
    NRECT range(r);
    // From here range counts tiles, while r stays in pixels for SetDirty to cut. With unit 128, a
    // rectangle from x = 100 to 200 touches columns 0 and 1, which store 100 to 128 and 128 to
    // 200.
    range.AlignDiv(unit);
    // Tiles outside the grid would be skipped by SetDirty anyway; clipping first keeps huge rectangles cheap.
    const int c0 = std::max(range.x, 0), c1 = std::min(range.x + range.width, tileWidth);
    const int r0 = std::max(range.y, 0), r1 = std::min(range.y + range.height, tileHeight);
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col)
            SetDirty(col, row, r);
    }
}

void CDirtyRect::Add(int x, int y, int w, int h)
{
    const NRECT r(x, y, w, h);
    Add(&r);
}

// The pieces are in canvas coordinates, so the two maps may differ in unit. Tiles of other without
// a changed rectangle are not carried over.
void CDirtyRect::Add(const CDirtyRect* other)
{
    // The list is gathered first, so adding a map to itself is harmless.
    for (const NRECT& r : other->GetRectsMin())
        Add(&r);
}

void CDirtyRect::Clear()
{
    ZeroAll();
}

void CDirtyRect::ClearTile(int col, int row)
{
    if (DirtyInfo* t = Tile(col, row)) *t = DirtyInfo();
}

void CDirtyRect::ClearIndex(int i)
{
    if (i >= 0 && size_t(i) < tiles.size()) tiles[size_t(i)] = DirtyInfo();
}

void CDirtyRect::Copy(const CDirtyRect* other)
{
    if (other == this) return;
    width = other->width;
    height = other->height;
    unit = other->unit;
    tileWidth = other->tileWidth;
    tileHeight = other->tileHeight;
    tiles = other->tiles;
    // The flag and the span have to travel with the tiles; with the old ones, queries could miss
    // marks.
    clean = other->clean;
    col0 = other->col0;
    col1 = other->col1;
    row0 = other->row0;
    row1 = other->row1;
}

bool CDirtyRect::IsNull() const
{
    bool none = true;
    ForEachDirty([&](int, int, const DirtyInfo&) { none = false; });
    return none;
}

const CDirtyRect::DirtyInfo* CDirtyRect::Tile(int col, int row) const
{
    if (col < 0 || row < 0 || col >= tileWidth || row >= tileHeight) return nullptr;
    return &tiles[size_t(col) + size_t(row) * size_t(tileWidth)];
}

// Ask again after a clear: a mark made through an older pointer is not covered by the reset span
// and goes unseen.
CDirtyRect::DirtyInfo* CDirtyRect::Tile(int col, int row)
{
    // The cast to const selects the other overload; without it this function would call itself.
    DirtyInfo* t = const_cast<DirtyInfo*>(static_cast<const CDirtyRect*>(this)->Tile(col, row));
    // The caller may mark the record through the pointer.
    if (t) {
        Touch(col, row);
        clean = false;
    }
    return t;
}

template <class F> void CDirtyRect::ForEachDirty(F&& f) const
{
    if (!Scannable()) return;
    for (int row = row0; row <= row1; ++row) {
        for (int col = col0; col <= col1; ++col) {
            const DirtyInfo& t = tiles[size_t(col) + size_t(row) * size_t(tileWidth)];
            if (t.dirty) f(col, row, t);
        }
    }
}

void CDirtyRect::GetRect(NRECT* out) const
{
    out->SetNull();
    ForEachDirty([&](int col, int row, const DirtyInfo&) {
        const NRECT s = Square(col, row);
        out->Add(&s);
    });
}

void CDirtyRect::GetRectMin(NRECT* out) const
{
    out->SetNull();
    ForEachDirty([&](int, int, const DirtyInfo& t) { out->Add(&t.rect); });
}

NRECT CDirtyRect::GetRectMin() const
{
    NRECT r;
    GetRectMin(&r);
    return r;
}

void CDirtyRect::GetRects(std::vector<NRECT>& out, bool once)
{
    if (!once) {
        static_cast<const CDirtyRect*>(this)->GetRects(out);
        return;
    }
    out.clear();
    ForEachDirty([&](int col, int row, const DirtyInfo& t) {
        // SetDirty leaves reported alone, so a tile marked again stays out until its record is
        // reset.
        if (t.reported) return;
        tiles[size_t(col) + size_t(row) * size_t(tileWidth)].reported = 1;
        out.push_back(Square(col, row));
    });
}

void CDirtyRect::GetRects(std::vector<NRECT>& out) const
{
    out.clear();
    ForEachDirty([&](int col, int row, const DirtyInfo&) { out.push_back(Square(col, row)); });
}

void CDirtyRect::GetRectsOnceChunk(std::vector<NRECT>& out)
{
    std::vector<NRECT> squares;
    GetRects(squares, true);
    out.clear();
    for (const NRECT& s : squares) {
        // Each square joins the first rectangle it adjoins; rectangles already in out are not
        // merged with one another.
        auto it = std::find_if(out.begin(), out.end(), [&](const NRECT& r) { return s.Adjacent(&r); });
        if (it != out.end())
            it->Add(&s);
        else
            out.push_back(s);
    }
}

void CDirtyRect::GetRectsMin(std::vector<NRECT>& out) const
{
    out.clear();
    ForEachDirty([&](int, int, const DirtyInfo& t) {
        if (!t.rect.IsNull()) out.push_back(t.rect);
    });
}

std::vector<NRECT> CDirtyRect::GetRectsMin() const
{
    std::vector<NRECT> out;
    GetRectsMin(out);
    return out;
}

void CDirtyRect::GetRectsMinChunk(std::vector<NRECT>& out) const
{
    out.clear();
    if (!Scannable()) return;
    for (int row = row0; row <= row1; ++row) {
        NRECT run;
        for (int col = col0; col <= col1; ++col) {
            const DirtyInfo& t = tiles[size_t(col) + size_t(row) * size_t(tileWidth)];
            if (t.dirty && !t.rect.IsNull()) {
                run.Add(&t.rect);
                continue;
            }
            // A tile without a changed rectangle ends the run. A run is the bounding box of its
            // parts: x 100 to 128, y 10 to 20 and x 128 to 200, y 50 to 60 give x 100 to 200, y 10
            // to 60.
            if (!run.IsNull()) out.push_back(run);
            run.SetNull();
        }
        if (!run.IsNull()) out.push_back(run);
    }
}

std::vector<NRECT> CDirtyRect::GetRectsMinChunk() const
{
    std::vector<NRECT> out;
    GetRectsMinChunk(out);
    return out;
}

std::vector<NRECT> CDirtyRect::GetRectsMinChunk(bool chunk) const
{
    return chunk ? GetRectsMinChunk() : GetRectsMin();
}

int CDirtyRect::RectsSumPercent() const
{
    // The result is rounded down. With unit 128, changed parts of 10 x 10 at (100, 100) and (140,
    // 100) have a 50 x 10 box, so it is 200 * 100 / 500 = 40.
    const NRECT bound = GetRectMin();
    const int64_t a = bound.Size();
    if (a == 0) return 100;
    int64_t s = 0;
    for (const NRECT& r : GetRectsMin())
        s += r.Size();
    // The pieces lie in distinct tiles inside the bound, so s <= a; the product is formed in 128 bits
    // because a alone can approach 2^62.
    return int(static_cast<__int128>(s) * 100 / a);
}

} // namespace vesk
