/*
 * Turns slider and combo positions into the parameters of five colour filters: brightness and
 * contrast, hue, colour balance, channel operation and chromatic aberration. In each dialog
 * drawPreview and Filter read the same controls, so any conversion done in one has to be matched
 * in the other for the result to look like the preview. Slider moves only mark the dialog dirty
 * and leave the redraw for later, while combos and reset buttons ask for it directly through
 * UpdateChild. Filter copies the values into locals and hands applyFront a function that runs the
 * command. The colour space, the channel sources and the X and Y shifts are kept in statics for
 * the next dialog; the other sliders start neutral.
 */
#include "app/dialogs/dialog_filter_colour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

// Brightness and contrast.

int DialogFilterBright::gPosX = 0;
int DialogFilterBright::gPosY = 0;
bool DialogFilterBright::gPosInit = false;

DialogFilterBright::DialogFilterBright(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1700, 500)
{
    brightSlider = newSlider(-100, 100, 0);
    contrastSlider = newSlider(-100, 100, 0);
    brightLabel = newLabel("0");
    contrastLabel = newLabel("0");
    addRow({{newLabel(Str(1)), 2}, {brightSlider, 6}, {brightLabel, 1}});
    addRow({{newLabel(Str(2)), 2}, {contrastSlider, 6}, {contrastLabel, 1}});
    addPreviewSwitch(3);
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(0));
    connect(brightSlider, &QSlider::valueChanged, this, [this](int v) {
        brightLabel->setText(labelStr(v));
        markDirty();
    });
    connect(contrastSlider, &QSlider::valueChanged, this, [this](int v) {
        contrastLabel->setText(labelStr(v));
        markDirty();
    });
    previewEnabled = true;
}

QString DialogFilterBright::labelStr(int v)
{
    return NSignedText(v);
}

void DialogFilterBright::drawPreview()
{
    VormelCanvas* c = Controller();
    // Switching the preview off has to draw as well, since the view would otherwise keep the last
    // filtered picture.
    if (!previewCheck->isChecked())
        VormelFilter::Original_Preview(c);
    else
        VormelFilter::Brightness_Preview(c, brightSlider->value(), contrastSlider->value());
    Canvas()->checkRepaint();
}

void DialogFilterBright::Filter()
{
    const int b = brightSlider->value(), k = contrastSlider->value();
    applyFront("Bright: ", kCommon,
               [&](VormelCanvas* c) { return VormelFilter::Brightness(c, b, k, QtProgress); });
}

// Hue, saturation and brightness.

int DialogFilterHue::gPosX = 0;
int DialogFilterHue::gPosY = 0;
bool DialogFilterHue::gPosInit = false;
int DialogFilterHue::gColorSpace = 0;

DialogFilterHue::DialogFilterHue(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 100, 500)
{
    spaceCombo = new QComboBox(this);
    // The order is fixed by the index tests in drawPreview and Filter: 0 is HCL, 1 is HSL and the
    // remaining one is HSV.
    spaceCombo->addItems({"HCL", "HSL", "HSV"});
    spaceCombo->setCurrentIndex(gColorSpace);
    addRow({{newLabel(Str(4)), 2}, {spaceCombo, 4}, {nullptr, 5}});
    hueSlider = newSlider(-180, 180, 0);
    // These two run from 0 to 200 with 100 as neutral, whereas the hue is an offset around 0. The
    // captions subtract the 100, which is why the labels start at 0.
    sSlider = newSlider(0, 200, 100);
    vSlider = newSlider(0, 200, 100);
    hueLabel = newLabel("0");
    sLabel = newLabel("0");
    vLabel = newLabel("0");
    addRow({{newLabel(Str(0)), 2}, {hueSlider, 8}, {hueLabel, 1}});
    addRow({{newLabel(Str(1)), 2}, {sSlider, 8}, {sLabel, 1}});
    addRow({{newLabel(Str(2)), 2}, {vSlider, 8}, {vLabel, 1}});
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(3));
    // Connected to activated, which Qt emits only when the user picks an entry, so setting the
    // index from code does not redraw.
    connect(spaceCombo, &QComboBox::activated, this, &DialogFilterHue::onColorSpace);
    for (QSlider* s :
         {static_cast<QSlider*>(hueSlider), static_cast<QSlider*>(sSlider), static_cast<QSlider*>(vSlider)})
        connect(s, &QSlider::valueChanged, this, [this](int) { onSliderChange(); });
    previewEnabled = true;
}

