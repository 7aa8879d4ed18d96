/*
 * Trims copy, fill and line requests to the part that lies on the images, editing the caller's
 * record or end points in place and returning whether work is left. The area functions reject
 * hopeless requests first, then cut side by side, carrying a left or top cut over to the other
 * image so that source and destination stay in step. The line functions share one quick rejection,
 * then shorten along the longer axis or cut against four edges in turn.
 */
#include "vesk/image/clip.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "vesk/geometry/shape.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

void SetClipBltInfo(TClipBltInfo* r, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    r->srcX = srcX;
    r->srcY = srcY;
    r->width = width;
    r->height = height;
    r->dstX = dstX;
    r->dstY = dstY;
}

// The sums below can pass the int range for callers' extreme rectangles, so they are formed in 64 bits.
bool ClipBltInfo(const TClipSize* src, const TClipSize* dst, TClipBltInfo* r)
{
    int64_t sx = r->srcX, sy = r->srcY, w = r->width, h = r->height, dx = r->dstX, dy = r->dstY;
    const int64_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;

    // These tests return before the write-back, so r is unchanged. A source rectangle ending
    // exactly at 0 (sx + w == 0) passes them and is caught by the final test.
    if (w + dx <= 0 || h + dy <= 0) return false;
    if (dx >= dw || dy >= dh) return false;
    if (sw - sx <= 0 || sh - sy <= 0) return false;
    if (sx + w < 0 || sy + h < 0) return false;

    // sw - sx reaches from the origin to the right edge even for a negative sx, so this cut can
    // precede the left one. For sw = 40, sx = -10, w = 60 it gives 50, which the left cut reduces
    // to 40.
    if (sx + w >= sw) w = sw - sx;
    if (sy + h >= sh) h = sh - sy;
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // Must follow the source cut, which raises dx and may leave nothing to trim. In the same
    // example dx = -15 is -5 by now, so sx becomes 5 and w 35.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    if (w + dx > dw) w = dw - dx;
    if (h + dy > dh) h = dh - dy;

    // Written even when the result is false, so the extents may then be zero or negative.
    r->srcX = int(sx);
    r->srcY = int(sy);
    r->width = int(w);
    r->height = int(h);
    r->dstX = int(dx);
    r->dstY = int(dy);
    return w > 0 && h > 0;
}

// Every rejection comes before the write-back, so f changes only on success.
bool ClipFillInfo(const TClipSize* size, TClipFillInfo* f)
{
    int64_t x = f->x, y = f->y, w = f->width, h = f->height;
    if (w <= 0 || h <= 0) return false;
    if (x >= size->width || y >= size->height) return false;
    if (x + w <= 0 || y + h <= 0) return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > size->width) w = size->width - x;
    if (y + h > size->height) h = size->height - y;
    f->x = int(x);
    f->y = int(y);
    f->width = int(w);
    f->height = int(h);
    return true;
}

bool ClipBltStrInfo(const TClipSize* src, const TClipSize* dst, TClipBltStrInfo* r)
{
    // Non-finite or empty extents would turn the steps into infinities and NaNs that slip past the tests.
    for (double v :
         {r->srcX, r->srcY, r->srcWidth, r->srcHeight, r->dstX, r->dstY, r->dstWidth, r->dstHeight})
        if (!std::isfinite(v)) return false;
    if (r->dstWidth <= 0 || r->dstHeight <= 0 || r->srcWidth <= 0 || r->srcHeight <= 0) return false;

    // Fixed before any trimming, so a cut changes how much is copied but not the scale.
    const double stepX = r->srcWidth / r->dstWidth;
    const double stepY = r->srcHeight / r->dstHeight;
    double width = r->dstWidth;
    double height = r->dstHeight;

    // t is the negative overhang in destination pixels: at step 2, srcX = -4 gives t = -2, so dstX
    // grows by 2 and width shrinks by 2.
    if (r->srcX < 0) {
        const double t = r->srcX / stepX;
        r->dstX -= t;
        width += t;
        r->srcX = 0;
    }
    if (r->srcY < 0) {
        const double t = r->srcY / stepY;
        r->dstY -= t;
        height += t;
        r->srcY = 0;
    }
    if (r->dstX < 0) {
        r->srcX -= stepX * r->dstX;
        r->srcWidth += stepX * r->dstX;
        width += r->dstX;
        r->dstX = 0;
    }
    if (r->dstY < 0) {
        r->srcY -= stepY * r->dstY;
        r->srcHeight += stepY * r->dstY;
        height += r->dstY;
        r->dstY = 0;
    }
    if (r->dstX + width > dst->width) width = dst->width - r->dstX;
    if (r->dstY + height > dst->height) height = dst->height - r->dstY;
    // The overshoot is in source pixels. From srcX = 10 at step 2, a width of 20 would reach 50; a
    // source 45 wide takes off 2.5, and ceil turns 17.5 into 18.
    if (r->srcX + stepX * width > src->width) width -= (r->srcX + stepX * width - src->width) / stepX;
    if (r->srcY + stepY * height > src->height) height -= (r->srcY + stepY * height - src->height) / stepY;

    r->dstWidth = std::ceil(width);
    r->dstHeight = std::ceil(height);

    if (r->dstX + r->dstWidth <= 0 || r->dstY + r->dstHeight <= 0) return false;
    if (r->dstWidth <= 0 || r->dstHeight <= 0 || r->srcWidth <= 0 || r->srcHeight <= 0) return false;
    if (r->dstX >= dst->width || r->dstY >= dst->height) return false;

    r->stepX = stepX;
    r->stepY = stepY;
    // Moves the source origin back by the fraction of dstX: 3.25 at step 2 takes off 0.5. That can
    // fall below 0, hence the clamps.
    r->srcX -= (r->dstX - std::trunc(r->dstX)) * stepX;
    r->srcY -= (r->dstY - std::trunc(r->dstY)) * stepY;
    if (r->srcX < 0) r->srcX = 0;
    if (r->srcY < 0) r->srcY = 0;
    return true;
}

