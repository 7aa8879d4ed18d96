/*
 * Feeds mouse, resize and paint events to a colour model in three pickers, and paints three
 * simpler swatches from an image of their own. In a picker an input event changes the model first,
 * update() then schedules a repaint, and paintEvent renders the model and copies its image to the
 * widget. The pickers differ in where the colour goes: out through a signal, into the active
 * layer, or into the control as the drawing colour. The last of these also refreshes the
 * information panel during a drag, and the palette and gradient views once it ends.
 */
#include "app/colour/colour_swatches.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/colour/colour_refresh.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "app/widgets/pointer_round.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "vesk/raster/line_draw.h"

using vesk::CDovid;
using vesk::TBpp32;

namespace {

// The models always see the left button, whatever was pressed.
constexpr int kLeft = 1;

TBpp32 WindowColour(const QWidget* w)
{
    // QColor::rgba() packs the channels as 0xAARRGGBB, the same order the widgets here use.
    return TBpp32::FromWord(w->palette().color(QPalette::Window).rgba());
}

void LayOut(vesk::CColorPalette& model, const QWidget* w, double magnification)
{
    model.inputScale = w->devicePixelRatioF();
    model.OnResize(w->width(), w->height(), magnification);
}

WidgetCanvas* ActiveCanvas()
{
    return MainServices() ? MainServices()->AC() : nullptr;
}

vesk::CDovidLayer* ActiveLayer(WidgetCanvas* canvas)
{
    // The result is null when a link between canvas and engine is missing, and callers test it
    // before use. A layer that is not null therefore also proves that the canvas is not null.
    if (!canvas || !canvas->Canvas() || !canvas->Canvas()->Engine()) return nullptr;
    return canvas->Canvas()->Engine()->ActiveLayer();
}

// The model's image in device pixels, with its top-left at the logical point (x, y).
void Show(QWidget* w, vesk::CColorPalette& model, int x, int y)
{
    QPainter painter(w);
    const double ratio = w->devicePixelRatioF();
    // The widget's logical point becomes device pixels: at a ratio of 2, (10, 5) is passed on as
    // (20, 10).
    model.View().Display(&painter, x * ratio, y * ratio, true);
}

QSize Hint(int w, int h)
{
    return QSize(CDovid::MagInt(w), CDovid::MagInt(h));
}

} // namespace

WidgetColorBG::WidgetColorBG(QWidget* parent) : QWidget(parent)
{
    model.Initialize();
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetColorBG::sizeHint() const
{
    return Hint(200, 170);
}

void WidgetColorBG::SetColor(TBpp32 color)
{
    // A second colour given before the first resize replaces the first; nothing is queued.
    if (!laidOut) {
        remembered = color;
        hasRemembered = true;
        return;
    }
    model.OnSpoit(color);
    update();
}

void WidgetColorBG::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseDown(p.x(), p.y(), kLeft);
    update();
}

void WidgetColorBG::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseMove(p.x(), p.y());
    update();
}

void WidgetColorBG::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseUp(p.x(), p.y(), kLeft);
    update();
    // The signal comes on release only, so a host gets the final colour and not the steps of a
    // drag.
    Q_EMIT colorChanged(model.GetColor());
}

void WidgetColorBG::paintEvent(QPaintEvent*)
{
    model.UpdateView(WindowColour(this));
    const double ratio = devicePixelRatioF();
    // SquareRect is in device pixels and Show expects a logical point, so the ratio is divided out
    // here and multiplied back in there: at 1.5 an x of 30 becomes 20 and then 30 again.
    Show(this, model, int(model.SquareRect().x / ratio), int(model.SquareRect().y / ratio));
}

void WidgetColorBG::resizeEvent(QResizeEvent*)
{
    laidOut = true;
    LayOut(model, this, CDovid::UIMag());
    // The waiting colour is loaded after LayOut has given the model its size. Clearing the flag
    // makes this happen once, so a later resize does not put the old colour back over one picked
    // since.
    if (hasRemembered) {
        hasRemembered = false;
        model.OnSpoit(remembered);
        update();
    } else if (model.touched) {
        update();
    }
}

