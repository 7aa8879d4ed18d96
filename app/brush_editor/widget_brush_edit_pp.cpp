/*
 * Shows a post-processing record as a check box, eight percent sliders and three combo boxes, and
 * writes the same controls back into a record. getPP loads the controls without setting off a
 * write, and setPP is its inverse. Changes the user makes end in Apply, which asks the open editor
 * to take the pages over. The second half pairs a check box with a response curve for each of two
 * input sources; those widgets write straight into the control they were given and then run a
 * plain callback.
 */
#include "app/brush_editor/widget_brush_edit_pp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_input.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/brush/input_control.h"
#include "vesk/core/wait_cursor.h"

namespace {

QString Str(int id)
{
    return DialogBrushEdit::Str(id);
}

// Slider positions of the three presets: stylus, mouse, fade, ink in and out length, ink in and out
// strength, and whether the ink shape is the drop.
struct TPreset
{
    int stylus, mouse, fade, inkInLen, inkOutLen, inkInAdd, inkOutAdd;
    bool drop;
};
// Row 0 belongs to entry 1 of the preset combo, because entry 0 is the "---" that stands for no
// preset. The fade number serves both the fade-in and the fade-out slider.
constexpr TPreset kPresets[] = {
    {100, 100, 50, 0, 0, 0, 0, true},
    {80, 60, 0, 15, 15, 30, 30, true},
    {80, 60, 0, 75, 15, 40, 20, false},
};

} // namespace

WidgetBrushEditPP::WidgetBrushEditPP(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(4, 4, 4, 4);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    enableCheck = new QCheckBox(Str(70), this);
    column->addWidget(enableCheck);

    // The stretch factors 2, 4 and 1 are those of the slider rows below, so that captions and
    // controls line up in columns.
    auto comboRow = [&](int text, QComboBox* combo) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(Str(text), this), 2);
        row->addWidget(combo, 4);
        row->addStretch(1);
        column->addLayout(row);
    };
    presetCombo = new QComboBox(this);
    presetCombo->addItem(QStringLiteral("---"));
    for (int id : {32, 90, 91})
        presetCombo->addItem(Str(id));
    comboRow(71, presetCombo);

    constexpr int kNames[kSliderNum] = {72, 73, 74, 75, 76, 77, 78, 79};
    for (int i = 0; i < kSliderNum; ++i) {
        slider[i] = new QSliderHD;
        slider[i]->setParent(this);
        initSlider(slider[i]);
        caption[i] = new QLabel(this);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(Str(kNames[i]), this), 2);
        row->addWidget(slider[i], 4);
        row->addWidget(caption[i], 1);
        column->addLayout(row);
        // The fade curve combo belongs directly under the two fade sliders, so it is created in
        // the middle of the loop, once the fade-out row is in place.
        if (i == kFadeOut) {
            fadeCombo = new QComboBox(this);
            fadeCombo->addItem(Str(81));
            fadeCombo->addItem(Str(82));
            comboRow(80, fadeCombo);
        }
    }
    inkCombo = new QComboBox(this);
    inkCombo->addItem(Str(81));
    inkCombo->addItem(Str(83));
    comboRow(84, inkCombo);
    column->addStretch();

    // clicked and activated come from the user alone, so getPP can set those controls freely.
    // currentIndexChanged also fires when code changes the index, which is why the preset combo
    // needs the guard flag.
    connect(enableCheck, &QCheckBox::clicked, this, &WidgetBrushEditPP::onClick);
    connect(presetCombo, &QComboBox::currentIndexChanged, this, &WidgetBrushEditPP::onComboPreset);
    for (QSliderHD* s : slider) {
        connect(s, &QSlider::valueChanged, this, &WidgetBrushEditPP::onSlider);
        connect(s, &QSlider::sliderReleased, this, &WidgetBrushEditPP::onSliderReleased);
        connect(s, &QSliderHD::myMouseRelease, this, &WidgetBrushEditPP::onSliderMouseRelease);
    }
    connect(fadeCombo, &QComboBox::activated, this, &WidgetBrushEditPP::onCombo);
    connect(inkCombo, &QComboBox::activated, this, &WidgetBrushEditPP::onCombo);
    updateCaption();
    enableDisable();
}

