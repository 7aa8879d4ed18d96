/*
 * Shows the active brush in two parts: on the left its size as discs at the canvas's zoom, on the
 * right a sample stroke. UpdateBrush renders the stroke into strokePart; UpdateView draws the
 * discs and joins both parts into panel, which paintEvent only displays. A changed brush therefore
 * needs UpdateBrush before UpdateView, or the old stroke is shown again. resizeEvent gives the
 * images their sizes. The brush belongs to the brush list and is looked up anew for each update,
 * as there may be none.
 */
#include "app/brush/widget_brush_preview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_info.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/text/text_render.h"

namespace {

WidgetBrushList* List()
{
    WidgetBrush* dock = Man()->Brush();
    return dock ? dock->List() : nullptr;
}

vesk::CBrushInfo* Active()
{
    WidgetBrushList* list = List();
    return list ? list->activeBrush() : nullptr;
}

// How large one brush pixel is on the active canvas; 1 without one.
double CanvasZoom()
{
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    if (!canvas || !canvas->Canvas() || !canvas->Canvas()->View()) return 1.0;
    vesk::CDovidViewInfo* info = canvas->Canvas()->View()->Info();
    return info ? info->Zoom() : 1.0;
}

} // namespace

WidgetBrushPreview::WidgetBrushPreview(QWidget* parent) : QWidget(parent) {}

WidgetBrushPreview::~WidgetBrushPreview()
{
    NForgetBrushPanel(this);
}

QSize WidgetBrushPreview::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(240), vesk::CDovid::MagInt(80));
}

QSize WidgetBrushPreview::minimumSizeHint() const
{
    return QSize(vesk::CDovid::MagInt(50), vesk::CDovid::MagInt(40));
}

void WidgetBrushPreview::UpdateBrush()
{
    vesk::CBrushInfo* brush = Active();
    // Before the first resize strokePart has no width, and there is nothing to draw into.
    if (!brush || strokePart.Width() <= 0) return;
    renderer.Draw(brush, &strokePart, 0);
}

void WidgetBrushPreview::UpdateView()
{
    using vesk::CDovidUI;
    using vesk::TBpp32;
    sizePart.Fill(CDovidUI::BrushSizeBG());
    // The grey stays visible where the parts do not reach. At 1500 x 400 pixels they take 400 and
    // 512, leaving 588 grey.
    panel.Fill(TBpp32::FromWord(0xff808080));
    if (vesk::CBrushInfo* brush = Active()) {
        const double cx = sizePart.Width() / 2.0, cy = sizePart.Height() / 2.0;
        // Half the brush's diameter in screen pixels: curSize 40 at zoom 0.5 gives R = 10. minSize
        // is a fraction of that, so 0.25 gives minR = 2.5.
        const double R = brush->curSize * 0.5 * CanvasZoom();
        const double minR = brush->minSize * R;
        const double M = std::max(sizePart.Width(), sizePart.Height());
        const auto disc = [&](double r, TBpp32 colour) {
            // A circle about the centre with a radius over the longer side covers the corners too,
            // so a plain fill gives the same picture for any brush size.
            if (r > M)
                sizePart.Fill(colour);
            else
                sizePart.FillCircle(cx, cy, r, colour, 255, true);
        };
        // The larger disc goes first; drawn second it would cover the smaller one.
        disc(R, CDovidUI::BrushSizeMax());
        disc(minR, CDovidUI::BrushSizeMin());
        // The star marks a current size that differs from the brush's stored size; pressing the
        // panel resets it.
        if (brush->curSize != brush->size) {
            vesk::CTextRender text;
            text.SetAA(true);
            text.SetCharSize(vesk::CDovid::MagInt(12, ratio));
            text.SetColor(TBpp32::FromWord(vesk::CDovid::DarkMode() ? 0xff808080 : 0xff000000));
            text.DrawString(static_cast<vesk::CImage32*>(&sizePart), vesk::nstring(L"*"),
                            vesk::CDovid::MagInt(4, ratio), 0, nullptr, true);
        }
        const TBpp32 frame = TBpp32::FromWord(0xff000000);
        const int w = sizePart.Width(), h = sizePart.Height();
        sizePart.DrawXLine(0, w - 1, 0, frame, 96);
        sizePart.DrawXLine(0, w - 1, h - 1, frame, 96);
        // The vertical lines leave out the corners, which the horizontal ones have already
        // blended; a second pass would darken them.
        sizePart.DrawYLine(0, 1, h - 2, frame, 96);
        sizePart.DrawYLine(w - 1, 1, h - 2, frame, 96);
    }
    panel.Blt(0, 0, &sizePart);
    panel.Blt(sizePart.Width(), 0, &strokePart);
    update();
}

void WidgetBrushPreview::UpdateAll()
{
    UpdateBrush();
    UpdateView();
}

// Any mouse button sets the brush back to its stored size. The list and the control panel are
// refreshed as well, since they show the same brush.
void WidgetBrushPreview::mousePressEvent(QMouseEvent*)
{
    vesk::CBrushInfo* brush = Active();
    if (!brush) return;
    brush->curSize = brush->size;
    if (WidgetBrushList* list = List()) {
        list->SyncFiltered();
        list->UpdateCurrentThumbCache();
        list->UpdateView();
    }
    if (WidgetBrushControl* c = Man()->BrushControl()) c->updateControl();
    UpdateBrush();
    UpdateView();
}

void WidgetBrushPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    panel.Display(&painter, 0, 0, true);
}

void WidgetBrushPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double r = devicePixelRatioF();
    const int W = std::max(1, int(width() * r)), H = std::max(1, int(height() * r));
    panel.Resize(W, H);
    // In device pixels: 240 x 80 gives min(96, 80) = 80 for the size part and 160 for the stroke.
    // The lower bound of 1 keeps both images non-empty in a tiny panel.
    const int sizeW = std::clamp(std::min(2 * (W / 5), H), 1, 512);
    const int strokeW = std::clamp(W - sizeW, 1, 512);
    sizePart.Resize(sizeW, H);
    strokePart.Resize(strokeW, H);
    // The renderer is built for one pixel ratio, so it is replaced when the ratio changes, before
    // the stroke is drawn again.
    if (r != ratio) {
        ratio = r;
        renderer = vesk::CBrushPreview(r);
    }
    if (Active()) UpdateBrush();
    UpdateView();
}

void WidgetBrushPreview::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetBrushPreview::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}
