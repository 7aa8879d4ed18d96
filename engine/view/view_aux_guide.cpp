// Ruler guides of the brush tool, the document's guide lines and the brush-script base mark.
//
// The straight rulers, the grid ruler and the script base mark go into the unrotated canvas image (a
// canvas point (x, y) lies at (x * s + ox, y * s + oy) there, s the canvas zoom); the curve ruler, the
// guides and the script crosshair go into the client overlay.
//
// The ruler is shared by every document while each view draws on its own thread: what the four-point
// ruler writes back (its vanishing point, the reset of a ruler whose lines never meet) is read and written
// under the ruler's lock, and the curve ruler's path and edit frame, which the hit tests read, are kept in
// this painter for its own view.
#include "engine/view/view_aux.h"

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/core/saturate.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"
#include "vesk/image/clip.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/raster/line_draw.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vesk {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kKeyControl = 0x01000021;

using TPoint = CVector2<double>;

// Clamps before narrowing, so 300 gives 255 and -5 gives 0 where a plain cast would wrap to 44 and
// 251.
uint8_t Alpha8(int a)
{
    return uint8_t(std::clamp(a, 0, 255));
}

// A ruler line inside r: the line in c, then its outline copy one pixel down (more horizontal) or right,
// each clipped so that no pixel of either leaves r.
void RulerLine(CImage32* image, TPoint a, TPoint b, TBpp32 c, TBpp32 outline, int alpha, const NRECT& r)
{
    // The clip rectangle below is one pixel smaller each way, so a smaller r would leave it empty.
    if (image == nullptr || r.width < 2 || r.height < 2) return;
    // A clipped end may lie on the far edge x + width, so the size is reduced by one: for r from 0
    // with width 100 that edge is 99, the last column of r.
    const NRECT inner(r.x, r.y, r.width - 1, r.height - 1);
    // The copy is moved across the line's main direction, since moving it along the line would put
    // it mostly on top of the line itself. From (0, 0) to (100, 10) it goes down; a steep line or
    // an exact diagonal moves it right.
    const bool down = std::fabs(b.x - a.x) > std::fabs(b.y - a.y);
    TPoint p = a, q = b;
    if (ClipLine2(p.x, p.y, q.x, q.y, inner)) DrawLine(image, c, Alpha8(alpha), p.x, p.y, q.x, q.y);
    // The copy starts from the unclipped ends and is clipped after its shift, so it gets its own
    // cut at the border of r.
    p = TPoint(a.x + (down ? 0 : 1), a.y + (down ? 1 : 0));
    q = TPoint(b.x + (down ? 0 : 1), b.y + (down ? 1 : 0));
    if (ClipLine2(p.x, p.y, q.x, q.y, inner)) DrawLine(image, outline, Alpha8(alpha), p.x, p.y, q.x, q.y);
}

// The part of a rectangle inside r, composited at the alpha.
void FillInside(CImage32* image, const NRECT& rect, TBpp32 c, int alpha, const NRECT& r)
{
    // A mark across the border of r is cut to its inner part, and one wholly outside draws
    // nothing.
    const NRECT part = NRECT::And(&rect, &r);
    if (!part.IsNull() && part.width > 0 && part.height > 0) image->Fill(&part, c, Alpha8(alpha));
}

