/*
 * Runs a directional motion blur from one slider and a direction picker, shown in three places: a
 * small thumbnail widget, the canvas preview and the final result. Dragging the slider changes
 * only the label and the stored strength; releasing it or turning the picker refreshes both
 * previews. The thumbnail and the canvas preview shrink the blur distance to their own scale,
 * while Filter uses the full strength on the layer itself. The thumbnail widget finds its dialog
 * through the static gMotionBlurDialog, set when the dialog is shown and cleared when it is
 * destroyed.
 */
#include "app/dialogs/dialog_filter_motion_blur.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/strings/filter_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "engine/command/filter_undo.h"
#include "engine/document/engine.h"
#include "engine/effect/motion_blur.h"
#include "engine/filter/filter_request.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_snap.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"

using vesk::CDovidLayer;
using vesk::TBpp32;
using vesk::VormelCanvas;
using vesk::VormelFilter;

namespace {

// A distance below 2 pixels blurs over one.
int Floor2(double distance)
{
    // The fraction is cut off, not rounded: 2.9 gives 2, and 1.9 gives 1.
    const int d = int(distance);
    return d < 2 ? 1 : d;
}

} // namespace

// The preview.

WidgetMotionBlurPreview::WidgetMotionBlurPreview(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The view is 200 by 150 at an interface scale of 1; a scale of 1.5 gives 300 by 225.
    const double m = vesk::CDovid::UIMag();
    mView.Resize(int(200 * m), int(150 * m));
    mSize = QSize(mView.Width(), mView.Height());
}

// Fits the active layer's thumbnail into the view over white, blurs the whole view and turns it
// into mImage. Without a layer or a shown dialog it returns early and the previous mImage stays.
void WidgetMotionBlurPreview::updateImage()
{
    VormelCanvas* c = DialogFilterFrame::Controller();
    CDovidLayer* layer = c && c->Engine() ? c->Engine()->ActiveLayer() : nullptr;
    DialogFilterMotionBlur* d = DialogFilterMotionBlur::gMotionBlurDialog;
    if (!layer || !d) return;
    const int w = mView.Width(), h = mView.Height();
    // The lower bound of 1, here and for the thumbnail size, keeps an empty layer from giving
    // zero-sized images or a division by zero.
    const vesk::NRECT fit = vesk::FitRect(w, h, std::max(1, layer->Width()), std::max(1, layer->Height()));
    const int tw = std::max(1, int(fit.width)), th = std::max(1, int(fit.height));
    vesk::CImage64 t64(tw, th);
    vesk::CImage32 t32(tw, th);
    vesk::CImage16 t16(tw, th);
    vesk::CImage8 t8(tw, th);
    // Takes an image for each depth, but the code below reads only the one that matches the layer.
    layer->UpdateThumb(t64, t32, t16, t8, true);
    mView.Fill(0, 0, w, h, TBpp32::FromWord(0xFFFFFFFFu), 255);
    // Centres the thumbnail: one 50 high in a view 150 high starts at 75 - 25 = 50.
    const int ox = w / 2 - tw / 2, oy = h / 2 - th / 2;
    bool drawn = true;
    if (layer->Is32Bpp() || layer->Is64Bpp() || layer->Is8Bpp()) {
        // The thumbnail of the layer's depth as 32-bit colour, then blended over the white.
        vesk::CImage32 shown(tw, th);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                TBpp32 p;
                if (layer->Is32Bpp()) {
                    p = t32.PixelGet(x, y);
                } else if (layer->Is64Bpp()) {
                    const vesk::TBpp64 q = t64.PixelGet(x, y);
                    // Keeps the high byte of each 16-bit channel, so 0xFFFF becomes 0xFF.
                    p = TBpp32(uint8_t(q.b >> 8), uint8_t(q.g >> 8), uint8_t(q.r >> 8), uint8_t(q.a >> 8));
                } else {
                    p = TBpp32(0, 0, 0, t8.PixelGet(x, y)); // ink over the paper
                }
                shown.PixelSet(x, y, p);
            }
        vesk::CBltInfo<TBpp32> blt;
        blt.type = vesk::kBltNormal;
        blt.opacity = 255;
        mView.Blt(&blt, ox, oy, &shown);
    } else {
        // Layers of other depths, such as 1-bit, leave the view plain white and unblurred.
        drawn = false;
    }
    if (drawn) {
        // Shrinks the strength by the thumbnail's ratio to the layer: strength 30 on a layer 1000
        // wide shown 100 wide gives 3, and strength 10 gives the minimum of 1.
        lastDistance = Floor2(double(d->getStrength()) * tw / std::max(1, layer->Width()));
        // The blur runs on a tile image, so the view is copied in and back out. The white margin
        // is included, which lets the thumbnail smear beyond its own edges.
        vesk::CImageTile32 tile(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                tile.PixelSet(x, y, mView.PixelGet(x, y));
        vesk::CFilterInfo info;
        info.rect.Set(0, 0, w, h);
        vesk::MotionBlur(&info, tile, lastDistance, d->getDirection());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mView.PixelSet(x, y, tile.PixelGet(x, y));
    }
    mImage = QImage(w, h, QImage::Format_ARGB32);
    vesk::SetQtImage(mView, mImage, 0);
}