WidgetColorLayer::WidgetColorLayer(QWidget* parent) : QWidget(parent)
{
    model.Initialize();
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetColorLayer::sizeHint() const
{
    return Hint(128, 100);
}

void WidgetColorLayer::OnSpoit()
{
    if (vesk::CDovidLayer* layer = ActiveLayer(ActiveCanvas())) {
        model.OnSpoit(layer->Prop().Color);
        update();
    }
}

void WidgetColorLayer::applyLayerColor()
{
    WidgetCanvas* canvas = ActiveCanvas();
    vesk::CDovidLayer* layer = ActiveLayer(canvas);
    if (!layer) return;
    layer->Prop().Color = model.GetColor();
    // The layer's colour is set before the canvas is told to update, so the redraw can already use
    // it.
    canvas->onUpdateDirty();
}

void WidgetColorLayer::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseDown(p.x(), p.y(), kLeft);
    update();
    applyLayerColor();
}

void WidgetColorLayer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseMove(p.x(), p.y());
    update();
    // Mouse tracking also delivers moves with no button held. Without this test, merely crossing
    // the widget would write its colour into the layer.
    if (model.squareDrag || model.hueDrag) applyLayerColor();
}

void WidgetColorLayer::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseUp(p.x(), p.y(), kLeft);
    update();
    applyLayerColor();
    // The callback runs last, so the host finds the final colour already in the layer.
    if (hostCallback) hostCallback();
}

void WidgetColorLayer::paintEvent(QPaintEvent*)
{
    model.UpdateView(WindowColour(this));
    // The order matters: UpdateView renders the image, colour management then works on it, and
    // Show paints the outcome.
    NCanvasApplyCMS(ActiveCanvas(), &model.View());
    const double ratio = devicePixelRatioF();
    Show(this, model, int(model.SquareRect().x / ratio), int(model.SquareRect().y / ratio));
}

void WidgetColorLayer::resizeEvent(QResizeEvent*)
{
    LayOut(model, this, CDovid::UIMag());
    if (model.touched && ActiveCanvas()) OnSpoit();
}

WidgetColorPicker::WidgetColorPicker(QWidget* parent) : QWidget(parent)
{
    model.Initialize();
    model.SetType(1);
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

QSize WidgetColorPicker::sizeHint() const
{
    return Hint(128, 100);
}

void WidgetColorPicker::SetType(int type)
{
    // One public number covers two model settings: 2 becomes model type 1 with circle type 1, and
    // Type() reverses this. A value outside 0 to 2 changes neither, but the layout and repaint
    // below still run.
    if (type == 0) {
        model.SetType(0);
    } else if (type == 1 || type == 2) {
        model.SetType(1);
        model.SetCircleType(type - 1);
    }
    OnResize();
    update();
}

int WidgetColorPicker::Type() const
{
    if (model.Type() == 0) return 0;
    if (model.Type() == 1 && model.CircleType() == 0) return 1;
    if (model.Type() == 1 && model.CircleType() == 1) return 2;
    return -1;
}

void WidgetColorPicker::OnSpoit()
{
    model.OnSpoit(vesk::AM()->Control()->Color());
    update();
}

void WidgetColorPicker::OnResize()
{
    LayOut(model, this, devicePixelRatioF());
    if (model.touched)
        OnSpoit();
    else
        NColourInfoUpdate();
}

void WidgetColorPicker::TakeColor()
{
    // The control must have the new colour before the information panel is refreshed, because the
    // panel reads it from there and would otherwise show the previous one.
    vesk::AM()->Control()->SetColor(model.GetColor());
    update();
    NColourInfoUpdate();
}

void WidgetColorPicker::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseDown(p.x(), p.y(), kLeft);
    // A press that starts no drag on the square or the hue part leaves the drawing colour alone.
    if (Dragging()) TakeColor();
}

void WidgetColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseMove(p.x(), p.y());
    if (Dragging()) TakeColor();
}

void WidgetColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // The drag state is read before the model handles the release, since its flags need not still
    // show the drag afterwards.
    const bool dragged = Dragging();
    const QPoint p = NRoundPointer(event->position());
    model.OnMouseUp(p.x(), p.y(), kLeft);
    if (!dragged) return;
    TakeColor();
    // These refreshes run once per drag, after TakeColor has set the final colour; while the drag
    // lasts only the information panel follows.
    NColourSyncPalette();
    NColourGradPreview();
    UpdateDialogGrad();
    NColourClearRGBFocus();
}