// Keeps the pixels of an area that lie outside r and puts them back when it goes, so that what is drawn
// in between lands only inside r.
class CKeepOutside
{
public:
    // The pixels must be saved before anything is drawn in the area. The image is held by pointer
    // and written again in the destructor, so it has to outlive this object.
    CKeepOutside(CImage32* image, const NRECT& area, const NRECT& r) : image(image), area(area), r(r)
    {
        if (area.IsNull() || area.width <= 0 || area.height <= 0) return;
        saved.Resize(area.width, area.height);
        saved.Blt(0, 0, image, area.x, area.y, area.width, area.height);
    }
    ~CKeepOutside()
    {
        // An empty area was not saved in the constructor, which leaves nothing to put back.
        if (saved.Width() == 0) return;
        // The far edges are summed in 64 bits, so a large position plus a size cannot overflow
        // before it is compared.
        const int64_t top = std::max<int64_t>(area.y, r.y);
        const int64_t bottom = std::min<int64_t>(int64_t(area.y) + area.height, int64_t(r.y) + r.height);
        const int64_t left = std::max<int64_t>(area.x, r.x);
        const int64_t right = std::min<int64_t>(int64_t(area.x) + area.width, int64_t(r.x) + r.width);
        // The area and r do not overlap, so everything drawn in the area is undone.
        if (top >= bottom || left >= right) {
            Restore(NRECT(area.x, area.y, area.width, area.height));
            return;
        }
        // Four strips surround the overlap without covering a pixel twice. For an area of 100 by
        // 100 at (0, 0) and r at (20, 30) sized 50 by 40, they are 100 by 30 above and below, 20
        // by 40 at the left and 30 by 40 at the right.
        Restore(NRECT(area.x, area.y, area.width, int(top - area.y)));
        Restore(NRECT(area.x, int(bottom), area.width, int(int64_t(area.y) + area.height - bottom)));
        Restore(NRECT(area.x, int(top), int(left - area.x), int(bottom - top)));
        Restore(NRECT(int(right), int(top), int(int64_t(area.x) + area.width - right), int(bottom - top)));
    }
    // A copy would put the saved pixels back a second time, over whatever was drawn after the
    // first.
    CKeepOutside(const CKeepOutside&) = delete;
    CKeepOutside& operator=(const CKeepOutside&) = delete;

private:
    // Strips vanish where r reaches past the area, and their sizes may then be zero, so they are
    // skipped. The saved image starts at the area's corner, hence the offset in the source
    // position.
    void Restore(const NRECT& part)
    {
        if (part.width > 0 && part.height > 0)
            image->Blt(part.x, part.y, &saved, part.x - area.x, part.y - area.y, part.width, part.height);
    }
    CImage32* image;
    NRECT area, r;
    CImage32 saved;
};

// h is the reach from the centre, so each arm is 2 * h long. Both arms go through RulerLine and
// get their outline below and to the right.
void Cross(CImage32* image, TPoint p, double h, TBpp32 c, TBpp32 outline, int alpha, const NRECT& r)
{
    RulerLine(image, TPoint(p.x - h, p.y), TPoint(p.x + h, p.y), c, outline, alpha, r);
    RulerLine(image, TPoint(p.x, p.y - h), TPoint(p.x, p.y + h), c, outline, alpha, r);
}

// Turns a vector about the origin by radians; a positive angle takes x towards y, which is
// clockwise where y points down.
TPoint Turn(TPoint v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return TPoint(v.x * c - v.y * s, v.x * s + v.y * c);
}

// What the four-point ruler shows, copied under the ruler's lock together with its write-backs.
struct TFourPoint
{
    TPoint points[4];
    uint32_t count = 0;
    TPoint pointer;
    // Set when all four points exist and their two lines cross; vanish holds a result only then.
    bool meets = false;
    TPoint vanish;
};

TFourPoint ReadFourPoint(CDovidAlign* ruler)
{
    TFourPoint f;
    // The lock covers both the reading and the write-back, so another view cannot see the four
    // points with a vanishing point from an older set. It is released on return, before anything
    // is drawn.
    std::lock_guard<std::mutex> lock(ruler->lock.Get());
    f.count = std::min<uint32_t>(ruler->quadState, 4);
    // The whole array is copied whatever the count, so readers must go by count to know which
    // points are set. The ruler's array must not hold more than four.
    std::copy(std::begin(ruler->quad), std::end(ruler->quad), std::begin(f.points));
    f.pointer = ruler->pointer;
    if (f.count < 4) return f;
    // Points 0 and 1 make the first line, points 2 and 3 the second, in the order in which they
    // were set.
    const CLine a(f.points[0].x, f.points[0].y, f.points[1].x, f.points[1].y);
    const CLine b(f.points[2].x, f.points[2].y, f.points[3].x, f.points[3].y);
    TPoint v;
    if (!a.Cross(&b, &v)) {
        // Lines that never meet have no vanishing point: the ruler starts over.
        ruler->InitVanish();
        // The copy has to follow the reset: with a count of 0 the caller draws the ruler as one
        // with no points yet, not as four points without a meeting.
        f.count = 0;
        return f;
    }
    // The drawing takes the vanishing point back from the stored integers, so the rays start at
    // the very point the ruler holds and not at the unrounded crossing.
    ruler->center2 = CVector2<int32_t>(NTruncInt32(v.x), NTruncInt32(v.y));
    f.meets = true;
    f.vanish = TPoint(ruler->center2.x, ruler->center2.y);
    return f;
}

