/*
 * Builds three option dialogs for exporting an animation, which share one frame-rate row and one
 * range of the text table. The constructors set their check boxes, loop count and bit rate from
 * static members, so those values outlive a single dialog, while the frame rate starts from the
 * row's own default.
 */
#include "app/export/animation_dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"

using vesk::CDovid;

bool DialogAGIF::gInfiniteLoop = true;
bool DialogAGIF::gTrans = false;
int DialogAGIF::gPosX = 0, DialogAGIF::gPosY = 0;
bool DialogAGIF::gPosInit = false;
bool DialogAPNG::gTrans = false;
bool DialogAPNG::gInfiniteLoop = true;
int DialogAPNG::gLoopCount = 1;
int DialogAPNG::gPosX = 0, DialogAPNG::gPosY = 0;
bool DialogAPNG::gPosInit = false;
// A row index, not a rate: 2 selects the entry "3", which getBps returns as 3000000.
int DialogMP4::gBps = 2;
int DialogMP4::gPosX = 0, DialogMP4::gPosY = 0;
bool DialogMP4::gPosInit = false;

namespace {

void NFamilyPolicy(QDialog* dialog)
{
    dialog->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

} // namespace

// Creates the combo box, so it must run before setFps or getFps, which use the pointer unchecked.
void CFpsRow::Build(QDialog* dialog, QVBoxLayout* box)
{
    auto* row = new QHBoxLayout;
    combo = new QComboBox(dialog);
    NSetTypedEditable(combo);
    combo->setMaxVisibleItems(20);
    for (const char* rate : {"60", "30", "24", "12", "10", "8", "6", "5", "4", "3", "2", "1"})
        combo->addItem(QString::fromLatin1(rate));
    // Row 3 is "12", the rate shown until setFps changes it.
    combo->setCurrentIndex(3);
    row->addWidget(combo);
    row->addWidget(new QLabel(QStringLiteral("fps"), dialog));
    box->addLayout(row);
}

void CFpsRow::setFps(int fps)
{
    combo->setCurrentText(QString::number(fps));
}

int CFpsRow::getFps() const
{
    bool ok = false;
    int fps = combo->currentText().toInt(&ok, 10);
    // Text that is no whole number gives 8, and the clamp then limits typed numbers: "12.5" gives
    // 8, "0" gives 1 and "500" gives 120.
    if (!ok) fps = 8;
    return std::clamp(fps, 1, 120);
}

DialogAGIF::DialogAGIF(QWidget* parent) : DialogOptionTpl(parent, QSize(240, 1))
{
    setWindowTitle(Str(2));
    auto* box = new QVBoxLayout(this);
    fps_.Build(this, box);
    checkInfinite = new QCheckBox(Str(3), this);
    checkInfinite->setChecked(gInfiniteLoop);
    box->addWidget(checkInfinite);
    checkTrans = new QCheckBox(Str(1), this);
    checkTrans->setChecked(gTrans);
    box->addWidget(checkTrans);
    NOkCancel(this, box);
    NFamilyPolicy(this);
}

QString DialogAGIF::Str(int n)
{
    return Trans_StrKV(2700 + n);
}

DialogAPNG::DialogAPNG(QWidget* parent) : DialogOptionTpl(parent, QSize(240, 1))
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    fps_.Build(this, box);
    checkTrans = new QCheckBox(Str(1), this);
    checkTrans->setChecked(gTrans);
    box->addWidget(checkTrans);
    checkInfinite = new QCheckBox(Str(3), this);
    checkInfinite->setChecked(gInfiniteLoop);
    box->addWidget(checkInfinite);
    auto* row = new QHBoxLayout;
    labelLoop = new QLabel(Str(4), this);
    spinLoop = new QSpinBox(this);
    // The range has to come before the value: a new QSpinBox allows 0 to 99 and would cut a stored
    // 100 to 99.
    spinLoop->setRange(1, 100);
    spinLoop->setValue(gLoopCount);
    row->addWidget(labelLoop);
    row->addWidget(spinLoop);
    box->addLayout(row);
    connect(checkInfinite, &QCheckBox::toggled, this, &DialogAPNG::onInfinite);
    // toggled fires only on a change, and the box was set before the connection was made, so the
    // starting state is applied by hand.
    onInfinite(checkInfinite->isChecked());
    NOkCancel(this, box);
    NFamilyPolicy(this);
}

QString DialogAPNG::Str(int n)
{
    return Trans_StrKV(2700 + n);
}

bool DialogAPNG::getTransparent() const
{
    return checkTrans->isChecked();
}

void DialogAPNG::onInfinite(bool infinite)
{
    // Disabling keeps the number in the spin box, so it is still there when infinite looping is
    // switched off again.
    labelLoop->setEnabled(!infinite);
    spinLoop->setEnabled(!infinite);
}

DialogMP4::DialogMP4(QWidget* parent) : DialogOptionTpl(parent, QSize(240, 1))
{
    setWindowTitle(Str(5));
    auto* box = new QVBoxLayout(this);
    fps_.Build(this, box);
    auto* row = new QHBoxLayout;
    comboBps = new QComboBox(this);
    for (int i = 1; i <= 10; ++i)
        comboBps->addItem(QString::number(i));
    // The clamp matches the ten rows added above; an index outside them would leave the combo box
    // without a selection.
    comboBps->setCurrentIndex(std::clamp(gBps, 0, 9));
    row->addWidget(comboBps);
    row->addWidget(new QLabel(Str(21), this));
    box->addLayout(row);
    NOkCancel(this, box);
    NFamilyPolicy(this);
}

QString DialogMP4::Str(int n)
{
    return Trans_StrKV(2700 + n);
}

int DialogMP4::getBps()
{
    // Reading the rate also stores the choice for the next dialog, which is why this getter is not
    // const.
    gBps = comboBps->currentIndex();
    return (gBps + 1) * 1000000;
}
