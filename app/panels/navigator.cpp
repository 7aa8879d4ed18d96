/*
 * Fits the whole document into a panel image, outlines the part the view shows and turns mouse
 * positions back into document positions. OnResize has to run first: it sizes the panel and the
 * engine's previews and scales Preview2 into Preview1, which UpdateView copies to the panel.
 * Drawing and mouse handling share the centring offset from NaviImgPos and the ratio from Scale,
 * so what is drawn and what is clicked agree. Mouse handlers pass moves and zoom steps to the
 * event and repaint at once.
 */
#include "app/panels/navigator.h"

#include <algorithm>
#include <cmath>

#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "engine/view/view_misc.h"
#include "vesk/core/key_state.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"
#include "vesk/transform/resample.h"

namespace vesk {

namespace {

constexpr uint64_t kQtKeyControl = 0x01000021;
constexpr uint64_t kKeySpace = 32;
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);

// A one-pixel rectangle outline from (x0, y0) to (x1, y1), both corners included.
void Outline(CImage32& image, int x0, int y0, int x1, int y1, TBpp32 c, uint8_t alpha)
{
    // Each pixel is painted once, so a translucent outline does not get darker corners: the
    // vertical edges run from y0 + 1 to y1 - 1. A rectangle of one row is a single line, and one
    // of two rows has no vertical edges.
    image.DrawXLine(x0, x1, y0, c, alpha);
    if (y1 != y0) image.DrawXLine(x0, x1, y1, c, alpha);
    if (y1 - y0 >= 2) {
        image.DrawYLine(x0, y0 + 1, y1 - 1, c, alpha);
        if (x1 != x0) image.DrawYLine(x1, y0 + 1, y1 - 1, c, alpha);
    }
}

CDovidEngine* EngineOf(CDovidView* view)
{
    return view ? view->Core() : nullptr;
}

} // namespace

CDovidNavigator::CDovidNavigator()
    : panel(std::make_unique<CImageView>()), spare(std::make_unique<CImageView>())
{
}

CDovidNavigator::~CDovidNavigator() = default;

bool CDovidNavigator::Draw(CImage32* preview, const CImage32* render, bool smooth)
{
    if (preview == nullptr || render == nullptr) return false;
    const int w = preview->Width(), h = preview->Height();
    // The product is taken in 64 bits so that large sizes cannot overflow. 320 x 320 is exactly
    // the limit and is still averaged; 320 x 321 is averaged only when smooth is set.
    if (smooth || int64_t(w) * h <= kAverageLimit)
        return Resample(preview, render, 0, 0, w, h, StretchAverage);
    return preview->BltStr(0, 0, w, h, render);
}

void CDovidNavigator::OnResize(CDovidView* view, int width, int height, bool smooth, uint64_t stamp,
                               bool force)
{
    // A height of yOffset or less would give an empty or negative panel, so both sides are kept at
    // 1 or more.
    panel->Resize(std::max(1, width), std::max(1, height - yOffset));
    CDovidEngine* e = EngineOf(view);
    if (e == nullptr) return;
    const NRECT fit = FitRect(panel->Width(), panel->Height(), e->Width(), e->Height());
    // A very long, narrow document can fit to a side of 0, so each side gets at least one pixel.
    e->ResizePreview(std::max(1, fit.width), std::max(1, fit.height));
    // PreviewScale has to be read after ResizePreview, so that a new panel size counts as a
    // changed scale.
    if (force || stamp != lastStamp || e->PreviewScale() != lastScale || view != lastView) {
        const CDovidViewMisc::MipmapParam param(view, false);
        CDovidViewMisc::DrawMipmap(view, e->Preview2(), e->PreviewScale(), param);
        lastView = view;
        lastScale = e->PreviewScale();
        lastStamp = stamp;
    }
    Draw(&e->Preview1(), &e->Preview2(), smooth);
    if (e->Merged()) e->Merged()->DirtyRect()->SetNull();
}

void CDovidNavigator::NaviImgPos(CDovidView* view, int* x, int* y) const
{
    int ox = 0, oy = 0;
    if (CDovidEngine* e = EngineOf(view)) {
        // The two halves are rounded down separately: a panel 201 wide and a preview 100 wide give
        // 100 - 50 = 50.
        ox = panel->Width() / 2 - e->Preview1().Width() / 2;
        oy = panel->Height() / 2 - e->Preview1().Height() / 2;
    }
    if (x) *x = ox;
    if (y) *y = oy;
}

