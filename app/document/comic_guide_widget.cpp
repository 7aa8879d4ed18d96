/*
 * Holds a comic page as four lengths, each with its own unit, and turns them into canvas pixels, a
 * document guide or stored settings. Arrays indexed 0 to 3 tie together a size's edit, unit box,
 * remembered unit, pixel count and settings keys. Typing refreshes the pixel count from the text;
 * choosing a unit goes the other way and rewrites the text from the pixels. Signals that fire for
 * user input only drive those slots, so code that loads values has to update the remembered units
 * and pixels itself.
 */
#include "app/document/comic_guide_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "app/dialogs/dialog_support.h"
#include "app/document/new_standard.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/comic_guide.h"
#include "engine/base/comic_template.h"
#include "engine/base/dovid.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

// Six significant digits, trailing zeros dropped: 18.20001 becomes 18.2, and 1234567 turns into
// 1.23457e+06.
QString Number6(double v)
{
    return QString::number(v, 'g', 6);
}

// A field's number; no number reads as 0.
double Number(const QLineEdit* edit)
{
    return edit->text().toDouble();
}

const QString kKeyDpi = QStringLiteral("newDialog/comicDpi");
const QString kKeyTemplate = QStringLiteral("newDialog/comicTemplate2");
const QString kKeyBleed = QStringLiteral("newDialog/comicNuritashi");
const QString kKeyFrame = QStringLiteral("newDialog/comicFrameWidth");
const QString kKeySize[4] = {
    QStringLiteral("newDialog/comicOuterWidth"), QStringLiteral("newDialog/comicOuterHeight"),
    QStringLiteral("newDialog/comicInnerWidth"), QStringLiteral("newDialog/comicInnerHeight")};
const QString kKeyUnit[4] = {
    QStringLiteral("newDialog/comicOuterWidthUnit"), QStringLiteral("newDialog/comicOuterHeightUnit"),
    QStringLiteral("newDialog/comicInnerWidthUnit"), QStringLiteral("newDialog/comicInnerHeightUnit")};

} // namespace

