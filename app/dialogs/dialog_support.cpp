#include "app/dialogs/dialog_support.h"

#include <QDialog>

#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"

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
