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
    vesk::RemoveQuestion(dialog);
}

QSize NFamilySize()
{
    return QSize(CDovid::MagInt(100), CDovid::MagInt(1));
}

QString NSaveTitle(const char* format)
{
    return Trans_StrPng(0) + QStringLiteral(" (") + QLatin1String(format) + QLatin1Char(')');
}

} // namespace

void CQualityRow::Build(QDialog* dialog, QVBoxLayout* box)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Trans_StrPng(3), dialog), 1);
    slider = new QSlider(Qt::Horizontal, dialog);
    slider->setRange(5, 100);
    row->addWidget(slider, 3);
    value = new QLabel(dialog);
    row->addWidget(value, 1);
    box->addLayout(row);
}

void CQualityRow::initSlider(int quality)
{
    slider->setValue(quality);
    updateCaption();
}

int CQualityRow::getQuality() const
{
    return slider->value();
}

void CQualityRow::updateCaption()
{
    value->setText(QString::number(slider->value()));
}

DialogPng::DialogPng(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(NSaveTitle("PNG"));
    auto* box = new QVBoxLayout(this);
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

QSize DialogPng::sizeHint() const
{
    return NFamilySize();
}

void DialogPng::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogPng::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

DialogWebP::DialogWebP(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(NSaveTitle("WebP"));
    auto* box = new QVBoxLayout(this);
    radioTransparent = new QRadioButton(Str(20), this);
    radioOpaque = new QRadioButton(Str(21), this);
    box->addWidget(radioTransparent);
    box->addWidget(radioOpaque);
    quality.Build(this, box);
    connect(quality.slider, &QSlider::valueChanged, this, &DialogWebP::onSliderChange);
    NOkCancel(this, box);
    NFamilyPolicy(this);
    updateCaption();
}

QString DialogWebP::Str(int n)
{
    return Trans_StrPng(n);
}

void DialogWebP::initSlider(int q)
{
    quality.initSlider(q);
}

int DialogWebP::getQuality() const
{
    return quality.getQuality();
}

void DialogWebP::updateCaption()
{
    quality.updateCaption();
}

void DialogWebP::onSliderChange(int)
{
    updateCaption();
}

QSize DialogWebP::sizeHint() const
{
    return NFamilySize();
}

void DialogWebP::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogWebP::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

DialogJpeg::DialogJpeg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(NSaveTitle("JPEG"));
    auto* box = new QVBoxLayout(this);
    quality.Build(this, box);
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
    quality.initSlider(q);
}

int DialogJpeg::getQuality() const
{
    return quality.getQuality();
}

void DialogJpeg::updateCaption()
{
    quality.updateCaption();
}

void DialogJpeg::onSliderChange(int)
{
    updateCaption();
}

QSize DialogJpeg::sizeHint() const
{
    return NFamilySize();
}

void DialogJpeg::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogJpeg::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

DialogPsd::DialogPsd(QWidget* parent) : QDialog(parent)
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
    return Trans_StrKV(1700 + n);
}

bool DialogPsd::NeedRgbOption(vesk::CDovidEngine* engine)
{
    return engine && !vesk::CheckSaveAsLayerIncludedPSD(engine);
}

void DialogPsd::UpdateControl(vesk::CDovidEngine* engine)
{
    checkRgb->setEnabled(NeedRgbOption(engine));
}

bool DialogPsd::SaveAsRGB() const
{
    return checkRgb->isChecked();
}

QSize DialogPsd::sizeHint() const
{
    return NFamilySize();
}

void DialogPsd::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogPsd::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

bool NAskFlatSaveOptions(const QString& ext, bool& transparent, int& quality)
{
    if (ext == QLatin1String("png")) {
        DialogPng dialog;
        dialog.radioTransparent->setChecked(transparent);
        dialog.radio24->setChecked(!transparent);
        if (dialog.exec() != QDialog::Accepted) return false;
        transparent = dialog.radioTransparent->isChecked();
        return true;
    }
    if (ext == QLatin1String("webp")) {
        DialogWebP dialog;
        dialog.initSlider(quality);
        dialog.radioTransparent->setChecked(transparent);
        dialog.radioOpaque->setChecked(!transparent);
        if (dialog.exec() != QDialog::Accepted) return false;
        transparent = dialog.radioTransparent->isChecked();
        quality = dialog.getQuality();
        return true;
    }
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe")) {
        DialogJpeg dialog;
        dialog.initSlider(quality);
        if (dialog.exec() != QDialog::Accepted) return false;
        quality = dialog.getQuality();
        return true;
    }
    return true;
}
