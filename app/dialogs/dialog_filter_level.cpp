/*
 * Turns the handle positions of one or two track bars into level parameters, shown over a
 * histogram and previewed on the canvas. The histogram data is collected once during construction;
 * afterwards each handle event goes through gLevelTrackChanged, which redraws the histogram
 * picture and then the preview. That function has no context argument, so it finds the dialog
 * through gDialogLevel, set first in the constructor and cleared in the destructor. Info is the
 * common source of values for preview and apply.
 */
#include "app/dialogs/dialog_filter_level.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/progress.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/histogram.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

// The histogram.

WidgetHistogram::WidgetHistogram(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

QSize WidgetHistogram::sizeHint() const
{
    // The width of 1 is only a minimum: the horizontal policy lets the layout stretch the widget,
    // while the height stays fixed at 120 UI units.
    return QSize(1, vesk::CDovid::MagInt(120));
}

void WidgetHistogram::UpdateHist()
{
    VormelCanvas* c = DialogFilterFrame::Controller();
    if (!c) return;
    vesk::CWaitCursorScope wait;
    VormelFilter::GetHistogram(c, histogram);
}

void WidgetHistogram::UpdateView(int black, int white)
{
    VormelCanvas* c = DialogFilterFrame::Controller();
    const vesk::CDovidEngine* e = c ? c->Engine() : nullptr;
    const vesk::CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    // Until the first resizeEvent has given the picture a size there is nothing to draw into.
    if (!layer || picture.Width() <= 0 || picture.Height() <= 0) return;
    // Folders and colour layers show three channel curves; an 8 bit layer has the single curve in
    // histogram.all, drawn on a background that follows dark mode.
    if (layer->IsFolder() || layer->Is32Bpp() || layer->Is64Bpp()) {
        vesk::DrawHistogram(histogram.red.data(), histogram.green.data(), histogram.blue.data(), &picture,
                            1.0, black, white);
    } else if (layer->Is8Bpp()) {
        const auto back = vesk::TBpp32::FromWord(vesk::CDovid::DarkMode() ? 0xff404040u : 0xffffffffu);
        vesk::DrawHistogram(histogram.all.data(), &picture, 1.0, vesk::TBpp32::FromWord(0xffa0a0a0u), back,
                            black, white);
    }
}

void WidgetHistogram::mousePressEvent(QMouseEvent*)
{
    update();
    if (pressCallback) pressCallback();
}

void WidgetHistogram::mouseReleaseEvent(QMouseEvent*)
{
    update();
    if (releaseCallback) releaseCallback();
}

void WidgetHistogram::mouseMoveEvent(QMouseEvent*)
{
    update();
    if (moveCallback) moveCallback();
}

void WidgetHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    picture.Display(&painter, 0, 0, false);
}

void WidgetHistogram::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the size is set here; the curves are drawn again by the next UpdateView, which the
    // dialog calls from its own resizeEvent.
    picture.Resize(width(), height());
}

// The dialog.

int DialogFilterLevel::gPosX = 0;
int DialogFilterLevel::gPosY = 0;
bool DialogFilterLevel::gPosInit = false;
DialogFilterLevel* DialogFilterLevel::gDialogLevel = nullptr;

void gLevelTrackChanged()
{
    DialogFilterLevel* d = DialogFilterLevel::gDialogLevel;
    if (!d) return;
    d->UpdateHistogramView();
    d->UpdateChild();
}

