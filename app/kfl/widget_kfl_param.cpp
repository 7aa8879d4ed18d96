/*
 * Builds the Qt control for each parameter of a filter program and carries values between those
 * controls and the parameter's 32-bit value words. The constructors only lay out and wire up the
 * controls; SetupInfo then fills them from a declaration, and ApplyTo reads the control's state at
 * that moment and stores it from word 0 on. For sliders, directions and check boxes word 1 holds
 * the starting value and word 0 receives the current one, while a colour uses the same four words
 * in both directions. A slider needs SetupInfo before ApplyTo, because that call decides between
 * integer and float and fills the mapping.
 */
#include "app/kfl/widget_kfl_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "engine/base/dovid.h"

using vesk::CDovid;
using vesk::TBpp32;

namespace {

// A float slider has the positions 0 ... 200, so it can yield at most 201 different values. The
// range, GetPos and GetValue must share this number, or the label and the written value would no
// longer match the slider.
constexpr int kFloatSliderMax = 200;

// The value words are read and written by position; a declaration with fewer words than its kind uses
// reads zero there and grows when written.
uint32_t Word(const kfl_binary::ParamInfo& info, size_t k)
{
    return k < info.values.size() ? info.values[k] : 0;
}
int32_t WordI(const kfl_binary::ParamInfo& info, size_t k)
{
    return int32_t(Word(info, k));
}
// The word holds the bit pattern of the float, not a converted number: 0x3F800000 reads as 1.0.
// WordI, by contrast, takes the same word as a signed integer.
float WordF(const kfl_binary::ParamInfo& info, size_t k)
{
    const uint32_t w = Word(info, k);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
void SetWord(kfl_binary::ParamInfo& info, size_t k, uint32_t w)
{
    if (info.values.size() <= k) info.values.resize(k + 1, 0);
    info.values[k] = w;
}
void SetWordI(kfl_binary::ParamInfo& info, size_t k, int32_t v)
{
    SetWord(info, k, uint32_t(v));
}
void SetWordF(kfl_binary::ParamInfo& info, size_t k, float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    SetWord(info, k, w);
}

QString Utf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A colour word as a byte: word x 255 truncated toward zero, its low 8 bits. A word that is not a number or
// lies beyond any integer gives 0 instead of an undefined conversion.
uint8_t ColorByte(float word)
{
    // There is no clamping, so values outside 0 ... 1 wrap: 0.5 gives 127.5 and then 127, 2.0
    // gives 510 and then 254, and -1.0 gives -255 and then 1.
    const double v = std::trunc(double(word) * 255.0);
    // The bound is half the integer range because the int64 maximum itself rounds up to 2^63 as a
    // double, a value that the cast below could not hold.
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<int64_t>::max() / 2)) return 0;
    return uint8_t(uint64_t(int64_t(v)) & 0xff);
}

} // namespace

