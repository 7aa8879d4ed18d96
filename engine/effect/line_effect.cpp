/*
 * Draws the strokes of three comic line effects through one shared sequence. A Rasterlize run
 * settles the frame, measures in frame coordinates the length the strokes have to cover, then
 * takes the layer offset off the clip rectangle and the centre. The stroke count follows from that
 * length; a loop places the strokes from random numbers, drops those outside the clip, scales the
 * rest and hands them to Draw. Positions stay unscaled until the clip test is done. The overloads
 * taking an image store it with its colour and run the same loop.
 */
#include "engine/effect/line_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vesk/core/numbers.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// More strokes than this cannot be told apart on any layer; the count stops there.
constexpr int kMaxStrokes = 1 << 20;

} // namespace

// Keeps a running maximum, so *farthest needs a start value such as 0 before the first call. A
// null pointer makes the call do nothing, and a NaN distance counts as 0.
void CFilterLineBase::FarLength(double x0, double y0, double x1, double y1, double* farthest)
{
    const double dx = x1 - x0, dy = y1 - y0, s = dx * dx + dy * dy;
    const double d = s > 0 ? std::sqrt(s) : 0.0;
    if (farthest && d > *farthest) *farthest = d;
}

int CFilterLineBase::StrokeCount(double extent) const
{
    // A circle of radius 500 has extent 3141.6; width 10 and density 0.5 then give 157 strokes. A
    // zero width makes q infinite or NaN, which ends at one stroke. The result is at least 1, so
    // callers may divide by it.
    const double q = extent / mWidth * mDensity;
    if (!std::isfinite(q) || !(q >= 2.0)) return 1;
    // The limit is applied while q is still a double, because a value beyond the int range must
    // not be converted.
    return int(std::min(q, double(kMaxStrokes)));
}

// Has to run before the frame is read, since a mask replaces the caller's rectangle. When it
// returns false the frame is unchanged.
bool CFilterLineBase::Begin(NRECT* frame, double scale) const
{
    if (!frame || !std::isfinite(scale) || !std::isfinite(mWidth)) return false;
    if (mMask) *frame = mMask->ColoredRectDetail();
    return true;
}

void CFilterLineBase::ShiftClip()
{
    // An all-zero rectangle stands for no clipping and has to stay that way; moved by the offset
    // it could become a real clip.
    if (!mRect.IsNull()) mRect.Move(-mOffsetX, -mOffsetY);
}

// A quick rejection, not an exact test: with a clip of 0 to 100 both ways, the line from (-10, 5)
// to (5, -10) misses it but is kept, because its ends are not beyond the same edge. Stroke width
// is not considered.
bool CFilterLineBase::Outside(const NRECT& r, double x0, double y0, double x1, double y1)
{
    if (r.IsNull()) return false;
    const double right = double(r.x) + r.width, bottom = double(r.y) + r.height;
    return (x0 < r.x && x1 < r.x) || (x0 > right && x1 > right) || (y0 < r.y && y1 < r.y) ||
           (y0 > bottom && y1 > bottom);
}

// The outline and the end points must both be scaled already, as depth and mHairline decide which
// of them is used. Null targets are passed over, so one run can draw into several depths.
void CFilterLineBase::Draw(const CShape& shape, double x0, double y0, double x1, double y1) const
{
    CPolygonInfo info(mAA);
    if (mFineAA) info.SetOSAA_Mag(4);
    if (mTarget64) FillPolygonTile(&info, mTarget64, shape.vertex, mColor64, uint16_t(65535));
    if (mTarget32) {
        if (mHairline)
            DrawLineAA(mTarget32, 255, 255, mColor32, x0, y0, x1, y1);
        else
            FillPolygonTile(&info, mTarget32, shape.vertex, mColor32, uint8_t(255));
    }
    if (mTarget8) {
        if (mHairline)
            DrawLineAA(mTarget8, 255, 255, mColor8, x0, y0, x1, y1);
        else
            FillPolygonTile(&info, mTarget8, shape.vertex, mColor8, uint8_t(255));
    }
    if (mTarget1) {
        if (mHairline)
            DrawLine(mTarget1, mColor1, 255, x0, y0, x1, y1);
        else
            FillPolygonTile(&info, mTarget1, shape.vertex, mColor1, uint8_t(255));
    }
}

namespace {

// The distance from (cx, cy) to the frame's farthest corner: every stroke must reach past it.
double FarCorner(double cx, double cy, const NRECT& f)
{
    // The centre may lie outside the frame. Right and bottom edges are added as doubles, so they
    // cannot overflow int. Centre (0, 0) with an 800 by 600 frame at the origin gives 1000.
    double radius = 0.0;
    CFilterLineBase::FarLength(cx, cy, f.x, f.y, &radius);
    CFilterLineBase::FarLength(cx, cy, double(f.x) + f.width, f.y, &radius);
    CFilterLineBase::FarLength(cx, cy, f.x, double(f.y) + f.height, &radius);
    CFilterLineBase::FarLength(cx, cy, double(f.x) + f.width, double(f.y) + f.height, &radius);
    return radius;
}

} // namespace

