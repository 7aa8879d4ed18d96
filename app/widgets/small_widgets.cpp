/*
 * Gives standard Qt controls the size hints, signals and click behaviour that the application's
 * panels need, and draws the gradient strip. The sliders and the line edit mainly answer the
 * layout through sizeHint and their size policy. WidgetGrad keeps no gradient of its own: it reads
 * the current tool options at each paint and passes a press on to the main services.
 */
#include "app/widgets/small_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/glue/vormel_manager.h"
#include "app/widgets/app_resources.h"
#include "app/widgets/main_services.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/base/ui_draw.h"
#include "engine/document/dovid_control.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image_view.h"

using namespace vesk;

void NSetTypedEditable(QComboBox* combo)
{
    combo->setEditable(true);
    // Qt gives every editable box an inline completer over its list; setEditable makes a new one, so this
    // comes after it.
    combo->setCompleter(nullptr);
}

void AdjustSliderHeight(QSlider* slider)
{
    slider->setMinimumHeight(CDovid::MagInt(18));
}

QSliderAlpha::QSliderAlpha() : QSlider(Qt::Horizontal)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QSize QSliderAlpha::sizeHint() const
{
    return QSize(CDovid::MagInt(100), CDovid::MagInt(12));
}

// The default height is scaled here; a height passed to the other constructor is used as given.
QSliderHD::QSliderHD() : QSliderHD(CDovid::MagInt(20)) {}

QSliderHD::QSliderHD(int hintHeight) : QSlider(Qt::Horizontal), hintHeight(hintHeight)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize QSliderHD::sizeHint() const
{
    // The width of 1 leaves the real width to the layout.
    return QSize(1, hintHeight);
}

void QSliderHD::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT myKeyReleased(event);
    // QWidget's handler ignores the event, so the release goes on to the parent widget after the
    // signal.
    QWidget::keyReleaseEvent(event);
}

void QSliderHD::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT myMousePress(event);
    QSlider::mousePressEvent(event);
}

void QSliderHD::mouseReleaseEvent(QMouseEvent* event)
{
    Q_EMIT myMouseRelease(event);
    QSlider::mouseReleaseEvent(event);
}

QLineEditHint::QLineEditHint(int hintWidth, int hintHeight) : hintWidth(hintWidth), hintHeight(hintHeight)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QLineEditHint::sizeHint() const
{
    return QSize(hintWidth, hintHeight);
}

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent*)
{
    // The event stays accepted, as Qt delivers it, so the parent widget does not see the press.
    Q_EMIT clicked();
}

WidgetGrad::WidgetGrad(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    setContentsMargins(4, 4, 4, 4);
    setCursor(Qt::PointingHandCursor);
    // Comes before NGearImage, which reads the gear's drawing from the Qt resources.
    NInitAppResources();
    NGearImage(gear, 1);
    CDovidUI::ApplyGearColor(gear);
}

QSize WidgetGrad::sizeHint() const
{
    return QSize(CDovid::MagInt(120), CDovid::MagInt(24));
}

void WidgetGrad::paintEvent(QPaintEvent*)
{
    CImageView image(width(), height());
    // Read anew at each paint, so a change of the options shows once something calls update().
    CDovidControl* c = AM()->Control();
    CDovidUI::DrawGradPreview(image, TGradColor(c->gradOption), c->gradType, c->gradSpread, c->Color(),
                              c->ColorBG(), c->grad, c->customGrad32, c->customGrad64);
    CBltInfo<TBpp32> info;
    info.type = kBltNormalDA;
    // The gear sits flush right and centred in height: a 120 by 24 strip with a 12 pixel gear puts
    // it at 108, 6. The content margins play no part.
    image.Blt(&info, image.Width() - gear.Width(), image.Height() / 2 - gear.Height() / 2, &gear, 0, 0,
              gear.Width(), gear.Height());
    QPainter painter(this);
    image.Display(&painter, 0, 0, false);
}

void WidgetGrad::mousePressEvent(QMouseEvent*)
{
    // Without main services the press does nothing.
    if (CMainServices* main = MainServices()) main->openGradEditor();
}
