/*
 * Previews a mosaic on full-size layer copies and applies it through the ordinary filter call.
 * Each change of the cell size redraws at once, without the frame's timer: drawPreview filters
 * every 32 or 64 bit work layer, hands the result to the display and notes the layer's index in
 * previewed. Hiding the dialog uses that set to restore the display, and since Filter runs after
 * acceptance, the apply starts from a restored view.
 */
#include "app/dialogs/dialog_filter_full_size.h"

#include <QLabel>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/document/engine.h"
#include "engine/effect/mosaic_noise.h"
#include "engine/filter/filter_request.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"

using vesk::VormelCanvas;
using vesk::VormelFilter;

int DialogFilterFullSize::gPosX = 0;
int DialogFilterFullSize::gPosY = 0;
bool DialogFilterFullSize::gPosInit = false;
int DialogFilterFullSize::gValue = 16;

DialogFilterFullSize::DialogFilterFullSize(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 900, 0)
{
    sizeSpin = new QSpinBox(this);
    sizeSpin->setRange(2, 256);
    sizeSpin->setValue(gValue);
    addRow({{newLabel(Str(1)), 1}, {sizeSpin, 3}});
    addButtons();
    setWindowTitle(Str(0));
    // Connected after setValue, so filling in the remembered size does not draw a preview during
    // construction.
    connect(sizeSpin, &QSpinBox::valueChanged, this, [this](int) { UpdateChild(); });
    // Matches the literal 1 that Filter passes to Mosaic; the preview shows what will be applied
    // only while the two agree.
    cellOption = 1;
}

void DialogFilterFullSize::onShown()
{
    UpdateChild();
}

void DialogFilterFullSize::hideEvent(QHideEvent* event)
{
    // Remembered on every hide, so a cancelled dialog also passes its size on to the next one.
    gValue = sizeSpin->value();
    // The canvas must not go on showing a filter that was not applied: the display of every previewed
    // layer is rebuilt from its own pixels (an applied mosaic rebuilds it again).
    if (VormelCanvas* c = Controller()) {
        vesk::CDovidEngine* e = c->Engine();
        for (int index : previewed)
            if (vesk::CDovidLayer* layer = e ? e->LayerAt(index) : nullptr) layer->OnUpdate();
        if (!previewed.empty()) {
            VormelFilter::KFL_PreviewDone(c);
            if (WidgetCanvas* canvas = Canvas()) canvas->checkRepaint();
        }
    }
    // Emptied so that a second hide does not rebuild the same layers again.
    previewed.clear();
    DialogFilterTpl::hideEvent(event);
}

void DialogFilterFullSize::drawPreview()
{
    VormelCanvas* c = Controller();
    vesk::CDovidEngine* e = c->Engine();
    vesk::CDovidViewFilter* filter = c->View() ? c->View()->Filter() : nullptr;
    if (!e || !filter) return;
    const int n = sizeSpin->value();
    CMainServices* main = MainServices();
    uint64_t ms = 0;
    // Ends the running measurement and begins the next, so each label names the step just
    // finished.
    auto bench = [&](const char* label) {
        if (main) main->endBench(label, ms);
        if (main) main->beginBench();
    };
    if (main) main->beginBench();
    for (int i = 0; i < filter->WorkNum(); ++i) {
        vesk::CDovidViewFilter::Data* d = filter->Work(i);
        vesk::CDovidLayer* layer = d ? e->LayerAt(d->layerIndex) : nullptr;
        if (!layer) continue;
        vesk::CFilterInfo info;
        if (layer->Is32Bpp()) {
            // The work copy is created on first use and kept in the filter view's entry. The
            // mosaic takes the layer's own image as source, so going from size 16 to 32 does not
            // stack one mosaic on the other.
            if (!d->work32) d->work32 = std::make_unique<vesk::CImageTile32>();
            d->work32->Copy(layer->Img32());
            bench("Copy 32: ");
            VormelFilter::SetFilterInfo(info, c, layer, nullptr);
            vesk::FilterMosaic(&info, &layer->Img32(), d->work32.get(), n, n, cellOption);
            bench("FilterMosaic: ");
            VormelFilter::KFL_Preview(c, d->layerIndex, nullptr, d->work32.get());
            bench("KFL_Preview: ");
        } else if (layer->Is64Bpp()) {
            if (!d->work64) d->work64 = std::make_unique<vesk::CImageTile64>();
            d->work64->Copy(layer->Img64());
            bench("Copy 64: ");
            VormelFilter::SetFilterInfo(info, c, layer, nullptr);
            vesk::FilterMosaic(&info, &layer->Img64(), d->work64.get(), n, n, cellOption);
            bench("FilterMosaic: ");
            // The 64 bit image goes in the third argument and the 32 bit one in the fourth; the
            // unused one is null.
            VormelFilter::KFL_Preview(c, d->layerIndex, d->work64.get(), nullptr);
            bench("KFL_Preview: ");
        } else {
            // Layers of other depths get no preview and stay out of previewed, so hiding leaves
            // them alone.
            continue;
        }
        previewed.insert(d->layerIndex);
        if (main) main->addBench(QString());
    }
    VormelFilter::KFL_PreviewDone(c);
    Canvas()->checkRepaint();
}

void DialogFilterFullSize::Filter()
{
    const int n = sizeSpin->value();
    // No kWarn or kRepaint here: the callback reports true regardless, and applyFront does no
    // repaint of its own.
    applyFront("Mosai: ", kProgressSpan, [&](VormelCanvas* c) {
        VormelFilter::Mosaic(c, n, n, 1);
        return true;
    });
}
