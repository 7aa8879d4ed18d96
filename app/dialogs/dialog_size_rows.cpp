/*
 * Converts two size fields, each with its own unit, to pixel counts and back, and keeps them in
 * proportion while the constrain box is checked. Typing in a field stores that side's pixels in
 * curWidth or curHeight and then rewrites the other field from the initial ratio. A unit change
 * goes the other way and rewrites the field from the stored pixels, not from its old text. The
 * initial sizes are the base of both percent and ratio, so initResolution has to run before the
 * numbers mean anything.
 */
#include "app/dialogs/dialog_size_rows.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/strings/document_texts.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

// Larger input is clamped to this side length, not rejected.
constexpr int kMaxSide = 20000;

// The item order is the unit number that the switches below and the ratio methods test, so
// reordering the items changes what a field means.
QComboBox* UnitCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(
        {QStringLiteral("pixel"), QStringLiteral("%"), QStringLiteral("cm"), QStringLiteral("inch")});
    return combo;
}

// A whole number in the C locale; 0 when the text is not one.
int WholeNumber(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

// A real number in the C locale (QString's own conversion); 0 when the text is not one.
double RealNumber(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The other side's size for a proportional change. The product is formed in whole numbers before the
// one division, so a size that lies exactly halfway rounds up as it should (13 / 6 first, then × 27,
// lands just below 58.5).
double Proportional(int side, int otherBase, int sideBase)
{
    // The cast makes the product a double, so a large side times a large base cannot overflow int.
    return side * double(otherBase) / sideBase;
}

} // namespace

int NSizeFieldPixels(const QString& text, int unit, int base, int dpi)
{
    int64_t px = 0;
    switch (unit) {
    case 3:
        px = Inch2PixelI(RealNumber(text), dpi);
        break;
    case 2:
        px = Cm2PixelI(RealNumber(text), dpi);
        break;
    case 1:
        // Percent takes whole numbers, so "12.5" counts as 0. The 64-bit product is formed before
        // the division, which truncates: 50 % of 333 is 16650 / 100 = 166.
        px = int64_t(WholeNumber(text)) * base / 100;
        break;
    default:
        px = WholeNumber(text);
        break;
    }
    // Clamping in 64 bits comes before the narrowing to int; empty, zero and negative input all
    // end up as 1.
    return int(std::clamp<int64_t>(px, 1, kMaxSide));
}

QString NSizeFieldText(int unit, double px, int base, int dpi)
{
    switch (unit) {
    case 1:
        // Truncates, so 333 px of 1000 shows as 33, which reads back as 330. The base must not be
        // 0.
        return QString::number(int64_t(px) * 100 / base);
    case 2:
        return DialogSizeRows::getFloatStr(Pixel2Cm(px, dpi));
    case 3:
        return DialogSizeRows::getFloatStr(Pixel2Inch(px, dpi));
    default:
        return QString::number(int64_t(px));
    }
}

DialogSizeRows::DialogSizeRows(QWidget* parent, bool trackRewrites)
    : QDialog(parent), rows(new QVBoxLayout(this)), trackRewrites(trackRewrites)
{
    // The widget pointers are taken by reference, so one body fills the members of either row.
    auto row = [&](const QString& label, QLineEdit*& edit, QComboBox*& unit) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        unit = UnitCombo(this);
        r->addWidget(new QLabel(label, this));
        r->addWidget(edit);
        r->addWidget(unit);
        rows->addLayout(r);
    };
    row(Trans_StrReso(0), editWidth, comboWidthUnit);
    row(Trans_StrReso(1), editHeight, comboHeightUnit);
    auto* dpiRow = new QHBoxLayout;
    editDpi = new QLineEdit(this);
    dpiRow->addStretch();
    dpiRow->addWidget(editDpi);
    dpiRow->addWidget(new QLabel(QStringLiteral("dpi"), this));
    rows->addLayout(dpiRow);
    checkConstrain = new QCheckBox(Trans_StrReso(4), this);
    checkConstrain->setChecked(true);
    rows->addWidget(checkConstrain);
    setWindowTitle(Trans_StrReso(5));

    // The combos are already filled here, so the index change caused by adding their items reaches
    // no slot.
    connect(editWidth, &QLineEdit::textEdited, this, &DialogSizeRows::onEditWidth);
    connect(editHeight, &QLineEdit::textEdited, this, &DialogSizeRows::onEditHeight);
    connect(comboWidthUnit, &QComboBox::currentIndexChanged, this, &DialogSizeRows::onComboWidthUnit);
    connect(comboHeightUnit, &QComboBox::currentIndexChanged, this, &DialogSizeRows::onComboHeightUnit);
}

