/*
 * Runs the gradient map, motion blur, lens blur, cloud and sand noise and pattern fill on the
 * active layer. A preview filters the view filter's work copy, with lengths scaled to that copy,
 * and then marks the view dirty, so the layer's own pixels stay as they are. The first three
 * commits and the noise fills write into the layer's image between EventFilterBefore and
 * EventFilterAfter, which must stay paired around the change. The pattern fill instead passes its
 * settings to EventFillTexture.
 */
#include <cmath>
#include <mutex>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "engine/base/select.h"
#include "engine/command/filter_undo.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/effect/color_filter.h"
#include "engine/effect/lens_blur.h"
#include "engine/effect/motion_blur.h"
#include "engine/effect/noise_fill.h"
#include "engine/fill/fill_texture.h"
#include "engine/filter/texture_fill.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_snap.h"
#include "vesk/color/paint_mix.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/transform/resample.h"

namespace vesk {

namespace {

// Null stands for no engine, no selection or a selection without a mask, and LayerRequest treats
// all three alike by covering the whole image.
const CImageTile8* SelectionMask(const CDovidEngine* e)
{
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    return select ? select->GetMask() : nullptr;
}

// The request over the layer's own image: its offset, the selection's tiles as area when it has any.
template <class TImage>
void LayerRequest(CFilterInfo& info, const CDovidEngine* e, const CDovidLayer* layer, const TImage& image,
                  TProgressCallback callback)
{
    // Starting from a fresh request keeps fields of an earlier use from leaking into this one.
    info = CFilterInfo();
    info.callback = callback;
    info.maskOfsX = layer->OfsX();
    info.maskOfsY = layer->OfsY();
    info.mask = SelectionMask(e);
    info.rect.Set(0, 0, image.width, image.height);
    if (info.mask) {
        // The mask lies in canvas coordinates and the image in the layer's own, so the rectangle
        // is shifted back by the layer's offset: with an offset of 30, a selection starting at x =
        // 100 starts at 70 in the image.
        info.rect = info.mask->ColoredRect();
        info.rect.Move(-info.maskOfsX, -info.maskOfsY);
    }
}

// The work copy of the active layer alone and its preview request; null without one. reach: how far, in
// full-resolution pixels, the filter reads around a pixel it writes, so that the copy holds the layer's
// pixels that far past the shown part (beyond the canvas edge too) as the layer itself does.
CDovidViewFilter::Data* ActiveWork(VormelCanvas* canvas, CFilterInfo& info, CDovidLayer*& layer,
                                   double reach = 0.0)
{
    CDovidEngine* e = canvas->Engine();
    CDovidViewFilter* filter = canvas->View() ? canvas->View()->Filter() : nullptr;
    // The layer is handed out even when the result is null, but info is filled only together with
    // a non-null result, so callers test the result first.
    layer = e ? e->ActiveLayer() : nullptr;
    if (!filter || !layer) return nullptr;
    // The same converted reach sizes the margin of the work copy and goes into the request, so the
    // two agree. WorkUpdate has to run before Work(0) is fetched, or the filter would get a copy
    // without that margin.
    const int levelReach = filter->LevelReach(reach);
    filter->WorkUpdate(CDovidViewFilter::ReachMargin(levelReach));
    CDovidViewFilter::Data* d = filter->Work(0);
    if (d) SetFilterInfoPreview(info, filter, layer, levelReach);
    return d;
}

// The shared tool control with the current colours: the document's, else the input controller's.
const CDovidControl* ControlOf(const CDovidEngine* e, const CDovidEvent* event)
{
    // The document's control wins; the event's is used only when the engine is null or has none.
    if (e && e->Control()) return e->Control();
    return event ? event->Control() : nullptr;
}

// Factor from full-resolution lengths to work copy pixels. At 0.25 a distance of 40 becomes 10; a
// scale of 1 or more, or of zero or less, counts as 1. View and filter are used unchecked, so call
// it only after ActiveWork has returned a copy.
double PreviewScale(VormelCanvas* canvas)
{
    const double s = canvas->View()->Filter()->WorkScale();
    return s > 0.0 && s < 1.0 ? s : 1.0;
}

bool SingleEditable(VormelCanvas* canvas)
{
    return !VormelFilter::ManyLayerSelected(canvas) && !VormelFilter::OpMask(canvas);
}

// Drives the worker to its end and copies result over image only if the run was not cancelled.
// Callers pass the worker's own result member, which is still unfilled at the call and is read
// after the loop.
template <class TTile>
bool RunLens(CLensBlur& worker, const CFilterInfo* info, TTile& image, int radius, double brightness,
             TTile& result)
{
    if (!worker.Init(info, image, radius, brightness)) return false;
    while (!worker.done)
        worker.ProcessMT(100);
    if (worker.cancelled) return false;
    return image.Copy(result);
}

} // namespace

// Gradient map.

bool VormelFilter::GradMap_Enabled(VormelCanvas* canvas)
{
    // The map writes colours, so a selection of 8-bit layers alone does not enable it.
    return SingleEditable(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::GradMap_Preview(VormelCanvas* canvas, const CGradMapMaker* gradient)
{
    CFilterInfo info;
    CDovidLayer* layer = nullptr;
    if (CDovidViewFilter::Data* d = ActiveWork(canvas, info, layer)) {
        const CDovidControl* control = ControlOf(canvas->Engine(), canvas->Event());
        const TBpp32 fore = control ? control->Color() : TBpp32(),
                     back = control ? control->ColorBG() : TBpp32();
        std::lock_guard<CDrawMutex> lock(canvas->Engine()->DrawLock());
        // The layer's depth picks the work image, and the pointer test covers a copy that holds no
        // image of that depth.
        if (layer->Is64Bpp() && d->work64) FilterGradmap(&info, d->work64.get(), gradient, fore, back);
        if (layer->Is32Bpp() && d->work32) FilterGradmap(&info, d->work32.get(), gradient, fore, back);
    }
    canvas->OnUpdateViewDirty();
}

void VormelFilter::GradMap(VormelCanvas* canvas, const CGradMapMaker* gradient, TProgressCallback callback)
{
    GradMap(canvas->Engine(), canvas->Event(), gradient, callback);
}

// Needs no canvas, only an engine and an event, so it also serves callers without a view. Layers
// that are neither 64-bit nor 32-bit return with no undo step opened.
void VormelFilter::GradMap(CDovidEngine* e, CDovidEvent* event, const CGradMapMaker* gradient,
                           TProgressCallback callback)
{
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer || !event) return;
    const CDovidControl* control = ControlOf(e, event);
    const TBpp32 fore = control ? control->Color() : TBpp32(), back = control ? control->ColorBG() : TBpp32();
    CFilterInfo info;
    if (layer->Is64Bpp()) {
        LayerRequest(info, e, layer, layer->Img64(), callback);
        EventFilterBefore(event, "Filter (GradMap)");
        FilterGradmap(&info, &layer->Img64(), gradient, fore, back);
        EventFilterAfter(event);
    } else if (layer->Is32Bpp()) {
        LayerRequest(info, e, layer, layer->Img32(), callback);
        EventFilterBefore(event, "Filter (GradMap)");
        FilterGradmap(&info, &layer->Img32(), gradient, fore, back);
        EventFilterAfter(event);
    }
}

// Motion blur.

void VormelFilter::MotionBlur_Preview(VormelCanvas* canvas, double distance, double angle)
{
    CFilterInfo info;
    CDovidLayer* layer = nullptr;
    // The reach is given in full-resolution pixels, so it uses the unscaled distance plus one
    // pixel: 40 gives 41.
    if (CDovidViewFilter::Data* d = ActiveWork(canvas, info, layer, std::max(1.0, distance) + 1.0)) {
        // The blur length is scaled to the copy but kept at 1 or more: a distance of 3 at scale
        // 0.25 would be 0.75 and becomes 1.
        const double n = std::max(1.0, distance * PreviewScale(canvas));
        std::lock_guard<CDrawMutex> lock(canvas->Engine()->DrawLock());
        // The vesk:: prefix is required, because inside this class the plain name finds the member
        // function and hides the free one.
        if (layer->Is32Bpp() && d->work32) vesk::MotionBlur(&info, *d->work32, n, angle);
        if (layer->Is8Bpp() && d->work8) vesk::MotionBlur(&info, *d->work8, n, angle);
    }
    canvas->OnUpdateViewDirty();
}

void VormelFilter::MotionBlur(VormelCanvas* canvas, double distance, double angle, TProgressCallback callback)
{
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    // Other depths leave here, before an undo step is opened, so the else branch below can rely on
    // an 8-bit layer.
    if (!layer || !(layer->Is32Bpp() || layer->Is8Bpp())) return;
    const double n = std::max(1.0, distance);
    CFilterInfo info;
    SetFilterInfo(info, e, layer, callback);
    EventFilterBefore(canvas->Event(), "Filter (Motion Blur)");
    if (layer->Is32Bpp())
        vesk::MotionBlur(&info, layer->Img32(), n, angle);
    else
        vesk::MotionBlur(&info, layer->Img8(), n, angle);
    EventFilterAfter(canvas->Event());
}

// Lens blur: the worker runs in 100 ms steps until it is done.

void VormelFilter::LensBlur_Preview(VormelCanvas* canvas, int radius, double brightness)
{
    CFilterInfo info;
    CDovidLayer* layer = nullptr;
    if (CDovidViewFilter::Data* d = ActiveWork(canvas, info, layer, radius + 1.0);
        d && layer->Is32Bpp() && d->work32) {
        // Rounds to the nearest whole pixel, halves away from zero: a radius of 10 at scale 0.25
        // is 2.5 and becomes 3.
        const int r = int(std::lround(radius * PreviewScale(canvas)));
        CLensBlur worker;
        RunLens(worker, &info, *d->work32, r, brightness, worker.result32);
    }
    canvas->OnUpdateViewDirty();
}

void VormelFilter::LensBlur(VormelCanvas* canvas, int radius, double brightness, TProgressCallback callback)
{
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer || !(layer->Is32Bpp() || layer->Is64Bpp())) return;
    CFilterInfo info;
    SetFilterInfo(info, e, layer, callback);
    CLensBlur worker;
    EventFilterBefore(canvas->Event(), "Filter (Lens Blur)");
    // The outcome of RunLens is not examined, so the step is closed after a cancelled run too; in
    // that case the worker's result has not been copied into the layer.
    if (layer->Is32Bpp())
        RunLens(worker, &info, layer->Img32(), radius, brightness, worker.result32);
    else
        RunLens(worker, &info, layer->Img64(), radius, brightness, worker.result64);
    EventFilterAfter(canvas->Event());
}

// Cloud and sand fills.

bool VormelFilter::Simple_Enabled(VormelCanvas* canvas, int mode)
{
    if (!SingleEditable(canvas)) return false;
    // Modes 0 to 3 have an 8-bit path in Simple, mode 4 only colour paths, hence the different
    // minimum depths.
    if (mode >= 0 && mode <= 3) return MaxBpp(canvas) >= 8;
    if (mode == 4) return MaxBpp(canvas) >= 32;
    return false;
}

namespace {

// Sends each pixel through Reflect7 and back, and writes only those that come out different, so a
// uniform tile whose colour survives is never given pixels of its own. The position splits into
// tile and remainder: x = 300 is column 44 of tile 2.
template <class TTile, class P> void RoundTrip(TTile& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const P v = image.PixelGet(x, y);
            P back;
            if constexpr (sizeof(P) == 8)
                back = Bpp64(Reflect7(v, 0), 0);
            else
                back = Bpp32(Reflect7(v, 0), 0);
            if (back == v) continue;
            // A uniform tile gets its own pixels at the first change.
            if (auto* tile = image.AllocTile(x / 128, y / 128)) tile->PixelSet(x % 128, y % 128, back);
        }
}

} // namespace

