/*
 * Lets the user pick an angle by typing or by dragging, then hands it to the layer rotate command.
 * The constructor renders the active layer into a small preview, and the preview widget holds the
 * one angle that both inputs write and Deg() reads. Typed text goes through onRotate to the
 * widget, while a drag changes the angle directly and puts the rounded value into the edit on
 * release. Execute drives the whole path: guards, modal dialog, command with progress, then the
 * update flags.
 */
#include "app/dialogs/dialog_layer_rotate.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/command/layer_flip.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_blit.h"
#include "vesk/transform/rotzoom.h"

// Static because Execute builds a new dialog each time: hideEvent hands the position over here and
// showEvent of the next dialog uses it.
int DialogLayerRotate::gPosX = 0;
int DialogLayerRotate::gPosY = 0;
bool DialogLayerRotate::gPosInit = false;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns null when the services, the active widget or its canvas is missing, so a caller that
// gets a pointer may use Canvas() unchecked.
WidgetCanvas* NActiveCanvas()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas : nullptr;
}

} // namespace

// The view takes its size from the image once, with 10 pixels of margin on each side, so the image
// must have its final size before the widget is built.
WidgetLayerRotate::WidgetLayerRotate(const vesk::CImage32* image, QWidget* parent)
    : QWidget(parent), preview(image), view(image->Width() + 20, image->Height() + 20)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
}

QSize WidgetLayerRotate::sizeHint() const
{
    return QSize(view.Width(), view.Height());
}

void WidgetLayerRotate::mousePressEvent(QMouseEvent* event)
{
    dragging = true;
    lastX = int(std::lround(event->position().x()));
    lastY = int(std::lround(event->position().y()));
    setCursor(Qt::ClosedHandCursor);
}

void WidgetLayerRotate::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(std::lround(event->position().x()));
    const int y = int(std::lround(event->position().y()));
    if (!dragging) {
        setCursor(Qt::OpenHandCursor);
    } else {
        const int cx = view.Width() / 2, cy = view.Height() / 2;
        // Both angles are taken around the centre of the view, and the difference is the turn made
        // since the previous event. Screen y grows downwards, so a growing angle is a clockwise
        // turn.
        const double a = vesk::Atan3(lastY - cy, lastX - cx);
        const double b = vesk::Atan3(y - cy, x - cx);
        double change = (b - a) * 180.0 / kPi;
        // Crossing the direction where the measured angle wraps is a small turn, not most of a circle.
        if (change > 180)
            change -= 360;
        else if (change < -180)
            change += 360;
        // Turns add up without being reduced to one circle. A move from 179 to -179 degrees
        // measures -358, which the correction above makes 2.
        angle += change;
        update();
    }
    // Updated on each move, dragging or not, so the next change is measured from here and not from
    // where the button went down.
    lastX = x;
    lastY = y;
}

void WidgetLayerRotate::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    setCursor(Qt::OpenHandCursor);
    // Only the text is rounded: after a drag to 12.4 the edit shows 12 while the angle, and so
    // Deg(), stays 12.4.
    if (angleEdit) angleEdit->setText(QString::number(std::lround(angle)));
}

void WidgetLayerRotate::paintEvent(QPaintEvent*)
{
    // The checkerboard is refilled on each paint, which erases the preview drawn at the former
    // angle.
    view.FillChecker(vesk::TBpp32::FromWord(0xFFF0F0F0), vesk::TBpp32::FromWord(0xFFE0E0E0), 8);
    const vesk::CVector2<double> axis(1, 1);
    // Turns the preview about its own centre at scale 1. The filter flag is off at angle 0, where
    // no pixel needs to be resampled.
    vesk::BltRotZoom(&view, const_cast<vesk::CImage32*>(preview), vesk::AA2PGF_BL(angle != 0), &axis, 0, 0,
                     -(angle * kPi / 180.0), 1.0, preview->Width() / 2, preview->Height() / 2, 0, 0,
                     view.Width(), view.Height(), nullptr);
    QPainter painter(this);
    view.Display(&painter, 0, 0, false);
}

