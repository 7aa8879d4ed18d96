/*
 * Builds the modal questions for border, expand, shrink, edge blur and paste, and hands their
 * answers to the engine commands. An Execute call makes a fresh dialog on the stack, runs it,
 * reads its widgets after exec returns, then refreshes the canvas and the main window. What
 * outlives the dialog sits in statics: constructors and showEvent read them, hideEvent writes
 * them. Hiding happens on Cancel as well as on OK, so an answer saved in hideEvent is kept even
 * when the question was cancelled; the border answer is instead saved after OK alone.
 */
#include "app/dialogs/dialog_select_choice.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_clipboard.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_fill.h"
#include "engine/document/dovid_control.h"
#include "engine/select/select_command.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

// Starting answers: on the boundary, 2 pixels wide, round. The type doubles as the index into the
// three-entry combo box, so it must stay within 0 to 2.
int gDialogBorderType = 2;
int gDialogBorderPixel = 2;
int gDialogBorderRound = 1;

int DialogBorder::gPosX = 0;
int DialogBorder::gPosY = 0;
bool DialogBorder::gPosInit = false;
int DialogSelectExpand::gValue = 1;
bool DialogSelectExpand::gRound = false;
int DialogSelectExpand::gPosX = 0;
int DialogSelectExpand::gPosY = 0;
bool DialogSelectExpand::gPosInit = false;
int DialogSelectGauss::gValue = 10;
int DialogSelectGauss::gPosX = 0;
int DialogSelectGauss::gPosY = 0;
bool DialogSelectGauss::gPosInit = false;
int DialogClipSelect::gDefault = 0;
int DialogClipSelect::gPosX = 0;
int DialogClipSelect::gPosY = 0;
bool DialogClipSelect::gPosInit = false;
int DialogSelectColor::gPosX = 0;
int DialogSelectColor::gPosY = 0;
bool DialogSelectColor::gPosInit = false;

namespace {

// Adds a row with a spin box and its unit label, and returns the spin box for the caller to keep.
// The dialog owns the widgets and the row layout passes to box, so nothing here needs deleting.
QSpinBox* NPixelRow(QDialog* dialog, QVBoxLayout* box, int max, int value)
{
    auto* row = new QHBoxLayout;
    auto* spin = new QSpinBox(dialog);
    // The range must come before the value: a new QSpinBox stops at 99, so a remembered 128 set
    // first would be cut to 99.
    spin->setRange(1, max);
    spin->setValue(value);
    row->addWidget(spin);
    row->addWidget(new QLabel("pixel", dialog));
    box->addLayout(row);
    return spin;
}

// Null without main services, without an active canvas widget, or when that widget holds no
// canvas; callers then leave before showing a dialog.
WidgetCanvas* NActiveCanvas()
{
    CMainServices* m = MainServices();
    WidgetCanvas* c = m ? m->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

void NAfterSelect(WidgetCanvas* c)
{
    c->onUpdateDirty();
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R);
}

} // namespace

void SetDialogBorderDefault(int type, int pixel, int round)
{
    gDialogBorderType = type;
    gDialogBorderPixel = pixel;
    gDialogBorderRound = round;
}

// ---- border

DialogBorder::DialogBorder(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    comboType = new QComboBox(this);
    // Item order carries the meaning: Str(1) lands at index 0 (inside), Str(3) at index 2
    // (boundary), and Execute passes the index on unchanged.
    comboType->addItems({Str(1), Str(2), Str(3)});
    comboType->setCurrentIndex(gDialogBorderType);
    box->addWidget(comboType);
    spinPixel = NPixelRow(this, box, 128, gDialogBorderPixel);
    checkRound = new QCheckBox(Trans_StrMain(150), this);
    checkRound->setChecked(gDialogBorderRound != 0);
    box->addWidget(checkRound);
    NOkCancel(this, box);
    setWindowTitle(Str(0));
    RemoveQuestion(this);
}

QString DialogBorder::Str(int id)
{
    return Trans_StrBorder(id);
}

void DialogBorder::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogBorder::hideEvent(QHideEvent* event)
{
    // Only the position is kept here; Execute stores the answer itself.
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogBorder::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    DialogBorder dialog(canvas->window());
    if (dialog.exec() != QDialog::Accepted) return;
    const int type = dialog.comboType->currentIndex();
    const int pixel = dialog.spinPixel->value();
    const bool round = dialog.checkRound->isChecked();
    // BeforeQtProgress and AfterQtProgress bracket the fill and the refresh, so an early return
    // added between them would have to call AfterQtProgress too.
    BeforeQtProgress();
    EventLayerFillBorder(canvas->Canvas()->Event(), AM()->Control()->Color(), type, pixel, round,
                         &QtProgress);
    SetDialogBorderDefault(type, pixel, round ? 1 : 0);
    canvas->onUpdateDirty();
    if (CMainServices* m = MainServices()) m->dovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI);
    AfterQtProgress();
}

// ---- expand and contract

