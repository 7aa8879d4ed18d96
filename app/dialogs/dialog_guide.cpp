/*
 * Asks for the direction and position of a guide, with the position typed in pixels, centimetres
 * or inches. The length field holds a text, a unit and a pixel count: typing updates the count
 * from the text, and a change of unit rewrites the text from the count. Static members link one
 * dialog to the next, written when it hides and read by the constructor, which also passes in the
 * active document's resolution.
 */
#include "app/dialogs/dialog_guide.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/widgets/main_services.h"
#include "engine/document/engine.h"
#include "vesk/core/numbers.h"

int DialogGuide::gDir = 0;
// Counted in gUnit, not in pixels: 2.5 with unit 1 means 2.5 cm. The two must be stored and
// restored together.
double DialogGuide::gValue = 100.0;
int DialogGuide::gUnit = 0;
int DialogGuide::gPosX = 0;
int DialogGuide::gPosY = 0;
bool DialogGuide::gPosInit = false;

namespace {

// Infinities and NaN are no numbers here.
bool NReadNumber(const QString& text, double& value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The resolution of the active document; 600 without one.
int NActiveDpi()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    if (!canvas || !canvas->Canvas() || !canvas->Canvas()->Engine()) return 600;
    return canvas->Canvas()->Engine()->Dpi();
}

} // namespace

WidgetSizeUnit::WidgetSizeUnit(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit("0", this);
    unitCombo = new QComboBox(this);
    unitCombo->addItems({"pixel", "cm", "inch"});
    row->addWidget(edit, 1);
    row->addWidget(unitCombo, 1);
    // The textEdited signal reports typing only, not setText, so the rewrites in getPixel and
    // unitChange do not call back into this handler.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { onSizeKeyUp(); });
    connect(unitCombo, &QComboBox::activated, this, &WidgetSizeUnit::onUnitChanged);
}

void WidgetSizeUnit::Initialize(const QString& text, int u, int resolution)
{
    dpi = resolution;
    unit = u;
    edit->setText(text);
    unitCombo->setCurrentIndex(u);
    // Comes last because it converts with the resolution and unit stored above. If the text is not
    // a number, px keeps its earlier value.
    getPixel(px, dpi, unit, edit);
}

double WidgetSizeUnit::Value() const
{
    double v = 0;
    return NReadNumber(edit->text(), v) ? v : 0;
}

int WidgetSizeUnit::Unit() const
{
    return unitCombo->currentIndex();
}

void WidgetSizeUnit::getPixel(int& px, int dpi, int unit, QLineEdit* edit)
{
    const QString text = edit->text();
    if (unit == UnitPixel) {
        bool ok = false;
        // A fraction such as "12.5" is no integer, so in pixels it leaves the length at its last
        // good value.
        const int v = text.toInt(&ok);
        if (!ok) return;
        if (v > kMaxPixel) {
            px = kMaxPixel;
            edit->setText(QString::number(kMaxPixel));
        } else
            px = v;
        return;
    }
    if (unit != UnitCm && unit != UnitInch) return;
    double value = 0;
    if (!NReadNumber(text, value)) return;
    const int v = unit == UnitCm ? vesk::Cm2PixelI(value, dpi) : vesk::Inch2PixelI(value, dpi);
    // At 600 dpi, 100 inches would be 60000 pixels and is held at 20000, while 0 becomes 1.
    px = v <= 0 ? 1 : (v > kMaxPixel ? kMaxPixel : v);
}

void WidgetSizeUnit::unitChange(int px, int dpi, int unit, QLineEdit* edit)
{
    if (unit == UnitPixel) {
        edit->setText(QString::number(px));
        return;
    }
    if (unit != UnitCm && unit != UnitInch) return;
    const double v = unit == UnitCm ? vesk::Pixel2Cm(px, dpi) : vesk::Pixel2Inch(px, dpi);
    // 100 pixels at 600 dpi are 0.4233 cm and show as 0.42. The pixel count itself is not touched,
    // so going back to pixels shows 100 again.
    edit->setText(QString::number(std::trunc(v * 100) / 100, 'g', 6));
}

void WidgetSizeUnit::onSizeKeyUp()
{
    getPixel(px, dpi, unit, edit);
}

void WidgetSizeUnit::onUnitChanged(int index)
{
    // The combo also reports a second choice of the same unit. Returning here keeps the typed
    // text, which a rewrite would cut to two decimals.
    if (index == unit) return;
    unitChange(px, dpi, index, edit);
    unit = index;
}

DialogGuide::DialogGuide(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    auto* group = new QGroupBox(Str(1), this);
    auto* radios = new QVBoxLayout(group);
    verticalRadio = new QRadioButton(Str(2), group);
    horizontalRadio = new QRadioButton(Str(3), group);
    radios->addWidget(verticalRadio);
    radios->addWidget(horizontalRadio);
    box->addWidget(group);

    auto* row = new QHBoxLayout;
    sizeUnit = new WidgetSizeUnit(this);
    row->addWidget(new QLabel(Str(4), this), 1);
    row->addWidget(sizeUnit, 2);
    box->addLayout(row);

    auto* buttonRow = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttonRow->addWidget(buttons);
    box->addLayout(buttonRow);

    (gDir == 1 ? horizontalRadio : verticalRadio)->setChecked(true);
    // The 'g' format writes 100.0 as "100", which the integer parsing for the pixel unit accepts.
    sizeUnit->Initialize(QString::number(gValue, 'g', 6), gUnit, NActiveDpi());
    vesk::RemoveQuestion(this);
}

QString DialogGuide::Str(int id)
{
    return Trans_StrKV(3600 + id);
}

int DialogGuide::Dir() const
{
    return horizontalRadio->isChecked() ? 1 : 0;
}

double DialogGuide::Px() const
{
    return sizeUnit->Px();
}

void DialogGuide::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogGuide::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    gDir = Dir();
    // Text that is not a number is stored as 0, so the next dialog opens with 0.
    gValue = sizeUnit->Value();
    gUnit = sizeUnit->Unit();
    QDialog::hideEvent(event);
}
