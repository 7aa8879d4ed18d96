#include "engine/stroke/brush_fragment.h"

#include "engine/brush/brush_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/geometry/dirty_rect.h"

#include <algorithm>
#include <cmath>

namespace vesk {

CDovidBrushUpdateInfo::CDovidBrushUpdateInfo(const CBrushInfo& brush)
    : size(brush.Size()), opacity(brush.alpha)
{
}

int CDovidBrushUpdateInfo::Luma(TBpp32 c)
{
    return ARGB2Y(c);
}

int CDovidBrushUpdateInfo::Ink8(TBpp32 c)
{
    return 255 - Luma(c);
}

int CDovidBrushUpdateInfo::Alpha8() const
{
    return int(std::clamp(opacity, 0.0, 1.0) * 255);
}

int CDovidBrushUpdateInfo::Alpha16() const
{
    return int(std::clamp(opacity, 0.0, 1.0) * 65535);
}

namespace {

// Truncation toward zero of a value that may lie outside the int range or be NaN.
int TruncInt(double v)
{
    if (!(v == v)) return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

void CDovidBrushFragment::GetRect(const std::vector<CDovidBrushFragment>& list, CDirtyRect* dirty,
                                  NRECT* rect)
{
    if (dirty) dirty->Clear();
    rect->SetNull();
    for (const CDovidBrushFragment& f : list) {
        const int64_t cx = TruncInt(f.x);
        const int64_t cy = TruncInt(f.y);
        const int64_t g = int64_t(TruncInt(f.radius)) + 2;
        const int64_t l = std::max<int64_t>(cx - g, INT32_MIN);
        const int64_t t = std::max<int64_t>(cy - g, INT32_MIN);
        const int64_t side = std::min<int64_t>(2 * g + 1, INT32_MAX);
        const NRECT r{int32_t(l), int32_t(t), int32_t(side), int32_t(side)};
        if (dirty) dirty->Add(&r);
        rect->Add(&r);
    }
}

void CDovidBrushFragment::Update(double cx, double cy, double r)
{
    const NRECT u(TruncInt(cx - r - 2), TruncInt(cy - r - 2), TruncInt(2 * r + 4), TruncInt(2 * r + 4));
    rect.Add(&u);
}

void CDovidBrushFragment::Update(int left, int top, int width, int height)
{
    const NRECT u(left, top, width, height);
    rect.Add(&u);
}

void CDovidBrushFragment::UpdatePoints(const std::vector<CVector2<double>>& points, int dx, int dy)
{
    if (points.empty()) return;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const CVector2<double>& p : points) {
        const int64_t px = int64_t(TruncInt(p.x)) + dx;
        const int64_t py = int64_t(TruncInt(p.y)) + dy;
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
    }
    const int64_t l = std::max<int64_t>(x0 - 2, INT32_MIN);
    const int64_t t = std::max<int64_t>(y0 - 2, INT32_MIN);
    const NRECT u(int(l), int(t), int(std::min<int64_t>(x1 + 3 - l, INT32_MAX)),
                  int(std::min<int64_t>(y1 + 3 - t, INT32_MAX)));
    rect.Add(&u);
}

void CDovidBrushFragment::UpdatePoints(const std::vector<std::vector<CVector2<double>>>& lists, int dx,
                                       int dy)
{
    for (const std::vector<CVector2<double>>& list : lists)
        UpdatePoints(list, dx, dy);
}

void CDovidBrushFragment::AddUpdate(CDirtyRect* dirty) const
{
    if (dirty && !rect.IsNull()) dirty->Add(&rect);
}

} // namespace vesk
