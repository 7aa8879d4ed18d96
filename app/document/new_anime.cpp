/*
 * Shows the fields of the animation tab and keeps a pixel count for each side in step with what is
 * typed. Typing a size or changing the dpi turns text into pixels through getPixel, and choosing a
 * unit turns pixels into text through unitChange. The size and unit slots hang on signals sent for
 * user actions only, whereas a dpi change made by code also runs its slot. A caller filling the
 * tab therefore sets the sizes first, while the units are still pixels, then the dpi, and the
 * units last.
 */
#include "app/document/new_anime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_onion_play.h"
#include "app/document/new_standard.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/widgets/small_widgets.h"

namespace {

// A base-10 integer clamped to lo..hi; no number, or one past the int range, counts as 0.
int ClampedInt(const QString& text, int lo, int hi)
{
    bool ok = false;
    int v = text.toInt(&ok, 10);
    // With the limits 1 and 2400, an empty dpi field thus ends as 1, and 3000 as 2400.
    if (!ok) v = 0;
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

WidgetNewAnime::WidgetNewAnime(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    auto row = [layout]() {
        auto* h = new QHBoxLayout();
        layout->addLayout(h);
        return h;
    };
    auto sizeRow = [&](int label, QLineEdit*& edit, QComboBox*& unit, const char* text) {
        QHBoxLayout* h = row();
        h->addWidget(new QLabel(Str(label), this));
        edit = new QLineEdit(QString::fromLatin1(text), this);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        vesk::SetNumberValidator(edit, this);
        h->addWidget(edit);
        unit = new QComboBox(this);
        WidgetNewStandard::initUnit(unit);
        h->addWidget(unit);
    };
    sizeRow(0, widthEdit, widthUnitCombo, "1600");
    sizeRow(1, heightEdit, heightUnitCombo, "1200");

    QHBoxLayout* h = row();
    h->addStretch();
    exchangeButton = new QPushButton(Str(9), this);
    h->addWidget(exchangeButton);

    h = row();
    h->addWidget(new QLabel(Str(21), this));
    dpiCombo = new QComboBox(this);
    NSetTypedEditable(dpiCombo);
    dpiCombo->addItems({QStringLiteral("350"), QStringLiteral("600")});
    dpiCombo->setEditText(QStringLiteral("350"));
    h->addWidget(dpiCombo);
    h->addWidget(new QLabel(QStringLiteral("dpi"), this));

    h = row();
    h->addWidget(new QLabel(Str(22), this));
    bgCombo = new QComboBox(this);
    bgCombo->addItems({Str(23), Str(29)});
    h->addWidget(bgCombo);

    h = row();
    h->addWidget(new QLabel(Str(62), this));
    frameCombo = new QComboBox(this);
    NSetTypedEditable(frameCombo);
    for (const char* n : {"8", "12", "24", "30", "36", "48", "60"})
        frameCombo->addItem(QString::fromLatin1(n));
    frameCombo->setCurrentIndex(0);
    h->addWidget(frameCombo);

    h = row();
    h->addStretch();
    folderCheck = new QCheckBox(Str(61), this);
    folderCheck->setChecked(true);
    h->addWidget(folderCheck);

    h = row();
    h->addWidget(new QLabel(Str(64), this));
    fpsCombo = new QComboBox(this);
    DialogOnionPlay::SetFpsCombo(fpsCombo);
    h->addWidget(fpsCombo);
    h->addWidget(new QLabel(QStringLiteral("fps"), this));
    layout->addStretch();

    // Connected after the widgets exist and have their defaults, so that the dpi text set above
    // can't run onDpiChanged, which reads both size fields.
    connect(widthEdit, &QLineEdit::textEdited, this, &WidgetNewAnime::onWidthKeyUp);
    connect(heightEdit, &QLineEdit::textEdited, this, &WidgetNewAnime::onHeightKeyUp);
    connect(widthUnitCombo, &QComboBox::activated, this, &WidgetNewAnime::onUnitXChanged);
    connect(heightUnitCombo, &QComboBox::activated, this, &WidgetNewAnime::onUnitYChanged);
    connect(dpiCombo, &QComboBox::editTextChanged, this, &WidgetNewAnime::onDpiChanged);
    connect(dpiCombo, &QComboBox::activated, this, &WidgetNewAnime::onDpiChanged2);
    connect(exchangeButton, &QPushButton::pressed, this, &WidgetNewAnime::onExchange);
}

QString WidgetNewAnime::Str(int id)
{
    return Trans_StrNew(id);
}

int WidgetNewAnime::getWidthUnit() const
{
    return widthUnitCombo->currentIndex();
}

int WidgetNewAnime::getHeightUnit() const
{
    return heightUnitCombo->currentIndex();
}

int WidgetNewAnime::getDpi() const
{
    return ClampedInt(dpiCombo->currentText(), 1, 2400);
}

// A typed count is clamped on reading, so the combo may show 500 while 180 is used.
int WidgetNewAnime::getFrameNum() const
{
    return ClampedInt(frameCombo->currentText(), 1, kMaxFrames);
}

int WidgetNewAnime::getFps() const
{
    return DialogOnionPlay::GetFps(fpsCombo->currentIndex());
}

bool WidgetNewAnime::getCreateFolder() const
{
    return folderCheck->isChecked();
}

int WidgetNewAnime::getBgIndex() const
{
    return bgCombo->currentIndex();
}

void WidgetNewAnime::setBgIndex(int index)
{
    bgCombo->setCurrentIndex(index);
}

// Writes a plain pixel number whatever unit is chosen, so the unit has to be pixels at this point:
// with centimetres chosen, a later dpi change would read 1600 as 1600 cm.
void WidgetNewAnime::setWidth(int px)
{
    mWidth = px;
    widthEdit->setText(QString::number(px));
}

void WidgetNewAnime::setHeight(int px)
{
    mHeight = px;
    heightEdit->setText(QString::number(px));
}

// The text is converted before the combo moves; setCurrentIndex doesn't send activated, so the
// conversion runs once.
void WidgetNewAnime::setWidthUnit(int unit)
{
    onUnitXChanged(unit);
    widthUnitCombo->setCurrentIndex(unit);
}

void WidgetNewAnime::setHeightUnit(int unit)
{
    onUnitYChanged(unit);
    heightUnitCombo->setCurrentIndex(unit);
}

// A changed text runs onDpiChanged at once, which reads both sides again. Sizes in pixels keep
// their counts, while lengths keep their text and get new counts: 2 inch goes from 700 to 1200
// pixels between 350 and 600 dpi.
void WidgetNewAnime::setDpi(int dpi)
{
    dpiCombo->setEditText(QString::number(dpi));
}

void WidgetNewAnime::setFrame(int frames)
{
    frameCombo->setEditText(QString::number(frames));
}

void WidgetNewAnime::setFps(int fps)
{
    DialogOnionPlay::SetFps(fpsCombo, fps);
}

void WidgetNewAnime::onWidthKeyUp()
{
    WidgetNewStandard::getPixel(mWidth, getDpi(), mWidthUnit, widthEdit);
}

void WidgetNewAnime::onHeightKeyUp()
{
    WidgetNewStandard::getPixel(mHeight, getDpi(), mHeightUnit, heightEdit);
}

// Converts from the kept pixels, not from the rounded text, so that going to inches and back
// returns to the same 1600.
void WidgetNewAnime::onUnitXChanged(int unit)
{
    if (unit == mWidthUnit) return;
    WidgetNewStandard::unitChange(mWidth, getDpi(), unit, widthEdit);
    mWidthUnit = unit;
}

void WidgetNewAnime::onUnitYChanged(int unit)
{
    if (unit == mHeightUnit) return;
    WidgetNewStandard::unitChange(mHeight, getDpi(), unit, heightEdit);
    mHeightUnit = unit;
}

// A half-typed dpi leaves no trace in a length: on the way to 600 it is briefly 6, but each pass
// starts again from the typed text.
void WidgetNewAnime::onDpiChanged(const QString&)
{
    onWidthKeyUp();
    onHeightKeyUp();
}

void WidgetNewAnime::onDpiChanged2(int)
{
    onDpiChanged(dpiCombo->currentText());
}

// Texts, units and pixels change sides together. The pixels are swapped rather than read again, so
// no rounding can alter them.
void WidgetNewAnime::onExchange()
{
    const QString w = widthEdit->text();
    widthEdit->setText(heightEdit->text());
    heightEdit->setText(w);
    const int wi = widthUnitCombo->currentIndex();
    widthUnitCombo->setCurrentIndex(heightUnitCombo->currentIndex());
    heightUnitCombo->setCurrentIndex(wi);
    std::swap(mWidthUnit, mHeightUnit);
    std::swap(mWidth, mHeight);
}