// What the curve ruler shows, copied under the ruler's lock.
struct TCurve
{
    std::vector<TPoint> points;
    std::vector<TPoint> saved;
    TPoint pointer;
    bool setting = false;
    bool closed = false;
    bool ellipse = false;
    bool rotating = false;
    bool barDragging = false;
    bool pivotFixed = false;
    TPoint pivot;
};

// Copying the vectors under the lock lets the slow spline and drawing work run without it, and the
// whole pass sees one state of the curve.
TCurve ReadCurve(const CDovidAlign* ruler)
{
    TCurve c;
    std::lock_guard<std::mutex> lock(ruler->lock.Get());
    c.points = ruler->curve;
    c.saved = ruler->curveSaved;
    c.pointer = ruler->pointer;
    c.setting = ruler->setting;
    c.closed = ruler->curveClosed;
    c.ellipse = ruler->curveEllipse;
    c.rotating = ruler->rotateDragging;
    c.barDragging = ruler->barDragging;
    c.pivotFixed = ruler->rotateCenterFixed;
    c.pivot = ruler->rotateCenter;
    return c;
}

} // namespace

bool CDovidViewAux::SnapGuidesShown() const
{
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (e == nullptr || e->Align() == nullptr) return false;
    const CDovidSystem& sys = Settings();
    if (sys.showRulerGuides != 1) return false;
    // The all-tools setting comes first, so guides can show even when there is no current tool;
    // otherwise the tool must be one that can snap.
    return sys.showGuidesAllTools || (e->Tool() != nullptr && e->Tool()->BrushSnappable());
}

bool CDovidViewAux::ScriptBaseShown() const
{
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    const CBrushInfo* brush = view != nullptr ? view->CurrentBrush() : nullptr;
    if (e == nullptr || brush == nullptr || e->Tool() == nullptr) return false;
    // The mark gives way while a filter is working or a floating transform is under way, whatever
    // the brush says.
    if (view->Filter() != nullptr && view->Filter()->WorkActive()) return false;
    if (view->Floating() != nullptr && view->Floating()->TransformMode() != 0) return false;
    if (!e->Tool()->IsBrushPen() && !e->Tool()->IsBrushEraser()) return false;
    return brush->IsProgram() && brush->property.ScriptBaseEnabled(brush->type);
}

bool CDovidViewAux::CanvasMarksShown() const
{
    // SnapGuidesShown has already checked the document and its ruler, so its result must be tested
    // before e->Align() is dereferenced below.
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    // A snap ruler that is set to nothing draws no guide.
    const bool snap = SnapGuidesShown() && !e->Align()->BrushNone();
    return snap || ScriptBaseShown();
}

