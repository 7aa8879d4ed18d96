/*
 * Renders sample strokes and path shapes into off-screen images and paints them on request. The
 * stroke preview keeps two images: render holds the finished strokes and is redrawn when the brush
 * changes, while display is a copy that receives the frame at paint time. The selected tab can
 * therefore change without drawing the strokes again. The path view refits its shape from the
 * remembered text at each resize.
 */
#include "app/brush_editor/widget_brush_edit_preview.h"

#include <QPainter>

#include <algorithm>
#include <vector>

#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_option2.h"
#include "app/strings/brush_edit_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/polygon.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

using vesk::TBpp32;

WidgetBrushEditPreview::WidgetBrushEditPreview(QWidget* parent) : QWidget(parent), drawer(1.0)
{
    // The images are sized in device pixels, with the pixel ratio passed to MagInt; sizeHint
    // leaves the ratio out because layouts work in logical units.
    const double r = devicePixelRatioF();
    render.Resize(vesk::CDovid::MagInt(350, r), vesk::CDovid::MagInt(100, r));
    display.Resize(render.Width(), render.Height());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
}

QSize WidgetBrushEditPreview::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(350), vesk::CDovid::MagInt(120));
}

QString WidgetBrushEditPreview::Str(int id)
{
    return Trans_StrBrushEdit(id);
}

QString WidgetBrushEditPreview::StrokeCaption(const vesk::CBrushInfo& brush, int stroke)
{
    QString text = WidgetBrushEditOption2::StrokeStr(stroke);
    if (stroke < 0 || stroke >= vesk::CBrushUnified::StrokeLayerNum) return text;
    const int merge = int(brush.unified.strokes[stroke].Merge());
    // Merge methods 1 to 3 take the texts 1111 to 1113. Method 0 and unknown values add nothing to
    // the name.
    if (merge >= 1 && merge <= 3) text += QStringLiteral(" ") + Str(1110 + merge);
    return text;
}

void WidgetBrushEditPreview::updateBrushPreview(const vesk::CBrushInfo* brush)
{
    const uint64_t start = vesk::NTick();
    const double r = devicePixelRatioF();
    drawer = vesk::CBrushPreview(r);
    // A null brush or a stroke index out of range draws nothing, and render keeps its former
    // picture.
    if (brush && strokeIndex == -1) {
        drawer.Draw(brush, &render, 0);
    } else if (brush && strokeIndex >= 0 && strokeIndex < vesk::CBrushUnified::StrokeLayerNum) {
        drawer.DrawUnifiedStroke(brush, &render, strokeIndex, 0);
        vesk::CTextRender text;
        text.SetAA(true);
        text.SetCharSize(vesk::CDovid::MagInt(12, r));
        const int m = vesk::CDovid::MagInt(5, r);
        // The caption sits in the lower left corner, one margin away from both edges.
        const int x = m, y = render.Height() - (text.CharSize() + m);
        const vesk::nstring caption = StrokeCaption(*brush, strokeIndex).toStdWString();
        vesk::NNoteDrawnText(caption);
        if (vesk::CDovid::DarkMode()) {
            const bool eraser = brush->unified.Eraser();
            text.SetColor(TBpp32::FromWord(eraser ? 0xff202020 : 0xffe0e0e0));
            // With a mixing colour mode the caption gets a plate behind it. The first DrawString
            // yields the extent of the text in box, the plate reaches 2 pixels past it on each
            // side, and dark text goes on top. The plate has to be filled before the real caption
            // is drawn, or it would cover it.
            if (!brush->unified.strokes[strokeIndex].MixColorNone()) {
                vesk::NRECT box{};
                text.DrawString(static_cast<vesk::CImage32*>(&render), caption, x, y, &box, false);
                render.Fill(box.x - 2, box.y - 2, box.width + 4, box.height + 4,
                            TBpp32::FromWord(0xffe0e0e0));
                text.SetColor(TBpp32::FromWord(0xff202020));
            }
        }
        text.DrawString(static_cast<vesk::CImage32*>(&render), caption, x, y, nullptr, true);
    }
    update();
    if (CMainServices* main = MainServices())
        main->addDebug(QStringLiteral("updateBrushPreview: ") + QString::number(strokeIndex) +
                       QStringLiteral(" (") + QString::number(vesk::NTick() - start) +
                       QStringLiteral(" ms)"));
}

bool WidgetBrushEditPreview::Highlighted() const
{
    // The whole-brush preview has no tab of its own, so it is not highlighted.
    if (strokeIndex == -1) return false;
    DialogBrushEdit* d = GetBrushEdit();
    if (!d || !d->option2 || d->option2->StrokeIndex() != strokeIndex) return false;
    const vesk::CBrushInfo* brush = d->BrushInfo();
    return brush && brush->unified.StrokeNum() >= 2;
}

void WidgetBrushEditPreview::mousePressEvent(QMouseEvent*)
{
    if (strokeIndex == -1) return;
    DialogBrushEdit* d = GetBrushEdit();
    if (!d || !d->option2) return;
    d->option2->activateTab(strokeIndex);
    d->update();
}

void WidgetBrushEditPreview::paintEvent(QPaintEvent*)
{
    // The frame is drawn on the copy, so frames of earlier paints do not pile up in render.
    display.Copy(render);
    const int w = display.Width(), h = display.Height();
    if (Highlighted()) {
        vesk::DrawRectFrame(&display, 0, 0, w, h, vesk::UIColorHighlight(), 255, 2);
    } else {
        const TBpp32 black = TBpp32::FromWord(0xff000000);
        vesk::DrawLine(&display, black, 64, 0, 0, w - 1, 0);
        vesk::DrawLine(&display, black, 64, 0, h - 1, w - 1, h - 1);
        // The side lines run from 1 to h - 2 because the corners already belong to the top and
        // bottom lines. The lines are translucent, and a corner drawn twice would come out darker.
        vesk::DrawLine(&display, black, 64, 0, 1, 0, h - 2);
        vesk::DrawLine(&display, black, 64, w - 1, 1, w - 1, h - 2);
    }
    QPainter painter(this);
    display.Display(&painter, 0, 0, true);
}

WidgetTipView::WidgetTipView(QWidget* parent) : QWidget(parent) {}

WidgetTipView::~WidgetTipView() = default;

QString WidgetTipView::Str(int id)
{
    return Trans_StrBrushEdit(id + 3000);
}

// A view without an image yet just parses and remembers the text; the next resize draws it. At a
// side of 100 the shape is centred on 50, 50 and fitted into 85 by 85.
void WidgetTipView::updateView(const std::string& path)
{
    image.Fill(vesk::CDovidUI::BrushColorBG());
    vesk::CBezierPath bezier;
    parsed = bezier.SVG_Path(path);
    const int w = image.Width();
    if (w > 0 && bezier.Num() > 0) {
        bezier.Fit(w / 2.0, w / 2.0, w * 0.85, w * 0.85);
        std::vector<std::vector<vesk::CVector2<double>>> polygons;
        bezier.ExportVertex(polygons);
        vesk::CPolygonInfo info(true);
        vesk::FillPolygons(&info, &image, polygons, vesk::CDovidUI::BrushColorFore(), 255);
    }
    update();
    text = path;
}

void WidgetTipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

void WidgetTipView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The image is the largest square that fits, 120 by 120 in a view of 200 by 120, and at least
    // one pixel wide.
    const int side = std::max(1, std::min(width(), height()));
    image.Resize(side, side);
    updateView(text);
}
