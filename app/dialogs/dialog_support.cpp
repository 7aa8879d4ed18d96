#include "app/dialogs/dialog_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"

QDialogButtonBox* NOkCancel(QDialog* dialog, QVBoxLayout* box)
{
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    row->addWidget(buttons);
    box->addLayout(row);
    return buttons;
}

void NPlaceDialog(QDialog* dialog, int x, int y, bool init)
{
    if (init)
        dialog->move(x, y);
    else if (QWidget* main = MainAsQWidget())
        vesk::InitDialogPos(dialog, main);
}

void NRememberDialog(const QDialog* dialog, int& x, int& y, bool& init)
{
    x = dialog->x();
    y = dialog->y();
    init = true;
}

DialogOptionFrame::DialogOptionFrame(QWidget* parent, TPlace place, QSize design)
    : QDialog(parent), place(place), design(design)
{
    vesk::RemoveQuestion(this);
}

QSize DialogOptionFrame::sizeHint() const
{
    if (!design.isValid()) return QDialog::sizeHint();
    return QSize(vesk::CDovid::MagInt(design.width()), vesk::CDovid::MagInt(design.height()));
}

void DialogOptionFrame::placeOnScreen()
{
    NPlaceDialog(this, *place.x, *place.y, *place.init);
}

void DialogOptionFrame::showEvent(QShowEvent* event)
{
    placeOnScreen();
    QDialog::showEvent(event);
}

void DialogOptionFrame::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, *place.x, *place.y, *place.init);
    QDialog::hideEvent(event);
}