QString DialogFilterHue::labelStr(int v)
{
    // Shows the distance from neutral: 130 reads as plus 30, 100 as 0 and 70 as minus 30.
    return NSignedText(v - 100);
}

int DialogFilterHue::hueValue() const
{
    const int h = hueSlider->value();
    // Turns the slider's -180 to 180 into an angle from 0 to 359: -30 becomes 330 and -1 becomes
    // 359. Both ends of the slider give 180.
    return h < 0 ? h + 360 : h;
}

void DialogFilterHue::onColorSpace(int index)
{
    gColorSpace = index;
    UpdateChild();
}

void DialogFilterHue::onSliderChange()
{
    hueLabel->setText(NSignedText(hueSlider->value()));
    sLabel->setText(labelStr(sSlider->value()));
    vLabel->setText(labelStr(vSlider->value()));
    markDirty();
}

void DialogFilterHue::drawPreview()
{
    VormelCanvas* c = Controller();
    const int h = hueValue(), s = sSlider->value(), v = vSlider->value();
    switch (spaceCombo->currentIndex()) {
    case 0:
        // HCL takes offsets as fractions, the other two take the raw slider values. A slider at
        // 150 is passed as 0.5 here but as 150 to HLS2 and HSV; at the neutral 100 the fraction is
        // 0.
        VormelFilter::HCL_Preview(c, float(h), float(s - 100) / 100.0f, float(v - 100) / 100.0f);
        break;
    case 1:
        VormelFilter::HLS2_Preview(c, h, s, v);
        break;
    default:
        VormelFilter::HSV_Preview(c, h, s, v);
        break;
    }
    Canvas()->checkRepaint();
}

void DialogFilterHue::Filter()
{
    const int space = spaceCombo->currentIndex(), h = hueValue(), s = sSlider->value(), v = vSlider->value();
    applyFront("Hue: ", kCommon, [&](VormelCanvas* c) {
        // Repeats the conversions of drawPreview; a change to either has to be made in both.
        if (space == 0)
            return VormelFilter::HCL(c, float(h), float(s - 100) / 100.0f, float(v - 100) / 100.0f,
                                     QtProgress);
        if (space == 1) return VormelFilter::HLS2(c, h, s, v, QtProgress);
        return VormelFilter::HSV(c, h, s, v, QtProgress);
    });
}

// Colour balance.

int DialogFilterColorBalance::gPosX = 0;
int DialogFilterColorBalance::gPosY = 0;
bool DialogFilterColorBalance::gPosInit = false;

DialogFilterColorBalance::DialogFilterColorBalance(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrWip, 200, 500)
{
    for (int i = 0; i < 3; ++i) {
        sliders[i] = newSlider(-255, 255, 0);
        labels[i] = newLabel("0");
        // The caption on the left names the negative end of the slider and the one on the right
        // the positive end, matching the signs in Balance.
        addRow({{newLabel(Str(4 + i)), 2}, {sliders[i], 6}, {newLabel(Str(1 + i)), 2}, {labels[i], 1}});
    }
    resetButton = new QPushButton(Str(7), this);
    addRow({{nullptr, 1}, {resetButton, 0}});
    addButtons();
    setWindowTitle(Str(0));
    for (int i = 0; i < 3; ++i)
        connect(sliders[i], &QSlider::valueChanged, this, [this, i](int v) {
            labels[i]->setText(QString::number(v));
            markDirty();
        });
    connect(resetButton, &QPushButton::clicked, this, [this](bool) {
        // Each slider that really moves updates its label and marks the dialog dirty through its
        // own connection. The explicit UpdateChild then asks for the redraw without waiting for
        // the quiet time in onTick.
        for (QSliderHD* s : sliders)
            s->setValue(0);
        UpdateChild();
    });
    previewEnabled = true;
}

vesk::TColorBalance DialogFilterColorBalance::Balance() const
{
    vesk::TColorBalance b;
    // Each slider stands for a pair of opposite colours, and at most one of a pair is set, as a
    // positive amount. The first slider at -40 gives cyan 40 and leaves red at its default; at 0
    // both keep their defaults.
    const int s1 = sliders[0]->value(), s2 = sliders[1]->value(), s3 = sliders[2]->value();
    if (s1 > 0) b.red = s1;
    if (s1 < 0) b.cyan = -s1;
    if (s2 > 0) b.green = s2;
    if (s2 < 0) b.magenta = -s2;
    if (s3 > 0) b.blue = s3;
    if (s3 < 0) b.yellow = -s3;
    return b;
}

