#include "app/brush/brush_list_dialogs.h"

DialogBrushFolder::DialogBrushFolder(QWidget* parent) : QDialog(parent) {}

int DialogBrushFolder::exec()
{
    return QDialog::Rejected;
}

DialogBrushPreset::DialogBrushPreset(QWidget* parent) : QDialog(parent) {}

int DialogBrushPreset::exec()
{
    return QDialog::Rejected;
}

void DialogBrushPreset::Add(WidgetBrushList* list)
{
    (void)list;
}

DialogBrushPreset2::DialogBrushPreset2(QWidget* parent) : QDialog(parent) {}

int DialogBrushPreset2::exec()
{
    return QDialog::Rejected;
}

void DialogBrushPreset2::Add(WidgetBrushList* list)
{
    (void)list;
}
