/*
 * Edits response curves with the mouse and draws them. A press is mapped to the unit square,
 * tested against the curve, and then inserts, picks up or removes a control point; the drag state
 * it leaves steers later moves until the release. The tone curve sends its events to the curve its
 * channel selects and copies the master into the colour curves on moves. Drawing keeps no state
 * and reads the curve's table and control points. Resize has to follow the size of the editing
 * area, since pixel positions are divided by it.
 */
#include "engine/widget/curve_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vesk/geometry/nearest_point.h"
#include "vesk/image/image.h"
#include "vesk/image/image32.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

constexpr double kNearPixels = 7.0;
constexpr double kNeighbourGap = 0.0001;
constexpr TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);

// The distance from (u, v) to the drawn polyline. Where the point projects onto no segment (outside a
// convex corner) the nearest place is a vertex of the polyline, which a foot search alone would miss.
double CurveDistance(const CInputOutputCurve* curve, double u, double v)
{
    // Infinity fails the callers' distance tests, so an empty curve counts as out of reach.
    if (curve->curve.empty()) return std::numeric_limits<double>::infinity();
    int segment = -1;
    double fx = 0, fy = 0;
    const double foot = NearestPos(curve->curve, false, u, v, &segment, &fx, &fy);
    int vertex = 0;
    const double corner = NearestVertex(curve->curve, u, v, &vertex);
    return segment < 0 ? corner : std::min(foot, corner);
}

// The table index of column i of a w-pixel image.
int Column(int i, int w)
{
    // Column 256 of 512 gives 127.5 and reads entry 127. The clamp keeps the index inside the
    // table for a column outside the image, which PosY may be given.
    const int c = int(double(i) / w * 255);
    return c < 0 ? 0 : c > 255 ? 255 : c;
}

double RoundHalfAway(double v)
{
    return std::round(v);
}

} // namespace

void CCurveEdit::Resize(int w, int h)
{
    width = w;
    height = h;
}

void CCurveEdit::OnMouseDown(CInputOutputCurve* curve, int x, int y, TButtonType button)
{
    buttonDown = true;
    // An empty area maps no position.
    if (!curve || width <= 0 || height <= 0) return;
    const double u = double(x) / width, v = double(height - y - 1) / height;
    // Seven pixels as a fraction of the width, about 0.027 for 256 pixels. Distances are measured
    // in the unit square, so this one fraction serves both directions.
    const double t = kNearPixels / width;
    if (!(CurveDistance(curve, u, v) < t)) return;
    int k = 0;
    const double d = NearestVertex(curve->points, u, v, &k);
    if (k < 0 || k >= int(curve->points.size())) return;
    if (d >= t) {
        if (button != ButtonLeft) return;
        // A press to the right of the nearest control point inserts behind it; otherwise the new
        // point takes that point's index. Right of point 1 means index 2, left of it index 1.
        const int at = u > curve->points[k].x ? k + 1 : k;
        if (!curve->Add(u, v, at)) return;
        point = at;
        dragging = true;
        // Applies the drag rules at once, so the point is kept off its neighbours even if the
        // pointer never moves. The index and the drag flag must be set first, as the move reads
        // both.
        OnMouseMove(curve, x, y);
    } else if (button == ButtonRight) {
        if (curve->CanRemove(k)) curve->Remove(k);
    } else if (button == ButtonLeft) {
        point = k;
        dragging = true;
        OnMouseMove(curve, x, y);
    }
}

