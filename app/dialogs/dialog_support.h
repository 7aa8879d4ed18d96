// What the small dialogs share: their OK and Cancel row, and the window position each dialog class
// remembers for the rest of the run. Their texts come from the product-wide table (app/strings/kv_texts.h).
#pragma once

#include <QString>

#include "app/strings/kv_texts.h"

class QDialog;
class QDialogButtonBox;
class QVBoxLayout;

// An OK and Cancel row at the foot of box that accepts and rejects the dialog; the button box it made.
QDialogButtonBox* NOkCancel(QDialog* dialog, QVBoxLayout* box);

// On show: to the remembered place once there is one, otherwise centred on the main window.
void NPlaceDialog(QDialog* dialog, int x, int y, bool init);
// On hide, after OK and Cancel alike.
void NRememberDialog(const QDialog* dialog, int& x, int& y, bool& init);