void WidgetColorPicker::paintEvent(QPaintEvent*)
{
    model.UpdateView(WindowColour(this));
    NCanvasApplyCMS(ActiveCanvas(), &model.View());
    Show(this, model, 0, 0);
}

void WidgetColorPicker::resizeEvent(QResizeEvent*)
{
    OnResize();
}

WidgetColorSelector::WidgetColorSelector(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetColorSelector::sizeHint() const
{
    return Hint(24, 24);
}

void WidgetColorSelector::mousePressEvent(QMouseEvent*)
{
    if (!enabled) return;
    // The dialog's parent would keep it alive until the window closes, so it is deleted by hand
    // once exec returns.
    auto* dialog = new QColorDialog(window());
    dialog->setCurrentColor(QColor::fromRgba(color.Word()));
    // A cancelled dialog leaves the colour unchanged, and the callback below then receives the old
    // one.
    if (dialog->exec() == QDialog::Accepted) color = TBpp32::FromWord(dialog->selectedColor().rgba());
    delete dialog;
    update();
    if (callback) callback(color, user);
}

// QWidget's own handler ignores a mouse event, which sends it on to the parent. The empty
// overrides leave it accepted, so it stops at the swatch.
void WidgetColorSelector::mouseReleaseEvent(QMouseEvent*) {}

void WidgetColorSelector::mouseMoveEvent(QMouseEvent*) {}

void WidgetColorSelector::enterEvent(QEnterEvent*)
{
    // The cursor is chosen on entry only; a change of enabled while the pointer is inside shows at
    // the next entry.
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
}

void WidgetColorSelector::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void WidgetColorSelector::paintEvent(QPaintEvent*)
{
    const TBpp32 grey = TBpp32::FromWord(0xFF808080);
    if (enabled) {
        image.Fill(color);
        vesk::DrawRectFrame(&image, 0, 0, image.Width(), image.Height(), grey, 255, 2);
    } else {
        image.Fill(grey);
    }
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

void WidgetColorSelector::resizeEvent(QResizeEvent*)
{
    // A width or height of 0 is raised to 1, so the image is never empty.
    image.Resize(std::max(1, width()), std::max(1, height()));
}

WidgetForeBG::WidgetForeBG(QWidget* parent) : QWidget(parent)
{
    // At a UIMag() of 1.5 the side is 45. The image is sized only here, as the widget has no
    // resize handler.
    const int side = std::max(1, int(30 * CDovid::UIMag()));
    image.Resize(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetForeBG::sizeHint() const
{
    return Hint(30, 30);
}

void WidgetForeBG::mousePressEvent(QMouseEvent*)
{
    Q_EMIT swapColor();
}

void WidgetForeBG::paintEvent(QPaintEvent*)
{
    const vesk::CDovidControl* control = vesk::AM()->Control();
    // Every paint begins with a fresh fill because applyCMS below may change the image in place;
    // otherwise its effect could build up from paint to paint.
    image.Fill(WindowColour(this));
    const int size = image.Width();
    // The integer division comes first: a size of 30 gives 7 * 3 = 21.
    vesk::CColorPalette::DrawForeBG(&image, control->Color(), control->ColorBG(), size, (size / 4) * 3,
                                    !control->TransparentFore(), CDovid::UIMag());
    Q_EMIT applyCMS(&image);
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

WidgetToumei::WidgetToumei(QWidget* parent) : QWidget(parent)
{
    const int side = std::max(1, int(30 * CDovid::UIMag()));
    image.Resize(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetToumei::sizeHint() const
{
    return Hint(30, 30);
}

void WidgetToumei::mousePressEvent(QMouseEvent*)
{
    // The button keeps no state: a press only reports, and the picture follows at the next paint,
    // when the host is asked again.
    Q_EMIT toumeiSelected();
}

void WidgetToumei::paintEvent(QPaintEvent*)
{
    image.Fill(WindowColour(this));
    bool isToumei = false;
    // The host writes into a local variable, so the connection has to be direct.
    Q_EMIT peekToumeiState(isToumei);
    vesk::CColorPalette::DrawChecker(&image, 4, isToumei, CDovid::UIMag());
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}
