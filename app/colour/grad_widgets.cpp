/*
 * The gradient list, the gradient bar and the anchor swatch of the gradient editor. Mouse
 * positions are rounded to whole pixels and passed to a model, and the handler then refreshes the
 * rest of the editor through owner. The widgets share the current gradient: the list publishes its
 * index with NSetGradsIndex, the bar fetches that gradient anew with NCurrentGrad for each event,
 * and the swatch asks the panel for its active anchor. Publishing must therefore come before any
 * reload or repaint. The active anchor's index lives in the bar's model, so a change of gradient
 * has to bring it back into range.
 */
#include "app/colour/grad_widgets.h"

#include <QColorDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_binding.h"
#include "app/colour/grad_prop.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/pointer_round.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "vesk/color/color_convert.h"

using namespace vesk;

int WidgetGradList::gScrollPos = 0;

WidgetGradList::WidgetGradList(QWidget* parent, DialogGradEdit* owner_) : QWidget(parent), owner(owner_)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    bar = new QScrollBar(Qt::Vertical, this);
    bar->setFocusPolicy(Qt::NoFocus);
    // Init takes the scroll bar, so the bar has to be created first.
    model.Init(&NGrads(), bar);
    model.SetIndex(NGradsIndex());
    connect(bar, &QScrollBar::valueChanged, this, &WidgetGradList::onSliderChanged);
    connect(bar, &QScrollBar::sliderReleased, this, &WidgetGradList::onSliderReleased);
}

QSize WidgetGradList::sizeHint() const
{
    return QSize(1, CDovid::MagInt(320));
}

void WidgetGradList::SetIndex(int i)
{
    model.SetIndex(i);
    NSetGradsIndex(i);
}

void WidgetGradList::doResize()
{
    // The model gets the width without the scroll bar: 300 wide with a bar of 20 leaves it 280.
    // The pixel ratio is refreshed before OnResize so that the layout runs with the present one.
    const int barWidth = CDovid::MagInt(20);
    bar->setGeometry(width() - barWidth, 0, barWidth, height());
    model.uiMag = devicePixelRatioF();
    model.OnResize(width() - barWidth, height());
}

// Runs for the wheel, for dragging and for the restore in showEvent, so it repaints the list
// alone; the whole editor is repainted when the slider is released.
void WidgetGradList::onSliderChanged(int)
{
    update();
}

void WidgetGradList::onSliderReleased()
{
    owner->repaintAll();
}

// The index is published first because NCurrentGrad and the reload depend on it. The active anchor
// is then clamped to the new gradient: anchor 5 with 3 anchors becomes 2, and with no anchors the
// outer max still gives 0, not -1.
void WidgetGradList::afterPick()
{
    NSetGradsIndex(model.GetIndex());
    CDovidGradEdit& edit = owner->Prop()->Bar()->Model();
    if (CGradMapMaker* grad = NCurrentGrad())
        edit.activeAnchor = std::max(0, std::min(edit.activeAnchor, grad->AnchorNum() - 1));
    owner->Prop()->updateControl();
    owner->repaintAll();
    owner->UpdateChild();
}

void WidgetGradList::mousePressEvent(QMouseEvent* event)
{
    model.OnMouseDown(NRoundHalfAway(event->position().x()), NRoundHalfAway(event->position().y()));
    // With no row selected the current gradient stays as it was; -1 is not published.
    if (model.GetIndex() == -1) return;
    afterPick();
}

void WidgetGradList::mouseMoveEvent(QMouseEvent* event)
{
    model.OnMouseMove(NRoundHalfAway(event->position().x()), NRoundHalfAway(event->position().y()));
    update();
}

// The index is published again because a drag may have reordered the rows. The repaint comes
// before the test, so it happens even with no row selected.
void WidgetGradList::mouseReleaseEvent(QMouseEvent* event)
{
    model.OnMouseUp(NRoundHalfAway(event->position().x()), NRoundHalfAway(event->position().y()));
    update();
    if (model.GetIndex() == -1) return;
    afterPick();
}

// Qt delivers a press before the double click, so the row under the pointer has already been
// picked and only closing is left to do.
void WidgetGradList::mouseDoubleClickEvent(QMouseEvent*)
{
    if (owner->Mode() == 1)
        owner->accept();
    else
        owner->hide();
}

void WidgetGradList::wheelEvent(QWheelEvent* event)
{
    // One event moves one row whatever the size of its delta, so deltas of 120 and 240 scroll
    // equally far. QScrollBar keeps the value within its range.
    const int row = CDovid::MagInt(30, model.uiMag);
    // A purely horizontal wheel scrolls up, as a forward turn does.
    if (event->angleDelta().y() < 0)
        bar->setValue(bar->value() + row);
    else
        bar->setValue(bar->value() - row);
    update();
}

void WidgetGradList::paintEvent(QPaintEvent*)
{
    model.UpdateView(*AM()->Control());
    QPainter painter(this);
    model.Display(&painter, 0, 0);
}

void WidgetGradList::resizeEvent(QResizeEvent*)
{
    doResize();
    update();
}

void WidgetGradList::showEvent(QShowEvent*)
{
    // A stored position beyond the present range, as after the list got shorter, is clamped by the
    // scroll bar.
    bar->setValue(gScrollPos);
}

void WidgetGradList::hideEvent(QHideEvent*)
{
    gScrollPos = bar->value();
}

