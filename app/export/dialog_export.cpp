/*
 * Collects the format, size limit, colour and JPEG quality options for exporting a picture. The
 * handlers write format, limit switch and quality to the statics as soon as the user changes them,
 * so the next dialog starts from them even after a cancel. The two side lengths go another way:
 * they are read from the application settings on construction and written back by getResize() when
 * they are valid. applyRules() derives what is enabled or visible from the controls themselves, so
 * it has to run after each change of format or limit.
 */
#include "app/export/dialog_export.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/slider_row.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"

using vesk::CDovid;

int DialogExport::gFormat = 0;
bool DialogExport::gFit = false;
int DialogExport::gJpegQuality = 90;
int DialogExport::gPosX = 0, DialogExport::gPosY = 0;
bool DialogExport::gPosInit = false;

namespace {

// Null when there are no main services; callers have to test the result. The settings object is
// borrowed, not owned.
QSettings* Settings()
{
    CMainServices* main = MainServices();
    return main ? main->appSettings() : nullptr;
}

// Falls back to 800 without settings or without a stored value. A stored text that is no number
// reads as 0, which getResize() treats as no resize if it is left in the box.
int StoredSide(const char* key)
{
    QSettings* s = Settings();
    return s ? s->value(QLatin1String(key), 800).toInt() : 800;
}

} // namespace

DialogExport::DialogExport(QWidget* parent) : DialogOptionTpl(parent, QSize(250, 1))
{
    setWindowTitle(Trans_StrKV(100));
    auto* box = new QVBoxLayout(this);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(Trans_StrKV(102), this));
    comboFormat = new QComboBox(this);
    // The order of the items is the format code that fileFormatIndex() returns and gFormat stores,
    // and applyRules() relies on JPEG being at index 2. A new format inserted in the middle would
    // shift the codes after it.
    comboFormat->addItems(
        {QStringLiteral("PNG"), QStringLiteral("PNG (") + Trans_StrPng(1) + QLatin1Char(')'),
         QStringLiteral("JPEG"), QStringLiteral("BMP"), QStringLiteral("GIF"),
         QStringLiteral("GIF (") + Trans_StrPng(22) + QLatin1Char(')'), QStringLiteral("WebP")});
    formatRow->addWidget(comboFormat, 2);
    box->addLayout(formatRow);
    checkLimit = new QCheckBox(Trans_StrKV(101), this);
    box->addWidget(checkLimit);
    // The edit pointer is taken by reference so that the call fills the member, editWidth or
    // editHeight, with the new field.
    const auto sideRow = [&](int label, QLineEdit*& edit, const char* key) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(Trans_StrNew(label), this));
        edit = new QLineEdit(QString::number(StoredSide(key)), this);
        row->addWidget(edit, 1);
        row->addWidget(new QLabel(QStringLiteral("px"), this));
        box->addLayout(row);
    };
    sideRow(0, editWidth, "exportDialog/width");
    sideRow(1, editHeight, "exportDialog/height");
    checkColor = new QCheckBox(Trans_StrRaster(4), this);
    CMainServices* main = MainServices();
    WidgetCanvas* canvas = main ? main->AC() : nullptr;
    // Without a canvas, or when the engine reports no coloured layer, the box is disabled and
    // stays unchecked, so ignoreColor() answers false.
    checkColor->setEnabled(canvas && canvas->Canvas() && canvas->Canvas()->Engine()->IncludeColoredLayer());
    box->addWidget(checkColor);
    auto* qualityRow = new QHBoxLayout;
    CSliderRow quality;
    quality.Build(this, qualityRow, Trans_StrPng(3), nullptr, {2, 3, 1});
    // The row helper is a local that ends with the constructor, so the widgets needed later are
    // copied to members here.
    qualityLabel = quality.caption;
    slider = quality.slider;
    valueLabel = quality.value;
    // The range has to come before the value set further down: a new slider ends at 99 and would
    // cut a stored quality of 100.
    slider->setRange(1, 100);
    box->addLayout(qualityRow);
    notice1 = new QLabel(Trans_StrPng(4), this);
    notice2 = new QLabel(Trans_StrPng(5), this);
    box->addWidget(notice1);
    box->addWidget(notice2);
    auto* buttonRow = new QHBoxLayout;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttonRow->addWidget(buttons);
    box->addLayout(buttonRow);

    // The stored choices are put back before the signals are connected, so restoring them does not
    // run the handlers. That is why the value label is filled by hand and applyRules() is called
    // explicitly at the end.
    comboFormat->setCurrentIndex(gFormat);
    checkLimit->setChecked(gFit);
    slider->setValue(gJpegQuality);
    valueLabel->setText(QString::number(slider->value()));
    connect(checkLimit, &QCheckBox::clicked, this, &DialogExport::onCheckLimit);
    connect(comboFormat, &QComboBox::activated, this, &DialogExport::onFormat);
    connect(slider, &QSlider::valueChanged, this, &DialogExport::onJpegSliderChanged);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    applyRules();
    adjustSize();
}

QString DialogExport::Str(int)
{
    return QString();
}

int DialogExport::fileFormatIndex() const
{
    return comboFormat->currentIndex();
}

bool DialogExport::ignoreColor() const
{
    return checkColor->isChecked();
}

int DialogExport::jpegQuality() const
{
    return slider->value();
}

bool DialogExport::getResize(int* width, int* height)
{
    if (!checkLimit->isChecked()) return false;
    bool okW = false, okH = false;
    const int w = editWidth->text().toInt(&okW, 10);
    const int h = editHeight->text().toInt(&okH, 10);
    // Both results are written before they are checked, so they mean something only when true is
    // returned. With "640" and "0" the caller gets 640 and 0, the answer is false and nothing is
    // stored. With the limit off they are left untouched.
    if (width) *width = w;
    if (height) *height = h;
    // A box side below 1 would ask for a picture of no size: it means no resize.
    if (!okW || !okH || w < 1 || h < 1) return false;
    // Missing settings only prevent remembering the size; the resize itself still applies.
    if (QSettings* s = Settings()) {
        s->setValue(QStringLiteral("exportDialog/width"), w);
        s->setValue(QStringLiteral("exportDialog/height"), h);
    }
    return true;
}

void DialogExport::onCheckLimit(bool checked)
{
    gFit = checked;
    applyRules();
}

void DialogExport::onFormat(int index)
{
    gFormat = index;
    applyRules();
}

void DialogExport::onJpegSliderChanged(int value)
{
    valueLabel->setText(QString::number(value));
    // Runs for each step of the slider, so the kept quality follows the movement rather than the
    // OK button.
    gJpegQuality = value;
}

void DialogExport::applyRules()
{
    editWidth->setEnabled(checkLimit->isChecked());
    editHeight->setEnabled(checkLimit->isChecked());
    const bool jpeg = comboFormat->currentIndex() == 2;
    // The casts give the list one element type, since labels and slider are different classes.
    for (QWidget* w :
         {static_cast<QWidget*>(qualityLabel), static_cast<QWidget*>(slider),
          static_cast<QWidget*>(valueLabel), static_cast<QWidget*>(notice1), static_cast<QWidget*>(notice2)})
        w->setVisible(jpeg);
    // The quality row and notices take no space while hidden, so the window is fitted again after
    // each switch.
    adjustSize();
}
