/*
 * Splits drawing operations over the tiles of a destination and runs one task per tile, so no two
 * workers write the same tile. A TippFunc keeps an operation's settings in a typed block;
 * Tipp::Push finds the tiles it reaches and appends to each one's list a unit with the kind and a
 * raw pointer to that block. Execute creates the tiles on the calling thread, then
 * TippThread::Func replays each list in push order, shifting image coordinates to the tile. The
 * kind tells readers which type to cast the block to. Operations and source images must outlive
 * the run.
 */
#include "engine/transform/tipp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "vesk/image/image_blit.h"
#include "vesk/image/tile_image_ops.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

struct TRectBlock : TippFunc::TBlock
{
    NRECT rect;
};
struct TFillBlock : TippFunc::TBlock
{
    CBltInfo<TBpp32> info;
    NRECT rect;
};
// The points stay in image coordinates; Func32 shifts a copy for each tile, as several workers may
// read this block at once.
struct TPolygonBlock : TippFunc::TBlock
{
    CPolygonInfo info;
    TBpp32 color;
    uint8_t alpha = 255;
    std::vector<CVector2<double>> points;
};
template <class P> struct TCircleBlock : TippFunc::TBlock
{
    CCircleInfo<P> info;
    CCirclePos pos;
};
template <class TSource> struct TBltBlock : TippFunc::TBlock
{
    CBltInfo<TBpp32> info;
    int dx = 0, dy = 0;
    // Borrowed, not owned: the image must stay alive and unchanged until the program has run.
    const TSource* source = nullptr;
    int sx = 0, sy = 0, w = 0, h = 0;
};
// Holds what does not depend on the source's type, so Covered and AddTexmapUnits can read the
// polygon of a texmap of any depth through this one base.
struct TTexmapBase : TippFunc::TBlock
{
    CTexmapInfo info;
    CTexmapVertex polygon;
};
template <class TSource> struct TTexmapBlock : TTexmapBase
{
    const TSource* source = nullptr;
};

// Far beyond any destination, so that truncating a position to int cannot overflow.
constexpr double kPixelBound = 1 << 29;

int TruncPixel(double v)
{
    // Truncation goes toward zero, so 12.9 becomes 12 and -0.5 becomes 0. Boxes built from these
    // values are grown by a pixel afterwards to win back the part cut off. Clamping first keeps
    // the difference of two results within 2^30, which still fits an int.
    return int(std::trunc(std::clamp(v, -kPixelBound, kPixelBound)));
}

// Whether the polygon meets the tile (c, r) grown by a pixel on every side. A drawn pixel's centre lies
// within half a pixel of the polygon, so a tile the grown square misses gets no pixel. The polygon is
// clipped to the square edge by edge; an empty remainder proves the miss, and a polygon that is not
// convex can only leave a remainder without area, which keeps the tile (never a tile wrongly dropped).
bool PolygonMeetsTile(const CTexmapVertex& polygon, int c, int r)
{
    // A convex polygon gains at most one point per clipping edge, so a quad ends with no more than
    // 4 + 4 = 8 points, well inside 16.
    constexpr int kMax = 16;
    double x[2][kMax], y[2][kMax];
    int n = polygon.Num();
    for (int i = 0; i < n; ++i) {
        x[0][i] = polygon.Vertex(i)->x;
        y[0][i] = polygon.Vertex(i)->y;
    }
    // The bounds are computed as doubles, like the corners they are compared with. Column 0 gives
    // the range from -1 to kTile + 1.
    const double left = double(c) * Tipp::kTile - 1, right = double(c + 1) * Tipp::kTile + 1;
    const double top = double(r) * Tipp::kTile - 1, bottom = double(r + 1) * Tipp::kTile + 1;
    // The two buffers take turns: each edge reads the polygon from one and writes the clipped
    // polygon to the other, and the index flips after the edge.
    int from = 0;
    // Edge k keeps the points whose signed distance d(x, y) is at least 0.
    for (int k = 0; k < 4 && n > 0; ++k) {
        auto d = [&](double px, double py) {
            return k == 0 ? px - left : k == 1 ? right - px : k == 2 ? py - top : bottom - py;
        };
        const int to = from ^ 1;
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            const double di = d(x[from][i], y[from][i]), dj = d(x[from][j], y[from][j]);
            // A remainder too long for the buffers (only a folded polygon makes one) keeps the tile.
            if (m + 2 > kMax) return true;
            // A point lying exactly on the edge has distance 0 and is kept, so a polygon that only
            // touches the grown square still counts as meeting it.
            if (di >= 0) {
                x[to][m] = x[from][i];
                y[to][m] = y[from][i];
                ++m;
            }
            // The side from i to j crosses the edge, so the crossing point is added. With di = 3
            // and dj = -1, t = 3 / 4, three quarters of the way to j. The two signs differ here,
            // so di - dj cannot be 0.
            if ((di >= 0) != (dj >= 0)) {
                const double t = di / (di - dj);
                x[to][m] = x[from][i] + (x[from][j] - x[from][i]) * t;
                y[to][m] = y[from][i] + (y[from][j] - y[from][i]) * t;
                ++m;
            }
        }
        n = m;
        from = to;
    }
    return n > 0;
}