void DialogFilterColorBalance::onTick()
{
    // Waits until the sliders have rested for 400 ms, so a drag does not recompute the preview at
    // every step. The mark is cleared here because drawPreview does not do it.
    if (isDirty() && quietFor(400)) {
        updateWaiting();
        clearDirty();
    }
}

void DialogFilterColorBalance::drawPreview()
{
    VormelFilter::Balance_Preview(Controller(), Balance());
    Canvas()->onUpdateDirty();
}

// Through the front, so that an undo step that cannot be recorded changes nothing and is reported.
void DialogFilterColorBalance::Filter()
{
    const vesk::TColorBalance b = Balance();
    applyFront("ColorBalance: ", kProgressSpan | kWarn,
               [&](VormelCanvas* c) { return VormelFilter::Balance(c, b, QtProgress); });
}

// Channel operation.

int DialogFilterChannelOp::gPosX = 0;
int DialogFilterChannelOp::gPosY = 0;
bool DialogFilterChannelOp::gPosInit = false;
// The starting indexes 0 to 3 point at A, R, G and B in the source list, so each channel is first
// fed from itself.
int DialogFilterChannelOp::gIndexA = 0;
int DialogFilterChannelOp::gIndexR = 1;
int DialogFilterChannelOp::gIndexG = 2;
int DialogFilterChannelOp::gIndexB = 3;

namespace {

// Each row holds source indexes for A, R, G and B, in that order. They count through the source
// list of the constructor, where 8 is the constant 0 and 9 is 255. The first row, {9, 1, 8, 8},
// therefore gives alpha 255, keeps red and sets green and blue to 0.
constexpr int kPresets[5][4] = {{9, 1, 8, 8}, {9, 8, 2, 8}, {9, 8, 8, 3}, {11, 8, 8, 8}, {0, 10, 10, 10}};

} // namespace

DialogFilterChannelOp::DialogFilterChannelOp(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 300, 250)
{
    // The positions in this list are what the presets, the statics and the front's calls work
    // with, so a new source can only go at the end without shifting the meaning of the others.
    const QStringList sources = {"A",       "R",       "G", "B",   "255 - A", "255 - R",
                                 "255 - G", "255 - B", "0", "255", Str(1),    Str(2)};
    const char* captions[4] = {"A =", "R =", "G =", "B ="};
    const int initial[4] = {gIndexA, gIndexR, gIndexG, gIndexB};
    for (int i = 0; i < 4; ++i) {
        combos[i] = new QComboBox(this);
        // Qt shows ten entries by default; with this all twelve sources fit without scrolling.
        combos[i]->setMaxVisibleItems(20);
        combos[i]->addItems(sources);
        // Done before the connections below, so restoring the remembered sources does not set off
        // four redraws.
        combos[i]->setCurrentIndex(initial[i]);
        addRow({{newLabel(captions[i]), 1}, {combos[i], 2}});
    }
    resetButton = new QPushButton(Str(3), this);
    addRow({{nullptr, 1}, {resetButton, 2}});
    presetCombo = new QComboBox(this);
    presetCombo->addItems({"---", Str(10), Str(11), Str(12), Str(13), Str(14)});
    addRow({{newLabel(Str(4)), 1}, {presetCombo, 2}});
    addButtons();
    setWindowTitle(Str(0));
    for (QComboBox* combo : combos)
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int) { UpdateChild(); });
    // With activated, picking the same preset again applies it again, which restores it after the
    // channel combos were changed by hand. It also keeps the setCurrentIndex in onReset from
    // running onComboPreset.
    connect(presetCombo, &QComboBox::activated, this, &DialogFilterChannelOp::onComboPreset);
    connect(resetButton, &QPushButton::clicked, this, [this](bool) { onReset(); });
    previewEnabled = true;
}

void DialogFilterChannelOp::setA(int index)
{
    gIndexA = index;
    // A changed index reaches UpdateChild through the combo's connection; an index that is already
    // shown emits nothing. The same holds for the other three setters.
    combos[0]->setCurrentIndex(index);
}
void DialogFilterChannelOp::setR(int index)
{
    gIndexR = index;
    combos[1]->setCurrentIndex(index);
}
void DialogFilterChannelOp::setG(int index)
{
    gIndexG = index;
    combos[2]->setCurrentIndex(index);
}
void DialogFilterChannelOp::setB(int index)
{
    gIndexB = index;
    combos[3]->setCurrentIndex(index);
}

