/*
 * Lets the user bend tone curves with the mouse and turns them into four tables for the preview
 * and the final filter. The editor widget passes pointer events to its curve model and reaches the
 * dialog through a static pointer, which onShown() sets and the destructor clears. Moves may
 * update the preview during a drag; the release requests it in any case. BuildTables() runs before
 * both the preview and the apply, so each works from the curves as they stand.
 */
#include "app/dialogs/dialog_filter_tone_curve.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"

using vesk::CToneCurve;
using vesk::VormelCanvas;
using vesk::VormelFilter;

namespace {

// Half away from zero, as the editor's pixel grid expects.
int Round(double v)
{
    return int(std::lround(v));
}

// Whether any colour curve differs from the master: the move that copies the master then changes them.
bool ColourCurvesDiffer(const CToneCurve& m)
{
    // Relies on the colour channels having consecutive indices from Red to Blue. One differing
    // point list is enough.
    for (int i = CToneCurve::Red; i <= CToneCurve::Blue; ++i)
        if (m.curves[i].points != m.curves[CToneCurve::Master].points) return true;
    return false;
}

} // namespace

// The editor.

WidgetToneCurve::WidgetToneCurve(QWidget* parent) : QWidget(parent)
{
    // The cursor shape depends on what lies under the pointer, so moves are needed without a
    // button too.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetToneCurve::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(256), vesk::CDovid::MagInt(256));
}

void WidgetToneCurve::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    surface.Resize(width(), height());
    // Pointer positions reach the model in widget pixels, so it must have the same size as the
    // widget and the surface.
    model.Resize(width(), height());
}

void WidgetToneCurve::paintEvent(QPaintEvent*)
{
    model.Draw(&surface);
    QPainter painter(this);
    surface.Display(&painter, 0, 0, false);
}

// Every button counts as the left one: the model never sees a right press.
void WidgetToneCurve::mousePressEvent(QMouseEvent* event)
{
    model.OnMouseDown(Round(event->position().x()), Round(event->position().y()), vesk::ButtonLeft);
    update();
}

void WidgetToneCurve::mouseMoveEvent(QMouseEvent* event)
{
    const int x = Round(event->position().x()), y = Round(event->position().y());
    // A hover changes a curve only when the master is copied over colour curves that differ from it.
    const bool changed =
        model.edit.Dragging() || (model.channel == CToneCurve::Master && ColourCurvesDiffer(model));
    // Comes after the test above: once this call has copied the master, the curves no longer
    // differ and the change would go unnoticed.
    model.OnMouseMove(x, y, vesk::ButtonLeft);
    update();
    const vesk::CInputOutputCurve* curve = model.Selected();
    // Points are tested before the line, since a point also lies on its curve and would otherwise
    // get the cross.
    if (model.edit.OnVertex(curve, x, y))
        setCursor(Qt::SizeAllCursor);
    else if (model.edit.OnLine(curve, x, y))
        setCursor(Qt::CrossCursor);
    else
        setCursor(Qt::ArrowCursor);
    if (DialogFilterToneCurve* d = DialogFilterToneCurve::gDialogFilterToneCurve) d->onCurveMoved(changed);
}

void WidgetToneCurve::mouseReleaseEvent(QMouseEvent* event)
{
    model.OnMouseUp(Round(event->position().x()), Round(event->position().y()), vesk::ButtonLeft);
    update();
    // Not tied to a change or to delayedUpdate(), so the final shape is previewed even if the
    // moves were not.
    if (DialogFilterToneCurve* d = DialogFilterToneCurve::gDialogFilterToneCurve) d->UpdateChild();
}

// The dialog.

int DialogFilterToneCurve::gPosX = 0;
int DialogFilterToneCurve::gPosY = 0;
bool DialogFilterToneCurve::gPosInit = false;
DialogFilterToneCurve* DialogFilterToneCurve::gDialogFilterToneCurve = nullptr;

DialogFilterToneCurve::DialogFilterToneCurve(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 200, 0)
{
    curveWidget = new WidgetToneCurve(this);
    channelCombo = new QComboBox(this);
    // The entries must keep the order of the model's channels, as onComboSelect() stores the index
    // unchanged.
    channelCombo->addItems({"RGB", "R", "G", "B"});
    resetButton = new QPushButton(Str(1), this);
    auto* column = new QVBoxLayout;
    column->addWidget(channelCombo);
    column->addWidget(resetButton);
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(curveWidget);
    row->addLayout(column);
    row->addStretch();
    box()->addLayout(row);
    addButtons();
    setWindowTitle(Str(0));
    // This signal comes only from a choice by the user, not from setCurrentIndex(), so onReset()
    // has to set the model's channel itself.
    connect(channelCombo, &QComboBox::activated, this, &DialogFilterToneCurve::onComboSelect);
    connect(resetButton, &QPushButton::clicked, this, [this](bool) { onReset(); });
}

DialogFilterToneCurve::~DialogFilterToneCurve()
{
    // Another dialog may have been shown since and taken the pointer; then it must stay.
    if (gDialogFilterToneCurve == this) gDialogFilterToneCurve = nullptr;
}

void DialogFilterToneCurve::onComboSelect(int index)
{
    curveWidget->model.channel = index;
    // Redraws just the editor; choosing a channel requests no canvas preview.
    curveWidget->update();
}

void DialogFilterToneCurve::onReset()
{
    curveWidget->model.Init();
    update();
    channelCombo->setCurrentIndex(0);
    curveWidget->model.channel = CToneCurve::Master;
    curveWidget->update();
    // Comes last, so that the preview is built from the reset curves and the master channel.
    UpdateChild();
}

void DialogFilterToneCurve::onCurveMoved(bool changed)
{
    // A hover that changes nothing stops at the first test and costs no preview.
    if (changed && delayedUpdate()) UpdateChild();
}

void DialogFilterToneCurve::onShown()
{
    // The last dialog shown is the one the editor previews for.
    gDialogFilterToneCurve = this;
    if (VormelCanvas* c = Controller()) {
        const vesk::CDovidEngine* e = c->Engine();
        const vesk::CDovidLayer* l = e ? e->ActiveLayer() : nullptr;
        // Separate channels can be chosen for 32-bit and 64-bit layers and for folders. With no
        // engine or no active layer the box is disabled.
        channelCombo->setEnabled(l && (l->Is32Bpp() || l->Is64Bpp() || l->IsFolder()));
    }
    UpdateChild();
}

void DialogFilterToneCurve::BuildTables()
{
    CToneCurve& m = curveWidget->model;
    // The copy is made in the model itself, not just in the tables: colour curves bent separately
    // are replaced as soon as tables are built with the master chosen.
    if (m.channel == CToneCurve::Master) m.ApplyToRGB();
    for (int i = 0; i < 4; ++i)
        m.curves[i].GetCurve16(tables[i]);
}

void DialogFilterToneCurve::drawPreview()
{
    BuildTables();
    // The pointers are taken after the build, since filling the vectors may move their storage.
    VormelFilter::ToneCurve16_Preview(Controller(), tables[0].data(), tables[1].data(), tables[2].data(),
                                      tables[3].data());
    Canvas()->checkRepaint();
}

void DialogFilterToneCurve::Filter()
{
    if (!Canvas()) return;
    // Built again here, because the curves may have changed since the last preview.
    BuildTables();
    applyFront("ToneCurve: ", kProgressSpan | kWarn, [&](VormelCanvas* c) {
        return VormelFilter::ToneCurve16(c, tables[0].data(), tables[1].data(), tables[2].data(),
                                         tables[3].data(), QtProgress);
    });
}
