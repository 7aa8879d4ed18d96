/*
 * Keeps the pen strokes of a layer as editable objects, each with its own brush, sample points,
 * generated dabs and map of touched tiles. Edits change the samples and mark the object dirty;
 * UpdateFragments then has one shared engine rebuild the dabs, bounds and tile map of the dirty
 * objects. Moves and corner drags rebuild at once and collect the affected tiles in redrawMap,
 * while rotation, transforms and resampling leave the rebuild to a later UpdateFragments. The
 * engine is made on first use. Selection is a flag on each object, read by the selected-only edits
 * and by the tests on the selection frame.
 */
#include "engine/layer/layer_pen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/transform/free_transform.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/shape.h"

namespace vesk {

namespace {

// Toward zero like a plain conversion, but a sample far outside the int range (or not a number) cannot
// make the conversion undefined.
int Trunc(double v)
{
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Out-of-range values are caught before the cast, which is defined only for values that fit an
    // int.
    if (v <= lo) return std::numeric_limits<int>::min();
    if (v >= hi) return std::numeric_limits<int>::max();
    return int(v);
}

double Distance(double ax, double ay, double bx, double by)
{
    return std::hypot(ax - bx, ay - by);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CPenObject

CPenObject::CPenObject()
{
    Repoint();
}

// The copied stroke and dabs still point into src after the member list has run, so Repoint has to
// finish the copy.
CPenObject::CPenObject(const CPenObject& src)
    : dirty(src.dirty), selected(src.selected), info(src.info), brush(src.brush), brushType(src.brushType),
      symmetry(src.symmetry), stroke(src.stroke), frags(src.frags), bounds(src.bounds),
      drawTime(src.drawTime), seed(src.seed)
{
    dirtyMap.Copy(src.dirtyMap);
    Repoint();
}

CPenObject& CPenObject::operator=(const CPenObject& src)
{
    // Returns early so that no member is copied onto itself.
    if (this == &src) return *this;
    dirty = src.dirty;
    selected = src.selected;
    info = src.info;
    brush = src.brush;
    brushType = src.brushType;
    symmetry = src.symmetry;
    stroke = src.stroke;
    frags = src.frags;
    bounds = src.bounds;
    dirtyMap.Copy(src.dirtyMap);
    drawTime = src.drawTime;
    seed = src.seed;
    Repoint();
    return *this;
}

// Restores the rule that the stroke refers to this object's own brush, and each dab to its own
// stroke and info. It has to run after every copy: when the object list grows, the objects are
// copied to new storage, and old pointers would lead into destroyed ones.
void CPenObject::Repoint()
{
    stroke.SetInfo(&brush);
    for (CDovidBrushFragment& f : frags) {
        f.stroke = &stroke;
        f.info = &info;
    }
}

// Empties the recorded stroke and everything derived from it. The brush, its type, the update
// record and the symmetry are kept. With dirty false, UpdateFragments passes the object over.
void CPenObject::Clear()
{
    dirty = false;
    selected = false;
    stroke.stroke.Clear();
    frags.clear();
    bounds.SetNull();
    dirtyMap.Clear();
    drawTime = 0;
    seed = 0;
}

// ---------------------------------------------------------------------------------------------------------
// CDovidLayerPen: construction and objects

CDovidLayerPen::CDovidLayerPen() = default;

CDovidBrush& CDovidLayerPen::Engine()
{
    // Several threads may ask first at the same time: one builds all three objects and the others
    // wait. If a constructor throws, the flag stays unset and the next call tries again.
    std::call_once(made, [this]() {
        engine = std::make_unique<CDovidBrush>();
        density = std::make_unique<CDovidBrushDensity>();
        resource = std::make_unique<CDovidBrushResource>();
    });
    return *engine;
}

CDovidBrushResource& CDovidLayerPen::Resource()
{
    // Called for its side effect, since the resource is null until the engine has been made.
    Engine();
    return *resource;
}

CDovidBrushDensity& CDovidLayerPen::Density()
{
    Engine();
    return *density;
}

CDovidLayerPen::~CDovidLayerPen() = default;

void CDovidLayerPen::Copy(const CDovidLayerPen& src)
{
    if (&src == this) return;
    // Only the objects are taken over. The engine, the move maps and the redraw map remain this
    // layer's own.
    objects = src.objects;
}

void CDovidLayerPen::Add(const CBrushStroke& stroke, const CDovidBrush& eng,
                         const CDovidBrushUpdateInfo& info, const NRECT& rect, const CDirtyRect& dirty)
{
    CPenObject o;
    // A stroke without a brush leaves the new object with its default brush.
    if (stroke.Info()) o.brush = *stroke.Info();
    // Makes the next UpdateFragments build the dabs; the bounds and tile map given here serve only
    // until then.
    o.dirty = true;
    o.info = info;
    o.brushType = TBrushType(eng.Type());
    o.symmetry = eng.GetSymmetry();
    // Copies the inner sample data alone, so o.stroke keeps pointing at o.brush and not at the
    // caller's brush.
    o.stroke.stroke.Copy(&stroke.stroke);
    o.bounds = rect;
    o.dirtyMap.Copy(dirty);
    o.selected = false;
    objects.push_back(o); // the copy re-points the stroke at the stored object's own brush
}

void CDovidLayerPen::Add(const CBrushStroke& stroke, const CDovidBrush& eng,
                         const CDovidBrushUpdateInfo& info)
{
    Add(stroke, eng, info, NRECT(), CDirtyRect());
}

// ---------------------------------------------------------------------------------------------------------
// Selection

std::vector<int> CDovidLayerPen::SelectedIndexes() const
{
    std::vector<int> out;
    for (int i = 0; i < Num(); ++i)
        if (objects[size_t(i)].selected) out.push_back(i);
    return out;
}

int CDovidLayerPen::SelectedIndex() const
{
    for (int i = 0; i < Num(); ++i)
        if (objects[size_t(i)].selected) return i;
    // With nothing selected the last object stands in; an empty list gives -1.
    return Num() - 1;
}

void CDovidLayerPen::SetSelected(int index)
{
    // An index outside the list, such as -1, deselects everything.
    for (int i = 0; i < Num(); ++i)
        objects[size_t(i)].selected = i == index;
}

bool CDovidLayerPen::Selected(int index) const
{
    return Valid(index) && objects[size_t(index)].selected;
}

int CDovidLayerPen::SelectedNum() const
{
    int n = 0;
    for (const CPenObject& o : objects)
        n += o.selected ? 1 : 0;
    return n;
}

void CDovidLayerPen::ClearSelect()
{
    for (CPenObject& o : objects)
        o.selected = false;
}

void CDovidLayerPen::Select(int x, int y, int w, int h, int mode)
{
    if (objects.empty()) return;
    NRECT::Adjust(x, y, w, h);
    // The far edges are computed in 64 bits, so x + w cannot overflow. They are exclusive: x = 10
    // with w = 5 takes samples at 10 to 14.
    const int64_t x1 = int64_t(x) + w, y1 = int64_t(y) + h;
    bool any = false;
    for (CPenObject& o : objects) {
        // Mode 0 replaces the selection, mode 1 adds to it and mode 2 takes away from it.
        if (mode == 0) o.selected = false;
        bool inside = false;
        // Only the samples count: a stroke whose line crosses the rectangle between two samples is
        // not inside.
        for (const CStrokePoint& p : o.Points()) {
            const int px = Trunc(p.x), py = Trunc(p.y);
            if (px >= x && px < x1 && py >= y && py < y1) {
                inside = true;
                break;
            }
        }
        if (!inside) continue;
        any = true;
        if (mode == 0 || mode == 1)
            o.selected = true;
        else if (mode == 2)
            o.selected = false;
    }
    // When no sample was enclosed, as with a plain click, the object nearest to (x, y) is taken.
    // After mode 0 it is then the only one selected.
    if (!any) {
        const int i = NearestIndex(x, y);
        if (Valid(i)) objects[size_t(i)].selected = true;
    }
}

int CDovidLayerPen::NearestIndex(int x, int y) const
{
    int best = 0;
    bool first = true;
    double min = 0;
    for (int i = 0; i < Num(); ++i) {
        for (const CStrokePoint& p : objects[size_t(i)].Points()) {
            const double d = Distance(p.x, p.y, x, y);
            // The strict comparison keeps the earlier object on a tie. Without any sample the
            // result is 0, so a caller has to check that the index is valid.
            if (first || d < min) {
                first = false;
                min = d;
                best = i;
            }
        }
    }
    return best;
}

NRECT CDovidLayerPen::SelectedRect() const
{
    NRECT r;
    for (const CPenObject& o : objects) {
        if (!o.selected) continue;
        // Built from the sample positions, so it follows an edit at once, but it ignores how wide
        // the dabs are.
        for (const CStrokePoint& p : o.Points())
            r.Add(Trunc(p.x), Trunc(p.y));
    }
    r.Extend(kFrameMargin, kFrameMargin);
    return r;
}

NRECT CDovidLayerPen::SelectedRectEx() const
{
    NRECT r;
    for (const CPenObject& o : objects)
        if (o.selected) r.Add(&o.bounds);
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// Geometric edits

void CDovidLayerPen::Move(int index, double dx, double dy)
{
    // A move by nothing returns before the object is marked, which saves a rebuild.
    if (!Valid(index) || (dx == 0 && dy == 0)) return;
    CPenObject& o = objects[size_t(index)];
    for (CStrokePoint& p : o.Points()) {
        p.x += dx;
        p.y += dy;
    }
    // Must be set before the next call, whose UpdateFragments skips objects that are not dirty.
    o.dirty = true;
    UpdateMoveDirty(index);
}

void CDovidLayerPen::Move(const std::vector<int>& indexes, double dx, double dy)
{
    // An index listed twice is moved twice.
    for (int i : indexes)
        Move(i, dx, dy);
}

void CDovidLayerPen::MoveAll(double dx, double dy)
{
    for (int i = 0; i < Num(); ++i)
        Move(i, dx, dy);
}

void CDovidLayerPen::MoveSelected(double dx, double dy)
{
    for (int i = 0; i < Num(); ++i)
        if (objects[size_t(i)].selected) Move(i, dx, dy);
}

void CDovidLayerPen::MoveCorner(const std::vector<CPenObject>& snapshot, const NRECT& start, int handle,
                                double x, double y)
{
    // The snapshot holds the objects as they were when the drag began, matched by index. Computing
    // from it each time keeps rounding errors from building up and lets a stroke squeezed flat
    // open out again.
    if (start.Size() == 0 || snapshot.size() != objects.size()) return;
    // Per handle, where each coordinate comes from: 1 the near-edge map a, 2 the far-edge map b, 0 kept.
    static constexpr int kFromX[8] = {1, 0, 2, 1, 2, 1, 0, 2};
    // The numbering is that of AboveTransform. Handle 4 is the middle of the right side, so it
    // takes x from b and leaves y alone.
    static constexpr int kFromY[8] = {1, 1, 1, 0, 0, 2, 2, 2};
    const bool known = handle >= 0 && handle < 8;
    const int fromX = known ? kFromX[handle] : 0, fromY = known ? kFromY[handle] : 0;
    const double sx = start.x, sy = start.y, sw = start.width, sh = start.height;
    for (int i = 0; i < Num(); ++i) {
        CPenObject& o = objects[size_t(i)];
        if (!o.selected) continue;
        const std::vector<CStrokePoint>& from = snapshot[size_t(i)].Points();
        std::vector<CStrokePoint>& to = o.Points();
        const size_t n = std::min(from.size(), to.size());
        for (size_t j = 0; j < n; ++j) {
            // The sample's place in the frame as a fraction. With a start of x = 0 and width 100,
            // a sample at 25 has ux = 0.25. Dragging the right side to 200 gives bx = 0.25 * 200 =
            // 50; dragging the left side to 20 gives ax = 20 + 0.25 * 80 = 40.
            const double ux = (from[j].x - sx) / sw, uy = (from[j].y - sy) / sh;
            // a: the near edges follow the pointer; b: the far edges do.
            const double ax = x + ux * (sx + sw - x), ay = y + uy * (sy + sh - y);
            const double bx = sx + ux * (x - sx), by = sy + uy * (y - sy);
            CStrokePoint& p = to[j];
            if (fromX) p.x = fromX == 1 ? ax : bx;
            if (fromY) p.y = fromY == 1 ? ay : by;
        }
        o.dirty = true;
        UpdateMoveDirty(i);
    }
}

// Runs f on every sample of the chosen objects and marks them dirty without rebuilding. Their
// dabs, bounds and tile maps remain the old ones until UpdateFragments runs.
template <class F> void CDovidLayerPen::ForPoints(bool all, F&& f)
{
    for (CPenObject& o : objects) {
        if (!all && !o.selected) continue;
        for (CStrokePoint& p : o.Points())
            f(p);
        o.dirty = true;
    }
}

void CDovidLayerPen::Rotate(TRotateType kind, int w, int h)
{
    const double W = w, H = h;
    ForPoints(true, [&](CStrokePoint& p) {
        // Both coordinates are saved first, because the quarter turns overwrite p.x before p.y is
        // computed from it.
        const double x = p.x, y = p.y;
        switch (kind) {
        case ROTATE_RIGHT:
            // w and h are the size before the turn. On a 100 x 50 canvas the sample (10, 5) goes
            // to (50 - 5, 10) = (45, 10).
            p.x = H - y, p.y = x;
            break;
        case ROTATE_LEFT:
            p.x = y, p.y = W - x;
            break;
        case ROTATE_MIRROR:
            p.x = W - x;
            break;
        case ROTATE_UPSIDEDOWN:
            p.y = H - y;
            break;
        case ROTATE_180:
            p.x = W - x, p.y = H - y;
            break;
        default:
            break;
        }
    });
}

void CDovidLayerPen::TransformRotZoom(const CRotZoomParam& q, bool all)
{
    const double c = std::cos(q.angle), s = std::sin(q.angle);
    // The brush has a single size, so it takes the mean of the two scales. The absolute values
    // keep it from shrinking under a mirror: sx = 2 and sy = -1 give 1.5.
    const double f = (std::fabs(q.sx) + std::fabs(q.sy)) / 2;
    for (CPenObject& o : objects) {
        if (!all && !o.selected) continue;
        // The engine sizes the dabs from the update record, so it scales together with the brush.
        o.brush.SetSize(o.brush.Size(1.0) * f, true);
        o.info.size *= f;
    }
    ForPoints(all, [&](CStrokePoint& p) {
        // Scales about the centre, then rotates, then shifts. With cx = 10, sx = 2, tx = 5 and no
        // rotation, x = 12 becomes 10 + 5 + 4 = 19.
        const double dx = (p.x - q.cx) * q.sx, dy = (p.y - q.cy) * q.sy;
        p.x = q.cx + q.tx + dx * c - dy * s;
        p.y = q.cy + q.ty + dx * s + dy * c;
    });
}

void CDovidLayerPen::TransformFree(const NRECT& rect, const std::vector<CVector2<double>>& corners,
                                   bool perspective, bool all)
{
    // Normalising by a zero extent would send every sample to infinity or collapse it onto a line.
    if (rect.width == 0 || rect.height == 0 || corners.size() != 4) return;
    ForPoints(all, [&](CStrokePoint& p) {
        // Expresses the sample as a fraction of the rectangle: with x = 100 and width 200, a
        // sample at 150 becomes 0.25. Samples outside the rectangle fall below 0 or above 1.
        CVector2<double> v((p.x - rect.x) / rect.width, (p.y - rect.y) / rect.height);
        if (perspective)
            FreeTransformPersp(v, corners);
        else
            FreeTransform(v, corners);
        p.x = v.x;
        p.y = v.y;
    });
}

void CDovidLayerPen::TransformMesh(const NRECT& rect, int columns, int rows,
                                   const std::vector<CVector2<double>>& mesh, int subdivisions, bool all)
{
    CMeshPointMap map(rect, columns, rows, mesh, subdivisions);
    // Checked before any sample is touched, so an unusable mesh changes nothing and marks nothing
    // dirty.
    if (!map.Valid()) return;
    ForPoints(all, [&](CStrokePoint& p) {
        const CVector2<double> q = map.Map(CVector2<double>(p.x, p.y));
        p.x = q.x;
        p.y = q.y;
    });
}

void CDovidLayerPen::Resample(double sx, double sy, bool scaleBrush)
{
    // Without scaleBrush the strokes are moved apart or together but keep their thickness.
    if (scaleBrush) {
        const double f = (sx + sy) / 2;
        for (CPenObject& o : objects) {
            o.brush.SetSize(o.brush.Size(1.0) * f, true);
            o.info.size *= f;
        }
    }
    ForPoints(true, [&](CStrokePoint& p) {
        p.x *= sx;
        p.y *= sy;
    });
}

// ---------------------------------------------------------------------------------------------------------
// Hit tests

int CDovidLayerPen::AboveStroke(double x, double y, double zoom) const
{
    const CVector2<double> v(x, y);
    // Runs from the last object to the first, so where strokes overlap the one added later is
    // found.
    for (int i = Num() - 1; i >= 0; --i) {
        const std::vector<CStrokePoint>& pts = objects[size_t(i)].Points();
        for (size_t j = 0; j < pts.size(); ++j) {
            // Distances are multiplied by zoom, so the reach stays the same on screen: at zoom 2 a
            // sample 3 units away counts as 6.
            if (Distance(pts[j].x, pts[j].y, x, y) * zoom < kHitDistance) return i;
            // The last sample starts no segment, so a stroke of one sample can be hit only at that
            // point.
            if (j + 1 == pts.size()) break;
            const CLine line(pts[j].x, pts[j].y, pts[j + 1].x, pts[j + 1].y);
            CVector2<double> foot;
            // Between is asked first, so that a point in line with the segment but past its ends
            // is not taken for a hit.
            if (line.Between(&v) && line.VerticalDistance(&v, &foot) * zoom < kHitDistance) return i;
        }
    }
    return -1;
}

int CDovidLayerPen::AboveTransform(double x, double y, double zoom) const
{
    const NRECT r = SelectedRect();
    if (r.IsNull()) return -1;
    const double l = r.x, t = r.y, w = r.width, h = r.height;
    // The order is top row, the two side middles, then bottom row, each from left to right.
    // MoveCorner's tables depend on it.
    const double hx[8] = {l, l + w / 2, l + w, l, l + w, l, l + w / 2, l + w};
    const double hy[8] = {t, t, t, t + h / 2, t + h / 2, t + h, t + h, t + h};
    // When the handles crowd together at a small zoom, the one with the lowest index wins.
    for (int k = 0; k < 8; ++k)
        if (Distance(hx[k], hy[k], x, y) * zoom < kHitDistance) return k;
    return -1;
}

bool CDovidLayerPen::AboveRect(double x, double y) const
{
    const NRECT r = SelectedRect();
    if (r.IsNull()) return false;
    // The sums are made in double so they cannot overflow int; the right and bottom edges are
    // exclusive.
    return r.x <= x && x < double(r.x) + r.width && r.y <= y && y < double(r.y) + r.height;
}

// ---------------------------------------------------------------------------------------------------------
// Dirty bookkeeping

void CDovidLayerPen::UpdateMoveDirty(int index)
{
    if (!Valid(index)) return;
    // Saves the map left by the previous call before it is replaced. Both maps go into redrawMap,
    // so the tiles a stroke has left are repainted along with those it now covers.
    prevMoveMap.Copy(moveMap);
    UpdateFragments();
    moveMap.Copy(objects[size_t(index)].dirtyMap);
    redrawMap.Add(&moveMap);
    redrawMap.Add(&prevMoveMap);
}

void CDovidLayerPen::UpdateFragments()
{
    // Handles every dirty object, not just the one being moved, so edits left pending by the
    // transforms are caught up here too.
    for (CPenObject& o : objects) {
        if (!o.dirty) continue;
        o.dirtyMap.Resize(img32.width, img32.height, kTileUnit, true);
        o.bounds.SetNull();
        // The same seed gives the same random jitter on every rebuild.
        NRandomGuard guard(static_cast<unsigned long>(o.seed));
        o.frags.clear();
        // The engine is shared by all objects, so its type is set again for each one.
        Engine().SetType(o.brush.Type());
        Engine().GetFragList(o.frags, &o.stroke, &o.info, &o.dirtyMap, 0);
        // The engine hands back dabs pointing at the stroke and record it was given: this object's own.
        CDovidBrushFragment::GetRect(o.frags, &o.dirtyMap, &o.bounds);
        // Cleared last: if the rebuild throws, the object is still dirty and gets another try.
        o.dirty = false;
    }
}

CDirtyRect CDovidLayerPen::MergedDirtyRect(int w, int h) const
{
    CDirtyRect out(w, h, kTileUnit);
    // Adds the maps as they were last built; an object that is still dirty contributes its old
    // area.
    for (const CPenObject& o : objects)
        out.Add(&o.dirtyMap);
    return out;
}

CDirtyRect CDovidLayerPen::MergedDirtyRectSelected(int w, int h) const
{
    CDirtyRect out(w, h, kTileUnit);
    for (const CPenObject& o : objects)
        if (o.selected) out.Add(&o.dirtyMap);
    return out;
}

std::vector<NRECT> CDovidLayerPen::MergedDirtyRects(int w, int h) const
{
    std::vector<NRECT> out;
    if (w <= 0 || h <= 0) return out;
    // Merged through rectangles, so that maps of another tile unit count where they really touch.
    const CDirtyRect merged = MergedDirtyRect(w, h);
    // Rounds up, so a width of kTileUnit + 1 gives two columns and the partly filled edge tiles
    // are not lost.
    const int cols = (w + kTileUnit - 1) / kTileUnit, rows = (h + kTileUnit - 1) / kTileUnit;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const CDirtyRect::DirtyInfo* t = merged.Tile(col, row);
            // The rectangles are always whole tiles, so those in the last column or row can reach
            // beyond w or h.
            if (t && t->dirty) out.emplace_back(col * kTileUnit, row * kTileUnit, kTileUnit, kTileUnit);
        }
    }
    return out;
}

} // namespace vesk