// The cast is valid only because the callers first check that the unit's kind belongs to TSource.
// Passing the tile's origin with the whole frame's size keeps the spans identical across tile
// borders; scanning the tile as its own frame would shift the fixed-point steps and show seams.
template <class TSource, class TTile> void RunTexmap(TippThread::Param* p, const TippUnit& unit, TTile* tile)
{
    const auto* b = static_cast<const TTexmapBlock<TSource>*>(unit.block);
    TexmapPart(&b->info, tile, p->x, p->y, p->frameW, p->frameH, b->source, &b->polygon);
}

} // namespace

// Like the other setters, this sets the kind and replaces the block together. The old block is
// freed, so a function that has been pushed must not be set again until its units are cleared:
// they still point to the old block.
void TippFunc::FillTest(int x, int y, int w, int h)
{
    SetInst(kFillTest);
    auto b = std::make_unique<TRectBlock>();
    b->rect = NRECT(x, y, w, h);
    block = std::move(b);
}

void TippFunc::FillRect(const CBltInfo<TBpp32>& info, int x, int y, int w, int h)
{
    SetInst(kFillRect);
    auto b = std::make_unique<TFillBlock>();
    b->info = info;
    b->rect = NRECT(x, y, w, h);
    block = std::move(b);
}

void TippFunc::FillPolygon(const CPolygonInfo& info, const std::vector<CVector2<double>>& points,
                           TBpp32 color, uint8_t alpha)
{
    SetInst(kFillPolygon);
    auto b = std::make_unique<TPolygonBlock>();
    b->info = info;
    b->color = color;
    b->alpha = alpha;
    // The points are copied, so the caller may change or free its vector straight after the call.
    b->points = points;
    block = std::move(b);
}

void TippFunc::FillCircle(const CCircleInfo<TBpp32>& info, const CCirclePos& pos)
{
    SetInst(kFillCircle32);
    auto b = std::make_unique<TCircleBlock<TBpp32>>();
    b->info = info;
    b->pos = pos;
    block = std::move(b);
}

void TippFunc::FillCircle(const CCircleInfo<TBpp8>& info, const CCirclePos& pos)
{
    SetInst(kFillCircle8);
    auto b = std::make_unique<TCircleBlock<TBpp8>>();
    b->info = info;
    b->pos = pos;
    block = std::move(b);
}

void TippFunc::FillCircle(const CCircleInfo<TBpp1>& info, const CCirclePos& pos)
{
    SetInst(kFillCircle1);
    auto b = std::make_unique<TCircleBlock<TBpp1>>();
    b->info = info;
    b->pos = pos;
    block = std::move(b);
}

void TippFunc::BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImage32* source, int sx, int sy,
                       int w, int h)
{
    SetInst(kBltRect);
    auto b = std::make_unique<TBltBlock<CImage32>>();
    b->info = info;
    b->dx = dx, b->dy = dy, b->source = source, b->sx = sx, b->sy = sy, b->w = w, b->h = h;
    block = std::move(b);
}

void TippFunc::BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImage32* source)
{
    // A null source gives an empty size instead of being read; Covered then reports nothing to
    // draw and Push queues no unit.
    BltRect(info, dx, dy, source, 0, 0, source ? source->Width() : 0, source ? source->Height() : 0);
}

