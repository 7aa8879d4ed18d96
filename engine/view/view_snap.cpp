#include "engine/view/view_snap.h"

#include "engine/document/system_settings.h"
#include "vesk/core/numbers.h"

#include <cmath>

namespace vesk {

void SnapStraightClient(double ax, double ay, double& bx, double& by)
{
    const double dx = bx - ax, dy = by - ay;
    const double e = Deg(Atan3(dy, dx));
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
    rect.Set(cx - w / 2, cy - h / 2, w, h);
}

CDovidViewOverlayButton* CDovidViewOverlayButtonList::Inside(int x, int y)
{
    for (CDovidViewOverlayButton& b : items)
        if (b.visible && b.rect.Inside(x, y)) return &b;
    return nullptr;
}

} // namespace vesk
