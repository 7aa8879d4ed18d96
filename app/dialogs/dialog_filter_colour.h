// The colour adjustment dialogs: brightness and contrast, hue/saturation/brightness in three colour spaces,
// colour balance, the channel operation and the chromatic aberration. Each previews on the canvas and
// applies through the filter front as one undo step.
#pragma once

#include "app/dialogs/dialog_filter_frame.h"
#include "engine/effect/color_filter.h"

class QComboBox;
class QLabel;
class QPushButton;

class DialogFilterBright : public DialogFilterTpl<DialogFilterBright>
{
    Q_OBJECT
public:
    explicit DialogFilterBright(QWidget* parent);
    void Filter() override;
    static QString labelStr(int v);

    QSliderHD* brightSlider;
    QSliderHD* contrastSlider;
    QLabel* brightLabel;
    QLabel* contrastLabel;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void drawPreview() override;
    void onTick() override { tickTwoWay(); }
};

class DialogFilterHue : public DialogFilterTpl<DialogFilterHue>
{
    Q_OBJECT
public:
    explicit DialogFilterHue(QWidget* parent);
    void Filter() override;
    static QString labelStr(int v);
    // The hue slider, negative values turned into 180 ... 360.
    int hueValue() const;

    QComboBox* spaceCombo;
    QSliderHD* hueSlider;
    QSliderHD* sSlider;
    QSliderHD* vSlider;
    QLabel* hueLabel;
    QLabel* sLabel;
    QLabel* vLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gColorSpace; // 0 HCL, 1 HSL, 2 HSV

protected:
    void drawPreview() override;
    void onTick() override { tickTwoWay(); }

private:
    void onColorSpace(int index);
    void onSliderChange();
};

class DialogFilterColorBalance : public DialogFilterTpl<DialogFilterColorBalance>
{
    Q_OBJECT
public:
    explicit DialogFilterColorBalance(QWidget* parent);
    void Filter() override;
    // The amounts of the three sliders: positive values to red, green and blue, negative ones to cyan,
    // magenta and yellow.
    vesk::TColorBalance Balance() const;

    QSliderHD* sliders[3];
    QLabel* labels[3];
    QPushButton* resetButton;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void drawPreview() override;
    void onTick() override;
};

class DialogFilterChannelOp : public DialogFilterTpl<DialogFilterChannelOp>
{
    Q_OBJECT
public:
    explicit DialogFilterChannelOp(QWidget* parent);
    void Filter() override;
    void setA(int index);
    void setR(int index);
    void setG(int index);
    void setB(int index);

    QComboBox* combos[4]; // A, R, G, B
    QComboBox* presetCombo;
    QPushButton* resetButton;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gIndexA, gIndexR, gIndexG, gIndexB;

protected:
    void drawPreview() override;
    void onShown() override { UpdateChild(); }

private:
    void onComboPreset(int index);
    void onReset();
};

class DialogFilterChromaticAbe : public DialogFilterTpl<DialogFilterChromaticAbe>
{
    Q_OBJECT
public:
    explicit DialogFilterChromaticAbe(QWidget* parent);
    void Filter() override;
    // Both values into their labels and the statics.
    void UpdateCaption();

    QSliderHD* xSlider;
    QSliderHD* ySlider;
    QLabel* xLabel;
    QLabel* yLabel;

    static int gPosX, gPosY;
    static bool gPosInit;
    static int gX, gY;

protected:
    void drawPreview() override;
    void onShown() override;
    void onTick() override;
};
