/*
 * Builds the option dialogs for converting an animated PNG and the three-way choice of what to do
 * with one. Both conversion dialogs share one set of rows, whose Build has to run first because it
 * creates the widgets that seconds() and accepts() dereference. OK ends in the overridden
 * accept(), which closes the dialog when the rows agree and otherwise leaves it open. The answers
 * stay in the widgets, to be read after closing; getBps() also stores its choice in a static that
 * the next MP4 dialog starts from.
 */
#include "app/export/apng_dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"

using vesk::CDovid;

int DialogConvertGif::gPosX = 0, DialogConvertGif::gPosY = 0;
bool DialogConvertGif::gPosInit = false;
// An index into the list of rates, not a rate: 2 selects the item "3", which getBps() turns into
// 3000000.
int DialogConvertMp4::gBps = 2;
int DialogConvertMp4::gPosX = 0, DialogConvertMp4::gPosY = 0;
bool DialogConvertMp4::gPosInit = false;
int DialogOpenApng::gPosX = 0, DialogOpenApng::gPosY = 0;
bool DialogOpenApng::gPosInit = false;

namespace {

// A combo box, its unit label and the space after them, in the proportions of the option rows.
void NUnitRow(QVBoxLayout* box, QComboBox* combo, QLabel* unit)
{
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 3);
    row->addWidget(unit, 1);
    row->addStretch(8);
    box->addLayout(row);
}

} // namespace

// The str argument is the calling dialog's own text function, asked for texts 1 and 2, so the rows
// need no knowledge of which dialog they sit in. The two information labels start empty. Every
// widget gets the dialog as parent, which therefore owns it.
void CApngShortRows::Build(QDialog* dialog, QVBoxLayout* box, QString (*str)(int))
{
    labelSource = new QLabel(dialog);
    labelLength = new QLabel(dialog);
    box->addWidget(labelSource);
    box->addWidget(labelLength);
    box->addSpacing(10);
    checkShort = new QCheckBox(str(1), dialog);
    checkShort->setChecked(true);
    box->addWidget(checkShort);
    comboSec = new QComboBox(dialog);
    NSetTypedEditable(comboSec);
    comboSec->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30"),
                        QStringLiteral("60")});
    // In an editable combo box this changes the text and leaves the current index at 0, so the
    // value has to be read with currentText(), as seconds() and accepts() do.
    comboSec->setCurrentText(QStringLiteral("10"));
    // Digits and one decimal point go in as typed: a number the box shows is the number read, and a
    // decimal one is refused on OK in words instead of having its point dropped.
    comboSec->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*([.,][0-9]*)?")), comboSec));
    NUnitRow(box, comboSec, new QLabel(str(2), dialog));
}

namespace {

// The box's text as a number of seconds (a point or a comma before the decimals); none for a text that
// is no number.
std::optional<double> TypedSeconds(const QString& text)
{
    QString t = text.trimmed();
    // Together with the C locale below, this reads "7,5" and "7.5" as the same number whatever the
    // user's locale is.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The validator lets an empty box or a lone point through; both end here as no number.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

int CApngShortRows::seconds() const
{
    const std::optional<double> v = TypedSeconds(comboSec->currentText());
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. "12" gives 12; "12.5" and an empty box give 0.
    return v && *v == std::floor(*v) && std::fabs(*v) <= double(INT_MAX) ? int(*v) : 0;
}

bool CApngShortRows::accepts(QWidget* dialog) const
{
    if (!checkShort->isChecked()) return true;
    const std::optional<double> v = TypedSeconds(comboSec->currentText());
    // Text that is no number passes, because seconds() reports it as 0. A value such as 7.5 goes
    // on to the warning.
    if (!v || *v == std::floor(*v)) return true;
    QMessageBox::warning(dialog, QString(), Trans_StrMain(939).arg(comboSec->currentText().trimmed()),
                         QMessageBox::Ok);
    comboSec->setFocus();
    comboSec->lineEdit()->selectAll();
    return false;
}

DialogConvertGif::DialogConvertGif(QWidget* parent) : DialogOptionTpl(parent, QSize(450, 100))
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    rows.Build(this, box, &DialogConvertGif::Str);
    // The clicked signal comes from the user and not from setChecked(), which is enough here: the
    // box starts checked and the seconds start enabled.
    connect(rows.checkShort, &QCheckBox::clicked, this, &DialogConvertGif::onCheckShort);
    NOkCancel(this, box);
    box->addStretch();
}

QString DialogConvertGif::Str(int n)
{
    return Trans_StrKV(3300 + n);
}

void DialogConvertGif::accept()
{
    // Returning without calling the base class is what keeps the dialog open after a refusal.
    if (rows.accepts(this)) QDialog::accept();
}

void DialogConvertGif::onCheckShort(bool on)
{
    rows.comboSec->setEnabled(on);
}

DialogConvertMp4::DialogConvertMp4(QWidget* parent) : DialogOptionTpl(parent, QSize(450, 100))
{
    setWindowTitle(Str(10));
    auto* box = new QVBoxLayout(this);
    rows.Build(this, box, &DialogConvertMp4::Str);
    connect(rows.checkShort, &QCheckBox::clicked, this, &DialogConvertMp4::onCheckShort);
    comboBps = new QComboBox(this);
    for (int i = 1; i <= 10; ++i)
        comboBps->addItem(QString::number(i));
    // The list has ten items, so the clamp to 0..9 keeps a stored index on an existing one.
    comboBps->setCurrentIndex(std::clamp(gBps, 0, 9));
    NUnitRow(box, comboBps, new QLabel(Trans_StrKV(2721), this));
    NOkCancel(this, box);
    box->addStretch();
}

QString DialogConvertMp4::Str(int n)
{
    // Same base number as the GIF dialog, so the shared rows show the same texts in both; the
    // title is number 10 here.
    return Trans_StrKV(3300 + n);
}

int DialogConvertMp4::getBps()
{
    // The choice is stored when it is read, not when the dialog closes. Index 4, shown as "5",
    // gives 5000000.
    gBps = comboBps->currentIndex();
    return (gBps + 1) * 1000000;
}

void DialogConvertMp4::accept()
{
    if (rows.accepts(this)) QDialog::accept();
}

void DialogConvertMp4::onCheckShort(bool on)
{
    rows.comboSec->setEnabled(on);
}

DialogOpenApng::DialogOpenApng(QWidget* parent) : DialogOptionTpl(parent, QSize(400, 50))
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    radioMp4 = new QRadioButton(Str(3), this);
    radioGif = new QRadioButton(Str(1), this);
    radioLoad = new QRadioButton(Str(2), this);
    // Radio buttons with the same parent exclude each other, so with one checked at the start
    // there is an answer whenever the dialog closes.
    radioMp4->setChecked(true);
    box->addWidget(radioMp4);
    box->addWidget(radioGif);
    box->addWidget(radioLoad);
    NOkCancel(this, box);
    box->addStretch();
}

QString DialogOpenApng::Str(int n)
{
    return Trans_StrKV(3400 + n);
}
