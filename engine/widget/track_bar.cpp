/*
 * Implements three slider bars: one with several handles, one with a single value on a scale, and
 * one with whole steps drawn as cells. A press inside an enabled bar starts a drag and handles its
 * own position like a move; moves turn the pixel offset from the bar's left edge into a value
 * until the release. Each bar paints itself into its own view, and the first two can also copy
 * that view into a target image. InitPos comes first, since the mapping and the painting depend on
 * the size it sets.
 */
#include "engine/widget/track_bar.h"

#include <algorithm>
#include <cmath>

#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/color/color_convert.h"
#include "vesk/geometry/polygon.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

constexpr TBpp32 kDisabled = TBpp32::FromWord(0xFFC0C0C0);
constexpr TBpp32 kFrame = TBpp32::FromWord(0xFF606060);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);

void DrawFrame(CImage32* image)
{
    const int w = image->Width();
    int h = image->Height();
    // Sides below 3 pixels count as 2, which keeps the far edge at coordinate 1 instead of 0 or
    // below.
    const double r = w < 3 ? 1 : w - 1;
    if (h < 3) h = 2;
    const double b = h - 1;
    DrawLine(image, kFrame, 255, 0, 0, r, 0);
    DrawLine(image, kFrame, 255, 0, b, r, b);
    DrawLine(image, kFrame, 255, 0, 1, 0, b - 1);
    DrawLine(image, kFrame, 255, r, 1, r, b - 1);
}

void CopyBackground(CImageView& view, const CImage32& background)
{
    CBltInfo<TBpp32> copy;
    view.Blt(&copy, 0, 0, &background);
}

// A pixel column index from a position that may lie anywhere: clamped to -1 ... width first.
int ColumnOf(double x, int width)
{
    // The negated test also catches NaN. Clamping before the cast matters because converting a
    // double outside the range of int is undefined.
    if (!(x > -1)) return -1;
    if (x >= width) return width;
    return int(x);
}

} // namespace

void DrawTrackbarGrad(CImage32* image, int x)
{
    if (!image || x < 0) return;
    const int w = image->Width(), h = image->Height();
    if (w <= 0) return;
    // Columns 0 to x are painted. For x at or beyond the width the fill covers the whole bar and
    // no column gets the marker colour.
    const int last = std::min(x, w - 1);
    const TBpp32 over = UIColorHighlight();
    std::vector<TBpp32> row(size_t(last) + 1);
    for (int j = 0; j <= last; ++j) {
        // The second highlight colour is overlaid more strongly towards the right: column 100 of
        // 200 gets alpha 127. The colours depend on the column alone, so one row is computed and
        // repeated downward.
        TBpp32 c = UIColorHighlight2();
        PixelSet(&c, &over, uint8_t(int64_t(255) * j / w));
        row[j] = j == x ? UIColorHighlight3() : c;
    }
    CImageLockPixelGuard<CImage32> guard(image);
    for (int y = 0; y < h; ++y)
        for (int j = 0; j <= last; ++j)
            image->PixelSetNC(j, y, row[j]);
}

// Multi-handle bar.

void CMultiTrackBar::InitPos(int x, int y, int w, int h)
{
    rect.Set(x, y, w, h);
    view.Resize(w, h);
    background.Resize(w, h);
    // Anything drawn into the background earlier is wiped here, so a bar's own background has to
    // be painted after this call.
    background.Fill(kWhite);
}

void CMultiTrackBar::InitRange(double min, double max, double upper)
{
    // An empty range is refused because the position mapping divides by max - min; the previous
    // range then stays.
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(upper) || min == max) return;
    rangeMin = min;
    rangeMax = max;
    upperLimit = upper;
    // Resets the lower limit, so SetMinOp has to be called after this. Handles already added are
    // not clamped again.
    lowerLimit = min;
}

void CMultiTrackBar::SetMinOp(double lower)
{
    if (std::isfinite(lower)) lowerLimit = lower;
}