DialogSelectExpand::DialogSelectExpand(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    spin = NPixelRow(this, box, 100, gValue);
    checkRound = new QCheckBox(Trans_StrMain(140), this);
    checkRound->setChecked(gRound);
    box->addWidget(checkRound);
    NOkCancel(this, box);
    RemoveQuestion(this);
}

void DialogSelectExpand::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    // With the number focused and selected, typing replaces it at once.
    spin->setFocus();
    spin->selectAll();
}

void DialogSelectExpand::hideEvent(QHideEvent* event)
{
    // Runs before exec returns, on Cancel too: enter 5 and cancel, and the next dialog opens with
    // 5.
    gValue = spin->value();
    gRound = checkRound->isChecked();
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogSelectExpand::Execute(int mode)
{
    WidgetCanvas* c = NActiveCanvas();
    if (!c) return;
    DialogSelectExpand dialog(c->window());
    if (mode == 0) dialog.setWindowTitle(Trans_StrMain(60));
    if (mode == 1) dialog.setWindowTitle(Trans_StrMain(61));
    // Any other mode shows the dialog untitled and stops here, though hideEvent has already stored
    // its values.
    if (dialog.exec() != QDialog::Accepted || (mode != 0 && mode != 1)) return;
    // Created after the dialog closes, so the wait cursor covers the command and the refresh but
    // not the question.
    CWaitCursorScope wait;
    const int pixels = dialog.spin->value();
    const bool round = dialog.checkRound->isChecked();
    if (mode == 0)
        EventSelectExtend(c->Canvas()->Event(), pixels, round, nullptr);
    else
        EventSelectShrink(c->Canvas()->Event(), pixels, round, nullptr);
    NAfterSelect(c);
}

// ---- edge blur

DialogSelectGauss::DialogSelectGauss(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    spin = NPixelRow(this, box, 100, gValue);
    NOkCancel(this, box);
    RemoveQuestion(this);
}

void DialogSelectGauss::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    spin->setFocus();
    spin->selectAll();
}

void DialogSelectGauss::hideEvent(QHideEvent* event)
{
    gValue = spin->value();
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogSelectGauss::Execute()
{
    WidgetCanvas* c = NActiveCanvas();
    if (!c) return;
    DialogSelectGauss dialog(c->window());
    dialog.setWindowTitle(Trans_StrMain(141));
    if (dialog.exec() != QDialog::Accepted) return;
    CWaitCursorScope wait;
    EventSelectGauss(c->Canvas()->Event(), dialog.spin->value(), nullptr);
    NAfterSelect(c);
}

// ---- clipboard choice

DialogClipSelect::DialogClipSelect(QWidget* parent) : QDialog(parent)
{
    auto* box = new QVBoxLayout(this);
    radioOwn = new QRadioButton(Str(1), this);
    radioSystem = new QRadioButton(Str(2), this);
    // Siblings under one parent, the two radio buttons exclude each other, so Type() needs to test
    // just one.
    radioOwn->setChecked(gDefault == 0);
    radioSystem->setChecked(gDefault == 1);
    box->addWidget(radioOwn);
    box->addWidget(radioSystem);
    NOkCancel(this, box);
    setWindowTitle(Str(0));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    RemoveQuestion(this);
}

QString DialogClipSelect::Str(int id)
{
    // The dialog's texts are consecutive: 3500 is the title, 3501 the own clipboard, 3502 the
    // system one.
    return Trans_StrKV(3500 + id);
}

int DialogClipSelect::Type() const
{
    return radioOwn->isChecked() ? 0 : 1;
}

QSize DialogClipSelect::sizeHint() const
{
    // Only the width matters; a height of 1 is less than the layout's minimum, which raises it to
    // fit the contents.
    return QSize(CDovid::MagInt(250), 1);
}

void DialogClipSelect::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    update();
}

void DialogClipSelect::hideEvent(QHideEvent* event)
{
    gDefault = Type();
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

// Asks only if both clipboards hold an image and the system data is not preferred; with one
// filled, it is taken silently. A cancelled question returns -1, the same as two empty clipboards,
// so callers cannot tell them apart.
int NChooseClipboard(QWidget* parent)
{
    VormelManager* m = AM();
    const bool own = m->HasClipboardOwn(), system = m->HasClipboardSystem();
    if (own && system) {
        if (m->Clipboard().SystemDataPreferred()) return 1;
        DialogClipSelect dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return -1;
        return dialog.Type();
    }
    if (own) return 0;
    if (system) return 1;
    return -1;
}

// ---- colour choice

DialogSelectColor::DialogSelectColor(QWidget* parent) : QDialog(parent)
{
    // Holds just the OK and Cancel buttons, so the position is all it remembers.
    auto* box = new QVBoxLayout(this);
    NOkCancel(this, box);
    setWindowTitle(Trans_StrShortcut(0));
    RemoveQuestion(this);
}

void DialogSelectColor::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogSelectColor::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
