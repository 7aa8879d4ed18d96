#include "app/dialogs/dialog_support.h"

#include <QDialog>

#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"

#if __has_include("app/strings/kv_texts.h")
#include "app/strings/kv_texts.h"
QString NKVText(int id)
{
    return Trans_StrKV(id);
}
#else
// Built before the product-wide table: the dialogs show no texts of their own.
QString NKVText(int)
{
    return QString();
}
#endif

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
