/*
 * Holds only a pointer to the edited record and never deletes it.
 */
#include "app/brush/dialog_brush_edit.h"

DialogBrushEdit::DialogBrushEdit(QWidget* parent) : QDialog(parent) {}

void DialogBrushEdit::getBrushInfo(vesk::CBrushInfo* b, bool keepBackup, bool updateAll)
{
    (void)keepBackup, (void)updateAll;
    brush = b;
}
