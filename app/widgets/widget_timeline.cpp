/*
 * Draws an empty track layout into an off-screen image on each resize, after placing the scroll
 * bars along the edges, and on a paint event just copies that image to the widget.
 */
#include "app/widgets/widget_timeline.h"

#include <QPainter>
#include <QScrollBar>

#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"

using namespace vesk;

namespace {

constexpr int kRows = 6;
constexpr int kMarginRows = 5; // the left margin is five row pitches wide

} // namespace

WidgetTimeline::WidgetTimeline(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    barH = new QScrollBar(Qt::Horizontal, this);
    barH->setFocusPolicy(Qt::NoFocus);
    barV = new QScrollBar(Qt::Vertical, this);
    barV->setFocusPolicy(Qt::NoFocus);
}

QString WidgetTimeline::Str(int id)
{
    return Trans_StrKV(id);
}

QSize WidgetTimeline::sizeHint() const
{
    return QSize(0, CDovid::MagInt(200));
}

void WidgetTimeline::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height(), t = CDovid::MagInt(20);
    barH->setGeometry(0, h - t, w, t);
    barV->setGeometry(w - t, 0, t, h - t);
    view.Resize(w, h);
    updateView();
}

void WidgetTimeline::updateView()
{
    const int r = CDovid::MagInt(30);
    view.Fill(TBpp32::FromWord(0xFF404040u));
    // Each fill starts one pixel inside its row's pitch and is two pixels shorter than it, which
    // leaves the dark background as lines: with r = 30, row 1 covers y 31 to 58.
    for (int k = 0; k < kRows; ++k)
        view.Fill(kMarginRows * r + 1, k * r + 1, view.Width() - 2, r - 2,
                  TBpp32::FromWord(k == 0 ? 0xFFE0E0E0u : 0xFF808080u));
}

void WidgetTimeline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    view.Display(&p, 0, 0, false);
}