void CDovidNavigator::Scale(CDovidView* view, double* sx, double* sy) const
{
    // Preview pixels per document pixel, such as 0.05 for a 4000 wide document shown 200 wide. The
    // axes are kept apart because the preview sides are whole numbers and their ratios can differ
    // slightly; the lower limit of 1 prevents a division by zero.
    CDovidEngine* e = EngineOf(view);
    *sx = e ? double(e->Preview1().Width()) / std::max(1, e->Width()) : 1.0;
    *sy = e ? double(e->Preview1().Height()) / std::max(1, e->Height()) : 1.0;
}

// Expects panel coordinates with yOffset already taken off. With an offset of 50 and a scale of
// 0.05, x = 150 gives (150 - 50) / 0.05 = 2000. Without an engine the result is (0, 0).
void CDovidNavigator::ClientToImage(CDovidView* view, double x, double y, double* cx, double* cy) const
{
    double a = 0, b = 0;
    if (EngineOf(view)) {
        int ox = 0, oy = 0;
        double sx = 1, sy = 1;
        NaviImgPos(view, &ox, &oy);
        Scale(view, &sx, &sy);
        a = (x - ox) / sx;
        b = (y - oy) / sy;
    }
    if (cx) *cx = a;
    if (cy) *cy = b;
}

// The input is in zoomed pixels, not document pixels, hence the division by the zoom. At zoom 2,
// scale 0.05 and offset 50, a = 4000 lands on 50 + 100 = 150. It undoes ClientToImage only at zoom
// 1.
void CDovidNavigator::ImageToClient(CDovidView* view, double a, double b, int* x, int* y) const
{
    int px = 0, py = 0;
    if (EngineOf(view)) {
        int ox = 0, oy = 0;
        double sx = 1, sy = 1;
        NaviImgPos(view, &ox, &oy);
        Scale(view, &sx, &sy);
        const double z = view->Info()->Zoom();
        px = int(sx / z * a) + ox;
        py = int(sy / z * b) + oy;
    }
    if (x) *x = px;
    if (y) *y = py;
}

// The view must have an engine, which UpdateView checks before the call.
void CDovidNavigator::DrawOutline(CDovidView* view)
{
    int ox = 0, oy = 0;
    double sx = 1, sy = 1;
    NaviImgPos(view, &ox, &oy);
    Scale(view, &sx, &sy);
    const double cw = view->ClientWidth(), ch = view->ClientHeight();
    const double z = view->Info()->Zoom(), rot = view->Info()->Rot();
    double ix = 0, iy = 0;
    view->ClientToImage(cw * 0.5, ch * 0.5, ix, iy);
    // Written this way, the test also stops a zoom that is not a number; the divisions by z come
    // after it.
    if (!(z > 0)) return;
    if (rot == 0) {
        // Half the client size, brought to document pixels by the zoom, is taken off the centre.
        // With ix = 2000, cw = 1000, z = 1 and sx = 0.05, the box starts at 75 and is 50 wide.
        const int left = int((ix - cw * 0.5 / z) * sx), top = int((iy - ch * 0.5 / z) * sy);
        const int w = int(cw / z * sx), h = int(ch / z * sy);
        const int X = ox + left, Y = oy + top;
        // Three nested outlines, each one pixel further in. The minimum sizes of 2, 4 and 6 keep
        // the far corner from crossing the near one when the visible part is tiny.
        Outline(*panel, X, Y, X + std::max(w, 2) - 1, Y + std::max(h, 2) - 1, kRed, 255);
        Outline(*panel, X + 1, Y + 1, X + std::max(w, 4) - 2, Y + std::max(h, 4) - 2, kRed, 255);
        Outline(*panel, X + 2, Y + 2, X + std::max(w, 6) - 3, Y + std::max(h, 6) - 3, kWhite, 96);
        return;
    }
    const double dx = cw / (2 * z), dy = ch / (2 * z), c = std::cos(rot), s = std::sin(rot);
    const double corner[4][2] = {{-dx, -dy}, {dx, -dy}, {dx, dy}, {-dx, dy}};
    double px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        // The corner is turned about the centre in document pixels and scaled afterwards; scaling
        // first would skew the shape if sx and sy differ.
        const double x = corner[k][0] * c - corner[k][1] * s + ix,
                     y = corner[k][0] * s + corner[k][1] * c + iy;
        px[k] = ox + x * sx;
        py[k] = oy + y * sy;
    }
    const auto edges = [&](double shift, TBpp32 colour) {
        for (int k = 0; k < 4; ++k) {
            const double x0 = px[k] + shift, y0 = py[k] + shift;
            const double x1 = px[(k + 1) % 4] + shift, y1 = py[(k + 1) % 4] + shift;
            DrawLineAA(panel.get(), 255, 255, colour, x0, y0, x1, y1);
            // The second copy sits one pixel across the edge.
            if (std::abs(x1 - x0) > std::abs(y1 - y0))
                DrawLineAA(panel.get(), 255, 255, colour, x0, y0 + 1, x1, y1 + 1);
            else
                DrawLineAA(panel.get(), 255, 255, colour, x0 + 1, y0, x1 + 1, y1);
        }
    };
    // White goes first, one pixel right and down, so that the red edges lie on top of it.
    edges(1, kWhite);
    edges(0, kRed);
}