// The mode picks both look and algorithm: 0 and 2 are cloud, 1 and 3 sand; 0 and 1 use Perlin
// noise, 2 and 3 value noise; 4 is the round trip. Past the first check there is no early return,
// so the wait cursor begun here is also ended.
void VormelFilter::Simple(VormelCanvas* canvas, int mode, TProgressCallback callback)
{
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer || mode < 0 || mode > 4) return;
    const int wait = BeginWaitCursor();
    const char* label = mode == 0 || mode == 2   ? "Filter (Cloud)"
                        : mode == 1 || mode == 3 ? "Filter (Sand)"
                                                 : "";
    // Taken before the pixels change; the last steps set the layer's edit count to one above this
    // highest tile count, so 57 becomes 58.
    const uint64_t top = layer->MaxTileEditCount();
    const CDovidControl* control = ControlOf(canvas->Engine(), canvas->Event());
    CPerlinNoiseInfo perlin;
    CValueNoiseInfo value;
    // The clock supplies the seed, so fills started at different ticks begin from different seeds.
    perlin.seed = int64_t(NTick());
    value.seed = NTick();
    if (mode == 1 || mode == 3) {
        perlin.SetSand();
        value.SetSand();
    } else {
        perlin.SetCloud();
        value.SetCloud();
    }
    CFilterInfo info;
    if (layer->Is32Bpp() || layer->Is64Bpp()) {
        perlin.alphaLock = value.alphaLock = layer->ProtectAlpha();
        const TBpp32 fore = control ? control->Color() : TBpp32(),
                     back = control ? control->ColorBG() : TBpp32();
        if (mode == 4) {
            // The round trip changes the whole layer, so the step records all of it, whatever the
            // selection.
            const std::vector<int> one{e->ActiveIndex()};
            // The round trip runs only if the step could be opened, and the same index list must
            // close it.
            if (EventFilterBefore(canvas->Event(), one, label)) {
                {
                    // The inner block releases the draw lock before EventFilterAfter is called.
                    std::lock_guard<CDrawMutex> lock(e->DrawLock());
                    if (layer->Is64Bpp())
                        RoundTrip<CImageTile64, TBpp64>(layer->Img64());
                    else
                        RoundTrip<CImageTile32, TBpp32>(layer->Img32());
                }
                EventFilterAfter(canvas->Event(), one);
            }
        } else if (layer->Is64Bpp()) {
            LayerRequest(info, e, layer, layer->Img64(), callback);
            EventFilterBefore(canvas->Event(), label);
            // The colours are widened to 16-bit channels to match the layer's pixels.
            if (mode < 2)
                PerlinNoise64(&info, &layer->Img64(), Bpp64(fore), Bpp64(back), &perlin);
            else
                ValueNoise64(&info, &layer->Img64(), Bpp64(fore), Bpp64(back), &value);
            EventFilterAfter(canvas->Event());
        } else {
            LayerRequest(info, e, layer, layer->Img32(), callback);
            EventFilterBefore(canvas->Event(), label);
            if (mode < 2)
                PerlinNoise32(&info, &layer->Img32(), fore, back, &perlin);
            else
                ValueNoise32(&info, &layer->Img32(), fore, back, &value);
            EventFilterAfter(canvas->Event());
        }
    } else if (layer->Is8Bpp() && mode < 4) {
        LayerRequest(info, e, layer, layer->Img8(), callback);
        // Without a control the 8-bit fill runs between 0 and 255, the full range of the channel.
        const TBpp8 fore = TBpp8(control ? control->Color8() : 0),
                    back = TBpp8(control ? control->ColorBG8() : 255);
        EventFilterBefore(canvas->Event(), label);
        if (mode < 2)
            PerlinNoise8(&info, &layer->Img8(), fore, back, &perlin);
        else
            ValueNoise8(&info, &layer->Img8(), fore, back, &value);
        EventFilterAfter(canvas->Event());
    }
    layer->SetTileEditCount(top + 1);
    canvas->OnUpdateViewDirty();
    EndWaitCursor(wait);
}

