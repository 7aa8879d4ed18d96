// What the small dialogs of the View and Snap menus share: their texts from the product-wide table, and
// the window position each dialog class remembers for the rest of the run.
#pragma once

#include <QString>

class QDialog;

// The product-wide table's text of an id.
QString NKVText(int id);

// On show: to the remembered place once there is one, otherwise centred on the main window.
void NPlaceDialog(QDialog* dialog, int x, int y, bool init);
// On hide, after OK and Cancel alike.
void NRememberDialog(const QDialog* dialog, int& x, int& y, bool& init);
