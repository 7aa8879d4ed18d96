/*
 * Composes the colour picker's view and paints the foreground/background swatch pair. UpdateView
 * repaints the view in layers: the background, then the prepared gradient with the bar or the
 * ring, then in the ring layouts the two position markers. It reads the active slot's angle,
 * positions and colour, so these and the prepared images have to be current before the call.
 */
#include "engine/widget/color_palette.h"

#include <cmath>

#include "vesk/blend/blt_info.h"
#include "vesk/image/image_view.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

CColorPalette::CColorPalette() : view(std::make_unique<CImageView>()) {}

CColorPalette::~CColorPalette() = default;

void CColorPalette::ResizeView(int w, int h)
{
    view->Resize(w, h);
    viewW = view->Width();
    viewH = view->Height();
}

void CColorPalette::UpdateView(TBpp32 background)
{
    CImageView& v = *view;
    v.Fill(background);
    const size_t a = size_t(active);
    if (type == 0) {
        v.Blt(squareRect.x, squareRect.y, &gradView);
        v.Blt(barRect.x, barRect.y, &barView);
        return;
    }
    CBltInfo<TBpp32> normal(kBltNormal);
    normal.opacity = 255;
    v.Blt(&normal, 0, 0, &ring);
    const int m = ringMask.Width();
    int ox = 0, oy = 0;
    if (circleType == 0) {
        ox = ringMask.Width() / 2 - squareRect.width / 2;
        oy = ringMask.Height() / 2 - squareRect.height / 2;
        v.Blt(ox, oy, &gradView);
    } else {
        v.Blt(&normal, 0, 0, &gradView);
    }
    // The hue marker rides on the middle of the ring's band: a 200-pixel mask has CHW 20, so the
    // radius is 100 - 10 = 90.
    const int rho = m / 2 - CHW() / 2;
    const int rx = m / 2 + int(rho * std::cos(hueAngle[a])), ry = m / 2 + int(rho * std::sin(hueAngle[a]));
    const double k = CHW() / 18.0;
    // The marker is filled with the pixel under its centre, so the ring must already be in the
    // view.
    DrawCurrent(v, v.PixelGet(rx, ry), rx, ry, k);
    if (circleType == 0)
        DrawCurrent(v, colors[a], ox + squareX[a], oy + squareY[a], k);
    else
        DrawCurrent(v, colors[a], triX[a], triY[a], k);
}

void CColorPalette::DrawForeBG(CImageView* view, TBpp32 fore, TBpp32 back, int size, int d, bool highlight,
                               double scale)
{
    if (!view) return;
    const int e = LineWidth(scale);
    constexpr TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
    // The background swatch goes down first because the foreground may cover part of it: size 32
    // with d 20 starts it at 12, an overlap of 8 pixels.
    const int b = size - d;
    view->Fill(b, b, d, d, back);
    DrawRectFrame(view, b, b, d, d, kBlack, 128, e);
    view->Fill(0, 0, d, d, fore);
    if (highlight) {
        DrawRectFrame(view, 0, 0, d, d, TBpp32::FromWord(0xFF303030), 255, e);
        DrawRectFrame(view, e, e, d - 2 * e, d - 2 * e, TBpp32::FromWord(0xFFD0D0D0), 255, e);
    } else {
        DrawRectFrame(view, 0, 0, d, d, kBlack, 128, e);
    }
}

} // namespace vesk