void TippFunc::BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImageTile32* source, int sx,
                       int sy, int w, int h)
{
    SetInst(kBltRectTile);
    auto b = std::make_unique<TBltBlock<CImageTile32>>();
    b->info = info;
    b->dx = dx, b->dy = dy, b->source = source, b->sx = sx, b->sy = sy, b->w = w, b->h = h;
    block = std::move(b);
}

void TippFunc::BltRect(const CBltInfo<TBpp32>& info, int dx, int dy, const CImageTile32* source)
{
    BltRect(info, dx, dy, source, 0, 0, source ? source->width : 0, source ? source->height : 0);
}

// The setters differ only in the source type and the kind. Each kind must name the block type of
// the same depth, because Func64 to Func1 cast on the strength of it. The polygon and settings are
// copied, the source is only pointed to.
#define VESK_TIPP_TEXMAP_SETTER(D, K)                                                                        \
    void TippFunc::BltTexmap(const CTexmapInfo& info, const CTexmapVertex& polygon,                          \
                             const CImageTile##D* source)                                                    \
    {                                                                                                        \
        SetInst(K);                                                                                          \
        auto b = std::make_unique<TTexmapBlock<CImageTile##D>>();                                            \
        b->info = info;                                                                                      \
        b->polygon = polygon;                                                                                \
        b->source = source;                                                                                  \
        block = std::move(b);                                                                                \
    }
VESK_TIPP_TEXMAP_SETTER(64, kBltTexmap64)
VESK_TIPP_TEXMAP_SETTER(32, kBltTexmap32)
VESK_TIPP_TEXMAP_SETTER(16, kBltTexmap16)
VESK_TIPP_TEXMAP_SETTER(8, kBltTexmap8)
VESK_TIPP_TEXMAP_SETTER(1, kBltTexmap1)
#undef VESK_TIPP_TEXMAP_SETTER

bool TippFunc::Covered(NRECT& rect) const
{
    // A function that was created but never set up has no block and covers nothing.
    if (!block) return false;
    switch (kind) {
    case kFillTest:
        rect = static_cast<const TRectBlock*>(block.get())->rect;
        return true;
    case kFillRect:
        rect = static_cast<const TFillBlock*>(block.get())->rect;
        return true;
    case kFillPolygon: {
        const auto& pts = static_cast<const TPolygonBlock*>(block.get())->points;
        if (pts.empty()) return false;
        // The caller's rectangle may hold old values, and Add only ever grows a rectangle, so it
        // is emptied first.
        rect.SetNull();
        for (const auto& p : pts)
            rect.Add(TruncPixel(p.x), TruncPixel(p.y));
        rect.Extend(1, 1);
        return true;
    }
    case kFillCircle32: {
        const CCirclePos& c = static_cast<const TCircleBlock<TBpp32>*>(block.get())->pos;
        // Both the position and the size are truncated. A circle at x = 10.7 with radius 2.6 spans
        // 8.1 to 13.3 but gives x = 8 and width 5, ending at 13; the extra pixel on each side
        // covers the lost 0.3.
        rect = NRECT(TruncPixel(c.x - c.radius), TruncPixel(c.y - c.radius), TruncPixel(2 * c.radius),
                     TruncPixel(2 * c.radius));
        rect.Extend(1, 1);
        return true;
    }
    case kBltRect: {
        const auto* b = static_cast<const TBltBlock<CImage32>*>(block.get());
        if (!b->source) return false;
        rect = NRECT(b->dx, b->dy, b->source->Width(), b->source->Height());
        return true;
    }
    case kBltRectTile: {
        const auto* b = static_cast<const TBltBlock<CImageTile32>*>(block.get());
        if (!b->source) return false;
        rect = NRECT(b->dx, b->dy, b->source->width, b->source->height);
        return true;
    }
    case kBltTexmap64:
    case kBltTexmap32:
    case kBltTexmap16:
    case kBltTexmap8:
    case kBltTexmap1: {
        const CTexmapVertex& poly = static_cast<const TTexmapBase*>(block.get())->polygon;
        if (poly.Num() < 3) return false;
        // One corner that is not finite drops the whole polygon. Clamping would let a NaN through
        // to the conversion to int, which is undefined, and Texmap draws nothing for such a
        // polygon anyway.
        for (int i = 0; i < poly.Num(); ++i)
            if (!std::isfinite(poly.Vertex(i)->x) || !std::isfinite(poly.Vertex(i)->y)) return false;
        rect.SetNull();
        for (int i = 0; i < poly.Num(); ++i)
            rect.Add(TruncPixel(poly.Vertex(i)->x), TruncPixel(poly.Vertex(i)->y));
        rect.Extend(1, 1);
        return true;
    }
    default:
        return false;
    }
}

Tipp::~Tipp()
{
    // Units point into blocks owned by funcs, so they are dropped before their targets.
    units.clear();
    funcs.clear();
}

void Tipp::TakeGrid(int w, int h)
{
    // Rounds up, so a partly filled last tile counts: a width of 1 or kTile gives one column,
    // kTile + 1 gives two, and 0 or a negative width gives none.
    InitList((std::max(w, 0) + kTile - 1) / kTile, (std::max(h, 0) + kTile - 1) / kTile);
}

void Tipp::SetDest(CImageTile64* dst)
{
    // A null destination leaves the current one and the grid as they were. Each depth has its own
    // pointer, so setting one depth does not replace another; the grid follows the destination set
    // last.
    if (!dst) return;
    dst64 = dst;
    TakeGrid(dst->width, dst->height);
}
void Tipp::SetDest(CImageTile32* dst)
{
    if (!dst) return;
    dst32 = dst;
    TakeGrid(dst->width, dst->height);
}
void Tipp::SetDest(CImageTile16* dst)
{
    if (!dst) return;
    dst16 = dst;
    TakeGrid(dst->width, dst->height);
}
void Tipp::SetDest(CImageTile8* dst)
{
    if (!dst) return;
    dst8 = dst;
    TakeGrid(dst->width, dst->height);
}
void Tipp::SetDest(CImageTile1* dst)
{
    if (!dst) return;
    dst1 = dst;
    TakeGrid(dst->width, dst->height);
}

void Tipp::InitMember()
{
    dst64 = nullptr;
    dst32 = nullptr;
    dst16 = nullptr;
    dst8 = nullptr;
    dst1 = nullptr;
    unitCounter = 0;
    columns = rows = 0;
}

TippFunc* Tipp::CreateFunc()
{
    // Each function is allocated on its own, so the returned pointer stays valid while the vector
    // grows. The program owns it until ClearFunc or destruction.
    funcs.push_back(std::make_unique<TippFunc>());
    return funcs.back().get();
}

void Tipp::Push(TippFunc* func)
{
    // Work that covers nothing is dropped silently at this point, before any tile gets a unit and
    // would have to be created. The function must still be set up when it is pushed, since its
    // kind, block and box are read now and not at Execute.
    if (!func) return;
    NRECT r;
    if (!func->Covered(r)) return;
    if (r.width <= 0 || r.height <= 0) return;
    // From here on the rectangle counts tiles, not pixels.
    r.AlignDiv(kTile);
    switch (func->Kind()) {
    case TippFunc::kBltTexmap64:
    case TippFunc::kBltTexmap32:
    case TippFunc::kBltTexmap16:
    case TippFunc::kBltTexmap8:
    case TippFunc::kBltTexmap1:
        AddTexmapUnits(r, func->Kind(), static_cast<const TTexmapBase*>(func->Block()));
        break;
    default:
        AddUnit(r, func->Kind(), func->Block());
        break;
    }
}

// A textured polygon goes only to the tiles it meets: the corners of a turned or bent quad leave many
// tiles of its box without a pixel, and a tile with a unit is created and drawn.
void Tipp::AddTexmapUnits(const NRECT& tiles, int kind, const TippFunc::TBlock* block)
{
    if (tiles.width <= 0 || tiles.height <= 0) return;
    const CTexmapVertex& polygon = static_cast<const TTexmapBase*>(block)->polygon;
    // Clipping to the grid keeps the index in range, as the box may lie partly or wholly outside
    // the image. The sums are made in 64 bits because x plus width could pass the int range; a box
    // outside the grid leaves c1 <= c0 or r1 <= r0 and the loops do nothing.
    const int c0 = std::max(tiles.x, 0), r0 = std::max(tiles.y, 0);
    const int c1 = int(std::min<int64_t>(int64_t(tiles.x) + tiles.width, columns));
    const int r1 = int(std::min<int64_t>(int64_t(tiles.y) + tiles.height, rows));
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            if (PolygonMeetsTile(polygon, c, r))
                units[size_t(c + r * columns)].push_back(TippUnit{unitCounter++, kind, block});
}

void Tipp::ClearFunc()
{
    // Queued units are not touched and would be left pointing to freed blocks, so call this only
    // when the lists are empty, as they are after Execute.
    funcs.clear();
}

void Tipp::InitList(int c, int r)
{
    columns = std::max(c, 0);
    rows = std::max(r, 0);
    // Lists are stored row by row at column + row * columns. Resizing keeps the units in lists
    // that remain, so changing the column count moves them to other tiles unless the lists were
    // cleared before.
    units.resize(size_t(columns) * size_t(rows));
}

void Tipp::ClearList()
{
    for (auto& list : units)
        list.clear();
}

void Tipp::ClearList(int column, int row)
{
    const int i = UnitIndex(column, row);
    if (i >= 0) units[size_t(i)].clear();
}

int Tipp::UnitIndex(int column, int row) const
{
    // Both coordinates are checked separately: column = columns in row 0 would otherwise give a
    // valid index, that of the first tile in row 1.
    if (column < 0 || row < 0 || column >= columns || row >= rows) return -1;
    return column + row * columns;
}

TippUnit* Tipp::AddUnit(int column, int row)
{
    const int i = UnitIndex(column, row);
    if (i < 0) return nullptr;
    units[size_t(i)].push_back(TippUnit{});
    // The returned pointer lasts only until the next unit is appended to the same tile, because
    // the list may then move in memory.
    TippUnit* u = &units[size_t(i)].back();
    InitUnit(u);
    return u;
}

void Tipp::AddUnit(const NRECT& tiles, int kind, const TippFunc::TBlock* block)
{
    if (tiles.width <= 0 || tiles.height <= 0) return;
    const int c0 = std::max(tiles.x, 0), r0 = std::max(tiles.y, 0);
    const int c1 = int(std::min<int64_t>(int64_t(tiles.x) + tiles.width, columns));
    const int r1 = int(std::min<int64_t>(int64_t(tiles.y) + tiles.height, rows));
    // The counter runs on through tiles and pushes alike, so within one tile's list the sequence
    // numbers rise in push order, the order in which the units are drawn.
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            units[size_t(c + r * columns)].push_back(TippUnit{unitCounter++, kind, block});
}

uint32_t Tipp::InitUnit(TippUnit* unit)
{
    if (!unit) return 0;
    *unit = TippUnit{unitCounter++, 0, nullptr};
    // The unit starts with kind 0 and no block, and the depth functions skip units without a
    // block, so it draws nothing until the caller fills it in.
    return unit->sequence;
}

const std::vector<TippUnit>* Tipp::Units(int column, int row) const
{
    const int i = UnitIndex(column, row);
    return i < 0 ? nullptr : &units[size_t(i)];
}

NRECT Tipp::CoveredTile(const NRECT& pixels)
{
    NRECT r = pixels;
    r.AlignDiv(kTile);
    return r;
}

NRECT Tipp::CoveredTile(const CCirclePos& c)
{
    // Uses the same truncation as TippFunc::Covered; AlignTile then adds the pixel on each side
    // and converts to tiles.
    NRECT r(TruncPixel(c.x - c.radius), TruncPixel(c.y - c.radius), TruncPixel(2 * c.radius),
            TruncPixel(2 * c.radius));
    AlignTile(r);
    return r;
}

NRECT Tipp::CoveredTile(const std::vector<CVector2<double>>& points)
{
    NRECT r;
    for (const auto& p : points)
        r.Add(TruncPixel(p.x), TruncPixel(p.y));
    AlignTile(r);
    return r;
}

NRECT Tipp::CoveredTile(const std::vector<std::vector<TTexmapVertex>>& quads)
{
    NRECT r;
    for (const auto& q : quads)
        for (const auto& v : q)
            r.Add(TruncPixel(v.x), TruncPixel(v.y));
    AlignTile(r);
    return r;
}

NRECT Tipp::CoveredTile(const CTexmapVertex& polygon)
{
    NRECT r;
    for (int i = 0; i < polygon.Num(); ++i)
        r.Add(TruncPixel(polygon.Vertex(i)->x), TruncPixel(polygon.Vertex(i)->y));
    AlignTile(r);
    return r;
}

void Tipp::AlignTile(NRECT& rect)
{
    // Growing has to come before the conversion: it must add one pixel, not a whole tile, on each
    // side.
    rect.Extend(1, 1);
    rect.AlignDiv(kTile);
}

// Every tile with work gets its tile created here, on the calling thread, so that the workers only ever
// write into tiles that exist. A new tile gets its uniform value from the task that draws it: a large
// transform creates thousands of tiles, and clearing them all here (faulting in fresh memory) would keep
// the workers waiting.
void Tipp::PrepareThread()
{
    // Parameters of an earlier run point to its tiles and lists, so they go before new ones are
    // built.
    tasks.clear();
    if (optimize) {
        auto prepare = [](auto* dst) {
            if (dst) NPrepareOptimize(*dst);
        };
        prepare(dst64);
        prepare(dst32);
        prepare(dst16);
        prepare(dst8);
        prepare(dst1);
    }
    int32_t sequence = 1000000;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::vector<TippUnit>& list = units[size_t(c + r * columns)];
            // A tile without units gets no task and is not created, so untouched areas of a sparse
            // image stay sparse.
            if (list.empty()) continue;
            auto add = [&](auto* dst, auto setTile) {
                // Destinations of other depths may be set with a smaller grid than the current
                // one, so each is asked whether it has this tile.
                if (!dst || !dst->InGrid(c, r)) return;
                using TImage = std::remove_pointer_t<decltype(dst)>;
                using P = typename TImage::P;
                const size_t i = size_t(r) * size_t(dst->cols) + size_t(c);
                // Whether the tile exists and its uniform value are read before the allocation,
                // which may change both.
                const bool present = dst->tiles[i] != nullptr;
                const P value = dst->tileColors[i];
                bool zeroed = false;
                // Only a uniform value of zero can be met by memory that arrives zeroed, so the
                // flag is offered only then. For another value it stays false and the fill is left
                // to the task.
                auto* tile = NAllocTileNoFill(*dst, c, r, value == P{} ? &zeroed : nullptr);
                if (!tile) return;
                TippThread::Param p;
                // An existing tile must keep its pixels, and a new one that arrived zeroed already
                // shows its value; only the remaining case is filled.
                p.fill = !present && !zeroed;
                if constexpr (std::is_same_v<P, TBpp64>)
                    p.fill64 = value;
                else if constexpr (std::is_same_v<P, TBpp32>)
                    p.fill32 = value;
                else if constexpr (std::is_same_v<P, TBpp16>)
                    p.fill16 = value;
                else if constexpr (std::is_same_v<P, TBpp8>)
                    p.fill8 = value;
                else
                    p.fill1 = value;
                if (optimize) {
                    p.image = dst;
                    // The image travels as void* so that one parameter type serves all depths;
                    // this function was made for TImage and casts it back to the same type.
                    p.optimize = [](void* image, int tc, int tr) {
                        NOptimizeTileCounted(*static_cast<TImage*>(image), tc, tr);
                    };
                }
                p.done = tileDone;
                p.doneContext = tileDoneContext;
                p.x = c * kTile;
                p.y = r * kTile;
                p.sequence = sequence;
                // The frame is the whole destination, not the tile: texture mapping needs it to
                // place its rows and spans the same way in each tile.
                p.frameW = dst->width;
                p.frameH = dst->height;
                // The task points to the live list, so no units may be added or cleared before the
                // run has ended.
                p.units = &list;
                setTile(p, tile);
                tasks.push_back(p);
            };
            add(dst64, [](TippThread::Param& p, CImage64* t) { p.tile64 = t; });
            add(dst32, [](TippThread::Param& p, CImage32* t) { p.tile32 = t; });
            add(dst16, [](TippThread::Param& p, CImage16* t) { p.tile16 = t; });
            add(dst8, [](TippThread::Param& p, CImage8* t) { p.tile8 = t; });
            add(dst1, [](TippThread::Param& p, CImage1* t) { p.tile1 = t; });
            // Advances once per tile with work, whatever the number of destinations, so the tasks
            // of one tile share a number.
            ++sequence;
        }
}