// Pattern fill.

bool VormelFilter::Pattern_Enabled(VormelCanvas* canvas)
{
    // Unlike the other filters here, this one stays enabled when several layers are selected.
    return !OpMask(canvas) && MaxBpp(canvas) >= 1;
}

void VormelFilter::Pattern(VormelCanvas* canvas, CDovidViewFilter::CPatternParam* pattern)
{
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer || !pattern) return;
    CFilterTextureInfo info;
    info.angle = pattern->rotation;
    info.scale = pattern->scale;
    // Unrotated and at scale 1, pattern pixels fall exactly on layer pixels, so smoothing is
    // turned off whatever the antialias setting says.
    info.smooth = pattern->rotation == 0.0 && pattern->scale == 1.0 ? false : pattern->antialias;
    info.alphaLock = layer->ProtectAlpha();
    info.offsetX = layer->OfsX();
    info.offsetY = layer->OfsY();
    info.centering = pattern->centre;
    info.lightnessToAlpha = pattern->tone;
    info.hue = double(pattern->hue);
    // Fractions are cut toward zero, so 2.7 gives 2 and -2.7 gives -2.
    info.textureOffsetX = int(std::trunc(pattern->offsetX));
    info.textureOffsetY = int(std::trunc(pattern->offsetY));
    // A fill into a layer added just before leaves the addition as the one undo step.
    info.recordUndo = pattern->currentLayer;
    // Below half size, one smoothed sample would skip source pixels, so the pattern is first
    // averaged down and then laid at scale 1. At 0.25 a 200 x 120 pattern becomes 50 x 30 and an
    // offset of 41 becomes 10.
    if (pattern->scale < 0.5 && pattern->antialias) {
        const double s = pattern->scale;
        int w = int(std::lround(s * pattern->image.width));
        int h = int(std::lround(s * pattern->image.height));
        // Small patterns can round to zero: 3 pixels at scale 0.1 give 0, which is raised to 1.
        if (w < 2) w = 1;
        if (h < 2) h = 1;
        CImageTile32 reduced;
        if (reduced.Resize(w, h) &&
            ResampleTile(&reduced, &pattern->image, 0, 0, w, h, StretchAverage, nullptr)) {
            // Offsets and scale change only once the reduced image exists, so after a failure the
            // fill below still works from the full pattern with the original settings.
            info.textureOffsetX = int(std::trunc(info.textureOffsetX * s));
            info.textureOffsetY = int(std::trunc(info.textureOffsetY * s));
            info.scale = 1.0;
            EventFillTexture(canvas->Event(), &reduced, &info);
            return;
        }
    }
    EventFillTexture(canvas->Event(), &pattern->image, &info);
}

} // namespace vesk
