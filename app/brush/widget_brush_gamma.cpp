/*
 * Turns a horizontal pointer position into a gamma and draws the matching curve into an off-screen
 * surface. A press or drag goes through gammaEvent, which sets gamma, redraws the surface and
 * repaints at once; paintEvent only copies the surface out. The owner is told through the mouseUp
 * callback, at release or after a double-click reset, not during the drag. The surface has no size
 * until the first resize, and updateView does nothing before then.
 */
#include "app/brush/widget_brush_gamma.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/strings/settings_texts.h"
#include "engine/base/dovid.h"
#include "vesk/image/image32.h"
#include "vesk/text/drawn_text.h"
#include "vesk/text/text_render.h"

namespace {

vesk::TTickSource gClock = nullptr;

uint64_t Now()
{
    return gClock ? gClock() : vesk::NTick();
}

int Round(double v)
{
    return int(std::round(v));
}

} // namespace

WidgetBrushGamma::WidgetBrushGamma(QWidget* parent) : QWidget(parent)
{
    // Moves therefore arrive with no button held too, which is why mouseMoveEvent tests the
    // buttons.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WidgetBrushGamma::SetClock(vesk::TTickSource clock)
{
    gClock = clock;
}

QSize WidgetBrushGamma::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(140), vesk::CDovid::MagInt(140));
}

double WidgetBrushGamma::GammaFromPos(int x, int w)
{
    // Below two pixels the centre would be 0 and the divisions below would fail. The halves have
    // different slopes that meet at 1.0: with w 140, x 35 gives 0.6, 70 gives 1.0 and 105 gives
    // 2.5.
    if (w < 2) return 1.0;
    x = std::clamp(x, 0, w);
    const int c = w / 2;
    if (x > c) return (x - c) * 3.0 / c + 1;
    return x * 0.8 / c + 0.2;
}

void WidgetBrushGamma::setGammaFromPos(int x)
{
    gamma = GammaFromPos(x, surface.Width());
}

void WidgetBrushGamma::gammaEvent(int x)
{
    setGammaFromPos(x);
    updateView();
    repaint();
}

void WidgetBrushGamma::DrawCurve(vesk::CImage32* image, double g)
{
    using vesk::TBpp32;
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0) return;
    image->Fill(TBpp32::FromWord(0xffffffff));
    const TBpp32 black = TBpp32::FromWord(0xff000000);
    image->DrawXLine(0, w - 1, h / 2, black, 32);
    image->DrawYLine(w / 2, 0, h - 1, black, 32);
    int p = 0;
    for (int i = 0; i < w; ++i) {
        double t = double(i) / w;
        if (g != 1) t = std::pow(t, g);
        const int e = int(t * h + 0.5);
        if (e == p) {
            // Where the curve rises by more than a pixel, the whole step is filled so the line has
            // no gaps. With h 140 and a rise from 10 to 13, rows 128 up to 126 are set.
            image->PixelSet(i, h - p - 1, black);
        } else if (e > p) {
            for (int y = h - 2 - p; y >= h - 1 - e; --y)
                image->PixelSet(i, y, black);
        }
        p = e;
    }
}

QString WidgetBrushGamma::Caption(double g)
{
    QString text = QString::number(g, 'f', 2);
    // Values from 0.8 to 1.2 count as neutral and show the number alone.
    if (g > 1.2)
        text += QStringLiteral(" (") + Trans_StrEnv(62) + QStringLiteral(")");
    else if (g < 0.8)
        text += QStringLiteral(" (") + Trans_StrEnv(63) + QStringLiteral(")");
    return text;
}

void WidgetBrushGamma::updateView()
{
    if (surface.Width() <= 0 || surface.Height() <= 0) return;
    DrawCurve(&surface, gamma);
    vesk::CTextRender text;
    text.SetAA(true);
    text.SetCharSize(vesk::CDovid::MagInt(10));
    text.SetColor(vesk::TBpp32::FromWord(0xff202020));
    vesk::NNoteDrawnText(Caption(gamma).toStdWString());
    // The caption's baseline sits at MagInt(15); the renderer places the top of the line.
    text.DrawString(static_cast<vesk::CImage32*>(&surface), Caption(gamma).toStdWString(),
                    vesk::CDovid::MagInt(5), vesk::CDovid::MagInt(15) - vesk::CDovid::MagInt(10), nullptr,
                    true);
}

void WidgetBrushGamma::OnResize()
{
    surface.Resize(std::max(1, width()), std::max(1, height()));
    updateView();
}

void WidgetBrushGamma::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) gammaEvent(Round(event->position().x()));
}

void WidgetBrushGamma::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) gammaEvent(Round(event->position().x()));
}

// The reset notifies the owner here, once: the release that ends the double click is swallowed, and
// without this the brush would keep the old gamma while the curve shows 1.0.
void WidgetBrushGamma::mouseDoubleClickEvent(QMouseEvent*)
{
    gamma = 1.0;
    updateView();
    repaint();
    lastDoubleClick = Now();
    if (mouseUp) mouseUp();
}

void WidgetBrushGamma::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends a second release after the double click, and following it would replace the
        // reset 1.0 with the pointer's gamma. A button held for 500 ms or longer counts as a new
        // choice. Zero means no double click has happened yet.
        if (lastDoubleClick != 0 && Now() - lastDoubleClick < 500) return;
        gammaEvent(Round(event->position().x()));
    }
    if (mouseUp) mouseUp();
}

void WidgetBrushGamma::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    surface.Display(&painter, 0, 0, false);
}

void WidgetBrushGamma::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize();
}

void WidgetBrushGamma::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void WidgetBrushGamma::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}
