#include "app/docks/colour_dock.h"

#include <QHBoxLayout>
#include <QMetaObject>

#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"

using vesk::CDovid;

WidgetColor::WidgetColor(QWidget* parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    setMinimumHeight(CDovid::MagInt(90));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WidgetColor::UpdateView()
{
    update();
}

void WidgetColor::OnSpoit()
{
    update();
}

QSize WidgetColor::sizeHint() const
{
    return QSize(CDovid::MagInt(240), CDovid::MagInt(120));
}

// Converting a view image for display belongs to the document's colour management command; without it the
// image is shown as it is.
void WidgetColor::onApplyCMS(vesk::CImage32*) {}

void WidgetColor::onSwapColor()
{
    vesk::CDovidControl* control = vesk::AM()->Control();
    // With the transparent colour chosen a swap would exchange colours the user does not see; it only
    // gives the foreground back.
    if (control->TransparentFore()) {
        control->SetColor(control->Color());
        UpdateView();
        return;
    }
    if (QWidget* main = Main()) QMetaObject::invokeMethod(main, "onColorSwap", Qt::DirectConnection);
}

void WidgetColor::onPeekToumeiState(bool& transparent)
{
    transparent = vesk::AM()->Control()->TransparentFore();
}

void WidgetColor::onToumeiSelected()
{
    vesk::CDovidControl* control = vesk::AM()->Control();
    vesk::TBpp32 clear = control->Color();
    clear.a = 0;
    control->SetColor(clear);
    UpdateView();
}

void WidgetColor::onRGBEdited(vesk::TBpp32 colour)
{
    onHandlePaste(colour);
}

void WidgetColor::onHandlePaste(vesk::TBpp32 colour)
{
    vesk::AM()->Control()->SetColor(colour);
    OnSpoit();
}

void WidgetColor::onPeekCurrentColor(vesk::TBpp32& colour)
{
    colour = vesk::AM()->Control()->Color();
}

void WidgetColor::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

void WidgetColor::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}
