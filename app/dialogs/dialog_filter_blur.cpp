/*
 * Runs two blur dialogs whose radius slider is translated by a piecewise-linear mapper, so that
 * small radii get most of the slider's travel. The Gaussian dialog waits until the slider rests
 * and then has the front draw the whole preview at once. The lens dialog keeps a computation of
 * its own alive between timer ticks: InitProgressPreview starts it on the view's work copies,
 * drawPreview advances it and shows what it has so far, and inProgress tells whether there is
 * still something to draw. Applying the lens blur uses a separate worker on the layer's own image,
 * after the preview has been ended.
 */
#include "app/dialogs/dialog_filter_blur.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/command/filter_undo.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_snap.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/runtime/task.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

namespace {

// Two decimals rounded half up as the decimal value reads (3.925 shows 3.93, not the 3.92 of its binary
// neighbour); from 10 up the whole number.
QString RadiusText(double r)
{
    // From 10 up the fraction is cut, not rounded: 10.8 reads 10. Below that, the added 1e-9 lifts
    // products such as 3.925 * 100, which may land just under 392.5, over the rounding step to
    // 393.
    if (r >= 10) return QString::number(int(r));
    return QString::number(std::floor(r * 100 + 0.5 + 1e-9) / 100, 'f', 2);
}

// Does one bounded portion of the work and returns, so callers have to repeat it until the lens
// reports done.
void Slice(vesk::CLensBlur& lens)
{
    if (vesk::NMultiThread())
        lens.ProcessMT(100);
    else
        lens.Process(100);
}

} // namespace

// Gaussian blur.

int DialogFilterGauss::gPosX = 0;
int DialogFilterGauss::gPosY = 0;
bool DialogFilterGauss::gPosInit = false;
int DialogFilterGauss::gLastValue = 0;

DialogFilterGauss::DialogFilterGauss(QWidget* parent) : DialogFilterTpl(parent, &Trans_StrFilter, 600, 350)
{
    // The first number is the fraction of the slider's travel, the second the radius there. Slider
    // 80 of 200 is 0.4 and gives 10; slider 100 is 0.5, halfway between 10 and 50, and gives 30.
    mapper.Add(0.0, 0.5);
    mapper.Add(0.4, 10);
    mapper.Add(0.6, 50);
    mapper.Add(0.85, 150);
    mapper.Add(1.0, 500);
    // Until a dialog position has been stored, the slider starts near radius 4. That lies at 29.47
    // on the scale and is cut to 29, so the caption reads 3.94.
    if (!gPosInit) gLastValue = int(mapper.GetPos(4.0, 200));
    valueSlider = newSlider(0, 200, gLastValue);
    valueLabel = newLabel("xxx");
    addRow({{newLabel(Str(1)), 1}, {valueSlider, 5}, {valueLabel, 1}});
    addPreviewSwitch(2);
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(0));
    connect(valueSlider, &QSlider::valueChanged, this, [this](int v) {
        updateCaption();
        markDirty();
        gLastValue = v;
    });
    // The slider got its start value before the connection was made, so the placeholder text is
    // replaced here.
    updateCaption();
    previewEnabled = true;
}

double DialogFilterGauss::gaussValue() const
{
    return mapper.GetValue(valueSlider->value(), 200);
}

void DialogFilterGauss::updateCaption()
{
    valueLabel->setText(RadiusText(gaussValue()));
}

void DialogFilterGauss::onShown()
{
    UpdateChild();
    startPreviewTimer(100);
}

void DialogFilterGauss::onTick()
{
    // The dirty mark is cleared by drawPreview and not here; with the preview switched off, a
    // change therefore stays pending.
    if (quietFor(500) && isDirty() && previewCheck->isChecked()) updateWaiting();
}

void DialogFilterGauss::drawPreview()
{
    VormelCanvas* c = Controller();
    if (previewCheck->isChecked())
        VormelFilter::Gauss_Preview(c, gaussValue());
    else
        VormelFilter::Original_Preview(c);
    Canvas()->checkRepaint();
    clearDirty();
}