void CMultiTrackBar::SetGap(double g)
{
    if (std::isfinite(g)) gap = g;
}

void CMultiTrackBar::UpperLimit(double* v) const
{
    if (v && *v > upperLimit) *v = upperLimit;
}

void CMultiTrackBar::LowerLimit(double* v) const
{
    if (v && *v < lowerLimit) *v = lowerLimit;
}

double CMultiTrackBar::Clamp(double v) const
{
    // The lower limit is applied last and wins if the two limits cross.
    UpperLimit(&v);
    LowerLimit(&v);
    return v;
}

void CMultiTrackBar::AddPos(double v)
{
    // Handles keep the order in which they are added, and MoveTarget compares a handle with its
    // neighbours by index, so an ordered bar needs them added in ascending order.
    if (std::isfinite(v)) handles.push_back(Clamp(v));
}

double CMultiTrackBar::MoveTarget(int i, double v) const
{
    if (keepOrder) {
        // A handle pushed past a neighbour stops one gap short of it: with handles 10, 50 and 90
        // and gap 1, moving the middle one to 95 gives 89. The limits are applied after that.
        if (i > 0 && v <= handles[i - 1]) v = handles[i - 1] + gap;
        if (i + 1 < int(handles.size()) && v >= handles[i + 1]) v = handles[i + 1] - gap;
    }
    return Clamp(v);
}

void CMultiTrackBar::SetPos(int i, double v)
{
    if (ExistsIndex(i) && std::isfinite(v)) handles[i] = MoveTarget(i, v);
}

void CMultiTrackBar::SetPosForce(int i, double v)
{
    // Skips the neighbour check, so the limits hold but the order of the handles may change.
    if (ExistsIndex(i) && std::isfinite(v)) handles[i] = Clamp(v);
}

void CMultiTrackBar::SetMiddle(int i)
{
    if (i > 0 && i + 1 < int(handles.size())) SetPos(i, (handles[i - 1] + handles[i + 1]) / 2);
}

bool CMultiTrackBar::ViewToValue(double x, double* v) const
{
    // x counts from the bar's left edge, not from the window's: with range 0 to 100 and width 200,
    // x = 50 gives 25. On false the output is left untouched.
    if (!v || rect.width == 0 || rangeMax == rangeMin || !std::isfinite(x)) return false;
    *v = (rangeMax - rangeMin) / rect.width * x + rangeMin;
    return true;
}

bool CMultiTrackBar::ValueToView(double v, double* x) const
{
    if (!x || rangeMax == rangeMin || !std::isfinite(v)) return false;
    *x = (v - rangeMin) * rect.width / (rangeMax - rangeMin);
    return true;
}

int CMultiTrackBar::NearestIndex(int x) const
{
    double v = 0;
    if (handles.empty() || !ViewToValue(x, &v)) return -1;
    int best = 0;
    for (int i = 1; i < int(handles.size()); ++i)
        if (std::abs(handles[i] - v) < std::abs(handles[best] - v)) best = i;
    return best;
}

void CMultiTrackBar::AddArrow(const CImage32* image, int row)
{
    if (!image) return;
    // The bar owns a copy of the image. Images and rows are parallel lists, and entry i belongs to
    // handle i.
    arrows.push_back(std::make_unique<CImage32>(*image));
    arrowRows.push_back(row);
}

CImage32* CMultiTrackBar::ArrowImg(int i) const
{
    return i >= 0 && i < int(arrows.size()) ? arrows[i].get() : nullptr;
}

void CMultiTrackBar::OnMouseDown(int x, int y)
{
    if (!enabled || handles.empty() || !rect.Inside(x, y)) return;
    // The nearest handle is taken at any distance and jumps to the pointer through the move below,
    // which needs the drag flag and the index set first.
    const int i = NearestIndex(x - rect.x);
    if (i < 0) return;
    dragging = true;
    selected = i;
    OnMouseMove(x, y);
}