void CCurveEdit::OnMouseMove(CInputOutputCurve* curve, int x, int y)
{
    if (!curve || !dragging || width <= 0 || height <= 0) return;
    const int n = int(curve->points.size());
    // The dragged point is remembered by index and the curve is passed in with each event, so the
    // index is checked against the points it has now.
    if (point < 0 || point >= n) {
        dragging = false;
        return;
    }
    double u = double(x) / width, v = double(height - y - 1) / height;
    // One pixel below the area is enough: y = 256 at height 256 gives v = -1/256. A point that may
    // not be removed goes on to the clamping below and stops at the border.
    if ((u < 0 || u > 1 || v < 0 || v > 1) && curve->CanRemove(point)) {
        curve->Remove(point);
        // After the removal the index no longer names the dragged point, so going on would move
        // another one.
        dragging = false;
        return;
    }
    u = std::clamp(u, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    // With the left neighbour at 0.4, a u of 0.35 becomes 0.4001, so the two never share an x.
    if (point > 0 && u <= curve->points[point - 1].x) u = curve->points[point - 1].x + kNeighbourGap;
    if (point < n - 1 && u >= curve->points[point + 1].x) u = curve->points[point + 1].x - kNeighbourGap;
    curve->Set(u, v, point);
}

void CCurveEdit::OnMouseUp(CInputOutputCurve*, int, int, TButtonType)
{
    buttonDown = false;
    dragging = false;
}

bool CCurveEdit::OnVertex(const CInputOutputCurve* curve, int x, int y, double* distance) const
{
    if (!curve || width <= 0 || height <= 0) return false;
    // Scaled by 256, so the limit of 7 equals 7 pixels in an area of 256 x 256: a distance of 0.02
    // becomes 5.12 and counts as near.
    const double d = curve->VertexDistance(double(x) / width, 1.0 - double(y) / height, nullptr) * 256;
    if (distance) *distance = d;
    return d < kNearPixels;
}

bool CCurveEdit::OnLine(const CInputOutputCurve* curve, int x, int y, double* distance) const
{
    if (!curve || width <= 0 || height <= 0) return false;
    const double d = CurveDistance(curve, double(x) / width, 1.0 - double(y) / height) * 256;
    if (distance) *distance = d;
    return d < kNearPixels;
}

void CCurveDraw::DrawBG(CImage32* image)
{
    if (!image) return;
    const int w = image->Width(), h = image->Height();
    image->Fill(kWhite);
    DrawLine(image, kBlack, 32, w / 2, 0, w / 2, h);
    DrawLine(image, kBlack, 32, 0, h / 2, w, h / 2);
}

void CCurveDraw::DrawCurve(CImage32* image, const CInputOutputCurve* curve, TBpp32 colour, uint8_t alpha)
{
    if (!image || !curve) return;
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0) return;
    std::vector<double> table;
    curve->GetCurve8(table);
    CImageLockPixelGuard<CImage32> guard(image);
    int p = 0;
    for (int i = 0; i < w; ++i) {
        const double v = table[Column(i, w)];
        // High values lie at the top: in 256 rows, 255 lands on row 0 and 128 on row 127.
        const int y = int((255 - RoundHalfAway(v)) / 255 * h);
        if (i == 0) p = y;
        if (std::abs(p - y) < 2) {
            image->PixelSet(i, y, colour, alpha);
        } else if (p < y) {
            // A steep part is closed within this column: going from row 100 to row 104 sets rows
            // 101 to 104. The branch below does the same upward.
            for (int r = p + 1; r <= y; ++r)
                image->PixelSet(i, r, colour, alpha);
        } else {
            for (int r = p - 1; r >= y; --r)
                image->PixelSet(i, r, colour, alpha);
        }
        p = y;
    }
}

void CCurveDraw::DrawAnchor(CImage32* image, const CInputOutputCurve* curve)
{
    if (!image || !curve) return;
    const int w = image->Width(), h = image->Height();
    const int n = int(curve->points.size());
    for (int i = 0; i < n; ++i) {
        const auto& pt = curve->points[i];
        const int x = int(w * pt.x), y = h - int(h * pt.y);
        image->Fill(x - 3, y - 3, 6, 6, kBlack);
        // The white 2 x 2 block sits in the centre of the 6 x 6 one, leaving a black rim of 2
        // pixels.
        if (i == 0 || i == n - 1) image->Fill(x - 1, y - 1, 2, 2, kWhite);
    }
}

int CCurveDraw::PosY(const std::vector<double>& table, int x, int w, int h)
{
    if (w <= 0 || table.size() < 256) return 0;
    // Uses the same column lookup and rounding as DrawCurve, so a mark placed here meets the drawn
    // line. Value 51 in 100 rows gives 100 * 204 / 255 = 80.
    return int(h * (255 - RoundHalfAway(table[Column(x, w)])) / 255);
}

void CToneCurve::Init()
{
    channel = Master;
    for (auto& c : curves)
        c.Clear();
}

void CToneCurve::ApplyToRGB()
{
    // The polyline and the flag travel with the points, so the copies are usable without being
    // recomputed.
    for (int i = Red; i <= Blue; ++i) {
        curves[i].points = curves[Master].points;
        curves[i].curve = curves[Master].curve;
        curves[i].linear = curves[Master].linear;
    }
}

CInputOutputCurve* CToneCurve::Selected()
{
    // The host writes the channel directly, hence the range check. The editor and DrawAnchor both
    // accept the null.
    return channel >= Master && channel <= Blue ? &curves[channel] : nullptr;
}

const CInputOutputCurve* CToneCurve::Selected() const
{
    return channel >= Master && channel <= Blue ? &curves[channel] : nullptr;
}

void CToneCurve::OnMouseDown(int x, int y, TButtonType button)
{
    edit.OnMouseDown(Selected(), x, y, button);
}

void CToneCurve::OnMouseMove(int x, int y, TButtonType)
{
    // This depends on the channel alone, not on a drag: a pointer move with the master selected
    // replaces all three colour curves.
    if (channel == Master) ApplyToRGB();
    edit.OnMouseMove(Selected(), x, y);
}

void CToneCurve::OnMouseUp(int x, int y, TButtonType button)
{
    edit.OnMouseUp(Selected(), x, y, button);
}

void CToneCurve::Draw(CImage32* image) const
{
    if (!image) return;
    static constexpr uint32_t kColours[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    CCurveDraw::DrawBG(image);
    for (int i = Master; i <= Blue; ++i)
        CCurveDraw::DrawCurve(image, &curves[i], TBpp32::FromWord(kColours[i]), i == channel ? 255 : 32);
    CCurveDraw::DrawAnchor(image, Selected());
}

} // namespace vesk