void CDovidViewAux::DrawBrushSnap(CImage32* image, const NRECT& clip)
{
    const TCall call(this, "DrawBrushSnap");
    CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (image == nullptr || !SnapGuidesShown()) return;
    const CDovidSystem& sys = Settings();
    const NRECT whole(0, 0, image->Width(), image->Height());
    // Everything below is cut to r, which lies inside both the clip and the image, so even very
    // long lines are cheap and stay in bounds.
    const NRECT r = NRECT::And(&clip, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;

    CDovidAlign* ruler = e->Align();
    const TBpp32 c = sys.guideColor, o = sys.guideOutlineColor;
    const double s = view->CanvasZoom(), ox = view->CanvasOriginX(), oy = view->CanvasOriginY();
    const double zoom = view->Info()->Zoom();
    const auto toImage = [&](TPoint p) { return TPoint(p.x * s + ox, p.y * s + oy); };
    const int w = e->Width(), h = e->Height();
    const bool setting = ruler->setting;

    switch (ruler->Brush()) {
    case CDovidAlign::BrushParaValue: {
        double vx = 0, vy = 0;
        view->GetViewCenter(vx, vy);
        const TPoint centre = toImage(TPoint(vx, vy));
        // Long enough to run past the canvas from the view centre on both sides; RulerLine cuts
        // the excess.
        const double length = NTruncInt32((w + h) * 2 * zoom);
        const double th = ruler->angle;
        const TPoint dir(std::cos(th), std::sin(th));
        const double factor = ruler->paraScale;
        // The spacing follows the scale between 10 and 500 pixels: 0.2 gives 10, 1 gives 50, and
        // 10 or more gives 500. The lower branch meets the upper one at 0.2.
        const int d = factor < 0.2 ? 10 : NTruncInt32(50 * std::min(factor, 10.0));
        const int alpha = setting ? 196 : 64;
        // Flat lines are repeated down the view and steep ones across it, so the copies spread
        // apart instead of sliding along themselves.
        const bool vertical = std::fabs(dir.x) > std::fabs(dir.y);
        const TPoint shift = vertical ? TPoint(0, 1) : TPoint(1, 0);
        // One full client extent is covered on each side of the centre: a height of 800 with d 50
        // gives n 16, lines from -800 to +750.
        const int n = (vertical ? view->ClientHeight() : view->ClientWidth()) / std::max(d, 1);
        for (int k = -n; k < n; ++k) {
            const TPoint base(centre.x + k * d * shift.x, centre.y + k * d * shift.y);
            RulerLine(image, TPoint(base.x - length * dir.x, base.y - length * dir.y),
                      TPoint(base.x + length * dir.x, base.y + length * dir.y), c, o, alpha, r);
        }
        if (setting) {
            const TPoint anchor = toImage(TPoint(ruler->center.x, ruler->center.y));
            FillInside(image, NRECT(NTruncInt32(anchor.x) - 3, NTruncInt32(anchor.y) - 3, 6, 6), c, alpha, r);
        }
        break;
    }
    case CDovidAlign::BrushXYValue: {
        // A fixed spacing of the canvas image, whatever the zoom.
        for (int64_t k = 0, n = int64_t(std::ceil(h * s / 111)); k < n; ++k) {
            // The count is rounded up to reach the end: a canvas image 500 high gives 5 lines, at
            // offsets 0 to 444, each with its outline one pixel lower.
            const int y = NTruncInt32(oy + 111.0 * double(k));
            DrawGrid_XLine(image, r.x, r.x + r.width - 1, y, c, 64, r);
            DrawGrid_XLine(image, r.x, r.x + r.width - 1, y + 1, o, 64, r);
        }
        for (int64_t k = 0, n = int64_t(std::ceil(w * s / 111)); k < n; ++k) {
            const int x = NTruncInt32(ox + 111.0 * double(k));
            DrawGrid_YLine(image, x, r.y, r.y + r.height - 1, c, 64, r);
            DrawGrid_YLine(image, x + 1, r.y, r.y + r.height - 1, o, 64, r);
        }
        break;
    }
    case CDovidAlign::BrushFourValue: {
        const TFourPoint f = ReadFourPoint(ruler);
        if (f.count <= 3) {
            const TPoint p = toImage(f.pointer);
            // With no points or two, the next point begins a new line, so a cross marks the
            // pointer.
            if (setting && (f.count == 0 || f.count == 2)) Cross(image, p, 30, c, o, 196, r);
            // With one point or three a line is half done, so it is stretched from the last point
            // to the pointer. At three, the finished first line is drawn as well.
            if (f.count == 1 || f.count == 3)
                RulerLine(image, p, toImage(f.points[f.count - 1]), c, o, 196, r);
            if (f.count >= 2) RulerLine(image, toImage(f.points[0]), toImage(f.points[1]), c, o, 196, r);
        } else if (f.meets) {
            const TPoint v = f.vanish;
            // The vector from the vanishing point to the middle of one line's two points, which
            // gives that line's direction and distance as seen from there.
            const auto mean = [&](int i) {
                return TPoint((f.points[i].x - v.x + f.points[i + 1].x - v.x) / 2,
                              (f.points[i].y - v.y + f.points[i + 1].y - v.y) / 2);
            };
            const TPoint m1 = mean(0), m2 = mean(2);
            const TPoint m((m1.x + m2.x) / 2, (m1.y + m2.y) / 2);
            // The angle from the middle direction to the first line, the base for the fan. With m
            // at 20 degrees and m1 at 30, the rays go from 0 to 40 in steps of 5.
            const double delta = Atan3(m1.y, m1.x) - Atan3(m.y, m.x);
            for (int j = -4; j <= 4; ++j) {
                // j = 2 falls on the first line's direction and j = -2 mirrors it about the
                // middle, which is why these two rays are drawn stronger.
                const TPoint t = Turn(m, j * delta / 2);
                RulerLine(image, toImage(v), toImage(TPoint(v.x + 10 * t.x, v.y + 10 * t.y)), c, o,
                          j == -2 || j == 2 ? 128 : 64, r);
            }
        }
        break;
    }
    case CDovidAlign::BrushRadialValue: {
        const TPoint p = toImage(TPoint(ruler->center.x, ruler->center.y));
        const double length = NTruncInt32((w + h) * 2 * zoom);
        const int alpha = setting ? 196 : 96;
        // Rays 11.25 degrees apart start 25 pixels out, since running them all to the centre would
        // blend them into a blot. The small cross marks the centre instead.
        for (int k = 0; k < 32; ++k) {
            const TPoint d(std::cos(2 * kPi * k / 32), std::sin(2 * kPi * k / 32));
            RulerLine(image, TPoint(p.x + 25 * d.x, p.y + 25 * d.y),
                      TPoint(p.x + length * d.x, p.y + length * d.y), c, o, alpha, r);
        }
        Cross(image, p, 5, c, o, alpha, r);
        break;
    }
    case CDovidAlign::BrushCircleValue: {
        const TPoint p = toImage(TPoint(ruler->center.x, ruler->center.y));
        const double g = w + h > 999 ? 100.0 : double(Mag(30));
        const int alpha = setting ? 196 : 128;
        // Enough circles to reach twice the canvas's width plus height: a 1000 by 1000 canvas has
        // g 100 and 40 circles, the largest of radius 3900 canvas pixels.
        const int64_t circles = int64_t(2.0 * (w + h) / g);
        for (int64_t k = 0; k < circles; ++k) {
            // Radii in pixels of the canvas image.
            const double radius = s * double(k) * g;
            const double around = 2 * kPi * radius;
            double a = MagD(7);
            int n = 48;
            // Each circle is a ring of short tangent dashes. If 48 dashes with a gap of 2 do not
            // fit around it, dashes of 8 are set about every 10 pixels: a radius of 100 has a
            // circumference of 628 and gets 62.
            if ((2 * a + 2) * 48 > around) {
                n = NTruncInt32(around / 10);
                // The first circle has radius 0 and so no length to divide; it still gets 4
                // dashes, which the loop relies on.
                if (n < 5) n = 4;
                a = 4.0;
            }
            for (int j = 0; j < n; ++j) {
                // At radius 0 the dashes all pass through the centre. Those at 0 and 90 degrees
                // make a cross, and the other two would blend over the same pixels again.
                if (k == 0 && j != 0 && j != n / 4) continue;
                const double phi = 2 * kPi * j / n;
                const TPoint m(p.x + radius * std::cos(phi), p.y + radius * std::sin(phi));
                const TPoint t(-std::sin(phi), std::cos(phi));
                RulerLine(image, TPoint(m.x - a * t.x, m.y - a * t.y), TPoint(m.x + a * t.x, m.y + a * t.y),
                          c, o, alpha, r);
            }
        }
        break;
    }
    case CDovidAlign::BrushGridValue: {
        // The grid settings' unit alone chooses; the grid's own switch is not asked.
        const CDovidGrid& grid = sys.grid;
        if (grid.UnitPixel()) DrawGrid_Pixel(image, r, false);
        if (grid.UnitCm()) DrawGrid_Cm(image, r, false);
        if (grid.UnitMm()) DrawGrid_Mm(image, r, false);
        if (grid.UnitDiv()) DrawGrid_Div(image, r, false);
        break;
    }
    default:
        break;
    }
}

void CDovidViewAux::DrawBrushSnapCurve(CImage32* image, const NRECT& clip)
{
    const TCall call(this, "DrawBrushSnapCurve");
    CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (image == nullptr || e == nullptr || e->Align() == nullptr || !e->Align()->BrushCurve()) return;
    const CDovidSystem& sys = Settings();
    if (sys.showRulerGuides != 1) return;
    if (!sys.showGuidesAllTools && (e->Tool() == nullptr || !e->Tool()->BrushSnappable())) return;
    const NRECT whole(0, 0, image->Width(), image->Height());
    const NRECT r = NRECT::And(&clip, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;

    // The rest of the pass works from this snapshot, so the ruler may change on another thread in
    // the meantime.
    const TCurve curve = ReadCurve(e->Align());
    const TBpp32 c = sys.guideColor, o = sys.guideOutlineColor;
    const int alpha = curve.setting ? 196 : 96;
    TPoint pointer = curve.pointer;
    ImageToClientAnchor(&pointer.x, &pointer.y);
    if (curve.setting && curve.points.size() <= 1) Cross(image, pointer, Mag(30), c, o, 196, r);

    std::vector<TPoint> list;
    for (TPoint p : curve.points) {
        ImageToClientAnchor(&p.x, &p.y);
        // Repeated points are dropped after conversion, since a segment of no length gives the
        // spline no direction. Comparing with the last kept point alone leaves a curve free to
        // return to an earlier place.
        if (!list.empty() && list.back().x == p.x && list.back().y == p.y) continue;
        list.push_back(p);
    }
    // The bounds start inverted, so bx0 <= bx1 later tells that at least one point was seen.
    int bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    const auto widen = [&](TPoint p) {
        bx0 = std::min(bx0, NTruncInt32(p.x));
        by0 = std::min(by0, NTruncInt32(p.y));
        bx1 = std::max(bx1, NTruncInt32(p.x));
        by1 = std::max(by1, NTruncInt32(p.y));
    };
    for (const TPoint& p : list)
        widen(p);
    // The pointer joins after the bounds are taken, as a preview of the next point. Holding the
    // key shows the curve through the placed points alone.
    if (curve.setting && !IsKeydown(kKeyControl)) list.push_back(pointer);

    // An ellipse shows no squares on its points. For other curves the larger outline square goes
    // first, so the smaller one on top leaves a border.
    if (!curve.ellipse)
        for (const TPoint& p : list) {
            const int x = NTruncInt32(p.x), y = NTruncInt32(p.y), a = Mag(3), b = Mag(2);
            FillInside(image, NRECT(x - a, y - a, 2 * a, 2 * a), o, 196, r);
            FillInside(image, NRECT(x - b, y - b, 2 * b, 2 * b), c, 196, r);
        }

    bool closed = curve.closed;
    // When the last point comes within the anchor size of the first, it is dropped and the curve
    // closes on the first. Three points then become two, which are drawn as a straight line below.
    if (curve.setting && list.size() > 2) {
        const double dx = list.back().x - list.front().x, dy = list.back().y - list.front().y;
        if (std::sqrt(dx * dx + dy * dy) <= AnchorSize()) {
            list.pop_back();
            closed = true;
        }
    }
    std::vector<TPoint> path;
    if (list.size() == 2) {
        path = list;
        RulerLine(image, list[0], list[1], c, o, alpha, r);
    } else if (list.size() > 2) {
        CCatmullRom::CreateStroke(list, path, 0, closed);
        for (size_t i = 1; i < path.size(); ++i) {
            RulerLine(image, path[i - 1], path[i], c, o, alpha, r);
            // A spline can bulge beyond its points, so the bounds must follow the path too, or the
            // frame would cut through the curve.
            widen(path[i - 1]);
        }
    }
    // Replaced even when there are fewer than two points, so an old path does not remain for the
    // hit tests.
    curvePath = std::move(path);

    if (!curve.setting && bx0 <= bx1) {
        // The edit frame around the curve, its rectangles kept for this view's hit tests.
        const int grow = Mag(15);
        NRECT b(bx0 - grow, by0 - grow, bx1 - bx0 + 2 * grow, by1 - by0 + 2 * grow);
        // A narrow frame is widened about its middle to leave room for the bar's icons: if
        // Mag(150) is 150, a width of 90 gains 60 and moves left by 30.
        if (b.width < Mag(150)) {
            const int more = Mag(150) - b.width;
            b.x -= more / 2;
            b.width += more;
        }
        const int barH = CDovid::MagInt(24), icon = CDovid::MagInt(20), gap = Mag(2);
        const int side = CDovid::MagInt(16);
        // The frame's outlines, bar, icons and handles are drawn whole and then everything they left
        // outside r is put back: an overlay pass clears only r, so pixels beyond it still hold the last
        // pass's overlays and must not be blended over a second time.
        const NRECT reach(b.x - 2, b.y - barH - 2, std::max(b.width, 4) + side + 4,
                          std::max(b.height, 4) + barH + side + 4);
        // Cutting the area to the image keeps the saved copy in bounds. The object lives to the
        // end of this block, so the pixels go back after the last handle is drawn.
        const CKeepOutside keep(image, NRECT::And(&reach, &whole), r);
        DrawRectFrame(image, b.x, b.y, std::max(b.width, 4), std::max(b.height, 4), c, 196, 1);
        DrawRectFrame(image, b.x + 1, b.y + 1, std::max(b.width - 2, 2), std::max(b.height - 2, 2), o, 196,
                      1);

        TCurveFrame f;
        f.bar = NRECT(b.x, b.y - barH, b.width, barH);
        image->Fill(&f.bar, c, 196);
        const int top = f.bar.y + gap;
        // Rotate, flip and mirror are placed from the left and close at the right end. With icons
        // of 20 and a gap of 2 the first three start at 2, 24 and 46.
        f.rotate = NRECT(f.bar.x + gap, top, icon, icon);
        f.close = NRECT(f.bar.x + f.bar.width - icon - gap, top, icon, icon);
        f.flip = NRECT(f.rotate.x + icon + gap, top, icon, icon);
        f.mirror = NRECT(f.flip.x + icon + gap, top, icon, icon);
        const CBltInfo<TBpp32> normal(kBltNormal);
        const std::pair<const NRECT*, const CImage32*> icons[4] = {
            {&f.rotate, &CDovidAlignImage::g_curveRotateImage},
            {&f.close, &CDovidAlignImage::g_curveCloseImage},
            {&f.flip, &CDovidAlignImage::g_curveUpdownImage},
            {&f.mirror, &CDovidAlignImage::g_curveMirrorImage},
        };
        // A picture of no size is skipped, but its rectangle stays in the frame.
        for (const auto& [place, picture] : icons)
            if (picture->Width() > 0 && picture->Height() > 0)
                image->BltStr(&normal, place->x, place->y, place->width, place->height, picture);

        // The handles sit just outside the frame at the middle of the right side, the middle of
        // the bottom and the lower right corner; reach above leaves room for them.
        f.handles[0] = NRECT(b.x + b.width, b.y + b.height / 2 - side / 2, side, side);
        f.handles[1] = NRECT(b.x + b.width / 2 - side / 2, b.y + b.height, side, side);
        f.handles[2] = NRECT(b.x + b.width, b.y + b.height, side, side);
        for (const NRECT& handle : f.handles) {
            CCircleInfo<TBpp32> disc;
            CCirclePos pos;
            pos.x = handle.x + side / 2.0;
            pos.y = handle.y + side / 2.0;
            disc.color = TBpp32::FromWord(0xFFFF0000);
            pos.radius = side / 2.0;
            FillCircle32(&disc, image, pos);
            disc.color = TBpp32::FromWord(0xFFFFFFFF);
            // The white disc is smaller by the gap, which leaves a red ring of that width.
            pos.radius = side / 2.0 - gap;
            FillCircle32(&disc, image, pos);
        }
        // Stored after the layout is complete; the other branch clears it, so a curve still being
        // set, or one without points, has no frame to hit.
        curveFrame = f;
    } else {
        curveFrame = TCurveFrame();
    }

    // The pivot of a turn, and of a bar drag about a fixed pivot: the fixed point when set, else the mean
    // of the saved points.
    if ((curve.rotating || (curve.barDragging && curve.pivotFixed)) &&
        (curve.pivotFixed || !curve.saved.empty())) {
        TPoint pivot = curve.pivot;
        if (!curve.pivotFixed) {
            // The mean is built in canvas coordinates and converted once afterwards. The condition
            // above rules out an empty list here, so the division has a size of at least one.
            pivot = TPoint();
            for (const TPoint& p : curve.saved) {
                pivot.x += p.x / double(curve.saved.size());
                pivot.y += p.y / double(curve.saved.size());
            }
        }
        ImageToClientAnchor(&pivot.x, &pivot.y);
        Cross(image, pivot, Mag(30), c, o, 196, r);
    }
}

// The bar's rectangle also takes in the icons laid out on it. The inside of the frame does not
// count, so a point there falls through to the canvas.
bool CDovidViewAux::OnCurveFrame(int x, int y) const
{
    if (curveFrame.bar.Inside(x, y)) return true;
    for (const NRECT& h : curveFrame.handles)
        if (h.Inside(x, y)) return true;
    return false;
}

void CDovidViewAux::DrawGuide(CImage32* image, const NRECT& clip)
{
    const TCall call(this, "DrawGuide");
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (image == nullptr || e == nullptr || Settings().guidesShown != 1 || e->guides.empty()) return;
    const NRECT whole(0, 0, image->Width(), image->Height());
    const NRECT r = NRECT::And(&clip, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;
    const double w = e->Width(), h = e->Height();
    for (const CDovidGuideData& g : e->guides) {
        TPoint a, b;
        if (g.dir == 0) {
            // The line runs one canvas length beyond both edges, so for a height of 1000 it goes
            // from -1000 to 2000. Converting both ends lets it turn with the view.
            a = TPoint(g.pos, -h);
            b = TPoint(g.pos, 2 * h);
        } else if (g.dir == 1) {
            a = TPoint(-w, g.pos);
            b = TPoint(2 * w, g.pos);
        } else {
            // A direction other than 0 or 1 is passed over, since a and b would have no position.
            continue;
        }
        ImageToClientAnchor(&a.x, &a.y);
        ImageToClientAnchor(&b.x, &b.y);
        if (ClipLine2(a.x, a.y, b.x, b.y, NRECT(r.x, r.y, r.width - 1, r.height - 1)))
            DrawLine(image, g.color, 224, a.x, a.y, b.x, b.y);
    }
}

void CDovidViewAux::DrawBrushScript(CImage32* image, const NRECT& clip, int mode)
{
    const TCall call(this, mode == 0 ? "DrawBrushScript0" : "DrawBrushScript1");
    // ScriptBaseShown also proves that the view and the brush exist, so both are used below
    // without a check.
    if (image == nullptr || !ScriptBaseShown()) return;
    const CBrushInfo* brush = view->CurrentBrush();
    const NRECT whole(0, 0, image->Width(), image->Height());
    const NRECT r = NRECT::And(&clip, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000), white = TBpp32::FromWord(0xFFFFFFFF);

    if (mode == 1) {
        // The crosshair is drawn while the key is held, and it follows the mouse in client pixels
        // without going through the canvas zoom or origin.
        if (!IsKeydown(kKeyControl) || view->Event() == nullptr) return;
        const double mx = view->Event()->MouseX(), my = view->Event()->MouseY();
        RulerLine(image, TPoint(0, my), TPoint(image->Width(), my), red, white, 128, r);
        RulerLine(image, TPoint(mx, 0), TPoint(mx, image->Height()), red, white, 128, r);
        return;
    }
    if (!brush->property.ScriptBaseSet(brush->type)) return;
    const CDovidSystem& sys = Settings();
    const double s = view->CanvasZoom();
    // The base is kept as a canvas point, baseA across and baseB down, so it stays on the same
    // spot of the page when the zoom or origin changes.
    const TPoint p(brush->property.baseA * s + view->CanvasOriginX(),
                   brush->property.baseB * s + view->CanvasOriginY());
    // Dividing by the merge zoom makes the cross larger in this image when that zoom is below 1: a
    // size of 30 becomes 60 at 0.5. A zoom of zero or less counts as 1, which avoids dividing by
    // it.
    const double merge = view->MergeZoom() > 0 ? view->MergeZoom() : 1.0;
    Cross(image, p, NTruncInt32(MagD(30) / merge), sys.guideColor, sys.guideOutlineColor, 128, r);
    const int x = NTruncInt32(p.x), y = NTruncInt32(p.y);
    // The odd sizes centre the squares on the pixel: at Mag's unit scale the outer one covers x -
    // 3 to x + 3 and the inner one x - 2 to x + 2, which leaves a border of one pixel.
    FillInside(image, NRECT(x - Mag(3), y - Mag(3), Mag(7), Mag(7)), sys.guideOutlineColor, 128, r);
    FillInside(image, NRECT(x - Mag(2), y - Mag(2), Mag(5), Mag(5)), sys.guideColor, 128, r);
}

} // namespace vesk