void DialogSizeRows::initResolution(int width, int height, int dpi)
{
    // Keeps both bases at 1 or more, since the percent text and the ratio divide by them. A
    // refused call changes nothing.
    if (width <= 0 || height <= 0) return;
    // The numbers are pixels and the unit combos are left alone, so both should stand at pixel, as
    // they do after construction.
    editWidth->setText(QString::number(width));
    editHeight->setText(QString::number(height));
    editDpi->setText(QString::number(dpi));
    initWidth = curWidth = width;
    initHeight = curHeight = height;
}

int DialogSizeRows::pixelsOf(const QLineEdit* edit, const QComboBox* unit, int base) const
{
    return NSizeFieldPixels(edit->text(), unit->currentIndex(), base, getDpi());
}

int DialogSizeRows::getWidth() const
{
    return pixelsOf(editWidth, comboWidthUnit, initWidth);
}

int DialogSizeRows::getHeight() const
{
    return pixelsOf(editHeight, comboHeightUnit, initHeight);
}

int DialogSizeRows::getDpi() const
{
    // Read afresh on each call: after a dpi edit, an unchanged cm or inch text stands for a
    // different number of pixels.
    return WholeNumber(editDpi->text());
}

void DialogSizeRows::setWidth(int v)
{
    // setText fires no textEdited, so neither curWidth nor the height follows, and the number is
    // read in whatever unit the row shows.
    editWidth->setText(QString::number(v));
}

void DialogSizeRows::setHeight(int v)
{
    editHeight->setText(QString::number(v));
}

void DialogSizeRows::setDpi(int v)
{
    editDpi->setText(QString::number(v));
}

QString DialogSizeRows::getFloatStr(double v)
{
    return QString::number(v, 'f', 2);
}

QString DialogSizeRows::textOf(int unit, double px, int base) const
{
    return NSizeFieldText(unit, px, base, getDpi());
}

void DialogSizeRows::onEditWidth(const QString&)
{
    curWidth = getWidth();
    if (checkConstrain->isChecked()) applyRatioToHeight();
}

void DialogSizeRows::onEditHeight(const QString&)
{
    curHeight = getHeight();
    if (checkConstrain->isChecked()) applyRatioToWidth();
}

// A program rewrite of a field is not an edit (setText does not fire textEdited).
void DialogSizeRows::applyRatioToHeight()
{
    const int w = getWidth();
    // Scales from the initial sizes, not the current ones, so rounding does not build up over
    // several edits. With 1000 × 500, a width of 333 gives 166.5, shown as 167 in pixels.
    const double x = Proportional(w, initHeight, initWidth);
    const int unit = comboHeightUnit->currentIndex();
    // In percent both sides share one figure: the text is copied if the width is in percent too,
    // otherwise it is worked out from the width against its own base.
    if (unit == 0)
        editHeight->setText(QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        editHeight->setText(comboWidthUnit->currentIndex() == 1 ? editWidth->text()
                                                                : textOf(1, w, initWidth));
    else
        editHeight->setText(textOf(unit, x, initHeight));
    // With 1000 × 500 and a typed width of 200 the height shows 100. Switching the height to
    // percent then gives 20 if the rewrite was tracked, and 100 if curHeight is still 500.
    if (trackRewrites) curHeight = getHeight();
}

void DialogSizeRows::applyRatioToWidth()
{
    const int h = getHeight();
    // Mirror of applyRatioToHeight; a change to one belongs in the other.
    const double x = Proportional(h, initWidth, initHeight);
    const int unit = comboWidthUnit->currentIndex();
    if (unit == 0)
        editWidth->setText(QString::number(int64_t(std::round(x))));
    else if (unit == 1)
        editWidth->setText(comboHeightUnit->currentIndex() == 1 ? editHeight->text()
                                                                : textOf(1, h, initHeight));
    else
        editWidth->setText(textOf(unit, x, initWidth));
    if (trackRewrites) curWidth = getWidth();
}

void DialogSizeRows::onComboWidthUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    // Starts from the stored pixels because the text is still in the old unit. Going from pixel to
    // percent and back thus restores 333, although the percent field showed 33.
    editWidth->setText(textOf(unit, curWidth, initWidth));
}

void DialogSizeRows::onComboHeightUnit(int unit)
{
    if (unit < 0 || unit > 3) return;
    editHeight->setText(textOf(unit, curHeight, initHeight));
}