void CDovidNavigator::ShowLast(QPainter* painter) const
{
    panel->Display(painter, 0, yOffset, true);
}

void CDovidNavigator::UpdateView(QPainter* painter, CDovidView* view)
{
    panel->Fill(CDovidUI::ListOutside());
    CDovidEngine* e = EngineOf(view);
    if (e == nullptr) {
        panel->Display(painter, 0, 0, true);
        return;
    }
    // The engine may be rewriting the previews; the dock shows the last painted picture meanwhile.
    if (e->Working()) return;
    int ox = 0, oy = 0;
    NaviImgPos(view, &ox, &oy);
    panel->Blt(ox, oy, &e->Preview1());
    DrawOutline(view);
    // The colour transform works on the panel's copy. Preview1 stays untransformed, so the next
    // repaint starts from the same pixels again.
    if (e->CMS()) e->CMS()->TransformAuto(panel.get());
    panel->Display(painter, 0, yOffset, true);
}

void CDovidNavigator::OnMouseDown(QPainter* painter, CDovidEvent* event, int x, int y, int button)
{
    pressed = 1;
    CDovidView* view = event ? event->View() : nullptr;
    if (EngineOf(view) == nullptr) return;
    double ix = 0, iy = 0;
    view->ClientToImage(view->ClientWidth() * 0.5, view->ClientHeight() * 0.5, ix, iy);
    // The document point at the centre of the view is fixed at the press and handed to each zoom
    // step of the drag.
    anchor[0] = int(ix);
    anchor[1] = int(iy);
    dragPos[0] = x;
    dragPos[1] = y;
    // A press also counts as a move, so a left click moves the view at once; for a zoom the first
    // step is 0, as dragPos was just set to the same point.
    OnMouseMove(painter, event, x, y, button);
}

void CDovidNavigator::OnMouseMove(QPainter* painter, CDovidEvent* event, int x, int y, int button)
{
    pointer[0] = x;
    pointer[1] = y;
    CDovidView* view = event ? event->View() : nullptr;
    CDovidEngine* e = EngineOf(view);
    if (e == nullptr || !pressed) return;
    // With Control and Space held, a left drag falls through to the zoom below, as do the other
    // buttons.
    if (button == 1 && !(IsKeydown(kQtKeyControl) && IsKeydown(kKeySpace))) {
        double cx = 0, cy = 0;
        ClientToImage(view, x, y - yOffset, &cx, &cy);
        event->OnNaviMouseMove(std::trunc(cx), std::trunc(cy));
        view->CorrectScrollBar();
        UpdateView(painter, view);
        return;
    }
    const bool horizontal = e->System() && e->System()->zoomDir == 1;
    // This is the step since the last event, not since the press, because dragPos is updated at
    // the end: moving from 100 to 90 gives 10. Left or up is positive.
    const int d = horizontal ? dragPos[0] - x : dragPos[1] - y;
    event->OnNaviZoom(anchor[0], anchor[1], d);
    view->CorrectScrollBar();
    UpdateView(painter, view);
    dragPos[0] = x;
    dragPos[1] = y;
}

void CDovidNavigator::OnMouseUp(QPainter*, CDovidEvent* event, int, int, int)
{
    // Cleared before the view is checked, so the drag ends even if the view is gone.
    pressed = 0;
    if (event && event->View()) event->OnNaviMouseUp();
}

} // namespace vesk
