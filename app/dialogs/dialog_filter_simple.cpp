/*
 * Builds dialogs of one or two controls and passes their values to the VormelFilter functions,
 * once for the canvas preview and once through applyFront for the real change. Mosaic and
 * posterize call UpdateChild() at each change of value. Noise and unsharp mask just mark
 * themselves dirty, and a timer tick updates the preview once the controls have been quiet. Static
 * members carry the numeric settings from one dialog to the next. Swirl and wave only lay out
 * their controls.
 */
#include "app/dialogs/dialog_filter_simple.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "vesk/core/wait_cursor.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

namespace {

QSpinBox* NewSpin(QWidget* parent, int min, int max, int value)
{
    auto* spin = new QSpinBox(parent);
    // The range must come before the value: a new QSpinBox ends at 99, so a stored 200 would be
    // cut to 99.
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

} // namespace

// Mosaic.

int DialogFilterMosaic::gPosX = 0;
int DialogFilterMosaic::gPosY = 0;
bool DialogFilterMosaic::gPosInit = false;
int DialogFilterMosaic::gValue = 16;

DialogFilterMosaic::DialogFilterMosaic(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 900, 0)
{
    sizeSpin = NewSpin(this, 2, 256, gValue);
    addRow({{newLabel(Str(1)), 1}, {sizeSpin, 3}});
    addButtons();
    setWindowTitle(Str(0));
    // Connected after the spin box has its value, so building the dialog triggers no preview.
    connect(sizeSpin, &QSpinBox::valueChanged, this, [this](int) { UpdateChild(); });
    previewEnabled = true;
}

void DialogFilterMosaic::hideEvent(QHideEvent* event)
{
    DialogFilterTpl::hideEvent(event);
    // Stored on hiding, not in Filter(), so the size is remembered whether or not the filter was
    // applied.
    gValue = sizeSpin->value();
}

void DialogFilterMosaic::drawPreview()
{
    const int size = sizeSpin->value();
    CMainServices* main = MainServices();
    // The measured span covers both the preview and the canvas repaint check.
    main->beginBench();
    VormelFilter::Mosaic_Preview(Controller(), size, size, 1);
    Canvas()->checkRepaint();
    uint64_t ms = 0;
    main->endBench("Mosaic_Preview: ", ms);
}

void DialogFilterMosaic::Filter()
{
    const int size = sizeSpin->value();
    // The lambda hands the filter's result back to applyFront.
    applyFront("Mosai: ", kProgressSpan | kWarn,
               [&](VormelCanvas* c) { return VormelFilter::Mosaic(c, size, size, 1); });
}

// Noise.

int DialogFilterNoise::gPosX = 0;
int DialogFilterNoise::gPosY = 0;
bool DialogFilterNoise::gPosInit = false;
int DialogFilterNoise::gLastValue = 50;

DialogFilterNoise::DialogFilterNoise(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1600, 350)
{
    valueSlider = newSlider(1, 255, gLastValue);
    // The label gets its first text here because the slider's signal is not connected yet.
    valueLabel = newLabel(QString::number(gLastValue));
    addRow({{newLabel(Str(1)), 1}, {valueSlider, 1}, {valueLabel, 1}});
    typeCombo = new QComboBox(this);
    // The order matters: the index of the entry goes to the filter as the noise type.
    typeCombo->addItems({Str(3), Str(4)});
    addRow({{newLabel(Str(2)), 1}, {typeCombo, 2}});
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(0));
    // Moving the slider does not preview by itself; it leaves the dirty mark for onTick(). The
    // value is kept for the next dialog, while the type starts at the first entry each time.
    connect(valueSlider, &QSlider::valueChanged, this, [this](int v) {
        valueLabel->setText(QString::number(v));
        markDirty();
        gLastValue = v;
    });
    connect(typeCombo, &QComboBox::currentIndexChanged, this, [this](int) { markDirty(); });
    previewEnabled = true;
}

double DialogFilterNoise::strength() const
{
    // The floating divisor matters, as an integer division would give 0 for every position below
    // 255. The start value 50 gives about 0.196, and 255 gives 1.
    return valueSlider->value() / 255.0;
}

void DialogFilterNoise::onShown()
{
    UpdateChild();
    // The first preview is requested directly; the timer serves the later changes.
    startPreviewTimer(100);
}

void DialogFilterNoise::onTick()
{
    // Both conditions are needed: the quiet time keeps a drag from starting a preview at each
    // step, and the dirty mark keeps an idle dialog from repeating the last one.
    if (quietFor(500) && isDirty()) updateWaiting();
}

void DialogFilterNoise::drawPreview()
{
    VormelFilter::Noise_Preview(Controller(), strength(), typeCombo->currentIndex());
    Canvas()->checkRepaint();
    // Without this each quiet tick would draw the same preview again.
    clearDirty();
}

// The apply's result is not checked: the noise front reports no failure the dialog could show.
void DialogFilterNoise::Filter()
{
    const double s = strength();
    const int type = typeCombo->currentIndex();
    applyFront("Noise: ", kWaitCursor | kRepaint, [&](VormelCanvas* c) {
        VormelFilter::Noise(c, s, type);
        return true;
    });
}

// Posterize.

int DialogFilterPoster::gPosX = 0;
int DialogFilterPoster::gPosY = 0;
bool DialogFilterPoster::gPosInit = false;
int DialogFilterPoster::gValue = 4;