void CFilterLineRadial::Rasterlize(NRECT* frame, double scale, double cx, double cy)
{
    if (!Begin(frame, scale) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    const NRECT f = *frame;
    // Measured before the offset is taken off the centre, because frame and centre share
    // coordinates only until then.
    const double radius = FarCorner(cx, cy, f);
    ShiftClip();
    cx -= mOffsetX;
    cy -= mOffsetY;
    const int n = StrokeCount(kTwoPi * radius);
    const double step = kTwoPi / n;
    const double a = mAspect;
    // Aspect -0.5 gives fx 0.75, fy 1 and a reach of 1.25 R, so the outer ends lie 0.9375 R away
    // horizontally and 1.25 R vertically.
    const double fx = a < 0 ? 1 + a / 2 : 1.0, fy = a > 0 ? 1 - a / 2 : 1.0;
    const double reach = (1 + std::fabs(a) / 2) * radius;
    CShape shape;
    for (int i = 0; i < n; ++i) {
        const double u1 = FRand(), u2 = FRand(), u3 = FRand();
        const double theta = i * step + u1 * step * mDensityRandom;
        // t places the inner end between the centre (0) and the outer end (1). Length 0.5, length
        // random 0.1 and u2 = 0.5 give 1 - 0.5 * 0.95 = 0.525.
        double t = std::min(1.0, 1 - mLength * (1 - u2 * mLengthRandom));
        // The wave takes off 0 to 2 amplitudes, lengthening strokes towards the centre. The count
        // is an integer, so the pattern closes after a full turn.
        if (mWaveCount != 0) t -= mWaveAmplitude * (1 + std::sin(mWaveCount * (theta - kTwoPi * mWavePhase)));
        // Below 0 the inner end would cross to the far side of the centre.
        t = std::clamp(t, 0.0, 1.0);
        const double ri = t * reach, c = std::cos(theta), s = std::sin(theta);
        double ox = cx + reach * c * fx, oy = cy + reach * s * fy;
        double ix = cx + ri * c * fx, iy = cy + ri * s * fy;
        if (Outside(mRect, ox, oy, ix, iy)) continue;
        const double w = mWidth * scale * (1 + 3 * u3 * mWidthRandom);
        ox *= scale, oy *= scale, ix *= scale, iy *= scale;
        shape.vertex.clear();
        shape.NLineTri(ox, oy, ix, iy, w);
        Draw(shape, ox, oy, ix, iy);
        CallbackStep(mProgress, i, n);
    }
}

void CFilterLineUrchin::Rasterlize(NRECT* frame, double scale, double cx, double cy)
{
    if (!Begin(frame, scale) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    // Integer division: a frame 101 wide has a half axis of 50.
    const double hx = frame->width / 2, hy = frame->height / 2;
    ShiftClip();
    cx -= mOffsetX;
    cy -= mOffsetY;
    const double diag = hx * hx + hy * hy;
    const int n = StrokeCount(kTwoPi * (diag > 0 ? std::sqrt(diag) : 0.0));
    const double step = kTwoPi / n;
    CShape shape;
    for (int i = 0; i < n; ++i) {
        const double u1 = FRand(), u2 = FRand(), u3 = FRand(), u4 = FRand();
        const double theta = i * step + u1 * step * mDensityRandom;
        // b centres a shortened stroke in its full-length place: length 0.5 cut to a = 0.4 gives b
        // = 0.05, hence ends at 0.55 and 0.95 instead of 0.5 and 1.
        const double a = mLength * (1 - u2 * mLengthRandom), b = (mLength - a) / 2 + u3 * mOffsetRandom;
        double tin = 1 - a - b, tout = 1 - b;
        if (mWaveCount != 0) {
            // Both ends move by the same amount, so the wave shifts a stroke without changing its
            // length until the clamp acts.
            const double d = mWaveAmplitude * (1 + std::sin(mWaveCount * (theta - kTwoPi * mWavePhase)));
            tin -= d;
            tout -= d;
        }
        tin = std::clamp(tin, 0.0, 1.0);
        tout = std::clamp(tout, 0.0, 1.0);
        const double c = std::cos(theta), s = std::sin(theta);
        double ox = cx + tout * hx * c, oy = cy + tout * hy * s;
        double ix = cx + tin * hx * c, iy = cy + tin * hy * s;
        if (Outside(mRect, ox, oy, ix, iy)) continue;
        const double w = mWidth * scale * (1 + 3 * u4 * mWidthRandom);
        ox *= scale, oy *= scale, ix *= scale, iy *= scale;
        shape.vertex.clear();
        // NLineTri is pointed at its second point, so the order of the ends selects the tapered
        // one.
        if (mTaperOuter && mTaperInner)
            shape.NLineHexa(ox, oy, ix, iy, w, mFadePos, 0.05);
        else if (mTaperOuter)
            shape.NLineTri(ix, iy, ox, oy, w);
        else if (mTaperInner)
            shape.NLineTri(ox, oy, ix, iy, w);
        else
            shape.NLine(ox, oy, w, ix, iy, w);
        Draw(shape, ox, oy, ix, iy);
        CallbackStep(mProgress, i, n);
    }
}

void CFilterLineParallel::Rasterlize(NRECT* frame, double scale)
{
    if (!Begin(frame, scale)) return;
    const NRECT f = *frame;
    double cx = f.x + f.width / 2, cy = f.y + f.height / 2;
    const double radius = FarCorner(cx, cy, f);
    ShiftClip();
    cx -= mOffsetX;
    cy -= mOffsetY;
    const int n = StrokeCount(2 * radius);
    const double d = 2 * radius / n;
    NRECT clip = mRect;
    if (!clip.IsNull()) {
        // The clip test sees centre lines alone; two spacings of margin keep strokes whose body
        // may reach in from outside. The clamp keeps the conversion to int defined, and mRect
        // itself is not grown.
        const int grow = int(std::clamp(2 * d, 0.0, 1.0e9));
        clip.Set(clip.x - grow, clip.y - grow, clip.width + 2 * grow, clip.height + 2 * grow);
    }
    // (mx, my) is the stroke direction turned a quarter: at angle 0 strokes run along +x and are
    // stacked along +y.
    const double dx = std::cos(mAngle), dy = std::sin(mAngle), mx = -dy, my = dx;
    CShape shape;
    for (int i = 0; i < n; ++i) {
        const double u1 = FRand(), u2 = FRand(), u3 = FRand();
        const double len = mLength * (1 - u1 * mLengthRandom);
        const double q = -radius + i * d + 2 * u2 * mDensityRandom * d;
        // The front end along the direction: length 1 reaches +radius, length 0.5 stops level with
        // the centre.
        const double e = -radius + 2 * radius * len;
        double sx = cx - radius * dx + q * mx, sy = cy - radius * dy + q * my;
        double ex = cx + e * dx + q * mx, ey = cy + e * dy + q * my;
        if (Outside(clip, sx, sy, ex, ey)) continue;
        const double w = mWidth * scale * (1 + 3 * u3 * mWidthRandom);
        sx *= scale, sy *= scale, ex *= scale, ey *= scale;
        shape.vertex.clear();
        if (mTaper)
            shape.NLineTri(sx, sy, ex, ey, w);
        else
            shape.NLine(sx, sy, w, ex, ey, w);
        Draw(shape, sx, sy, ex, ey);
        CallbackStep(mProgress, i, n);
    }
}

// The image pointer stays in the object afterwards, so the image must outlive later Rasterlize
// calls on it, even those for another depth.
#define KV_LINE_WRAPPERS(Class, depth, P)                                                                    \
    void Class::Rasterlize(CImageTile##depth* image, NRECT* frame, double scale, double cx, double cy, P c)  \
    {                                                                                                        \
        mTarget##depth = image;                                                                              \
        mColor##depth = c;                                                                                   \
        Rasterlize(frame, scale, cx, cy);                                                                    \
    }
KV_LINE_WRAPPERS(CFilterLineRadial, 64, TBpp64)
KV_LINE_WRAPPERS(CFilterLineRadial, 32, TBpp32)
KV_LINE_WRAPPERS(CFilterLineRadial, 8, TBpp8)
KV_LINE_WRAPPERS(CFilterLineRadial, 1, TBpp1)
KV_LINE_WRAPPERS(CFilterLineUrchin, 64, TBpp64)
KV_LINE_WRAPPERS(CFilterLineUrchin, 32, TBpp32)
KV_LINE_WRAPPERS(CFilterLineUrchin, 8, TBpp8)
KV_LINE_WRAPPERS(CFilterLineUrchin, 1, TBpp1)
#undef KV_LINE_WRAPPERS

#define KV_PARALLEL_WRAPPER(depth, P)                                                                        \
    void CFilterLineParallel::Rasterlize(CImageTile##depth* image, NRECT* frame, double scale, P c)          \
    {                                                                                                        \
        mTarget##depth = image;                                                                              \
        mColor##depth = c;                                                                                   \
        Rasterlize(frame, scale);                                                                            \
    }
KV_PARALLEL_WRAPPER(64, TBpp64)
KV_PARALLEL_WRAPPER(32, TBpp32)
KV_PARALLEL_WRAPPER(8, TBpp8)
KV_PARALLEL_WRAPPER(1, TBpp1)
#undef KV_PARALLEL_WRAPPER

} // namespace vesk