void CMultiTrackBar::OnMouseMove(int x, int)
{
    double v = 0;
    // The pointer may leave the bar during a drag; SetPos then holds the handle at its limits.
    if (!dragging || !ExistsIndex(selected) || !ViewToValue(double(x) - rect.x, &v)) return;
    SetPos(selected, v);
}

void CMultiTrackBar::OnMouseUp(int, int)
{
    dragging = false;
}

void CMultiTrackBar::UpdateView(double scale)
{
    if (!enabled) {
        view.Fill(kDisabled);
        return;
    }
    // Repainting the background removes the handles drawn at their previous positions.
    CopyBackground(view, background);
    const int w = view.Width();
    auto handleX = [&](int i) { return (handles[i] - rangeMin) * (double(w) / (rangeMax - rangeMin)); };
    // Arrows are keyed onto the bar: their pixels of the key colour (transparent black) stay out.
    auto blitArrow = [&](int i, double x) {
        const CImage32* arrow = arrows[i].get();
        CBltInfo<TBpp32> key(kBltKey);
        // The arrow's middle column lands on the handle's column.
        if (!(x > -arrow->Width() && x < w + arrow->Width())) return;
        // For x = 40.7 and an arrow 9 wide the left edge is 40 - 4 = 36, so arrow column 4 lands
        // on column 40. Rounding down also keeps positions left of the bar from being pulled
        // towards 0.
        view.Blt(&key, int(std::floor(x)) - arrow->Width() / 2, arrowRows[i], arrow);
    };
    const int n = int(handles.size());
    // A lone handle without an arrow is shown as a filled bar up to its value; several handles get
    // triangles. The range test guards the division in handleX.
    if (rangeMax != rangeMin && n == 1) {
        const double x = handleX(0);
        if (ArrowImg(0))
            blitArrow(0, x);
        else
            DrawTrackbarGrad(&view, ColumnOf(x, w));
    } else if (rangeMax != rangeMin && n > 1) {
        CPolygonInfo aa(true);
        for (int i = 0; i < n; ++i) {
            const double x = handleX(i);
            if (ArrowImg(i)) {
                // The triangle reaches 3 * scale to each side, so one more than 8 * scale outside
                // the bar could not show and is skipped.
                blitArrow(i, x);
            } else if (x > -8 * scale && x < w + 8 * scale) {
                const std::vector<CVector2<double>> triangle = {
                    {x, 0}, {x + 3 * scale, 7 * scale}, {x - 3 * scale, 7 * scale}};
                FillPolygon(&aa, static_cast<CImage32*>(&view), triangle, TBpp32::FromWord(0xFF000000), 255);
            }
        }
    }
    // The frame comes last so that handles at the ends do not cover it.
    DrawFrame(&view);
}

void CMultiTrackBar::Blt(CImage32* target, double scale)
{
    // The view is refreshed even without a target, so it can be read afterwards.
    UpdateView(scale);
    if (!target) return;
    CBltInfo<TBpp32> copy;
    target->Blt(&copy, rect.x, rect.y, &view);
}

// Single-value bar.

void CSingleTrackBar::InitPos(int x, int y, int w, int h)
{
    rect.Set(x, y, w, h);
    view.Resize(w, h);
    background.Resize(w, h);
    background.Fill(kWhite);
}

void CSingleTrackBar::AddPosValue(double position, double value_)
{
    if (std::isfinite(position) && std::isfinite(value_)) scale.Add(position, value_);
}

void CSingleTrackBar::SetMinValue(double v)
{
    if (std::isfinite(v)) minValue = v;
}

void CSingleTrackBar::SetValue(double v)
{
    if (!std::isfinite(v)) return;
    // The minimum is applied before the pixel position is derived, so both describe the same
    // value. The position holds for the present width; after a resize it needs another SetValue.
    value = std::max(minValue, v);
    position = scale.GetPos(value, rect.width);
}