// Builds the rows first, computes the pixel counts, and connects the slots last, so none of the
// default texts and indexes set during construction reaches a slot.
WidgetComicGuide::WidgetComicGuide(QWidget* parent) : QWidget(parent)
{
    mValidator = new QDoubleValidator(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto numberEdit = [this](const char* text) {
        auto* edit = new QLineEdit(QString::fromLatin1(text), this);
        edit->setValidator(mValidator);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        return edit;
    };
    // A fixed unit shown as a disabled combo: bleed and spine are entered in millimetres and
    // divided by 10 wherever centimetres are needed.
    auto mmBox = [this]() {
        auto* box = new QComboBox(this);
        box->addItem(QStringLiteral("mm"));
        box->setEnabled(false);
        return box;
    };

    auto* h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(21), this));
    dpiCombo = new QComboBox(this);
    NSetTypedEditable(dpiCombo);
    dpiCombo->addItems({QStringLiteral("300"), QStringLiteral("350"), QStringLiteral("600")});
    dpiCombo->setEditText(QStringLiteral("600"));
    h->addWidget(dpiCombo);
    h->addWidget(new QLabel(QStringLiteral("dpi"), this));
    layout->addLayout(h);

    h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(15), this), 1);
    templateCombo = new QComboBox(this);
    // The positions matter: onTemplateSelect switches on them, updateControl enables the frame
    // width for 5 and 6, and the settings store the bare index. Inserting an entry would shift the
    // meaning of saved indexes.
    templateCombo->addItems({QString(), QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B4"),
                             QStringLiteral("B5"), Str(18), Str(26)});
    h->addWidget(templateCombo, 2);
    layout->addLayout(h);

    auto sizeGroup = [&](int title, QLineEdit*& w, QComboBox*& wu, QLineEdit*& hh, QComboBox*& hu,
                         const char* wt, const char* ht) {
        auto* group = new QGroupBox(Str(title), this);
        auto* v = new QVBoxLayout(group);
        auto addRow = [&](int label, QLineEdit*& edit, QComboBox*& unit, const char* text) {
            auto* r = new QHBoxLayout();
            r->addWidget(new QLabel(Str(label), group));
            edit = numberEdit(text);
            r->addWidget(edit);
            unit = new QComboBox(this);
            WidgetNewStandard::initUnit(unit);
            // Index 1 is centimetres and matches the initial 1 in mUnit; the two must start equal,
            // since unitChosen compares against mUnit.
            unit->setCurrentIndex(1);
            r->addWidget(unit);
            v->addLayout(r);
        };
        addRow(0, w, wu, wt);
        addRow(1, hh, hu, ht);
        layout->addWidget(group);
    };
    sizeGroup(12, outerWidthEdit, outerWidthUnit, outerHeightEdit, outerHeightUnit, "20", "30");
    sizeGroup(13, innerWidthEdit, innerWidthUnit, innerHeightEdit, innerHeightUnit, "15", "20");

    h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(14), this));
    bleedEdit = numberEdit("3");
    h->addWidget(bleedEdit);
    h->addWidget(mmBox());
    layout->addLayout(h);

    h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(28), this));
    frameWidthSpin = new QSpinBox(this);
    frameWidthSpin->setRange(1, 100);
    frameWidthSpin->setValue(16);
    h->addWidget(frameWidthSpin);
    h->addWidget(new QLabel(QStringLiteral("px"), this));
    frameCaption = new QLabel(QStringLiteral("xxx"), this);
    h->addWidget(frameCaption);
    layout->addLayout(h);

    h = new QHBoxLayout();
    h->addWidget(new QLabel(QString(), this));
    spreadCheck = new QCheckBox(Str(27), this);
    h->addWidget(spreadCheck);
    layout->addLayout(h);

    h = new QHBoxLayout();
    h->addWidget(new QLabel(Str(30), this));
    spineEdit = numberEdit("0");
    spineEdit->setEnabled(false);
    h->addWidget(spineEdit);
    h->addWidget(mmBox());
    layout->addLayout(h);

    const int dpi = getDpi();
    for (int i = 0; i < 4; ++i)
        mPixel[i] = Cm2PixelI(Number(field(i)), dpi);

    connect(spreadCheck, &QCheckBox::toggled, spineEdit, &QLineEdit::setEnabled);
    connect(templateCombo, &QComboBox::currentIndexChanged, this, &WidgetComicGuide::onTemplateSelect);
    connect(dpiCombo, &QComboBox::editTextChanged, this, &WidgetComicGuide::onDpi);
    // textEdited is sent for typing but not for setText. With textChanged, filling in a template's
    // sizes would call onWidthKeyUp and clear the very template just chosen.
    connect(outerWidthEdit, &QLineEdit::textEdited, this, &WidgetComicGuide::onWidthKeyUp);
    connect(outerHeightEdit, &QLineEdit::textEdited, this, &WidgetComicGuide::onHeightKeyUp);
    // activated reports user choices only, even of the current entry; code that sets an index has
    // to update mUnit as well.
    connect(outerWidthUnit, &QComboBox::activated, this, &WidgetComicGuide::onUnitXChanged);
    connect(outerHeightUnit, &QComboBox::activated, this, &WidgetComicGuide::onUnitYChanged);
    connect(innerWidthEdit, &QLineEdit::textEdited, this, &WidgetComicGuide::onWidthKeyUp2);
    connect(innerHeightEdit, &QLineEdit::textEdited, this, &WidgetComicGuide::onHeightKeyUp2);
    connect(innerWidthUnit, &QComboBox::activated, this, &WidgetComicGuide::onUnitXChanged2);
    connect(innerHeightUnit, &QComboBox::activated, this, &WidgetComicGuide::onUnitYChanged2);
    // clicked, unlike toggled, ignores setChecked. Otherwise the four-panel templates, which
    // untick the box in onTemplateSelect, would be reset to blank by onCheckSpread.
    connect(spreadCheck, &QCheckBox::clicked, this, &WidgetComicGuide::onCheckSpread);
    connect(spineEdit, &QLineEdit::textEdited, this, &WidgetComicGuide::onKeyUp);
    connect(frameWidthSpin, &QSpinBox::valueChanged, this, &WidgetComicGuide::onSpin);

    updateControl();
}

QString WidgetComicGuide::Str(int id)
{
    return Trans_StrNew(id);
}

// The order 0 to 3 is shared with unitBox, mPixel, mUnit and the key arrays; i must stay in that
// range.
QLineEdit* WidgetComicGuide::field(int i) const
{
    QLineEdit* const fields[4] = {outerWidthEdit, outerHeightEdit, innerWidthEdit, innerHeightEdit};
    return fields[i];
}

