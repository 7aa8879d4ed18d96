/*
 * Builds each overlay primitive as a local batch of records and hands it to the draw list bound to
 * the calling thread, or to a process-wide list when none is bound. The public CViewDraw calls
 * fill a CViewDrawCommand through the Add helpers and pass it to Queue, which makes a single
 * locked append. The drawing side takes or copies the same list under the same lock.
 */
#include "vesk/raster/view_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "vesk/geometry/rect.h"

namespace vesk {

namespace {

thread_local CViewDrawList* tBoundList = nullptr;

CViewDrawList* ProcessList()
{
    static CViewDrawList list;
    return &list;
}

// Truncation toward zero of a point coordinate, limited to int (NaN gives 0) so the conversion is defined.
int TruncCoord(double v)
{
    // Only NaN differs from itself; std::clamp would hand it through, and converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return int(std::clamp(v, lo, hi));
}

void Queue(const CViewDrawCommand& c)
{
    if (c.Size() > 0) ViewDrawCommand()->Append(c);
}

} // namespace

void CViewDrawCommand::Clear()
{
    pixels.clear();
    lines.clear();
    ellipses.clear();
}

void CViewDrawCommand::Append(const CViewDrawCommand& other)
{
    pixels.insert(pixels.end(), other.pixels.begin(), other.pixels.end());
    lines.insert(lines.end(), other.lines.begin(), other.lines.end());
    ellipses.insert(ellipses.end(), other.ellipses.begin(), other.ellipses.end());
}

void CViewDrawList::Append(const CViewDrawCommand& records)
{
    std::lock_guard<NMutex> lock(mutex);
    current.Append(records);
}

CViewDrawCommand CViewDrawList::Take()
{
    CViewDrawCommand out;
    std::lock_guard<NMutex> lock(mutex);
    // Swapping with an empty value keeps the time under the lock short, whatever the queue's
    // length.
    std::swap(out, current);
    return out;
}

CViewDrawCommand CViewDrawList::Get() const
{
    std::lock_guard<NMutex> lock(mutex);
    return current;
}

void CViewDrawList::Clear()
{
    std::lock_guard<NMutex> lock(mutex);
    current.Clear();
}

void CViewDrawList::Replace(const CViewDrawCommand& records)
{
    std::lock_guard<NMutex> lock(mutex);
    current = records;
}

void CViewDrawList::ClearPixels()
{
    std::lock_guard<NMutex> lock(mutex);
    current.pixels.clear();
}

size_t CViewDrawList::Size() const
{
    std::lock_guard<NMutex> lock(mutex);
    return current.Size();
}

void CViewDrawList::Push()
{
    std::lock_guard<NMutex> lock(mutex);
    saved = current;
}

void CViewDrawList::Pop()
{
    std::lock_guard<NMutex> lock(mutex);
    // The saved copy is kept, so Pop can be repeated; without an earlier Push it empties the
    // queue.
    current = saved;
}

CViewDrawList* ViewDrawCommand()
{
    return tBoundList ? tBoundList : ProcessList();
}

// The list is looked up anew here and in the pop, so a pair must run on one thread under the same
// binding to act on one list.
void ViewDrawCommandPush()
{
    ViewDrawCommand()->Push();
}

void ViewDrawCommandPop()
{
    ViewDrawCommand()->Pop();
}

// The old binding is read in the initialiser list, before the body replaces it. Nested guards must
// end in reverse order, on the thread that made them.
CViewDrawTarget::CViewDrawTarget(CViewDrawList* list) : previous(tBoundList)
{
    tBoundList = list;
}

CViewDrawTarget::~CViewDrawTarget()
{
    tBoundList = previous;
}

void CViewDraw::Pixel(int x, int y, TBpp32 color)
{
    CViewDrawCommand c;
    c.pixels.push_back(TViewDrawPixel{x, y, color});
    Queue(c);
}

void CViewDraw::Line(int x1, int y1, int x2, int y2)
{
    CViewDrawCommand c;
    AddLine(c, x1, y1, x2, y2);
    Queue(c);
}

void CViewDraw::Rect(int x, int y, int w, int h)
{
    CViewDrawCommand c;
    AddRect(c, x, y, w, h);
    Queue(c);
}

void CViewDraw::Ellipse(int x1, int y1, int x2, int y2)
{
    CViewDrawCommand c;
    AddEllipse(c, x1, y1, x2, y2);
    Queue(c);
}

void CViewDraw::Polygon(const std::vector<CVector2<double>>& points)
{
    CViewDrawCommand c;
    AddPolygon(c, points);
    Queue(c);
}

void CViewDraw::AddLine(CViewDrawCommand& c, int x1, int y1, int x2, int y2)
{
    // The 64-bit differences cannot overflow for ends far apart. From (0, 0) to (10, 3), dy = 3 is
    // less than dx = 10, so white runs from (0, 1) to (10, 4).
    const int64_t dx = std::llabs(int64_t(x2) - x1), dy = std::llabs(int64_t(y2) - y1);
    if (dy < dx)
        c.lines.push_back(TViewDrawLine{x1, y1 + 1, x2, y2 + 1, kWhite});
    else
        c.lines.push_back(TViewDrawLine{x1 + 1, y1, x2 + 1, y2, kWhite});
    c.lines.push_back(TViewDrawLine{x1, y1, x2, y2, kBlack});
}

void CViewDraw::AddRect(CViewDrawCommand& c, int x, int y, int w, int h)
{
    NRECT::Adjust(x, y, w, h);
    auto at = [&c](int64_t px, int64_t py, TBpp32 color) {
        c.pixels.push_back(TViewDrawPixel{int(px), int(py), color});
    };
    // White goes in first so that black follows it in the list. Each side includes both its ends,
    // so corners are recorded twice: w = 2, h = 1 gives 2 * (3 + 3 + 2 + 2) = 20 records.
    for (int pass = 0; pass < 2; ++pass) {
        const int o = pass == 0 ? 1 : 0;
        const TBpp32 color = pass == 0 ? kWhite : kBlack;
        for (int64_t i = 0; i <= w; ++i)
            at(int64_t(x) + i + o, int64_t(y) + o, color);
        for (int64_t i = 0; i <= w; ++i)
            at(int64_t(x) + i + o, int64_t(y) + h + o, color);
        for (int64_t i = 0; i <= h; ++i)
            at(int64_t(x) + o, int64_t(y) + i + o, color);
        for (int64_t i = 0; i <= h; ++i)
            at(int64_t(x) + w + o, int64_t(y) + i + o, color);
    }
}

void CViewDraw::AddEllipse(CViewDrawCommand& c, int x1, int y1, int x2, int y2)
{
    if (x1 == x2 || y1 == y2) return;
    const int l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    c.ellipses.push_back(TViewDrawEllipse{l, t, r, b, kWhite});
    c.ellipses.push_back(TViewDrawEllipse{l + 1, t + 1, r + 1, b + 1, kBlack});
}

void CViewDraw::AddPolygon(CViewDrawCommand& c, const std::vector<CVector2<double>>& points)
{
    // Nothing joins the last point to the first; a closed outline needs its first point repeated
    // at the end.
    for (size_t i = 1; i < points.size(); ++i)
        AddLine(c, TruncCoord(points[i - 1].x), TruncCoord(points[i - 1].y), TruncCoord(points[i].x),
                TruncCoord(points[i].y));
}

} // namespace vesk