bool Tipp::ExecuteEx(NRunInfo* run)
{
    if (!run) return false;
    PrepareThread();
    // With nothing to draw, no task is started; the state is set by hand so that the caller sees a
    // finished run.
    if (tasks.empty()) {
        run->state = 2;
        return true;
    }
    std::vector<void*> params;
    params.reserve(tasks.size());
    // The addresses are taken only after PrepareThread has added its last task, since a growing
    // vector would move the parameters.
    for (TippThread::Param& p : tasks)
        params.push_back(&p);
    NRunTask(run, params);
    // A cancelled run leaves tasks undone; their tiles still show their uniform value.
    for (TippThread::Param& p : tasks)
        TippThread::FillNew(&p);
    // State 1 is the cancelled run; anything else counts as done.
    return run->state != 1;
}

bool Tipp::Execute(TProgressCallback progress)
{
    NRunInfo run(TippThread::Func, progress);
    const bool done = ExecuteEx(&run);
    // Clearing the lists, also after a cancel, keeps the next Execute from drawing the same units
    // again. The functions stay and can be pushed once more.
    ClearList();
    return done;
}

bool Tipp::BltRect(CBltInfo<TBpp32>* info, CImageTile32& dst, int dx, int dy, const CImageTile32& src, int sx,
                   int sy, int w, int h)
{
    if (!info) return false;
    Tipp program(&dst);
    TippFunc* f = program.CreateFunc();
    f->BltRect(*info, dx, dy, &src, sx, sy, w, h);
    program.Push(f);
    // The program lives on this stack frame and only points to src, which is fine because Execute
    // returns after the tasks have ended. No progress callback is passed, so the result of the run
    // is not needed.
    program.Execute();
    return true;
}