QSize WidgetBrushEditPP::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(450), vesk::CDovid::MagInt(450));
}

void WidgetBrushEditPP::paintEvent(QPaintEvent*) {}

void WidgetBrushEditPP::initSlider(QSliderHD* s)
{
    s->setOrientation(Qt::Horizontal);
    s->setRange(0, 100);
}

int WidgetBrushEditPP::SliderPos(double v)
{
    // NaN and infinity show as 0; a NaN would pass through clamp, and its conversion to int is
    // undefined.
    if (!std::isfinite(v)) return 0;
    // v * 100 of a stored step is within an ulp of the step; a tie (0.155) shows the lower step.
    return int(std::clamp(std::ceil(v * 100 - 0.5), 0.0, 100.0));
}

void WidgetBrushEditPP::getPP(const vesk::CStrokePP& pp, bool allowed)
{
    // Going back to "---" fires onComboPreset, which would apply the controls before they hold the
    // new record. The guard makes that slot return at once.
    guard = true;
    presetCombo->setCurrentIndex(0);
    guard = false;
    enableCheck->setEnabled(allowed);
    // A page that is not allowed shows unchecked whatever the record says, so a later setPP from
    // it stores enabled as false.
    enableCheck->setChecked(allowed && pp.enabled);
    const double values[kSliderNum] = {pp.stylusMul,    pp.fingerMul,     pp.fadeInLen,    pp.fadeOutLen,
                                       pp.inkPoolInLen, pp.inkPoolOutLen, pp.inkPoolInAdd, pp.inkPoolOutAdd};
    for (int i = 0; i < kSliderNum; ++i) {
        // Blocked signals keep onSlider from rewriting the captions eight times; updateCaption
        // below does it once.
        const QSignalBlocker block(slider[i]);
        slider[i]->setValue(SliderPos(values[i]));
    }
    fadeCombo->setCurrentIndex(pp.fadeFunc == vesk::CStrokePP::FadeSmooth ? 1 : 0);
    inkCombo->setCurrentIndex(pp.inkFunc == vesk::CStrokePP::InkDrop ? 1 : 0);
    updateCaption();
    enableDisable();
}

// Positions become fractions by a division by 100, so step 15 is stored as 0.15, which SliderPos
// shows as 15 again. Combo entry 1 means smooth or drop, and any other index falls back to linear.
void WidgetBrushEditPP::setPP(vesk::CStrokePP& pp) const
{
    auto v = [&](int i) { return slider[i]->value() / 100.0; };
    pp.enabled = enableCheck->isChecked();
    pp.SetMul(v(kStylus), v(kMouse));
    pp.SetFadeInOut(v(kFadeIn), v(kFadeOut),
                    fadeCombo->currentIndex() == 1 ? vesk::CStrokePP::FadeSmooth
                                                   : vesk::CStrokePP::FadeLinear);
    pp.SetInkPool(v(kInkInLen), v(kInkInAdd), 0, v(kInkOutLen), v(kInkOutAdd), 0,
                  inkCombo->currentIndex() == 1 ? vesk::CStrokePP::InkDrop : vesk::CStrokePP::InkLinear);
}

// Depends on the check box alone. The box itself is left out, since getPP decides whether it may
// be used.
void WidgetBrushEditPP::enableDisable()
{
    const bool on = enableCheck->isChecked();
    presetCombo->setEnabled(on);
    for (QSliderHD* s : slider)
        s->setEnabled(on);
    fadeCombo->setEnabled(on);
    inkCombo->setEnabled(on);
}

void WidgetBrushEditPP::updateCaption()
{
    for (int i = 0; i < kSliderNum; ++i)
        caption[i]->setText(QString::number(slider[i]->value()) + QStringLiteral(" %"));
}