void DialogFilterGauss::Filter()
{
    const double r = gaussValue();
    applyFront("Gaussian Blur: ", kCommon | kWaitCursor,
               [&](VormelCanvas* c) { return VormelFilter::Gauss(c, r, QtProgress); });
}

// Lens blur.

int DialogFilterLensBlur::gPosX = 0;
int DialogFilterLensBlur::gPosY = 0;
bool DialogFilterLensBlur::gPosInit = false;
int DialogFilterLensBlur::gLastRadius = 0;

DialogFilterLensBlur::DialogFilterLensBlur(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 800, 350)
{
    mapper.Add(0.0, 1);
    mapper.Add(0.4, 10);
    mapper.Add(0.6, 50);
    mapper.Add(0.85, 100);
    mapper.Add(1.0, 300);
    // Radius 4 lies at 26.67 on this scale and is cut to 26, which gives 3.925.
    if (!gPosInit) gLastRadius = int(mapper.GetPos(4.0, 200));
    radiusSlider = newSlider(0, 200, gLastRadius);
    brightSlider = newSlider(200, 400, 200);
    radiusLabel = newLabel("1");
    brightLabel = newLabel("1");
    addRow({{newLabel(Str(1)), 2}, {radiusSlider, 5}, {radiusLabel, 1}});
    addRow({{newLabel(Str(3)), 2}, {brightSlider, 5}, {brightLabel, 1}});
    addPreviewSwitch(2);
    addButtons();
    setMinimumPolicy();
    setWindowTitle(Str(0));
    for (QSlider* s : {static_cast<QSlider*>(radiusSlider), static_cast<QSlider*>(brightSlider)})
        connect(s, &QSlider::valueChanged, this, [this](int) {
            updateCaption();
            markDirty();
            // Runs for either slider, but only the radius is remembered; the brightness starts at
            // 200 in each new dialog.
            gLastRadius = radiusSlider->value();
        });
    updateCaption();
    previewEnabled = true;
}

double DialogFilterLensBlur::radiusValue() const
{
    return mapper.GetValue(radiusSlider->value(), 200);
}

double DialogFilterLensBlur::brightValue() const
{
    // The slider counts hundredths: its range of 200 to 400 gives 2.00 to 4.00.
    return brightSlider->value() / 100.0;
}

void DialogFilterLensBlur::updateCaption()
{
    radiusLabel->setText(RadiusText(radiusValue()));
    brightLabel->setText(QString::number(brightValue(), 'f', 2));
}

void DialogFilterLensBlur::InitProgressPreview()
{
    VormelCanvas* c = Controller();
    if (!c || !c->Engine() || !c->View()) return;
    vesk::CDovidViewFilter* filter = c->View()->Filter();
    vesk::CDovidLayer* layer = c->Engine()->ActiveLayer();
    if (!filter || !layer) return;
    // The lens reads its radius around each pixel, beyond the canvas edge too, as the result does.
    const int reach = filter->LevelReach(radiusValue() + 1.0);
    // Has to come before Work(0) is read, so that the lens starts from unblurred pixels and not
    // from a result that drawPreview copied there earlier.
    filter->WorkUpdate(vesk::CDovidViewFilter::ReachMargin(reach));
    vesk::CDovidViewFilter::Data* d = filter->Work(0);
    const double s = filter->WorkScale();
    // The work copies can be smaller than the image, so the radius shrinks with them: 40 at a
    // scale of 0.25 runs as 10. A scale outside 0 to 1 counts as 1.
    const int radius = int(std::lround(radiusValue() * (s > 0.0 && s < 1.0 ? s : 1.0)));
    vesk::CFilterInfo info;
    if (d) vesk::SetFilterInfoPreview(info, filter, layer, reach);
    if (d && layer->Is32Bpp() && d->work32)
        lens.Init(&info, *d->work32, radius, brightValue());
    else if (d && layer->Is64Bpp() && d->work64)
        lens.Init(&info, *d->work64, radius, brightValue());
    inProgress = true;
}

