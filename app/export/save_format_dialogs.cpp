/*
 * Builds the modal option dialogs of a save and, for the flat formats, runs them.
 * NAskFlatSaveOptions picks a dialog by suffix, presets its controls from the caller's values, and
 * copies the choices back only after the user accepts. The PSD dialog is not run here: its user
 * calls UpdateControl for the document before showing it and reads SaveAsRGB afterwards. JPEG and
 * WebP share one way of building the quality row, and their slots keep its caption in step with
 * the slider.
 */
#include "app/export/save_format_dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/document_texts.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"
#include "formats/codec/psd_save.h"

using vesk::CDovid;

int DialogPng::gPosX = 0, DialogPng::gPosY = 0;
bool DialogPng::gPosInit = false;
int DialogWebP::gPosX = 0, DialogWebP::gPosY = 0;
bool DialogWebP::gPosInit = false;
int DialogJpeg::gPosX = 0, DialogJpeg::gPosY = 0;
bool DialogJpeg::gPosInit = false;
int DialogPsd::gPosX = 0, DialogPsd::gPosY = 0;
bool DialogPsd::gPosInit = false;

namespace {

void NFamilyPolicy(QDialog* dialog)
{
    dialog->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

// Puts the format's name in brackets after text 0, so "PNG" ends the title with " (PNG)". The name
// is read as Latin-1.
QString NSaveTitle(const char* format)
{
    return Trans_StrPng(0) + QStringLiteral(" (") + QLatin1String(format) + QLatin1Char(')');
}

// The quality row of the JPEG and WebP dialogs.
void NQualityRow(QDialog* dialog, QVBoxLayout* box, CSliderRow& quality)
{
    auto* row = new QHBoxLayout;
    quality.Build(dialog, row, Trans_StrPng(3), nullptr, {1, 3, 1});
    // QSlider keeps its value inside the range, so getQuality of either dialog gives 5 to 100.
    // Setting the range may itself move the slider; the constructors connect their slot only after
    // this call and therefore miss that change.
    quality.slider->setRange(5, 100);
    box->addLayout(row);
}

} // namespace

DialogPng::DialogPng(QWidget* parent) : DialogOptionTpl(parent, QSize(100, 1))
{
    setWindowTitle(NSaveTitle("PNG"));
    auto* box = new QVBoxLayout(this);
    // Radio buttons with the same parent exclude each other. Neither is checked yet: whoever shows
    // the dialog must preset one.
    radioTransparent = new QRadioButton(Str(1), this);
    radio24 = new QRadioButton(Str(2), this);
    box->addWidget(radioTransparent);
    box->addWidget(radio24);
    NOkCancel(this, box);
    NFamilyPolicy(this);
}

QString DialogPng::Str(int n)
{
    return Trans_StrPng(n);
}

DialogWebP::DialogWebP(QWidget* parent) : DialogOptionTpl(parent, QSize(100, 1))
{
    setWindowTitle(NSaveTitle("WebP"));
    auto* box = new QVBoxLayout(this);
    radioTransparent = new QRadioButton(Str(20), this);
    radioOpaque = new QRadioButton(Str(21), this);
    box->addWidget(radioTransparent);
    box->addWidget(radioOpaque);
    NQualityRow(this, box, quality);
    connect(quality.slider, &QSlider::valueChanged, this, &DialogWebP::onSliderChange);
    NOkCancel(this, box);
    NFamilyPolicy(this);
    // The caption needs this first call, since valueChanged comes only when the value really
    // changes: a preset equal to the slider's present value would send nothing.
    updateCaption();
}

QString DialogWebP::Str(int n)
{
    return Trans_StrPng(n);
}

void DialogWebP::initSlider(int q)
{
    quality.SetValue(q);
}

int DialogWebP::getQuality() const
{
    return quality.slider->value();
}

void DialogWebP::updateCaption()
{
    quality.UpdateCaption();
}

void DialogWebP::onSliderChange(int)
{
    updateCaption();
}

DialogJpeg::DialogJpeg(QWidget* parent) : DialogOptionTpl(parent, QSize(100, 1))
{
    setWindowTitle(NSaveTitle("JPEG"));
    auto* box = new QVBoxLayout(this);
    NQualityRow(this, box, quality);
    connect(quality.slider, &QSlider::valueChanged, this, &DialogJpeg::onSliderChange);
    box->addWidget(new QLabel(Str(4), this));
    box->addWidget(new QLabel(Str(5), this));
    NOkCancel(this, box);
    NFamilyPolicy(this);
    updateCaption();
}

QString DialogJpeg::Str(int n)
{
    return Trans_StrPng(n);
}

void DialogJpeg::initSlider(int q)
{
    quality.SetValue(q);
}

int DialogJpeg::getQuality() const
{
    return quality.slider->value();
}

void DialogJpeg::updateCaption()
{
    quality.UpdateCaption();
}

void DialogJpeg::onSliderChange(int)
{
    updateCaption();
}

DialogPsd::DialogPsd(QWidget* parent) : DialogOptionTpl(parent, QSize(100, 1))
{
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    checkRgb = new QCheckBox(Str(1), this);
    checkRgb->setChecked(true);
    box->addWidget(checkRgb);
    NOkCancel(this, box);
    NFamilyPolicy(this);
}

QString DialogPsd::Str(int n)
{
    // The PSD texts lie from 1700 on in their table: Str(1) is text 1701.
    return Trans_StrKV(1700 + n);
}

bool DialogPsd::NeedRgbOption(vesk::CDovidEngine* engine)
{
    // A null engine counts as not needing the option, so UpdateControl then disables the box.
    return engine && !vesk::CheckSaveAsLayerIncludedPSD(engine);
}

void DialogPsd::UpdateControl(vesk::CDovidEngine* engine)
{
    // Disabling leaves the check mark as it is. SaveAsRGB still returns true for a disabled box
    // that is checked, so only NeedRgbOption tells whether the option applies to the document.
    checkRgb->setEnabled(NeedRgbOption(engine));
}

bool DialogPsd::SaveAsRGB() const
{
    return checkRgb->isChecked();
}

bool NAskFlatSaveOptions(QWidget* parent, const QString& ext, bool& transparent, int& quality)
{
    // The comparison heeds case: "PNG", like "bmp", matches no branch and returns true with both
    // values untouched. The PNG branch never changes quality.
    if (ext == QLatin1String("png")) {
        DialogPng dialog(parent);
        // One of the two calls passes true and checks its button; the other passes false to a
        // button that is already unchecked, or that the exclusion has just cleared.
        dialog.radioTransparent->setChecked(transparent);
        dialog.radio24->setChecked(!transparent);
        if (dialog.exec() != QDialog::Accepted) return false;
        transparent = dialog.radioTransparent->isChecked();
        return true;
    }
    if (ext == QLatin1String("webp")) {
        DialogWebP dialog(parent);
        dialog.initSlider(quality);
        dialog.radioTransparent->setChecked(transparent);
        dialog.radioOpaque->setChecked(!transparent);
        if (dialog.exec() != QDialog::Accepted) return false;
        transparent = dialog.radioTransparent->isChecked();
        // Read only after acceptance, so a cancel leaves both of the caller's values as they were.
        // An accepted quality lies in 5 to 100 whatever was passed in.
        quality = dialog.getQuality();
        return true;
    }
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe")) {
        DialogJpeg dialog(parent);
        // There is no transparency choice for JPEG, and transparent keeps the caller's value.
        dialog.initSlider(quality);
        if (dialog.exec() != QDialog::Accepted) return false;
        quality = dialog.getQuality();
        return true;
    }
    return true;
}