void WidgetMotionBlurPreview::paintEvent(QPaintEvent*)
{
    // Rebuilt on every paint, so calling update is enough to show a new strength or direction, at
    // the cost of a thumbnail and a blur each time.
    updateImage();
    QPainter painter(this);
    painter.drawImage(0, 0, mImage);
}

void WidgetMotionBlurPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// The dialog.

int DialogFilterMotionBlur::gPosX = 0;
int DialogFilterMotionBlur::gPosY = 0;
bool DialogFilterMotionBlur::gPosInit = false;
// Keeps the last strength, which the next dialog's slider starts from.
int DialogFilterMotionBlur::gPx = 10;
DialogFilterMotionBlur* DialogFilterMotionBlur::gMotionBlurDialog = nullptr;

DialogFilterMotionBlur::DialogFilterMotionBlur(QWidget* parent)
    : DialogFilterTpl(parent, &Trans_StrFilter, 700, 400)
{
    dirPicker = new WidgetImageDir(this);
    preview = new WidgetMotionBlurPreview(this);
    addRow({{dirPicker, 0}, {preview, 0}});
    strengthSlider = newSlider(3, 300, gPx);
    valueLabel = new QLabel(this);
    addRow({{newLabel(Str(1)), 1}, {strengthSlider, 4}, {valueLabel, 1}});
    addPreviewSwitch(2);
    // Starts switched off, so drawPreview shows the original until the box is ticked.
    previewCheck->setChecked(false);
    addButtons();
    // The angle passed in is ignored, since both previews read it back through getDirection.
    dirPicker->mCallback = [this](double) {
        UpdateChild();
        updatePreview();
    };
    // Only cheap work happens during a drag; the blur waits for sliderReleased below.
    connect(strengthSlider, &QSliderHD::valueChanged, this, [this](int) {
        updateControl();
        gPx = strengthSlider->value();
    });
    connect(strengthSlider, &QSliderHD::sliderReleased, this, [this] {
        UpdateChild();
        updatePreview();
    });
    updateControl();
    setWindowTitle(Str(0));
}

DialogFilterMotionBlur::~DialogFilterMotionBlur()
{
    // Another dialog may have been shown since, and its pointer must survive this one's end.
    if (gMotionBlurDialog == this) gMotionBlurDialog = nullptr;
}

void DialogFilterMotionBlur::updateControl()
{
    valueLabel->setText(QString::number(strengthSlider->value()));
}

int DialogFilterMotionBlur::getStrength() const
{
    return strengthSlider->value();
}

double DialogFilterMotionBlur::getDirection() const
{
    return dirPicker->dir();
}

void DialogFilterMotionBlur::updatePreview()
{
    preview->update();
}

// Converts the strength to the scale of the work copies: 30 at scale 0.25 is 7.5 and gives 7,
// while 3 at 0.25 is 0.75 and gives 1. Without a filter view the scale counts as 1.
int DialogFilterMotionBlur::previewDistance() const
{
    const VormelCanvas* c = Controller();
    const vesk::CDovidViewFilter* filter = c && c->View() ? c->View()->Filter() : nullptr;
    const double s = filter ? filter->WorkScale() : 1.0;
    return Floor2(getStrength() * s);
}

void DialogFilterMotionBlur::onShown()
{
    // The dialog being shown is the one the preview reads, not the last one made.
    gMotionBlurDialog = this;
    UpdateChild();
}

void DialogFilterMotionBlur::onPreviewChecked(bool)
{
    UpdateChild();
}