DialogLayerRotate::DialogLayerRotate(QWidget* parent) : QDialog(parent)
{
    // Gives the preview a valid size for the case that there is no active layer to render.
    preview.Resize(1, 1);
    WidgetCanvas* canvas = NActiveCanvas();
    vesk::CDovidLayer* layer = canvas ? canvas->Canvas()->Engine()->ActiveLayer() : nullptr;
    if (layer) {
        const vesk::NRECT fit = vesk::FitRect(260, 260, layer->Width(), layer->Height());
        // Fitting a very long, thin layer into 260 by 260 may round its short side down to 0, so
        // each side is kept at 1 or more.
        const int w = std::max(1, fit.width), h = std::max(1, fit.height);
        vesk::CImage64 t64;
        vesk::CImage32 t32;
        vesk::CImage16 t16;
        vesk::CImage8 t8;
        t64.Resize(w, h);
        t32.Resize(w, h);
        t16.Resize(w, h);
        t8.Resize(w, h);
        // The call takes a target for each pixel format; the layer's depth then decides which one
        // is read.
        layer->UpdateThumb(t64, t32, t16, t8, false);
        if (layer->Is32Bpp()) {
            preview.Copy(t32);
        } else if (layer->Is8Bpp()) {
            preview.Resize(t8.Width(), t8.Height());
            // An 8-bit thumbnail carries no colour of its own, so it is blended onto opaque white.
            preview.Fill(0, 0, t8.Width(), t8.Height(), vesk::TBpp32::FromWord(0xFFFFFFFF), 255);
            vesk::CBltInfo<vesk::TBpp32> info(vesk::kBltNormal);
            vesk::Blt(&info, &preview, 0, 0, &t8, 0, 0, t8.Width(), t8.Height());
        }
    }

    setWindowTitle(Trans_StrRotate(0));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Trans_StrRotate(1), this));
    angleEdit = new QLineEdit("0", this);
    row->addWidget(angleEdit);
    row->addWidget(new QLabel(Trans_StrRotate(2), this));
    box->addLayout(row);
    rotateWidget = new WidgetLayerRotate(&preview, this);
    rotateWidget->angleEdit = angleEdit;
    // For a text layer the preview is only hidden, not left out, because the typed angle is still
    // stored in the widget.
    rotateWidget->setVisible(!(layer && layer->IsText()));
    box->addWidget(rotateWidget);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    // textEdited fires for user input only. The setText on mouse release therefore does not come
    // back through onRotate and cut the dragged angle to whole degrees.
    connect(angleEdit, &QLineEdit::textEdited, this, &DialogLayerRotate::onRotate);
}

QSize DialogLayerRotate::sizeHint() const
{
    return QDialog::sizeHint();
}

void DialogLayerRotate::onRotate(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return;
    rotateWidget->angle = v;
    rotateWidget->update();
}

void DialogLayerRotate::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    angleEdit->setFocus(Qt::OtherFocusReason);
    angleEdit->selectAll();
    QDialog::showEvent(event);
}

void DialogLayerRotate::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogLayerRotate::Execute()
{
    // Runs before the checks, so a running transform is cancelled even when the command is then
    // refused.
    if (vesk::VormelQt* qt = vesk::AQ()) qt->CancelTransform();
    CMainServices* services = MainServices();
    if (!services || services->isMenuForbidden() || !NActiveCanvas()) return;
    auto* dialog = new DialogLayerRotate(Main());
    if (dialog->exec() == QDialog::Accepted) {
        const double x = dialog->Deg();
        // The canvas may have closed while the dialog was open.
        WidgetCanvas* canvas = NActiveCanvas();
        // The canvas is fetched again because exec() runs an event loop, and an angle of 0 skips
        // the command altogether.
        if (x != 0 && canvas) {
            BeforeQtProgress();
            const int flags = vesk::EventLayerRotateDeg(canvas->Canvas()->Event(), -x, true, QtProgress);
            AfterQtProgress();
            services->dovidUpdate(flags);
        }
    }
    delete dialog;
}