bool Tipp::BltRect(CBltInfo<TBpp32>* info, CImageTile32& dst, int dx, int dy, const CImageTile32& src)
{
    return BltRect(info, dst, dx, dy, src, 0, 0, src.width, src.height);
}

void TippThread::FillNew(Param* p)
{
    // Reads and clears the flag in one step, so a tile is filled once. ExecuteEx calls this again
    // for all tasks after the run; without the cleared flag that pass would wipe the tiles just
    // drawn.
    if (!std::exchange(p->fill, false)) return;
    if (p->tile64)
        p->tile64->Fill(p->fill64);
    else if (p->tile32)
        p->tile32->Fill(p->fill32);
    else if (p->tile16)
        p->tile16->Fill(p->fill16);
    else if (p->tile8)
        p->tile8->Fill(p->fill8);
    else if (p->tile1)
        p->tile1->Fill(p->fill1);
}

void TippThread::Func(void* task)
{
    auto* p = static_cast<Param*>(GetTaskFuncParam(task));
    const int worker = GetTaskFuncThreadIndex(task);
    if (!p) return;
    // The fill must come before the units, which may blend with what the tile already shows; fresh
    // memory would otherwise shine through.
    FillNew(p);
    if (!p->units) return;
    // PrepareThread sets exactly one tile pointer per task, and that pointer picks the depth's
    // function.
    void (*run)(Param*, const TippUnit&, int) = p->tile64   ? Func64
                                                : p->tile32 ? Func32
                                                : p->tile16 ? Func16
                                                : p->tile8  ? Func8
                                                : p->tile1  ? Func1
                                                            : nullptr;
    if (!run) return;
    // Units run one after another in push order on a single worker, so later operations cover
    // earlier ones just as they would when drawn one by one.
    for (const TippUnit& u : *p->units)
        run(p, u, worker);
    // Optimizing waits for the last unit, as it judges the finished pixels, and the done callback
    // comes after it. That callback runs on the worker's thread and gets the tile's column and
    // row: x = 3 * kTile gives column 3.
    if (p->optimize) p->optimize(p->image, p->x / Tipp::kTile, p->y / Tipp::kTile);
    if (p->done) p->done(p->doneContext, p->x / Tipp::kTile, p->y / Tipp::kTile);
}

