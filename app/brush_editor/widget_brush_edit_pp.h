// The editor's post-processing page (pen and mouse pressure factors, forced fades and ink pools with their
// presets), and the pen-pressure and stroke-speed input editors that the stroke pages share. None of them
// keeps brush state: after a change each asks the editor to read its pages back into the brush.
#pragma once

#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <string>

#include "engine/brush/stroke_post.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSliderHD;
class WidgetBrushInput;

namespace vesk {
class CBrushInputControl;
}

class WidgetBrushEditPP : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPP(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Shows the record; the page is enabled only when post-processing is allowed. Sliders take the
    // nearest step, ties to the lower one, so that every step survives a store and a load unchanged.
    void getPP(const vesk::CStrokePP& pp, bool allowed);
    void setPP(vesk::CStrokePP& pp) const;
    void enableDisable();
    void updateCaption();
    static void initSlider(QSliderHD* slider);
    // The slider step that shows a fraction 0 ... 1.
    static int SliderPos(double v);

    enum TSliders {
        kStylus = 0,
        kMouse,
        kFadeIn,
        kFadeOut,
        kInkInLen,
        kInkOutLen,
        kInkInAdd,
        kInkOutAdd,
        kSliderNum
    };

    bool guard = false;
    QCheckBox* enableCheck = nullptr;
    QComboBox* presetCombo = nullptr;
    QSliderHD* slider[kSliderNum] = {};
    QLabel* caption[kSliderNum] = {};
    QComboBox* fadeCombo = nullptr;
    QComboBox* inkCombo = nullptr;

public Q_SLOTS:
    void onClick(bool checked);
    void onComboPreset(int index);
    void onSlider(int value);
    void onSliderReleased();
    void onSliderMouseRelease(QMouseEvent* event);
    void onCombo(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The editor reads its pages back and repaints.
    void Apply();
};

// One input source of an input control: its on/off check box above its response curve.
class WidgetInputControl : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetInputControl(QWidget* parent = nullptr);

    QCheckBox* check = nullptr;
    WidgetBrushInput* input = nullptr;

public Q_SLOTS:
    void onCheck(bool checked);
};

// The pen-pressure (source 0) and stroke-speed (source 1) editors of one input control, side by side.
class WidgetInputControls : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetInputControls(QWidget* parent = nullptr);

    // The control is not owned: it must outlive the widget or be replaced before it goes.
    void SetBic(vesk::CBrushInputControl* bic);
    void SetLabel(const QString& text, int index);
    void SetCallback(void (*callback)());

    WidgetInputControl* control[2] = {};
};

// The change callback the stroke pages give their input editors: the editor reads its pages back.
void OnBrushInputOutputUpdate();

// An engine wide string, one code point per character.
QString UIStr(const std::wstring& text);
