/*
 * Takes an opacity as a percentage and hands it back on the 0 to 255 scale. The constructor fills
 * the field from gAlpha100; getAlpha parses the field, stores the clamped percentage there and
 * converts it, so calling it after Cancel would change the remembered value. The window's place
 * passes from one showing to the next through the position statics.
 */
#include "app/dialogs/dialog_layer_opacity.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"
#include "vesk/core/numbers.h"

using vesk::CDovid;

int DialogLayerOpacity::gAlpha100 = 66;
int DialogLayerOpacity::gPosX = 0;
int DialogLayerOpacity::gPosY = 0;
bool DialogLayerOpacity::gPosInit = false;

DialogLayerOpacity::DialogLayerOpacity(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(2900));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Trans_StrKV(2901), this));
    edit = new QLineEdit(QString::number(gAlpha100), this);
    row->addWidget(edit);
    row->addWidget(new QLabel("%", this));
    box->addLayout(row);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Lets typing start without a click in the field.
    edit->setFocus(Qt::OtherFocusReason);
}

QSize DialogLayerOpacity::sizeHint() const
{
    return QSize(CDovid::MagInt(250), 1);
}

int DialogLayerOpacity::getAlpha()
{
    bool ok = false;
    const int p = edit->text().toInt(&ok, 10);
    // For example, 150 is stored as 100, -5 as 0 and an empty field as 0.
    gAlpha100 = std::clamp(ok ? p : 0, 0, 100);
    return vesk::ToAlpha255(gAlpha100);
}

void DialogLayerOpacity::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogLayerOpacity::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