namespace kfl_widget_pal {

void SetupLinearMapper(vesk::CLinearMapper& mapper, const kfl_binary::ParamInfo& info)
{
    const double m = WordF(info, 2), M = WordF(info, 3), d = M - m;
    // A mapper that is set up again must not keep the points of its earlier range.
    mapper.Clear();
    mapper.Add(0, m);
    // For a range of 0 ... 300 the points are 10 at 0.4, 50 at 0.6 and 100 at 0.85, which leaves
    // the last 15 % of the travel for 100 ... 300. A span of exactly 100 still takes the other
    // branch, whose points all lie on one straight line.
    if (d > 100) {
        mapper.Add(0.4, m + d / 30);
        mapper.Add(0.6, m + d / 6);
        mapper.Add(0.85, m + d / 3);
    } else {
        mapper.Add(0.3, m + 0.3 * d);
        mapper.Add(0.6, m + 0.6 * d);
        mapper.Add(0.9, m + 0.9 * d);
    }
    mapper.Add(1, M);
}

WidgetColorPicker::WidgetColorPicker(QWidget* parent) : QWidget(parent)
{
    m_caption = new QLabel(QString(), this);
    QFont font = m_caption->font();
    font.setWeight(QFont::Weight(700));
    m_caption->setFont(font);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_wheel = new WidgetColorBG(this);
    m_code = new WidgetRGBCode(this);

    auto* row = new QHBoxLayout;
    row->addWidget(m_wheel, 0, Qt::AlignTop);
    row->addWidget(m_code, 0, Qt::AlignTop);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_caption, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(row);
    column->addStretch();
    column->setContentsMargins(2, 2, 2, 2);
    setMinimumHeight(CDovid::MagInt(90));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // A colour picked on the wheel goes to the code field but is not set on the wheel again. In
    // both handlers m_color is stored first, so whoever receives colorChanged already reads the
    // new value from Color().
    connect(m_wheel, &WidgetColorBG::colorChanged, this, [this](TBpp32 c) {
        m_color = c;
        m_code->setText(c);
        Q_EMIT colorChanged(c);
    });
    connect(m_code, &WidgetRGBCode::RGBEdited, this, [this](TBpp32 c) {
        m_color = c;
        m_wheel->SetColor(c);
        m_code->setText(c);
        Q_EMIT colorChanged(c);
    });
    connect(m_code, &WidgetRGBCode::handlePaste, m_code, &WidgetRGBCode::pasteColorFromOutside);
    // The signal passes a reference for the slot to fill, so the slot has to run before the emit
    // returns; a queued call would answer too late.
    connect(
        m_code, &WidgetRGBCode::peekCurrentColor, this, [this](TBpp32& c) { c = m_color; },
        Qt::DirectConnection);
}

void WidgetColorPicker::SetColor(TBpp32 color)
{
    m_color = color;
    m_wheel->SetColor(color);
    m_code->setText(color);
    Q_EMIT colorChanged(color);
}

void WidgetColorPicker::SetCaption(const QString& text)
{
    m_caption->setText(text);
}

} // namespace kfl_widget_pal

WidgetParamSlider::WidgetParamSlider(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(QString(), this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_value = new QLabel(QStringLiteral("1"), this);
    row->addWidget(m_name, 1);
    row->addWidget(m_slider, 5);
    row->addWidget(m_value, 1);
    setMinimumWidth(CDovid::MagInt(640));
    connect(m_slider, &QSlider::valueChanged, this, &WidgetParamSlider::SliderPosToLabel);
}

// The start comes from word 1 and the range from words 2 and 3. Word 0 is not read, so another
// setup returns the slider to its declared start instead of the value last applied.
void WidgetParamSlider::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_name->setText(Utf8(info.label));
    int position;
    if (info.kind == kfl_binary::PARAM_FLOAT_SLIDER) {
        // The mapping first: a range change may already refresh the label.
        m_float = true;
        kfl_widget_pal::SetupLinearMapper(m_mapper, info);
        m_slider->setRange(0, kFloatSliderMax);
        // GetPos stays within 0 ... the maximum for any number; a value that is not one gives 0.
        const double pos = m_mapper.GetPos(WordF(info, 1), kFloatSliderMax);
        // The cast drops the fraction, so a start that falls between two positions takes the lower
        // one, and ApplyTo then writes that position's value rather than the declared number.
        position = std::isfinite(pos) ? int(std::clamp(pos, 0.0, double(kFloatSliderMax))) : 0;
    } else {
        m_float = false;
        // Qt holds the value set below within this range; if the maximum is less than the minimum,
        // the minimum becomes the only position.
        m_slider->setRange(WordI(info, 2), WordI(info, 3));
        position = WordI(info, 1);
    }
    m_slider->setValue(position);
    // An unchanged position emits nothing, and the label would keep its construction text.
    if (m_slider->value() == 0) SliderPosToLabel(0);
}

void WidgetParamSlider::SliderPosToLabel(int position)
{
    if (!m_float) {
        m_value->setText(QString::number(position));
        return;
    }
    // Narrowed to float just as in ApplyTo, so the label describes the value the program receives.
    // From 10 upward the fraction is cut off, not rounded: 12.7 shows as 12, while 9.5 shows as
    // 9.50 and negative values keep two decimals.
    const float v = float(m_mapper.GetValue(position, kFloatSliderMax));
    // Printed from the truncated double, so that a declared range beyond any integer prints no garbage.
    if (v >= 10.0f)
        m_value->setText(QString::number(std::trunc(double(v)), 'f', 0));
    else
        m_value->setText(QString::number(double(v), 'f', 2));
}