namespace {

// Also rejects non-finite end points, which no clipping can bring into the rectangle.
bool TrivialReject(double x1, double y1, double x2, double y2, double left, double top, double right,
                   double bottom)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return true;
    // Touching an edge is not rejected, and passing does not prove a hit: with edges 0 and 10 on
    // both axes, (-5, 8) to (5, 20) gets through although it misses the corner.
    return (x1 < left && x2 < left) || (y1 < top && y2 < top) || (x1 > right && x2 > right) ||
           (y1 > bottom && y2 > bottom);
}

// NRECT::Inside of the truncated point, without converting values beyond the int range.
bool InsideTruncated(double x, double y, double left, double top, double right, double bottom)
{
    // Truncation is toward zero, so with left = 0 an x of -0.5 counts as inside.
    x = std::trunc(x);
    y = std::trunc(y);
    return left <= x && x < right && top <= y && y < bottom;
}

} // namespace

bool ClipLine(double& x1, double& y1, double& x2, double& y2, const NRECT& rect, bool& swapped, bool& xMajor)
{
    // Set before the rejection so that both flags are defined even on a false result.
    swapped = false;
    xMajor = true;
    const double left = rect.x, top = rect.y;
    const double right = double(rect.x) + rect.width, bottom = double(rect.y) + rect.height;
    if (TrivialReject(x1, y1, x2, y2, left, top, right, bottom)) return false;

    // Equal extents, and so a single point, take the y branch.
    if (std::fabs(x1 - x2) > std::fabs(y1 - y2)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            swapped = true;
        }
        const double slope = x2 == x1 ? 0.0 : (y2 - y1) / (x2 - x1);
        if (x1 < left) {
            y1 += (left - x1) * slope;
            x1 = left;
        }
        if (x2 > right) {
            y2 -= slope * (x2 - right);
            x2 = right;
        }
    } else {
        xMajor = false;
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            swapped = true;
        }
        // For a single point the division would be 0 / 0; an inverse of 0 leaves x alone.
        const double inverse = y2 == y1 ? 0.0 : (x2 - x1) / (y2 - y1);
        if (y1 < top) {
            x1 += (top - y1) * inverse;
            y1 = top;
        }
        if (y2 > bottom) {
            x2 -= inverse * (y2 - bottom);
            y2 = bottom;
        }
    }
    return true;
}

bool ClipLine(double& x1, double& y1, double& x2, double& y2, const NRECT& rect)
{
    bool swapped = false, xMajor = true;
    return ClipLine(x1, y1, x2, y2, rect, swapped, xMajor);
}

bool ClipLine2(double& x1, double& y1, double& x2, double& y2, const NRECT& rect)
{
    const double left = rect.x, top = rect.y;
    const double right = double(rect.x) + rect.width, bottom = double(rect.y) + rect.height;
    if (TrivialReject(x1, y1, x2, y2, left, top, right, bottom)) return false;
    if (InsideTruncated(x1, y1, left, top, right, bottom) &&
        InsideTruncated(x2, y2, left, top, right, bottom))
        return true;

    enum TEdge { kTop, kBottom, kLeft, kRight };
    const CLine edges[4] = {CLine(left, top, right, top), CLine(left, bottom, right, bottom),
                            CLine(left, top, left, bottom), CLine(right, top, right, bottom)};
    for (int e = kTop; e <= kRight; ++e) {
        // Rebuilt for each edge, so a cut starts from the ends the previous cuts left.
        const CLine segment(x1, y1, x2, y2);
        CVector2<double> p;
        if (!segment.Cross(&edges[e], &p)) continue;
        auto move = [&](double& x, double& y) {
            const bool outside = (e == kTop && y < p.y) || (e == kBottom && y > p.y) ||
                                 (e == kLeft && x < p.x) || (e == kRight && x > p.x);
            if (outside) {
                x = p.x;
                y = p.y;
            }
        };
        move(x1, y1);
        move(x2, y2);
    }

    x1 = std::trunc(x1);
    y1 = std::trunc(y1);
    x2 = std::trunc(x2);
    y2 = std::trunc(y2);
    // Both sides are whole numbers by now, so exact comparison works. right and bottom lie one
    // past the last column and row.
    if ((x1 == left && x2 == left) || (x1 == right && x2 == right) || (y1 == top && y2 == top) ||
        (y1 == bottom && y2 == bottom))
        return false;
    return true;
}

} // namespace vesk