// Does nothing while no editor exists.
void WidgetBrushEditPP::Apply()
{
    if (DialogBrushEdit* d = GetBrushEdit()) {
        d->setBrushInfo();
        d->update();
    }
}

void WidgetBrushEditPP::onClick(bool)
{
    enableDisable();
    Apply();
}

void WidgetBrushEditPP::onComboPreset(int index)
{
    if (guard) return;
    // Entry 2 takes kPresets[1], for example: sliders 80, 60, 0, 0, 15, 15, 30, 30, with the drop
    // ink shape. Entry 0 leaves the controls as they are but still reaches Apply.
    if (index >= 1 && index <= int(std::size(kPresets))) {
        const TPreset& p = kPresets[index - 1];
        const int positions[kSliderNum] = {p.stylus,   p.mouse,     p.fade,     p.fade,
                                           p.inkInLen, p.inkOutLen, p.inkInAdd, p.inkOutAdd};
        for (int i = 0; i < kSliderNum; ++i) {
            const QSignalBlocker block(slider[i]);
            slider[i]->setValue(positions[i]);
        }
        // Each preset uses the smooth fade, so the table has no column for it.
        fadeCombo->setCurrentIndex(1);
        inkCombo->setCurrentIndex(p.drop ? 1 : 0);
        updateCaption();
    }
    Apply();
}

// While a slider is dragged just the captions follow; the brush is written when the slider is
// released.
void WidgetBrushEditPP::onSlider(int)
{
    updateCaption();
}

void WidgetBrushEditPP::onSliderReleased()
{
    updateCaption();
    Apply();
}

void WidgetBrushEditPP::onSliderMouseRelease(QMouseEvent*) {}

void WidgetBrushEditPP::onCombo(int)
{
    onClick(enableCheck->isChecked());
}

WidgetInputControl::WidgetInputControl(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    check = new QCheckBox(this);
    input = new WidgetBrushInput(this);
    column->addWidget(check);
    column->addWidget(input);
    connect(check, &QCheckBox::clicked, this, &WidgetInputControl::onCheck);
}

// Writes the flag into the shared control first and calls back second, so that the callback finds
// the new state. With no control set there is nothing to write and no callback.
void WidgetInputControl::onCheck(bool checked)
{
    vesk::CWaitCursorScope wait;
    if (vesk::CBrushInputControl* bic = input->bic) {
        if (input->source >= 0 && input->source < vesk::CBrushInputControl::SourceNum)
            bic->enabled[input->source] = checked;
        if (input->callback) input->callback();
    }
    input->repaint();
}

WidgetInputControls::WidgetInputControls(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (WidgetInputControl*& c : control) {
        c = new WidgetInputControl(this);
        row->addWidget(c);
    }
    row->addStretch();
}

// A null control clears both check boxes. setChecked does not emit clicked, so showing a control
// does not write to it or run the callback.
void WidgetInputControls::SetBic(vesk::CBrushInputControl* bic)
{
    for (int i = 0; i < 2; ++i) {
        control[i]->input->bic = bic;
        control[i]->input->source = i;
        control[i]->check->setChecked(bic && bic->enabled[i]);
        control[i]->input->update();
    }
}

void WidgetInputControls::SetLabel(const QString& text, int index)
{
    if (index >= 0 && index < 2) control[index]->check->setText(text);
}

// A plain function pointer carries no state, so a callback has to find the editor by itself, as
// OnBrushInputOutputUpdate does.
void WidgetInputControls::SetCallback(void (*callback)())
{
    for (WidgetInputControl* c : control)
        c->input->callback = callback;
}

void OnBrushInputOutputUpdate()
{
    if (DialogBrushEdit* d = GetBrushEdit()) d->setBrushInfo();
}

// The length is passed along, so embedded zeros survive. A character above U+FFFF becomes two
// QChars, which can make the result longer than the source.
QString UIStr(const std::wstring& text)
{
    static_assert(sizeof(wchar_t) == 4, "engine wide strings hold one code point per character");
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.data()), qsizetype(text.size()));
}