void DialogFilterLensBlur::onShown()
{
    if (previewEnabled) {
        startPreviewTimer(50);
        markDirty();
        InitProgressPreview();
    }
    UpdateChild();
}

void DialogFilterLensBlur::onTick()
{
    // The computation restarts only after the sliders have rested for 300 ms; until then the ticks
    // go on refining the old one.
    if (quietFor(300) && isDirty()) {
        vesk::CWaitCursorScope wait;
        InitProgressPreview();
        clearDirty();
    }
    UpdateChild();
}

void DialogFilterLensBlur::drawPreview()
{
    if (!inProgress) return;
    VormelCanvas* c = Controller();
    vesk::CDovidViewFilter* filter = c->View() ? c->View()->Filter() : nullptr;
    vesk::CDovidLayer* layer = c->Engine() ? c->Engine()->ActiveLayer() : nullptr;
    vesk::CDovidViewFilter::Data* d = filter ? filter->Work(0) : nullptr;
    if (layer && d && (layer->Is32Bpp() || layer->Is64Bpp())) {
        if (previewCheck->isChecked()) {
            // The unfinished result is copied after every slice, so the picture improves step by
            // step. The depth test keeps a lens that was set up for the other pixel format from
            // being copied into this work image.
            if (!lens.done) Slice(lens);
            if (layer->Is32Bpp() && d->work32 && lens.depth == 32) d->work32->Copy(lens.result32);
            if (layer->Is64Bpp() && d->work64 && lens.depth == 64) d->work64->Copy(lens.result64);
            if (lens.done) inProgress = false;
        } else {
            // With the preview off, refreshing the work copies replaces the lens result with the
            // layer's own pixels; once is enough, so drawing stops.
            filter->WorkUpdate(32);
            inProgress = false;
        }
        c->OnUpdateViewDirty();
    }
    Canvas()->onUpdateDirty();
}

void DialogFilterLensBlur::onPreviewChecked(bool)
{
    // Without this drawPreview would return at once after a finished run. Switching the preview
    // back on with the lens done just copies its result again, without computing anew.
    inProgress = true;
    UpdateChild();
}

void DialogFilterLensBlur::hideEvent(QHideEvent* event)
{
    DialogFilterTpl::hideEvent(event);
    lens.Clear();
}

// Its own run of the engine, recorded as one undo step of the active layer; when the record cannot be
// made the layer is left as it is and the failure is reported.
void DialogFilterLensBlur::Filter()
{
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    endPreview();
    VormelCanvas* c = canvas->Canvas();
    vesk::CDovidEngine* e = c->Engine();
    vesk::CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    vesk::CWaitCursorScope wait;
    BeforeQtProgress();
    CMainServices* main = MainServices();
    main->beginBench();
    // The full radius, not scaled as in the preview, because the worker reads the layer's own
    // image.
    const int radius = int(std::lround(radiusValue()));
    if (layer && (layer->Is32Bpp() || layer->Is64Bpp())) {
        const std::vector<int> list{e->ActiveIndex()};
        if (!vesk::EventFilterBefore(c->Event(), list, "")) {
            failWarning();
        } else {
            vesk::CFilterInfo info;
            VormelFilter::SetFilterInfo(info, c, layer, QtProgress);
            vesk::CLensBlur worker;
            const bool is32 = layer->Is32Bpp();
            const bool started = is32 ? worker.Init(&info, layer->Img32(), radius, brightValue())
                                      : worker.Init(&info, layer->Img64(), radius, brightValue());
            while (started && !worker.done)
                Slice(worker);
            // The worker keeps its result apart from the layer, so a run that was cancelled or
            // never started leaves the pixels untouched.
            if (started && !worker.cancelled) {
                if (is32)
                    layer->Img32().Copy(worker.result32);
                else
                    layer->Img64().Copy(worker.result64);
            }
            worker.Clear();
            // Closes what EventFilterBefore opened with the same list, whether or not the pixels
            // were replaced.
            vesk::EventFilterAfter(c->Event(), list);
        }
    }
    uint64_t ms = 0;
    main->endBench("LensBlur: ", ms);
    AfterQtProgress();
}
