// The small dialogs a save under a flat-image or PSD name asks first: transparency for PNG and WebP, the
// quality for JPEG and WebP, and whether a single opaque layer goes into a PSD without alpha. Each returns
// its choice through its controls or getters; the save routine writes the file.
#pragma once

#include <QDialog>
#include <QString>

#include "app/dialogs/dialog_support.h"
#include "app/widgets/slider_row.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace vesk {
class CDovidEngine;
}

class DialogPng : public DialogOptionTpl<DialogPng>
{
    Q_OBJECT
public:
    explicit DialogPng(QWidget* parent = nullptr);
    static QString Str(int n);

    QRadioButton* radioTransparent = nullptr;
    QRadioButton* radio24 = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;
};

class DialogWebP : public DialogOptionTpl<DialogWebP>
{
    Q_OBJECT
public:
    explicit DialogWebP(QWidget* parent = nullptr);
    static QString Str(int n);
    void initSlider(int quality);
    int getQuality() const;
    void updateCaption();

    QRadioButton* radioTransparent = nullptr;
    QRadioButton* radioOpaque = nullptr;
    // The quality row of the JPEG and WebP dialogs: 5 to 100 with the value beside the slider.
    CSliderRow quality;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onSliderChange(int value);
};

class DialogJpeg : public DialogOptionTpl<DialogJpeg>
{
    Q_OBJECT
public:
    explicit DialogJpeg(QWidget* parent = nullptr);
    static QString Str(int n);
    void initSlider(int quality);
    int getQuality() const;
    void updateCaption();

    CSliderRow quality;

    static int gPosX, gPosY;
    static bool gPosInit;

public Q_SLOTS:
    void onSliderChange(int value);
};

class DialogPsd : public DialogOptionTpl<DialogPsd>
{
    Q_OBJECT
public:
    explicit DialogPsd(QWidget* parent = nullptr);
    static QString Str(int n);
    // Whether the document goes into a flat PSD (one plain opaque layer covering the canvas): only then
    // can its alpha channel be left out.
    static bool NeedRgbOption(vesk::CDovidEngine* engine);
    void UpdateControl(vesk::CDovidEngine* engine);
    bool SaveAsRGB() const;

    QCheckBox* checkRgb = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;
};

// What the save routine asks before a flat-image save of a file with the lower-case suffix ext: the
// dialog of that format, preset with transparent and quality, which the user's choice replaces. False
// when the user cancels; true at once for formats without options (bmp).
bool NAskFlatSaveOptions(QWidget* parent, const QString& ext, bool& transparent, int& quality);