void CSingleTrackBar::DragTo(int x)
{
    // A bar without width maps no position.
    if (rect.width <= 0) return;
    // Here the pixel position leads and the value follows from the scale. Left of the bar counts
    // as 0; a position beyond the right edge is kept and painted as a full bar.
    position = std::max(0.0, double(x) - rect.x);
    value = scale.GetValue(position, rect.width);
    UpdateView();
}

void CSingleTrackBar::OnMouseDown(int x, int y)
{
    if (!enabled || !rect.Inside(x, y)) return;
    dragging = true;
    DragTo(x);
}

void CSingleTrackBar::OnMouseMove(int x, int)
{
    if (dragging) DragTo(x);
}

void CSingleTrackBar::OnMouseUp(int, int)
{
    dragging = false;
}

void CSingleTrackBar::UpdateView()
{
    if (!enabled) {
        view.Fill(kDisabled);
        return;
    }
    CopyBackground(view, background);
    DrawTrackbarGrad(&view, ColumnOf(position, view.Width()));
    DrawFrame(&view);
}

void CSingleTrackBar::Blt(CImage32* target)
{
    UpdateView();
    if (!target) return;
    CBltInfo<TBpp32> copy;
    target->Blt(&copy, rect.x, rect.y, &view);
}

// Step bar.

void CStepTrackBar::InitPos(int x, int y, int w, int h)
{
    rect.Set(x, y, w, h);
    view.Resize(w, h);
}

void CStepTrackBar::InitRange(int min, int max, int value_)
{
    minimum = min;
    maximum = max;
    value = value_;
}

double CStepTrackBar::ClampValue(double v) const
{
    // The minimum is tested last, so it wins when the range is inverted.
    if (v > maximum) v = maximum;
    if (v < minimum) v = minimum;
    return v;
}

void CStepTrackBar::SetValue(int v)
{
    value = ClampValue(v);
}

int CStepTrackBar::Step() const
{
    const int64_t span = int64_t(maximum - minimum);
    // Both ends count: a range of 1 to 5 has 5 steps. An inverted range gives 1, so CellWidth
    // never divides by zero.
    return span <= 0 ? 1 : int(std::min<int64_t>(span + 1, INT32_MAX));
}

int CStepTrackBar::CellWidth() const
{
    // Cells have whole pixel widths: 103 pixels for 5 steps gives 20 each, and the last 3 pixels
    // keep the grey ground.
    return std::max(1, view.Width() / Step());
}

void CStepTrackBar::UpdateView()
{
    if (!enabled) {
        view.Fill(kDisabled);
        return;
    }
    view.Fill(TBpp32::FromWord(0xFF808080));
    if (maximum < minimum) return;
    const int c = CellWidth(), w = view.Width(), h = view.Height();
    TBpp32 lit = UIColorHighlight2();
    const TBpp32 over = UIColorHighlight();
    PixelSet(&lit, &over, 128);
    for (int64_t e = int64_t(minimum); e <= maximum; ++e) {
        // Each cell is inset by one pixel on every side: with width 20 the first covers columns 1
        // to 18 and the next 21 to 38, and the grey between them separates the cells.
        const int64_t left = int64_t((e - minimum) * c) + 1;
        if (left >= w) break; // every later cell lies right of the view
        view.Fill(int(left), 1, c - 2, h - 2, e <= value ? lit : kWhite);
    }
}

void CStepTrackBar::OnMouseDown(int x, int y)
{
    if (!enabled || !rect.Inside(x, y)) return;
    dragging = true;
    OnMouseMove(x, y);
}

void CStepTrackBar::OnMouseMove(int x, int)
{
    if (!enabled || !dragging) return;
    // With range 1 to 5 and cells of 20 pixels, the right edge at 100 gives 6, which ClampValue
    // lowers to 5. Positions left of the bar are raised to the minimum there.
    const double p = std::min(double(x) - rect.x, double(rect.width));
    lastPos = p;
    value = ClampValue(std::trunc(p / CellWidth() + minimum));
    UpdateView();
}

void CStepTrackBar::OnMouseUp(int, int)
{
    dragging = false;
}

} // namespace vesk