QComboBox* WidgetComicGuide::unitBox(int i) const
{
    QComboBox* const boxes[4] = {outerWidthUnit, outerHeightUnit, innerWidthUnit, innerHeightUnit};
    return boxes[i];
}

// Text that is no whole number, such as an empty box or 350.5, counts as 0 and is raised to 1;
// 5000 comes down to 2400. Conversions thus get a resolution above zero.
int WidgetComicGuide::getDpi() const
{
    bool ok = false;
    int v = dpiCombo->currentText().toInt(&ok, 10);
    if (!ok) v = 0;
    return v < 1 ? 1 : v > 2400 ? 2400 : v;
}

// Takes the side in pixels by its unit, doubles it and adds the spine for a spread, then adds the
// bleed on both ends. The default 20 cm at 600 dpi with 3 mm bleed gives 4724.41 + 141.73, so
// 4866; as a spread with a 10 mm spine it is 9448.82 + 236.22 + 141.73, so 9827.
int WidgetComicGuide::canvasLength(QLineEdit* edit, QComboBox* unit, bool withSpine) const
{
    const int dpi = getDpi();
    const double n = Number(edit);
    // Centimetres are the fallback for every index but 0 and 2, a box without a selection (-1)
    // included.
    double w = Cm2Pixel(n, dpi);
    if (unit->currentIndex() == 2)
        w = Inch2Pixel(n, dpi);
    else if (unit->currentIndex() == 0)
        w = std::trunc(n);
    if (withSpine && spreadCheck->isChecked()) w = 2 * w + Cm2Pixel(Number(spineEdit), dpi) / 10;
    // Added after the doubling, so a spread gets bleed at its two outer edges and none at the
    // fold.
    w += 2 * Cm2Pixel(Number(bleedEdit), dpi) / 10;
    // The fields take any number, exponents and negatives too: clamp before the int conversion.
    if (!(w >= 0)) w = 0;
    if (w > kMaxCanvas) w = kMaxCanvas;
    return NRoundHalfAway(w);
}

int WidgetComicGuide::getWidthPx() const
{
    return canvasLength(outerWidthEdit, outerWidthUnit, true);
}

int WidgetComicGuide::getHeightPx() const
{
    return canvasLength(outerHeightEdit, outerHeightUnit, false);
}

void WidgetComicGuide::updateOuterInner()
{
    const int dpi = getDpi();
    for (int i = 0; i < 4; ++i)
        WidgetNewStandard::getPixel(mPixel[i], dpi, mUnit[i], field(i));
}

void WidgetComicGuide::updateControl()
{
    const int t = templateCombo->currentIndex();
    const bool yonkoma = t == 5 || t == 6;
    frameWidthSpin->setEnabled(yonkoma);
    frameCaption->setEnabled(yonkoma);
    updateCaption();
}

// Shows the frame width on paper: 16 px at 600 dpi is about 0.68 mm.
void WidgetComicGuide::updateCaption()
{
    const double mm = Pixel2Cm(frameWidthSpin->value(), getDpi()) * 10;
    frameCaption->setText(QString::number(mm, 'f', 2) + QStringLiteral(" mm"));
}

// Overwrites sizes, units and bleed with the template's values. Index 0 stops after updateControl,
// so clearing the template leaves what the user typed.
void WidgetComicGuide::onTemplateSelect(int index)
{
    const int dpi = getDpi();
    updateControl();
    if (index == 0) return;
    if (index >= 1 && index <= 6) {
        TComicTemplate t;
        switch (index) {
        case 1:
            t.SetA4();
            break;
        case 2:
            t.SetA5();
            break;
        case 4:
            t.SetB5();
            break;
        // Covers 3, 5 and 6: the four-panel templates use the B4 sizes.
        default:
            t.SetB4();
            break;
        }
        const double sizes[4] = {t.outerWidth, t.outerHeight, t.innerWidth, t.innerHeight};
        for (int i = 0; i < 4; ++i) {
            field(i)->setText(Number6(sizes[i]));
            mPixel[i] = Cm2PixelI(sizes[i], dpi);
        }
        if (index == 5 || index == 6) spreadCheck->setChecked(false);
        for (int i = 0; i < 4; ++i) {
            unitBox(i)->setCurrentIndex(1);
            // activated stays silent for setCurrentIndex, so the remembered unit is set by hand; a
            // stale one would make the getPixel calls below read centimetres in the old unit.
            mUnit[i] = 1;
        }
    }
    bleedEdit->setText(QStringLiteral("5"));
    for (int i = 0; i < 4; ++i)
        WidgetNewStandard::getPixel(mPixel[i], dpi, mUnit[i], field(i));
}

