/*
 * Ties an information panel and a colour picker to the one foreground colour held by the document
 * control. The widget keeps no colour itself: a signal from the information panel reaches a slot,
 * and the slot reads or writes the control's colour. A slot that writes it then refreshes both
 * parts, through UpdateView or OnSpoit. The show and hide events are passed on to the dock panel
 * state.
 */
#include "app/docks/colour_dock.h"

#include <QHBoxLayout>
#include <QMetaObject>

#include "app/colour/colour_code.h"
#include "app/colour/colour_refresh.h"
#include "app/colour/colour_swatches.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"

using vesk::CDovid;

WidgetColor::WidgetColor(QWidget* parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    info = new WidgetColorInfo(this);
    picker = new WidgetColorPicker(this);
    m_row->addWidget(info, 1);
    m_row->addWidget(picker, 100);
    setMinimumHeight(CDovid::MagInt(90));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // Direct connections: the peek requests are answered before the emit returns.
    connect(info, &WidgetColorInfo::applyCMS, this, &WidgetColor::onApplyCMS, Qt::DirectConnection);
    connect(info, &WidgetColorInfo::swapColor, this, &WidgetColor::onSwapColor, Qt::DirectConnection);
    connect(info, &WidgetColorInfo::peekToumeiState, this, &WidgetColor::onPeekToumeiState,
            Qt::DirectConnection);
    connect(info, &WidgetColorInfo::toumeiSelected, this, &WidgetColor::onToumeiSelected,
            Qt::DirectConnection);
    connect(info, &WidgetColorInfo::RGBEdited, this, &WidgetColor::onRGBEdited, Qt::DirectConnection);
    connect(info, &WidgetColorInfo::handlePaste, this, &WidgetColor::onHandlePaste, Qt::DirectConnection);
    connect(info, &WidgetColorInfo::peekCurrentColor, this, &WidgetColor::onPeekCurrentColor,
            Qt::DirectConnection);
}

void WidgetColor::UpdateView()
{
    info->UpdateView();
    picker->UpdateView();
}

void WidgetColor::OnSpoit()
{
    picker->OnSpoit();
    info->updateControl();
}

QSize WidgetColor::sizeHint() const
{
    return QSize(CDovid::MagInt(240), CDovid::MagInt(120));
}

// The swatches are shown through the active document's colour management, as the canvas is.
void WidgetColor::onApplyCMS(vesk::CImageView* image)
{
    MainMisc::ApplyCMS(image);
}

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
    // The slot is looked up by name at run time, so renaming it in the main window still compiles
    // and must be repeated here. Nothing is refreshed at this point; without a main window the
    // request has no effect.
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
    // Only the alpha changes. A colour with red 255, green 128 and blue 64 goes to SetColor with
    // those three values and alpha 0.
    clear.a = 0;
    control->SetColor(clear);
    UpdateView();
}

// A typed colour takes the same path as a pasted one and then also syncs the palette, which a
// paste alone does not do.
void WidgetColor::onRGBEdited(vesk::TBpp32 colour)
{
    onHandlePaste(colour);
    NColourSyncPalette();
}

void WidgetColor::onHandlePaste(vesk::TBpp32 colour)
{
    // The control must have the new colour before OnSpoit, because the picker takes over the
    // shared colour there.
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
