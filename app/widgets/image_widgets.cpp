/*
 * Both widgets keep a QImage and a size hint that are worked out when the picture is given, and
 * painting reads only that QImage. WidgetResource stretches its picture over the widget, while
 * WidgetImage32 draws its own unscaled from the top left corner.
 */
#include "app/widgets/image_widgets.h"

#include <QPainter>
#include <QPixmap>

#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "vesk/image/image32.h"

using vesk::CDovid;

WidgetResource::WidgetResource(const QString& path, QWidget* parent) : QWidget(parent)
{
    image = QPixmap(path).toImage();
    hint = QSize(CDovid::MagInt(image.width()), CDovid::MagInt(image.height()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetResource::sizeHint() const
{
    return hint;
}

void WidgetResource::paintEvent(QPaintEvent*)
{
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The target is the widget's current size: a 32 x 32 picture in a 64 x 64 widget comes out
    // doubled.
    painter.drawImage(QRect(0, 0, width(), height()), image, QRect(0, 0, image.width(), image.height()));
}

WidgetImage32::WidgetImage32(const vesk::CImage32* source, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateImage(source);
}

QSize WidgetImage32::sizeHint() const
{
    return hint;
}

void WidgetImage32::updateImage(const vesk::CImage32* source)
{
    if (!source) return;
    QImage copy(source->Width(), source->Height(), QImage::Format_ARGB32);
    vesk::SetQtImage(*source, copy, 0);
    image = copy;
    hint = QSize(source->Width(), source->Height());
    // adjustSize reads sizeHint, so hint has to be set first, or the widget would take the
    // previous picture's size.
    adjustSize();
}

void WidgetImage32::paintEvent(QPaintEvent*)
{
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawImage(0, 0, image);
}

void WidgetImage32::resizeEvent(QResizeEvent*)
{
    update();
}
