// The canvas view's overlay: rubber bands and outlines that tools show over the canvas without touching
// the document, queued as drawing commands in window coordinates and drawn with the platform painter on
// the next repaint. Every primitive but the single pixel is queued twice, white and black one pixel
// apart, so that it stays visible on light and dark artwork.
//
// Threads. Tools queue on a canvas's input thread while the view draws on the UI thread, so the queue
// (CViewDrawList) is guarded: every call takes its lock, a primitive's records arrive together, and the
// drawer takes the queued records as a value (Take or Get) and paints from its own copy. Each canvas
// owns one list and binds it to its input thread with CViewDrawTarget; threads without a binding queue
// into the process-wide list.
#pragma once

#include <cstddef>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

struct TViewDrawPixel
{
    int x = 0, y = 0;
    TBpp32 color;
};

struct TViewDrawLine
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TBpp32 color;
};

// Bounding box of the ellipse.
struct TViewDrawEllipse
{
    int left = 0, top = 0, right = 0, bottom = 0;
    TBpp32 color;
};

// Queued records in the order they were queued; a plain value, copied with its three lists.
class CViewDrawCommand
{
public:
    void Clear();
    // Pixels + lines + ellipses.
    size_t Size() const { return pixels.size() + lines.size() + ellipses.size(); }
    // Appends the other's records after this one's, list by list.
    void Append(const CViewDrawCommand& other);

    std::vector<TViewDrawPixel> pixels;
    std::vector<TViewDrawLine> lines;
    std::vector<TViewDrawEllipse> ellipses;
};

// The guarded queue of one canvas, with one saved copy (not a stack: a second Push replaces the first).
class CViewDrawList
{
public:
    CViewDrawList() = default;
    CViewDrawList(const CViewDrawList&) = delete;
    CViewDrawList& operator=(const CViewDrawList&) = delete;

    // Queues the records as one batch.
    void Append(const CViewDrawCommand& records);
    // Hands the queued records over and leaves the queue empty (the saved copy stays).
    CViewDrawCommand Take();
    // A copy of the queued records; the queue keeps them.
    CViewDrawCommand Get() const;
    void Clear();
    // The records take the queue's place in one step: a reader sees the old queue or the new one.
    void Replace(const CViewDrawCommand& records);
    // Empties only the pixel records.
    void ClearPixels();
    size_t Size() const;
    // Copies the queue into the saved copy / the saved copy back over the queue.
    void Push();
    void Pop();

private:
    mutable NMutex mutex;
    CViewDrawCommand current;
    CViewDrawCommand saved;
};

// The list the calling thread queues into: the one bound by a CViewDrawTarget on this thread, otherwise
// the process-wide list (which lives until the process ends).
CViewDrawList* ViewDrawCommand();
// Push and Pop of the calling thread's list.
void ViewDrawCommandPush();
void ViewDrawCommandPop();

// Binds a canvas's list to the calling thread for the guard's lifetime (the previous binding comes back
// afterwards). The list must outlive the guard.
class CViewDrawTarget
{
public:
    explicit CViewDrawTarget(CViewDrawList* list);
    ~CViewDrawTarget();
    CViewDrawTarget(const CViewDrawTarget&) = delete;
    CViewDrawTarget& operator=(const CViewDrawTarget&) = delete;

private:
    CViewDrawList* previous;
};

// Two-tone primitives queued into the calling thread's list (ViewDrawCommand()).
class CViewDraw
{
public:
    static constexpr TBpp32 kWhite = TBpp32(255, 255, 255, 255);
    static constexpr TBpp32 kBlack = TBpp32(0, 0, 0, 255);

    // One pixel record in the colour.
    static void Pixel(int x, int y, TBpp32 color);
    // White one pixel below (flat lines) or to the right (steep and diagonal lines), then black.
    static void Line(int x1, int y1, int x2, int y2);
    // Pixel outline of w + 1 by h + 1 pixels (a negative size extends left or up): white offset by one
    // pixel, then black.
    static void Rect(int x, int y, int w, int h);
    // The box of the two corners: white, then black shifted by one pixel; nothing when the box is flat.
    static void Ellipse(int x1, int y1, int x2, int y2);
    // Open polyline: each segment as Line, coordinates truncated; fewer than two points queue nothing.
    static void Polygon(const std::vector<CVector2<double>>& points);

private:
    // Each primitive is built into a value first and queued in one batch.
    static void AddLine(CViewDrawCommand& c, int x1, int y1, int x2, int y2);
    static void AddRect(CViewDrawCommand& c, int x, int y, int w, int h);
    static void AddEllipse(CViewDrawCommand& c, int x1, int y1, int x2, int y2);
    static void AddPolygon(CViewDrawCommand& c, const std::vector<CVector2<double>>& points);
};

} // namespace vesk