void DialogFilterMotionBlur::drawPreview()
{
    VormelCanvas* c = Controller();
    vesk::CWaitCursorScope wait;
    CMainServices* main = MainServices();
    if (previewCheck->isChecked()) {
        vesk::CDovidViewFilter* filter = c->View() ? c->View()->Filter() : nullptr;
        CDovidLayer* layer = c->Engine() ? c->Engine()->ActiveLayer() : nullptr;
        if (!filter || !layer) return;
        const uint64_t t0 = Now();
        // The blur reads its distance along the stroke, beyond the canvas edge too, as the result does.
        const int reach = filter->LevelReach(getStrength() + 1.0);
        // The same reach sets the margin of the work copies here and goes into
        // SetFilterInfoPreview below, so the two must stay in step.
        filter->WorkUpdate(vesk::CDovidViewFilter::ReachMargin(reach));
        const uint64_t t1 = Now();
        const int distance = previewDistance();
        vesk::CFilterInfo info;
        vesk::SetFilterInfoPreview(info, filter, layer, reach);
        vesk::CDovidViewFilter::Data* d = filter->Work(0);
        if (d) {
            // Needs both the layer's depth and the matching work copy; otherwise the copies stay
            // unblurred and the canvas is still refreshed.
            if (layer->Is64Bpp() && d->work64)
                vesk::MotionBlur(&info, *d->work64, distance, getDirection());
            else if (layer->Is32Bpp() && d->work32)
                vesk::MotionBlur(&info, *d->work32, distance, getDirection());
            else if (layer->Is8Bpp() && d->work8)
                vesk::MotionBlur(&info, *d->work8, distance, getDirection());
        }
        const uint64_t t2 = Now();
        Canvas()->onUpdateDirty();
        const uint64_t t3 = Now();
        if (main)
            main->addBench(
                QStringLiteral("Work: %1  MotionBlur: %2  Dirty: %3").arg(t1 - t0).arg(t2 - t1).arg(t3 - t2));
    } else {
        // With the box unticked the canvas goes back to the unfiltered layer, so no blur is
        // computed.
        const uint64_t t0 = Now();
        VormelFilter::Original_Preview(c);
        if (main) main->addBench(QStringLiteral("OriginalPreview: %1").arg(Now() - t0));
        Canvas()->checkRepaint();
    }
}

// Its own run on the layer's tile image, one undo step; when the step cannot be recorded nothing changes
// and the failure warning says so.
void DialogFilterMotionBlur::Filter()
{
    WidgetCanvas* canvas = Canvas();
    if (!canvas) return;
    endPreview();
    VormelCanvas* c = canvas->Canvas();
    vesk::CDovidEngine* e = c->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    CMainServices* main = MainServices();
    if (main) main->beginBench();
    // Full strength with no lower limit applied, as the slider starts at 3 and layer pixels need
    // no scaling.
    const double distance = getStrength(), angle = getDirection();
    if (layer && (layer->Is64Bpp() || layer->Is32Bpp() || layer->Is8Bpp())) {
        // The same one-entry list goes to the calls before and after the blur, so both ends of the
        // undo step name the same layer.
        const std::vector<int> list{e->ActiveIndex()};
        // Has to come before any pixel changes, since the undo step depends on the layer's old
        // state. On failure the progress display has not been opened, so there is nothing to
        // close.
        if (!vesk::EventFilterBefore(c->Event(), list, "")) {
            failWarning();
        } else {
            vesk::CFilterInfo info;
            VormelFilter::SetFilterInfo(info, c, layer, QtProgress);
            BeforeQtProgress();
            if (layer->Is64Bpp()) {
                // The blur reads from this copy while writing to the layer; reading the layer
                // itself would mix already blurred pixels into later ones. The other depths do the
                // same.
                const vesk::CImageTile64 copy(layer->Img64());
                vesk::MotionBlur(&info, copy, layer->Img64(), distance, angle);
            } else if (layer->Is32Bpp()) {
                const vesk::CImageTile32 copy(layer->Img32());
                vesk::MotionBlur(&info, copy, layer->Img32(), distance, angle);
            } else {
                const vesk::CImageTile8 copy(layer->Img8());
                vesk::MotionBlur(&info, copy, layer->Img8(), distance, angle);
            }
            AfterQtProgress();
            vesk::EventFilterAfter(c->Event(), list);
        }
    }
    uint64_t ms = 0;
    // Reached for unsupported depths and after a failed undo step too, so every beginBench gets
    // its endBench.
    if (main) main->endBench("MotionBlur: ", ms);
}