void TippThread::Func64(Param* p, const TippUnit& unit, int)
{
    // Units of another kind are skipped: with destinations of several depths one list serves them
    // all, and each depth picks out its own.
    if (unit.kind == TippFunc::kBltTexmap64 && unit.block) RunTexmap<CImageTile64>(p, unit, p->tile64);
}

void TippThread::Func16(Param* p, const TippUnit& unit, int)
{
    if (unit.kind == TippFunc::kBltTexmap16 && unit.block) RunTexmap<CImageTile16>(p, unit, p->tile16);
}

void TippThread::Func8(Param* p, const TippUnit& unit, int)
{
    if (unit.kind == TippFunc::kBltTexmap8 && unit.block) RunTexmap<CImageTile8>(p, unit, p->tile8);
}

void TippThread::Func1(Param* p, const TippUnit& unit, int)
{
    if (unit.kind == TippFunc::kBltTexmap1 && unit.block) RunTexmap<CImageTile1>(p, unit, p->tile1);
}

void TippThread::Func32(Param* p, const TippUnit& unit, int worker)
{
    CImage32* t = p->tile32;
    if (!unit.block || !t) return;
    switch (unit.kind) {
    case TippFunc::kFillTest: {
        const int s = p->sequence;
        // Gives neighbouring tasks different shades so the tile division can be seen. The first
        // tile has s = 1000000: s / 255 = 3921, the sum is 1003921, and modulo 256 that is 145;
        // the next tile gets 146.
        t->Fill(TBpp32(0, 0, uint8_t((s + s / 255) % 256), 255));
        break;
    }
    case TippFunc::kFillRect: {
        const auto* b = static_cast<const TFillBlock*>(unit.block);
        // Several workers may read the same block at the same time, so the worker number is
        // written into a local copy.
        CBltInfo<TBpp32> info = b->info;
        info.thread = worker;
        // Subtracting the tile's origin turns image coordinates into tile coordinates. They may be
        // negative or reach past the tile when the rectangle spans several tiles.
        t->Fill(&info, b->rect.x - p->x, b->rect.y - p->y, b->rect.width, b->rect.height);
        break;
    }
    case TippFunc::kFillPolygon: {
        const auto* b = static_cast<const TPolygonBlock*>(unit.block);
        CPolygonInfo info = b->info;
        // The shift is applied to a copy; moving the shared points would displace the polygon for
        // the other tiles.
        std::vector<CVector2<double>> moved = b->points;
        for (auto& q : moved)
            q -= CVector2<double>(p->x, p->y);
        ::vesk::FillPolygon(&info, t, moved, b->color, b->alpha);
        break;
    }
    case TippFunc::kFillCircle32: {
        const auto* b = static_cast<const TCircleBlock<TBpp32>*>(unit.block);
        // Only the centre moves with the tile; the rest of the position, such as the radius, stays
        // as it was.
        CCirclePos pos = b->pos;
        pos.x -= p->x;
        pos.y -= p->y;
        FillCircle32(&b->info, t, pos);
        break;
    }
    case TippFunc::kBltRect: {
        const auto* b = static_cast<const TBltBlock<CImage32>*>(unit.block);
        CBltInfo<TBpp32> info = b->info;
        info.thread = worker;
        // Only the destination position is shifted. The source position stays in the source's own
        // coordinates, so each tile picks out its part of the same copy.
        Blt(&info, t, b->dx - p->x, b->dy - p->y, b->source, b->sx, b->sy, b->w, b->h);
        break;
    }
    case TippFunc::kBltRectTile: {
        const auto* b = static_cast<const TBltBlock<CImageTile32>*>(unit.block);
        CBltInfo<TBpp32> info = b->info;
        info.thread = worker;
        CImageTile32::Blt(&info, t, b->dx - p->x, b->dy - p->y, b->source, b->sx, b->sy, b->w, b->h);
        break;
    }
    case TippFunc::kBltTexmap32:
        RunTexmap<CImageTile32>(p, unit, t);
        break;
    default:
        break;
    }
}

} // namespace vesk
