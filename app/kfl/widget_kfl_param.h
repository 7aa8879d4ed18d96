// One small widget per declared parameter of a compiled filter program: filled from the declaration, and
// writing its state back into the declaration's current value before every run. The panel that shows them
// learns of changes through each widget's own control (Slider, CheckBox, Combo, Picker).
#pragma once

#include <QWidget>

#include <cstdint>

#include "kfl/front/program.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/curve.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class WidgetColorBG;
class WidgetImageDir;
class WidgetLineConcentCenter;
class WidgetRGBCode;

// The common side of the parameter widgets. The widgets are owned and destroyed by their Qt parent, never
// through this interface.
class IWidgetParam
{
public:
    virtual QWidget* Widget() = 0;
    virtual void SetIndex(uint64_t index) { m_index = index; }
    virtual uint64_t Index() const { return m_index; }
    virtual void SetupInfo(const kfl_binary::ParamInfo& info) = 0;
    // Writes only value words; the label and the items stay as declared.
    virtual void ApplyTo(kfl_binary::ParamInfo& info) = 0;

protected:
    ~IWidgetParam() = default;

private:
    uint64_t m_index = 0;
};

namespace kfl_widget_pal {

// The slider's value mapping of a float parameter over the slider's range: linear for narrow ranges, the
// first 40 % of the slider spent on the lowest thirtieth of a wide one.
void SetupLinearMapper(vesk::CLinearMapper& mapper, const kfl_binary::ParamInfo& info);

// A caption over a colour wheel and its colour-code field, kept in step with each other.
class WidgetColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetColorPicker(QWidget* parent);

    vesk::TBpp32 Color() const { return m_color; }
    // Sets the wheel and the code field and emits colorChanged.
    void SetColor(vesk::TBpp32 color);
    void SetCaption(const QString& text);

    QLabel* Caption() const { return m_caption; }
    WidgetColorBG* Wheel() const { return m_wheel; }
    WidgetRGBCode* Code() const { return m_code; }

Q_SIGNALS:
    void colorChanged(vesk::TBpp32 color);

private:
    QLabel* m_caption;
    WidgetColorBG* m_wheel;
    WidgetRGBCode* m_code;
    // The wheel's colour as last set or picked: the wheel takes a colour only once it is laid out, and the
    // parameter must read what was set even before the panel is shown.
    vesk::TBpp32 m_color{0, 0, 0, 255};
};

} // namespace kfl_widget_pal

// Kinds 0 (integer) and 1 (float).
class WidgetParamSlider : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamSlider(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;
    void SliderPosToLabel(int position);

    QSlider* Slider() const { return m_slider; }
    QLabel* NameLabel() const { return m_name; }
    QLabel* ValueLabel() const { return m_value; }

private:
    QLabel* m_name;
    QSlider* m_slider;
    QLabel* m_value;
    vesk::CLinearMapper m_mapper;
    bool m_float = false;
};

// Kind 2: an angle in radians.
class WidgetParamDirection : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamDirection(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;

    WidgetImageDir* Picker() const { return m_picker; }

private:
    WidgetImageDir* m_picker;
};

// Kind 3: 1 checked, 0 not.
class WidgetParamCheckBox : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamCheckBox(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;

    QCheckBox* CheckBox() const { return m_check; }

private:
    QCheckBox* m_check;
};

// Kind 6: the index of the chosen item, -1 without items.
class WidgetParamDropdown : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamDropdown(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;

    QComboBox* Combo() const { return m_combo; }
    QLabel* Label() const { return m_label; }

private:
    QComboBox* m_combo;
    QLabel* m_label;
};

// Kind 4: the process-wide centre of every centre picker, x and y in 0 ... 1.
class WidgetParamPointer : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamPointer(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;

    WidgetLineConcentCenter* Picker() const { return m_picker; }
    QLabel* Label() const { return m_label; }

private:
    WidgetLineConcentCenter* m_picker;
    QLabel* m_label;
};

// Kind 5: blue, green, red and alpha as floats in 0 ... 1.
class WidgetParamColorPicker : public QWidget, public IWidgetParam
{
    Q_OBJECT
public:
    explicit WidgetParamColorPicker(QWidget* parent);

    QWidget* Widget() override { return this; }
    void SetupInfo(const kfl_binary::ParamInfo& info) override;
    void ApplyTo(kfl_binary::ParamInfo& info) override;

    kfl_widget_pal::WidgetColorPicker* Picker() const { return m_picker; }

private:
    kfl_widget_pal::WidgetColorPicker* m_picker;
};
