/*
 * Holds one view's offset, zoom, rotation and mirror, and converts points between client and
 * document space. Zoom changes go through Steps, which reaches the shared step list by way of the
 * view's document, and the loops over that list rely on the steps ascending. MipInfoOf turns a
 * zoom into a mip level for the drawing code. The conversions ending in Old leave out rotation and
 * mirror.
 */
#include "engine/view/view_info.h"

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vesk {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The zoom steps every view of the process shares; a view without a document still zooms at 1.
const std::vector<double>& Steps(const CDovidView* view)
{
    // The result is either this static list or a non-empty settings list, so callers may use
    // front() and back() unchecked.
    static const std::vector<double> kOne{1.0};
    if (view == nullptr || view->Core() == nullptr || view->Core()->System() == nullptr) return kOne;
    const std::vector<double>& s = view->Core()->System()->zoomSteps;
    return s.empty() ? kOne : s;
}

} // namespace

CDovidViewInfo::CDovidViewInfo(CDovidView* v) : view(v) {}

void CDovidViewInfo::Copy(const CDovidViewInfo* other)
{
    viewX = other->viewX;
    viewY = other->viewY;
    zoom = other->zoom;
    rot = other->rot;
    mirrorX = other->mirrorX;
    mirrorY = other->mirrorY;
}

void CDovidViewInfo::AddViewOnWindow(double dx, double dy)
{
    // The drag is mirrored first and then turned by rot: with mirrorX -1 and rot pi/2, (10, 0)
    // becomes (-10, 0) and moves the offset by about (0, -10).
    const double a = dx * mirrorX;
    const double b = dy * mirrorY;
    const double c = std::cos(rot);
    const double s = std::sin(rot);
    viewX += a * c - b * s;
    viewY += a * s + b * c;
}

void CDovidViewInfo::AlignView()
{
    if (zoom >= 1.0) return;
    // Clamped before the cast: an offset past the int range is kept at its bound rather than undefined.
    constexpr double lo = -2147483648.0;
    constexpr double hi = 2147483647.0;
    viewX = double(int32_t(std::clamp(viewX, lo, hi)));
    viewY = double(int32_t(std::clamp(viewY, lo, hi)));
}

void CDovidViewInfo::SetZoom(double z)
{
    const std::vector<double>& s = Steps(view);
    zoom = std::min(s.back(), std::max(s.front(), z));
}

void CDovidViewInfo::ZoomIn()
{
    const std::vector<double>& s = Steps(view);
    const int n = int(s.size());
    int b = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] == zoom) {
            b = i;
            break;
        }
        if (s[i] < zoom) b = i;
    }
    // b is the last step not above the zoom, so 0.7 between steps 0.5 and 1 goes to 1; on the last
    // step the zoom stays put.
    zoom = s[std::min(b + 1, n - 1)];
}

void CDovidViewInfo::ZoomOut()
{
    const std::vector<double>& s = Steps(view);
    // Only strictly smaller steps count, so a zoom lying on a step moves to the one before it; -1
    // means there is none.
    int b = -1;
    for (int i = 0; i < int(s.size()); ++i)
        if (s[i] < zoom) b = i;
    zoom = b < 0 ? s.front() : s[b];
}

double CDovidViewInfo::ZoomNearest(double z, int* index, bool* exact) const
{
    const std::vector<double>& s = Steps(view);
    int found = 0;
    bool same = false;
    for (int i = 0; i < int(s.size()); ++i) {
        if (s[i] == z) {
            found = i;
            same = true;
            break;
        }
        if (s[i] < z) found = i;
    }
    if (index != nullptr) *index = found;
    if (exact != nullptr) *exact = same;
    return s[found];
}

double CDovidViewInfo::ZoomConstant(int index) const
{
    const std::vector<double>& s = Steps(view);
    if (index < 0) return s.front();
    if (index >= int(s.size())) return s.back();
    return s[index];
}

TMipInfo CDovidViewInfo::MipInfoOf(double zoom)
{
    TMipInfo m;
    if (zoom > 0.5) {
        m.residual = zoom;
        return m;
    }
    for (int level = 1; level <= 9; ++level) {
        // Powers of two are exact in a double, so a zoom of 2^-L yields a residual of exactly 1. A
        // zoom of 0.3 lies in (0.25, 0.5] and gives level 1 with residual 0.6.
        const double scale = std::ldexp(1.0, -level);
        if (zoom > scale * 0.5 && zoom <= scale) {
            m.level = level;
            m.scale = scale;
            m.residual = zoom / scale;
            return m;
        }
    }
    // scale and residual keep their default of 1 here, so callers have to test the level.
    m.level = -1;
    return m;
}

double CDovidViewInfo::FoldRot(double r)
{
    if (r < 0.0) r += (std::trunc(-r / kTwoPi) + 1.0) * kTwoPi;
    if (r > kTwoPi) r -= (std::trunc((r - kTwoPi) / kTwoPi) + 1.0) * kTwoPi;
    return r;
}

void CDovidViewInfo::SetRot(double r)
{
    rot = FoldRot(r);
}

bool CDovidViewInfo::UseRM() const
{
    return rot != 0.0 || mirrorX != 1.0 || mirrorY != 1.0;
}

void CDovidViewInfo::ClientToImageOld(double cx, double cy, double& x, double& y) const
{
    const double w = view->Core() ? view->Core()->Width() : 0;
    const double h = view->Core() ? view->Core()->Height() : 0;
    // The inverse of ImageToClientOld: with client width 800, document width 400, zoom 2 and no
    // offset, client x 600 gives 200 / 2 + 200 = 300.
    x = (cx - view->ClientWidth() / 2.0 - viewX) / zoom + w / 2.0;
    y = (cy - view->ClientHeight() / 2.0 - viewY) / zoom + h / 2.0;
}

void CDovidViewInfo::ImageToClientOld(double x, double y, double& cx, double& cy) const
{
    const double w = view->Core() ? view->Core()->Width() : 0;
    const double h = view->Core() ? view->Core()->Height() : 0;
    cx = (x - w / 2.0) * zoom + (view->ClientWidth() / 2.0 + viewX);
    cy = (y - h / 2.0) * zoom + (view->ClientHeight() / 2.0 + viewY);
}

void CDovidViewInfo::ImageToCanvas(double x, double y, double& px, double& py) const
{
    ImageToCanvas(viewX, viewY, x, y, px, py);
}

void CDovidViewInfo::ImageToCanvas(double vx, double vy, double x, double y, double& px, double& py) const
{
    // A positive offset is ignored: x 100 at zoom 0.5 gives 30 for vx -20, but 50 for vx 20.
    px = x * zoom + (vx < 0 ? vx : 0.0);
    py = y * zoom + (vy < 0 ? vy : 0.0);
}

} // namespace vesk