void WidgetParamSlider::ApplyTo(kfl_binary::ParamInfo& info)
{
    if (m_float)
        SetWordF(info, 0, float(m_mapper.GetValue(m_slider->value(), kFloatSliderMax)));
    else
        SetWordI(info, 0, m_slider->value());
}

WidgetParamDirection::WidgetParamDirection(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_picker = new WidgetImageDir(this);
    column->addWidget(m_picker);
}

void WidgetParamDirection::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_picker->setDir(WordF(info, 1));
}

void WidgetParamDirection::ApplyTo(kfl_binary::ParamInfo& info)
{
    SetWordF(info, 0, float(m_picker->dir()));
}

WidgetParamCheckBox::WidgetParamCheckBox(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    m_check = new QCheckBox(QString(), this);
    column->addWidget(m_check);
}

void WidgetParamCheckBox::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_check->setText(Utf8(info.label));
    // Only a word of exactly 1 checks the box; 2 or -1 leaves it unchecked.
    m_check->setChecked(WordI(info, 1) == 1);
}

void WidgetParamCheckBox::ApplyTo(kfl_binary::ParamInfo& info)
{
    SetWordI(info, 0, m_check->isChecked() ? 1 : 0);
}

WidgetParamDropdown::WidgetParamDropdown(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    m_label = new QLabel(QString(), this);
    m_combo = new QComboBox(this);
    row->addWidget(m_label, 1);
    row->addWidget(m_combo, 0);
}

void WidgetParamDropdown::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_label->setText(Utf8(info.label));
    // Without this a second setup would append to the old items. Qt selects the first item added
    // to an empty combo box, so the choice starts at index 0 and no value word is consulted.
    m_combo->clear();
    for (const std::string& item : info.items)
        m_combo->addItem(Utf8(item));
}

void WidgetParamDropdown::ApplyTo(kfl_binary::ParamInfo& info)
{
    SetWordI(info, 0, m_combo->currentIndex());
}

WidgetParamPointer::WidgetParamPointer(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    m_picker = new WidgetLineConcentCenter(this);
    m_label = new QLabel(QString(), this);
    column->addWidget(m_picker);
    column->addWidget(m_label);
    column->addStretch();
}

// Only the caption comes from the declaration. The centre is static state of the picker class, so
// a declared position is not read here.
void WidgetParamPointer::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_label->setText(Utf8(info.label));
}

// Reads the shared centre instead of this widget's own picker, so two pointer parameters of one
// program receive the same x and y.
void WidgetParamPointer::ApplyTo(kfl_binary::ParamInfo& info)
{
    SetWordF(info, 0, float(WidgetLineConcentCenter::mMx));
    SetWordF(info, 1, float(WidgetLineConcentCenter::mMy));
}

WidgetParamColorPicker::WidgetParamColorPicker(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    m_picker = new kfl_widget_pal::WidgetColorPicker(this);
    column->addWidget(m_picker);
}

void WidgetParamColorPicker::SetupInfo(const kfl_binary::ParamInfo& info)
{
    m_picker->SetCaption(Utf8(info.label));
    // The words are in the order blue, green, red, alpha, the same order in which ApplyTo stores
    // them. As these are also the words it overwrites, a repeated setup starts from the colour
    // last applied.
    m_picker->SetColor(TBpp32(ColorByte(WordF(info, 0)), ColorByte(WordF(info, 1)), ColorByte(WordF(info, 2)),
                              ColorByte(WordF(info, 3))));
}

void WidgetParamColorPicker::ApplyTo(kfl_binary::ParamInfo& info)
{
    const TBpp32 c = m_picker->Color();
    // Dividing by 255 maps the byte range onto 0 ... 1: 0 gives 0.0, 51 gives about 0.2 and 255
    // gives exactly 1.0.
    SetWordF(info, 0, float(c.b) / 255.0f);
    SetWordF(info, 1, float(c.g) / 255.0f);
    SetWordF(info, 2, float(c.r) / 255.0f);
    SetWordF(info, 3, float(c.a) / 255.0f);
}
