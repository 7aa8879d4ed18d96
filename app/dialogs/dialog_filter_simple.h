// Filter dialogs of one or two values: mosaic cells, added noise, posterization and unsharp mask; and the
// swirl and wave dialogs, which no command opens.
#pragma once

#include "app/dialogs/dialog_filter_frame.h"
#include "vesk/geometry/curve.h"

class QComboBox;
class QSpinBox;

class DialogFilterMosaic : public DialogFilterTpl<DialogFilterMosaic>
{
    Q_OBJECT
public:
    explicit DialogFilterMosaic(QWidget* parent);
    void Filter() override;

    // Cell size from 2 to 256, given to the filter for both of its size arguments.
    QSpinBox* sizeSpin;

    static int gPosX, gPosY;
    static bool gPosInit;
    // The size a new dialog starts with.
    static int gValue;

protected:
    void drawPreview() override;
    // Requests a preview for the starting value, before the user has changed anything.
    void onShown() override { UpdateChild(); }
    void hideEvent(QHideEvent* event) override;
};

class DialogFilterNoise : public DialogFilterTpl<DialogFilterNoise>
{
    Q_OBJECT
public:
    explicit DialogFilterNoise(QWidget* parent);
    void Filter() override;
    // The slider's 1 to 255 as a fraction, from 1/255 up to 1.
    double strength() const;

    QSliderHD* valueSlider;
    QLabel* valueLabel;
    QComboBox* typeCombo;

    static int gPosX, gPosY;
    static bool gPosInit;
    // The slider position, not the fraction that strength() returns.
    static int gLastValue;

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
};

class DialogFilterPoster : public DialogFilterTpl<DialogFilterPoster>
{
    Q_OBJECT
public:
    explicit DialogFilterPoster(QWidget* parent);
    void Filter() override;

    QSpinBox* stepSpin;

    static int gPosX, gPosY;
    static bool gPosInit;
    // The step count a new dialog starts with, 2 to 128.
    static int gValue;

protected:
    void drawPreview() override;
    void onShown() override { UpdateChild(); }
};

class DialogFilterUnsharpMask : public DialogFilterTpl<DialogFilterUnsharpMask>
{
    Q_OBJECT
public:
    explicit DialogFilterUnsharpMask(QWidget* parent);
    void Filter() override;
    // The radius after mapping, 0.5 to 300, not the slider position.
    double radiusValue() const;
    int amountValue() const;
    // Reads both sliders and writes both labels, so all four must exist before the call.
    void updateCaption();

    // Turns slider positions into radii; filled in the constructor before its first use.
    vesk::CLinearMapper mapper;
    QSliderHD* radiusSlider;
    QSliderHD* amountSlider;
    QLabel* radiusLabel;
    QLabel* amountLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    // A radius slider position from 0 to 200; it has to go through the mapper to become a radius.
    static int gLastValue;
    // The amount in percent, 1 to 300, used without mapping.
    static int gLastAmount;

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
};

// An angle from -720 to 720 degrees; its OK applies nothing.
class DialogFilterSwirl : public DialogFilterTpl<DialogFilterSwirl>
{
    Q_OBJECT
public:
    explicit DialogFilterSwirl(QWidget* parent);

    QSliderHD* angleSlider;
    QLabel* angleLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
};

// Only OK and Cancel.
class DialogFilterWave : public DialogFilterTpl<DialogFilterWave>
{
    Q_OBJECT
public:
    explicit DialogFilterWave(QWidget* parent);

    static int gPosX, gPosY;
    static bool gPosInit;
};