void DialogFilterChannelOp::onComboPreset(int index)
{
    // Entry 0 is the "---" line and leaves the sources alone; entries 1 to 5 use rows 0 to 4.
    // Entry 4, for example, takes {11, 8, 8, 8}: the last source for alpha and 0 for the three
    // colours.
    if (index >= 1 && index <= 5) {
        const int* p = kPresets[index - 1];
        setA(p[0]);
        setR(p[1]);
        setG(p[2]);
        setB(p[3]);
    }
    UpdateChild();
}

void DialogFilterChannelOp::onReset()
{
    setA(0);
    setR(1);
    setG(2);
    setB(3);
    presetCombo->setCurrentIndex(0);
    // Needed for the case where no combo changed its index and so none asked for a redraw.
    UpdateChild();
}

void DialogFilterChannelOp::drawPreview()
{
    // Sources chosen by hand reach the statics here, as the combos' connections only ask for a
    // redraw.
    gIndexA = combos[0]->currentIndex();
    gIndexR = combos[1]->currentIndex();
    gIndexG = combos[2]->currentIndex();
    gIndexB = combos[3]->currentIndex();
    VormelFilter::ChannelOp_Preview(Controller(), gIndexA, gIndexR, gIndexG, gIndexB);
    Canvas()->checkRepaint();
}

void DialogFilterChannelOp::Filter()
{
    const int a = combos[0]->currentIndex(), r = combos[1]->currentIndex(), g = combos[2]->currentIndex(),
              b = combos[3]->currentIndex();
    applyFront("ChannelOp: ", kProgressSpan | kWarn,
               [&](VormelCanvas* c) { return VormelFilter::ChannelOp(c, a, r, g, b); });
}

// Chromatic aberration.

int DialogFilterChromaticAbe::gPosX = 0;
int DialogFilterChromaticAbe::gPosY = 0;
bool DialogFilterChromaticAbe::gPosInit = false;
int DialogFilterChromaticAbe::gX = 5;
int DialogFilterChromaticAbe::gY = 0;

DialogFilterChromaticAbe::DialogFilterChromaticAbe(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 400, 250)
{
    xSlider = newSlider(-64, 64, gX);
    ySlider = newSlider(-64, 64, gY);
    xLabel = newLabel("100");
    yLabel = newLabel("100");
    addRow({{newLabel("X"), 1}, {xSlider, 5}, {xLabel, 1}});
    addRow({{newLabel("Y"), 1}, {ySlider, 5}, {yLabel, 1}});
    addButtons();
    setWindowTitle(Str(0));
    for (QSlider* s : {static_cast<QSlider*>(xSlider), static_cast<QSlider*>(ySlider)})
        connect(s, &QSlider::valueChanged, this, [this](int) {
            UpdateCaption();
            markDirty();
        });
    previewEnabled = true;
}

void DialogFilterChromaticAbe::UpdateCaption()
{
    // Besides setting the labels, this is where the shifts are stored for the next dialog.
    gX = xSlider->value();
    gY = ySlider->value();
    xLabel->setText(QString::number(gX));
    yLabel->setText(QString::number(gY));
}

void DialogFilterChromaticAbe::onShown()
{
    UpdateChild();
    // The constructor leaves placeholder texts in the labels, so the real values are filled in
    // when the dialog is shown.
    UpdateCaption();
    startPreviewTimer(100);
}

void DialogFilterChromaticAbe::onTick()
{
    // A rest of 50 ms is shorter than the 100 ms timer interval, so the preview can follow even a
    // slow drag, unlike the colour balance with its 400 ms.
    if (isDirty() && quietFor(50)) {
        updateWaiting();
        clearDirty();
    }
}

void DialogFilterChromaticAbe::drawPreview()
{
    VormelFilter::ChromaticAb_Preview(Controller(), xSlider->value(), ySlider->value());
    Canvas()->checkRepaint();
}

void DialogFilterChromaticAbe::Filter()
{
    const int x = xSlider->value(), y = ySlider->value();
    // With no shift on either axis nothing is handed to applyFront, so no command runs. A shift on
    // one axis is enough to go on, as with the starting values 5 and 0.
    if (x == 0 && y == 0) return;
    applyFront("ChromaticAbe: ", kProgressSpan | kWarn,
               [&](VormelCanvas* c) { return VormelFilter::ChromaticAb(c, x, y); });
}
