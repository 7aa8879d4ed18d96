#include "app/dialogs/dialog_lapse.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>

#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"

bool DialogLapse::gAlways = false;
bool DialogLapse::gMirror = false;
bool DialogLapse::gSelect = false;
bool DialogLapse::gDraft = true;

QString DialogLapse::Str(int n)
{
    return Trans_StrKV(4400 + n);
}

DialogLapse::DialogLapse(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    checkMirror = new QCheckBox(Str(1), this);
    checkSelect = new QCheckBox(Str(2), this);
    checkDraft = new QCheckBox(Str(3), this);
    checkMirror->setChecked(gMirror);
    checkSelect->setChecked(gSelect);
    checkDraft->setChecked(gDraft);
    box->addWidget(checkMirror);
    box->addWidget(checkSelect);
    box->addWidget(checkDraft);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    box->addStretch();
}

void DialogLapse::GetSettings()
{
    gMirror = checkMirror->isChecked();
    gSelect = checkSelect->isChecked();
    gDraft = checkDraft->isChecked();
}