DialogFilterPoster::DialogFilterPoster(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1800, 0)
{
    stepSpin = NewSpin(this, 2, 128, gValue);
    addRow({{newLabel(Str(1)), 0}, {stepSpin, 0}});
    addButtons();
    setWindowTitle(Str(0));
    connect(stepSpin, &QSpinBox::valueChanged, this, [this](int v) {
        // Stored at once, so no hide handler is needed to remember it.
        gValue = v;
        UpdateChild();
    });
    previewEnabled = true;
}

void DialogFilterPoster::drawPreview()
{
    VormelFilter::Poster_Preview(Controller(), stepSpin->value());
    Canvas()->checkRepaint();
}

void DialogFilterPoster::Filter()
{
    const int steps = stepSpin->value();
    // Only the apply passes the progress callback; the preview call has none.
    applyFront("Poster: ", kProgressSpan | kWarn,
               [&](VormelCanvas* c) { return VormelFilter::Poster(c, steps, QtProgress); });
}

// Unsharp mask.

int DialogFilterUnsharpMask::gPosX = 0;
int DialogFilterUnsharpMask::gPosY = 0;
bool DialogFilterUnsharpMask::gPosInit = false;
int DialogFilterUnsharpMask::gLastValue = 1;
int DialogFilterUnsharpMask::gLastAmount = 100;

DialogFilterUnsharpMask::DialogFilterUnsharpMask(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 500, 350)
{
    // The knots bend the radius scale so that small radii get more of the slider. On its 200 steps
    // position 80 is radius 10, 120 is 50, 170 is 100 and 200 is 300.
    mapper.Add(0.0, 0.5);
    mapper.Add(0.4, 10);
    mapper.Add(0.6, 50);
    mapper.Add(0.85, 100);
    mapper.Add(1.0, 300);
    // Until gPosInit is set, the start position is derived from radius 1.0 and replaces the stored
    // one. The knots must be in the mapper by now.
    if (!gPosInit) gLastValue = int(mapper.GetPos(1.0, 200));
    radiusSlider = newSlider(0, 200, gLastValue);
    amountSlider = newSlider(1, 300, gLastAmount);
    radiusLabel = newLabel(QString());
    amountLabel = newLabel(QString());
    addRow({{newLabel(Str(1)), 1}, {radiusSlider, 5}, {radiusLabel, 1}});
    addRow({{newLabel(Str(2)), 1}, {amountSlider, 5}, {amountLabel, 1}});
    addPreviewSwitch(3);
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(0));
    // One handler serves both sliders and stores both positions, whichever of them moved.
    for (QSlider* s : {static_cast<QSlider*>(radiusSlider), static_cast<QSlider*>(amountSlider)})
        connect(s, &QSlider::valueChanged, this, [this](int) {
            updateCaption();
            markDirty();
            gLastValue = radiusSlider->value();
            gLastAmount = amountSlider->value();
        });
    // Both labels were created empty, and no slider signal has filled them yet.
    updateCaption();
    previewEnabled = true;
}

double DialogFilterUnsharpMask::radiusValue() const
{
    // The 200 must equal the radius slider's maximum and the scale given to GetPos in the
    // constructor, or the stored position would mean another radius.
    return mapper.GetValue(radiusSlider->value(), 200);
}

int DialogFilterUnsharpMask::amountValue() const
{
    return amountSlider->value();
}

void DialogFilterUnsharpMask::updateCaption()
{
    const double r = radiusValue();
    // Two decimals below 10, whole numbers from there on with the fraction cut off: 2.5 shows as
    // 2.50 and 57.8 as 57.
    radiusLabel->setText(r < 10 ? QString::number(r, 'f', 2) : QString::number(int(r)));
    amountLabel->setText(QString::number(amountValue()) + " %");
}

void DialogFilterUnsharpMask::onShown()
{
    UpdateChild();
    startPreviewTimer(100);
}

void DialogFilterUnsharpMask::onTick()
{
    // With the switch off a tick does nothing and the dirty mark stays set.
    if (quietFor(500) && isDirty() && previewCheck->isChecked()) updateWaiting();
}

void DialogFilterUnsharpMask::drawPreview()
{
    VormelCanvas* c = Controller();
    // With the switch off the unfiltered picture is requested, so that an earlier preview does not
    // stay on the canvas.
    if (previewCheck->isChecked())
        VormelFilter::UnsharpMask_Preview(c, radiusValue(), amountValue());
    else
        VormelFilter::Original_Preview(c);
    Canvas()->checkRepaint();
    clearDirty();
}

void DialogFilterUnsharpMask::Filter()
{
    // Radius and amount come from the same two getters as in the preview, so both use the same
    // mapping.
    const double r = radiusValue();
    const int amount = amountValue();
    applyFront("UnsharpMask: ", kCommon | kWaitCursor,
               [&](VormelCanvas* c) { return VormelFilter::UnsharpMask(c, r, amount, QtProgress); });
}

// Swirl and wave.

int DialogFilterSwirl::gPosX = 0;
int DialogFilterSwirl::gPosY = 0;
bool DialogFilterSwirl::gPosInit = false;

DialogFilterSwirl::DialogFilterSwirl(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1400, 350)
{
    angleSlider = newSlider(-720, 720, 0);
    angleLabel = newLabel("0 deg");
    addRow({{angleSlider, 5}, {angleLabel, 1}});
    addButtons();
    setWindowTitle(Str(0));
    // Only the caption follows the slider; no preview is requested.
    connect(angleSlider, &QSlider::valueChanged, this,
            [this](int v) { angleLabel->setText(QString::number(v) + " deg"); });
}

int DialogFilterWave::gPosX = 0;
int DialogFilterWave::gPosY = 0;
bool DialogFilterWave::gPosInit = false;

DialogFilterWave::DialogFilterWave(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 1500, 0)
{
    addButtons();
    setWindowTitle(Str(0));
}
