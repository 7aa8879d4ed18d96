#include "app/dialogs/dialog_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"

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