DialogFilterLevel::DialogFilterLevel(int mode, QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 0, 0), mode(mode)
{
    gDialogLevel = this;
    histogramView = new WidgetHistogram(this);
    box()->addWidget(histogramView);
    inputBar = new WidgetLevelTrackbar(3, this);
    outputBar = new WidgetLevelTrackbar(2, this);
    addRow({{newLabel(Str(0)), 1}, {inputBar, 3}});
    // In line extraction the output bar still exists but is hidden, so the callback loop below can
    // treat both bars alike and Info ignores its handles.
    if (mode == 0)
        addRow({{newLabel(Str(1)), 1}, {outputBar, 3}});
    else
        outputBar->hide();
    addButtons();
    for (WidgetLevelTrackbar* bar : {inputBar, outputBar}) {
        bar->pressCallback = &gLevelTrackChanged;
        bar->releaseCallback = &gLevelTrackChanged;
        bar->moveCallback = &gLevelTrackChanged;
    }
    setWindowTitle(Str(mode == 0 ? 2 : 3));
    histogramView->UpdateHist();
    previewEnabled = true;
}

// The callbacks carry no context: they must not find a deleted dialog.
DialogFilterLevel::~DialogFilterLevel()
{
    // The comparison keeps this destructor from clearing the pointer of a dialog created later.
    if (gDialogLevel == this) gDialogLevel = nullptr;
}

// Gamma follows from where the middle handle lies between black and white. With black 0 and white
// 255, middle 128 gives 1, 64 gives t = 0.25 and gamma 0.5, and 192 gives t = 0.75 and gamma 3.
// Both branches meet at 1 when t is 0.5.
double DialogFilterLevel::Gamma() const
{
    const double p0 = inputBar->bar.Pos(0), p1 = inputBar->bar.Pos(1), p2 = inputBar->bar.Pos(2);
    const double l = std::trunc((p0 + (p2 + 1)) * 0.5) - std::trunc(p1);
    // Within one step of the centre the result snaps to exactly 1: for 0 and 255 that covers 127,
    // 128 and 129.
    if (std::fabs(l) < 2) return 1.0;
    // The + 1 keeps the divisor at 1 when the black and white handles coincide.
    const double t = (p1 - p0) / ((p2 + 1) - p0);
    return t < 0.5 ? 2 * t : (t - 0.5) * 8 + 1;
}

vesk::CLevelTableInfo DialogFilterLevel::Info() const
{
    vesk::CLevelTableInfo info;
    info.inputBlack = inputBar->bar.Pos(0) / 255;
    info.inputMiddle = inputBar->bar.Pos(1) / 255;
    info.inputWhite = inputBar->bar.Pos(2) / 255;
    // Line extraction has no output range to choose, so it uses the full 0 to 1.
    info.outputBlack = mode == 0 ? outputBar->bar.Pos(0) / 255 : 0.0;
    info.outputWhite = mode == 0 ? outputBar->bar.Pos(1) / 255 : 1.0;
    info.gamma = Gamma();
    return info;
}

void DialogFilterLevel::UpdateHistogramView()
{
    histogramView->UpdateView(int(inputBar->bar.Pos(0)), int(inputBar->bar.Pos(2)));
    histogramView->update();
}

void DialogFilterLevel::drawPreview()
{
    if (gDialogLevel != this) return;
    const vesk::CLevelTableInfo info = Info();
    if (mode == 1)
        VormelFilter::LineExt_Preview(Controller(), &info);
    else
        VormelFilter::Level_Preview(Controller(), &info);
    Canvas()->checkRepaint();
}

void DialogFilterLevel::onShown()
{
    // Replaces the frame's timer start: the first preview is drawn at once and later ones come
    // straight from handle events.
    UpdateHistogramView();
    UpdateChild();
}

void DialogFilterLevel::resizeEvent(QResizeEvent* event)
{
    DialogFilterTpl::resizeEvent(event);
    UpdateHistogramView();
}

void DialogFilterLevel::Filter()
{
    // Taken before applyFront; the callback may hold it by reference because applyFront runs it
    // before returning.
    const vesk::CLevelTableInfo info = Info();
    const int m = mode;
    applyFront("Level: ", kCommon, [&](VormelCanvas* c) {
        return m == 1 ? VormelFilter::LineExt(c, &info, QtProgress)
                      : VormelFilter::Level(c, &info, QtProgress);
    });
}