void WidgetComicGuide::onDpi(const QString&)
{
    updateCaption();
    // The pixel values follow the new resolution at once, so that a unit chosen next converts from them.
    updateOuterInner();
}

// A typed finish size is no longer the template's, so the choice goes blank. If that changes the
// index, onTemplateSelect runs with 0 and returns before touching the sizes.
void WidgetComicGuide::onWidthKeyUp()
{
    WidgetNewStandard::getPixel(mPixel[0], getDpi(), mUnit[0], outerWidthEdit);
    templateCombo->setCurrentIndex(0);
}

void WidgetComicGuide::onHeightKeyUp()
{
    WidgetNewStandard::getPixel(mPixel[1], getDpi(), mUnit[1], outerHeightEdit);
    templateCombo->setCurrentIndex(0);
}

// Inner sizes, unlike the outer ones, can be edited while the template stays selected.
void WidgetComicGuide::onWidthKeyUp2()
{
    WidgetNewStandard::getPixel(mPixel[2], getDpi(), mUnit[2], innerWidthEdit);
}

void WidgetComicGuide::onHeightKeyUp2()
{
    WidgetNewStandard::getPixel(mPixel[3], getDpi(), mUnit[3], innerHeightEdit);
}

// Rewrites the text of size i from its pixel count in the new unit. Choosing the current unit
// again returns early; otherwise the typed number would be replaced by one rebuilt from whole
// pixels.
void WidgetComicGuide::unitChosen(int i, int unit)
{
    if (unit == mUnit[i]) return;
    WidgetNewStandard::unitChange(mPixel[i], getDpi(), unit, field(i));
    mUnit[i] = unit;
}

void WidgetComicGuide::onUnitXChanged(int unit)
{
    unitChosen(0, unit);
}

void WidgetComicGuide::onUnitYChanged(int unit)
{
    unitChosen(1, unit);
}

void WidgetComicGuide::onUnitXChanged2(int unit)
{
    unitChosen(2, unit);
}

void WidgetComicGuide::onUnitYChanged2(int unit)
{
    unitChosen(3, unit);
}

// Ticking or unticking by hand clears a four-panel template; onTemplateSelect then gets 0 and
// leaves the box as clicked.
void WidgetComicGuide::onCheckSpread()
{
    if (templateCombo->currentIndex() == 5) templateCombo->setCurrentIndex(0);
    if (templateCombo->currentIndex() == 6) templateCombo->setCurrentIndex(0);
    if (spreadCheck->isChecked()) {
        spineEdit->setText(QStringLiteral("0"));
        spineEdit->setEnabled(true);
    } else {
        spineEdit->setText(QString());
        spineEdit->setEnabled(false);
    }
}

void WidgetComicGuide::onKeyUp(const QString&) {}

void WidgetComicGuide::onSpin(int)
{
    updateCaption();
}

// Loads a guide that is in use and otherwise leaves the widget as it was. Template and frame width
// are not part of the exchange.
void WidgetComicGuide::Init(const CDovidComicGuide& guide)
{
    if (!guide.inUse) return;
    const double sizes[4] = {guide.outerWidth, guide.outerHeight, guide.innerWidth, guide.innerHeight};
    const int units[4] = {guide.outerWidthUnit, guide.outerHeightUnit, guide.innerWidthUnit,
                          guide.innerHeightUnit};
    for (int i = 0; i < 4; ++i)
        field(i)->setText(Number6(sizes[i]));
    for (int i = 0; i < 4; ++i)
        unitBox(i)->setCurrentIndex(units[i]);
    for (int i = 0; i < 4; ++i) {
        // Uses guide.dpi because the combo still shows the former resolution. mUnit has to be
        // filled before setEditText below, since a changed text runs onDpi, which recomputes the
        // pixels in the remembered units.
        WidgetNewStandard::getPixel(mPixel[i], guide.dpi, units[i], field(i));
        mUnit[i] = units[i];
    }
    // The guide keeps bleed and spine in centimetres, the edits in millimetres: 0.3 becomes 3.
    bleedEdit->setText(Number6(guide.bleed * 10));
    dpiCombo->setEditText(QString::number(guide.dpi));
    spreadCheck->setChecked(guide.spread);
    spineEdit->setText(guide.spread ? Number6(guide.spineWidth * 10) : QStringLiteral("0"));
}

