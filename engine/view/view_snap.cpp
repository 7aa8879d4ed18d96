/*
 * Helpers for interactive editing: snapping a dragged point to 45 degree directions, choosing how
 * a selection mask is blended, overlay buttons and their hit test, and the inputs of a filter
 * preview. The snapping functions build on one another: the shift variants decide whether to snap,
 * the image-space one maps both points to client coordinates, and the client one does the
 * geometry. Snapping there keeps the angles true to what the screen shows, even when the view is
 * turned.
 */
#include "engine/view/view_snap.h"

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Moves b around the fixed point a, keeping its distance, when its direction lies less than 5
// degrees from a multiple of 45; otherwise b stays as it is. With a at (0, 0), b at (100, 5) has
// an angle of about 2.9 degrees and becomes about (100.1, 0).
void SnapStraightClient(double ax, double ay, double& bx, double& by)
{
    const double dx = bx - ax, dy = by - ay;
    const double e = Deg(Atan3(dy, dx));
    // The multiples run from -360 to 360, so signed and unsigned angles both find their match.
    for (int k = -8; k <= 8; ++k) {
        const double h = 45.0 * k;
        if (std::fabs(e - h) >= 5) continue;
        const double sum = dx * dx + dy * dy;
        const double length = sum > 0 ? std::sqrt(sum) : 0;
        bx = ax + length * std::cos(Rad(h));
        by = ay + length * std::sin(Rad(h));
        return;
    }
}

void SnapStraightImage(CDovidView* view, double ax, double ay, double& bx, double& by)
{
    if (!view) return;
    double cax = 0, cay = 0, cbx = 0, cby = 0;
    view->ImageToClient(ax, ay, cax, cay);
    view->ImageToClient(bx, by, cbx, cby);
    SnapStraightClient(cax, cay, cbx, cby);
    view->ClientToImage(cbx, cby, bx, by);
}

void ShiftSnap(bool shift, CDovidView* view, double ax, double ay, double& bx, double& by)
{
    if (shift) SnapStraightImage(view, ax, ay, bx, by);
}

void ShiftSnap(bool shift, CDovidView* view, int ax, int ay, int& bx, int& by)
{
    // Leaves the integers untouched, sparing them the trip through client coordinates and the
    // truncation.
    if (!shift) return;
    double x = bx, y = by;
    SnapStraightImage(view, ax, ay, x, y);
    // Truncated toward zero, clamped before the cast.
    bx = int(std::clamp(x, -2.0e9, 2.0e9));
    by = int(std::clamp(y, -2.0e9, 2.0e9));
}

void NoShiftSnap(bool shift, CDovidView* view, int ax, int ay, int& bx, int& by)
{
    ShiftSnap(!shift, view, ax, ay, bx, by);
}

bool ShowSelectRegion(const CDovidViewFloating* floating)
{
    return !floating || !floating->Active();
}

// With both flags set the selected settings win, as they are written last; with neither, the
// request is unchanged.
void SetMaskBltInfo(CBltInfo<TBpp32>& request, const CDovidSystem* settings, bool unselected, bool selected)
{
    static const CDovidSystem kDefaults;
    const CDovidSystem& s = settings ? *settings : kDefaults;
    if (unselected) {
        request.type = kBltNormal_I;
        request.color = s.highlightColor;
        request.opacity = s.highlightOpacity;
    }
    if (selected) {
        request.type = kBltNormal;
        request.color = s.overlayColor;
        request.opacity = s.overlayOpacity;
    }
}

CDovidViewOverlayButton& CDovidViewOverlayButton::operator=(const CDovidViewOverlayButton& other)
{
    if (this == &other) return *this;
    buttonCallback = other.buttonCallback;
    dataCallback = other.dataCallback;
    userData = other.userData;
    image.Copy(other.image);
    rect = other.rect;
    visible = other.visible;
    return *this;
}

// The button callback takes precedence over the data callback; 0 is returned when neither is set.
int64_t CDovidViewOverlayButton::DoCallback() const
{
    if (buttonCallback) return buttonCallback(const_cast<CDovidViewOverlayButton*>(this));
    if (dataCallback) return dataCallback(userData);
    return 0;
}

void CDovidViewOverlayButton::SetImageWithRect(int cx, int cy, const CImage32& source)
{
    image.Copy(source);
    const int w = source.Width(), h = source.Height();
    // Halves are truncated: a width of 5 centred on 10 starts at 8.
    rect.Set(cx - w / 2, cy - h / 2, w, h);
}

CDovidViewOverlayButton* CDovidViewOverlayButtonList::Inside(int x, int y)
{
    // Where visible buttons overlap, the earliest in the list wins.
    for (CDovidViewOverlayButton& b : items)
        if (b.visible && b.rect.Inside(x, y)) return &b;
    return nullptr;
}

void SetFilterInfoPreview(CFilterInfo& info, CDovidViewFilter* filter, const CDovidLayer* layer)
{
    SetFilterInfoPreview(info, filter, layer, 0);
}

void SetFilterInfoPreview(CFilterInfo& info, CDovidViewFilter* filter, const CDovidLayer* layer, int reach)
{
    // Reset first, so a null filter or layer yields defaults, not values from an earlier call.
    info = CFilterInfo();
    if (!filter || !layer) return;
    info.rect = filter->PreviewRect(layer, reach);
    filter->MaskOfs(&info.maskOfsX, &info.maskOfsY);
    const CDovidEngine* e = filter->View()->Core();
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    if (select && select->GetMask()) info.mask = filter->SelectImage();
}

} // namespace vesk
