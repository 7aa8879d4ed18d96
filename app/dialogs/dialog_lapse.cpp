/*
 * Asks for three recording options with check boxes and gives the management command a window with
 * OK and Cancel. The constructor loads the boxes from the process-wide statics, and whoever runs
 * the dialog must call GetSettings after an accepted result, since closing it stores nothing but
 * its place. Both dialogs take up their place in showEvent and record it in hideEvent, with
 * separate statics for each. The two panels supply an empty vertical layout and a size hint.
 */
#include "app/dialogs/dialog_lapse.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"

using namespace vesk;

// The constructor and GetSettings leave gAlways alone; the three flags below it are the ones
// behind the check boxes.
bool DialogLapse::gAlways = false;
bool DialogLapse::gMirror = false;
bool DialogLapse::gSelect = false;
bool DialogLapse::gDraft = true;
int DialogLapse::gPosX = 0;
int DialogLapse::gPosY = 0;
bool DialogLapse::gPosInit = false;
int DialogLapseManager::gPosX = 0;
int DialogLapseManager::gPosY = 0;
bool DialogLapseManager::gPosInit = false;

namespace {

// An OK and Cancel row, then a stretch below it.
void ButtonRow(QDialog* dialog, QVBoxLayout* box)
{
    auto* row = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    row->addWidget(buttons);
    box->addLayout(row);
    // The stretch takes the spare height, so the controls stay together at the top of a taller
    // window.
    box->addStretch();
}

QSize LapseHint()
{
    return QSize(CDovid::MagInt(450), CDovid::MagInt(100));
}

QSize PanelHint()
{
    return QSize(CDovid::MagInt(300), CDovid::MagInt(160));
}

} // namespace

QString DialogLapse::Str(int n)
{
    // The captions are consecutive entries from 4400: n = 0 is the window title, 1 to 3 the check
    // boxes.
    return Trans_StrKV(4400 + n);
}

DialogLapse::DialogLapse(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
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
    ButtonRow(this, box);
}

void DialogLapse::GetSettings()
{
    // Reads the widgets directly, so it must run while the dialog still exists; the next
    // DialogLapse opens with these values.
    gMirror = checkMirror->isChecked();
    gSelect = checkSelect->isChecked();
    gDraft = checkDraft->isChecked();
}

QSize DialogLapse::sizeHint() const
{
    return LapseHint();
}

void DialogLapse::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogLapse::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

DialogLapseManager::DialogLapseManager(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    setWindowTitle(DialogLapse::Str(0));
    ButtonRow(this, new QVBoxLayout(this));
}

QSize DialogLapseManager::sizeHint() const
{
    return LapseHint();
}

void DialogLapseManager::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogLapseManager::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

WidgetLapseFiles::WidgetLapseFiles(QWidget* parent) : QWidget(parent)
{
    // Constructing the layout with this installs it and gives the widget ownership, so the pointer
    // need not be kept.
    new QVBoxLayout(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WidgetLapseFiles::sizeHint() const
{
    return PanelHint();
}

// The empty bodies keep the QWidget handlers from running.
void WidgetLapseFiles::enterEvent(QEnterEvent*) {}
void WidgetLapseFiles::leaveEvent(QEvent*) {}
void WidgetLapseFiles::showEvent(QShowEvent*) {}
void WidgetLapseFiles::hideEvent(QHideEvent*) {}

WidgetLapsePreview::WidgetLapsePreview(QWidget* parent) : QWidget(parent)
{
    new QVBoxLayout(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WidgetLapsePreview::sizeHint() const
{
    return PanelHint();
}

void WidgetLapsePreview::enterEvent(QEnterEvent*) {}
void WidgetLapsePreview::leaveEvent(QEvent*) {}
void WidgetLapsePreview::showEvent(QShowEvent*) {}
void WidgetLapsePreview::hideEvent(QHideEvent*) {}