// Sizes go out as typed with their unit index, without conversion to pixels; the resolution is the
// clamped one.
void WidgetComicGuide::GetParams(CDovidComicGuide& guide) const
{
    guide.dpi = getDpi();
    guide.outerWidth = Number(outerWidthEdit);
    guide.outerHeight = Number(outerHeightEdit);
    guide.outerWidthUnit = outerWidthUnit->currentIndex();
    guide.outerHeightUnit = outerHeightUnit->currentIndex();
    guide.innerWidth = Number(innerWidthEdit);
    guide.innerHeight = Number(innerHeightEdit);
    guide.innerWidthUnit = innerWidthUnit->currentIndex();
    guide.innerHeightUnit = innerHeightUnit->currentIndex();
    guide.bleed = Number(bleedEdit) / 10;
    guide.spread = spreadCheck->isChecked();
    guide.spineWidth = Number(spineEdit) / 10;
    guide.visible = true;
    guide.inUse = true;
}

// Order counts: a stored template runs onTemplateSelect, which writes sizes, units and bleed, so
// the stored values of those must follow it. Missing keys keep what is there. The pixel counts are
// not recomputed for the loaded texts, so updateOuterInner has to come next.
void WidgetComicGuide::OpenSettings(QSettings* s)
{
    if (!s) return;
    if (s->contains(kKeyDpi)) dpiCombo->lineEdit()->setText(s->value(kKeyDpi).toString());
    if (s->contains(kKeyTemplate)) templateCombo->setCurrentIndex(s->value(kKeyTemplate).toInt());
    if (s->contains(kKeyBleed)) bleedEdit->setText(s->value(kKeyBleed).toString());
    if (s->contains(kKeyFrame)) frameWidthSpin->setValue(s->value(kKeyFrame).toInt());
    for (int i = 0; i < 4; ++i)
        if (s->contains(kKeySize[i])) field(i)->setText(s->value(kKeySize[i]).toString());
    for (int i = 0; i < 4; ++i)
        if (s->contains(kKeyUnit[i])) {
            const int u = s->value(kKeyUnit[i]).toInt();
            unitBox(i)->setCurrentIndex(u);
            mUnit[i] = u;
        }
}

void WidgetComicGuide::SaveSettings(QSettings* s) const
{
    if (!s) return;
    s->setValue(kKeyDpi, dpiCombo->currentText());
    s->setValue(kKeyTemplate, templateCombo->currentIndex());
    s->setValue(kKeyBleed, bleedEdit->text());
    s->setValue(kKeyFrame, frameWidthSpin->value());
    for (int i = 0; i < 4; ++i)
        s->setValue(kKeySize[i], field(i)->text());
    for (int i = 0; i < 4; ++i)
        s->setValue(kKeyUnit[i], unitBox(i)->currentIndex());
}

int DialogComicGuide::gPosX = 0;
int DialogComicGuide::gPosY = 0;
bool DialogComicGuide::gPosInit = false;

DialogComicGuide::DialogComicGuide(QWidget* parent) : QDialog(parent)
{
    RemoveQuestion(this);
    auto* layout = new QVBoxLayout(this);
    widget = new WidgetComicGuide(this);
    layout->addWidget(widget);
    auto* h = new QHBoxLayout();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    h->addWidget(buttons);
    layout->addLayout(h);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    setWindowTitle(Str(25));
}

QString DialogComicGuide::Str(int id)
{
    return Trans_StrNew(id);
}

QSize DialogComicGuide::sizeHint() const
{
    // The height of 1 is only nominal: the layout's minimum size keeps the dialog tall enough for
    // its rows.
    return QSize(CDovid::MagInt(280), 1);
}

void DialogComicGuide::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

// Hiding covers OK, Cancel and closing alike, so the position is noted on each way out.
void DialogComicGuide::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