WidgetGradEdit::WidgetGradEdit(QWidget* parent, DialogGradEdit* owner_) : QWidget(parent), owner(owner_)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Without tracking, Qt sends moves only while a button is held, and the cursor shape and
    // position caption could not follow a hovering pointer.
    setMouseTracking(true);
}

QSize WidgetGradEdit::sizeHint() const
{
    return QSize(1, CDovid::MagInt(60));
}

void WidgetGradEdit::resizeEvent(QResizeEvent*)
{
    model.uiMag = devicePixelRatioF();
    model.OnResize(width(), height());
}

void WidgetGradEdit::paintEvent(QPaintEvent*)
{
    CGradMapMaker* grad = NCurrentGrad();
    if (!grad) return;
    const QColor window = palette().color(QPalette::Window);
    QPainter painter(this);
    model.UpdateView(&painter, *AM()->Control(), *grad, TBpp32::FromWord(window.rgba()), 0, 0);
}

void WidgetGradEdit::mousePressEvent(QMouseEvent* event)
{
    CGradMapMaker* grad = NCurrentGrad();
    if (!grad) return;
    model.OnMouseDown(*grad, NRoundHalfAway(event->position().x()), NRoundHalfAway(event->position().y()));
    // A press may change the active anchor, so the panel is reloaded at once; UpdateChild waits
    // for the release.
    owner->Prop()->update();
    owner->Prop()->updateControl();
}

void WidgetGradEdit::mouseMoveEvent(QMouseEvent* event)
{
    CGradMapMaker* grad = NCurrentGrad();
    if (!grad) return;
    const int x = NRoundHalfAway(event->position().x()), y = NRoundHalfAway(event->position().y());
    model.OnMouseMove(*grad, x, y);
    // The bar is repainted only during a drag; plain hovering changes just the cursor and the
    // caption.
    if (model.dragAnchor >= 0) update();
    int over = -1;
    setCursor(model.UponAnchor(*grad, x, y, &over) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    owner->Prop()->updatePosCaption();
}

void WidgetGradEdit::mouseReleaseEvent(QMouseEvent* event)
{
    CGradMapMaker* grad = NCurrentGrad();
    if (!grad) return;
    model.OnMouseUp(*grad, NRoundHalfAway(event->position().x()), NRoundHalfAway(event->position().y()));
    owner->repaintAll();
    owner->Prop()->updateControl();
    owner->UpdateChild();
}

WidgetGradColor::WidgetGradColor(QWidget* parent, DialogGradEdit* owner_) : QWidget(parent), owner(owner_)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize WidgetGradColor::sizeHint() const
{
    return QSize(CDovid::MagInt(24), CDovid::MagInt(24));
}

// Fore and background anchors take their colour from the control at the time of the call, so the
// anchor's stored colour is ignored for them. On false, argb is left unwritten.
bool WidgetGradColor::EffectiveColour(const CGradMapMaker::Anchor* anchor, uint32_t* argb)
{
    if (!anchor) return false;
    CDovidControl* control = AM()->Control();
    switch (anchor->colorType) {
    case CGradMapMaker::ColorFore:
        *argb = control->Color().Word();
        break;
    case CGradMapMaker::ColorBG:
        *argb = control->ColorBG().Word();
        break;
    default:
        *argb = anchor->color.Word();
        break;
    }
    return true;
}

void WidgetGradColor::paintEvent(QPaintEvent*)
{
    uint32_t argb = 0;
    if (!EffectiveColour(owner->Prop()->ActiveAnchor(), &argb)) return;
    // The swatch is drawn in device pixels to keep its frames sharp: 24 by 24 at ratio 1.5 gives
    // an image of 36 by 36. The lower limit of 1 avoids a null image, which could not be painted
    // on.
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, int(width() * ratio)), h = std::max(1, int(height() * ratio));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(argb));
    QPainter p(&image);
    p.setPen(QColor::fromRgba(UIColorHighlight3().Word()));
    p.drawRect(0, 0, w - 1, h - 1);
    // A one-pixel pen draws one pixel past the given width, hence the -1. For 36 pixels and an
    // inset of 1, the outer frame ends at 35 and the white one at 34.
    const int in = std::max(1, int(ratio));
    p.setPen(Qt::white);
    p.drawRect(in, in, w - 1 - 2 * in, h - 1 - 2 * in);
    p.end();
    // Set only after the drawing, since a painter on the image would otherwise work in logical
    // units.
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void WidgetGradColor::mousePressEvent(QMouseEvent*)
{
    CGradMapMaker::Anchor* anchor = owner->Prop()->ActiveAnchor();
    // Only an anchor with its own colour can be edited here; fore and background anchors ignore
    // the click.
    if (!anchor || anchor->colorType != CGradMapMaker::ColorSpec) return;
    // The editor is kept above the main window: a colour dialog that is not its child may open under it,
    // and the editor would ignore every click while the dialog waits out of sight.
    auto* dialog = new QColorDialog(QColor::fromRgba(anchor->color.Word()), window());
    if (dialog->exec() == QDialog::Accepted) {
        // The anchor is looked up again: the dialog's event loop may have changed the list.
        if (CGradMapMaker::Anchor* now = owner->Prop()->ActiveAnchor()) {
            now->color = TBpp32::FromWord(dialog->selectedColor().rgba());
            owner->repaintAll();
            owner->UpdateChild();
        }
    }
    delete dialog;
}
