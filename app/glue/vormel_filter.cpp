#include "app/glue/vormel_filter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <type_traits>

#include "app/glue/vormel_canvas.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/command/filter_undo.h"
#include "engine/document/engine.h"
#include "engine/effect/hue_filter.h"
#include "engine/effect/mosaic_noise.h"
#include "engine/effect/swirl.h"
#include "engine/filter/box_blur.h"
#include "engine/filter/grey_filter.h"
#include "engine/filter/table_filter.h"
#include "engine/filter/unsharp_mask.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_snap.h"

namespace vesk {

namespace {

// The images one filter run may touch: a layer's own (or its work copies in a preview), by depth. A layer
// has one depth, so at most one pixel image is set; mask is the 16-bit mask when the mask is the edit target.
struct TTargets
{
    CImageTile64* i64 = nullptr;
    CImageTile32* i32 = nullptr;
    CImageTile8* i8 = nullptr;
    CImageTile1* i1 = nullptr;
    CImageTile16* mask = nullptr;
    bool opLayer = true;
};

// The images of a target set one filter works on. Pixels are left alone while the mask is the edit target,
// unless the filter asks for kAnyTarget.
enum TDepths : unsigned {
    k64 = 1u,
    k32 = 2u,
    k8 = 4u,
    k1 = 8u,
    kMask = 16u,
    kAnyTarget = 32u,
};

// Runs f once on each image of t the set D names, in the order 64, 32, 8, 1 bit, mask. f is generic, so
// each depth calls its own overload of the engine filter.
template <unsigned D, class F> void EachImage(const TTargets& t, F&& f)
{
    if ((D & kAnyTarget) || t.opLayer) {
        if constexpr ((D & k64) != 0)
            if (t.i64) f(t.i64);
        if constexpr ((D & k32) != 0)
            if (t.i32) f(t.i32);
        if constexpr ((D & k8) != 0)
            if (t.i8) f(t.i8);
        if constexpr ((D & k1) != 0)
            if (t.i1) f(t.i1);
    }
    if constexpr ((D & kMask) != 0)
        if (t.mask) f(t.mask);
}

template <class P, class T> constexpr bool kIs = std::is_same_v<std::remove_pointer_t<P>, T>;

TTargets LayerTargets(CDovidLayer* layer)
{
    TTargets t;
    switch (layer->Type()) {
    case kLayer64Bpp:
        t.i64 = &layer->Img64();
        break;
    case kLayer32Bpp:
        t.i32 = &layer->Img32();
        break;
    case kLayer8Bpp:
        t.i8 = &layer->Img8();
        break;
    case kLayer1Bpp:
        t.i1 = &layer->Img1();
        break;
    default:
        break;
    }
    t.opLayer = layer->OpLayer();
    if (layer->OpMask()) t.mask = &layer->Mask()->img;
    return t;
}

// A 1-bit layer shown below full resolution has an 8-bit copy, which no filter reads in its place.
TTargets WorkTargets(CDovidViewFilter::Data& d, const CDovidLayer* layer)
{
    TTargets t;
    switch (layer->Type()) {
    case kLayer64Bpp:
        t.i64 = d.work64.get();
        break;
    case kLayer32Bpp:
        t.i32 = d.work32.get();
        break;
    case kLayer8Bpp:
        t.i8 = d.work8.get();
        break;
    case kLayer1Bpp:
        t.i1 = d.work1.get();
        break;
    default:
        break;
    }
    t.opLayer = layer->OpLayer();
    if (layer->OpMask()) t.mask = d.workMask.get();
    return t;
}

// The progress callback the engine filters get: it forwards to the caller's and remembers a request to
// stop, which the filters that return nothing would otherwise hide. One apply runs at a time (the
// user-interface thread), but the filters may report from their workers.
std::atomic<TProgressCallback> g_outer{nullptr};
std::atomic<bool> g_stopped{false};

bool WatchProgress(CCallbackInfo info)
{
    const TProgressCallback outer = g_outer.load();
    if (!outer) return true;
    const bool go = outer(info);
    if (!go) g_stopped.store(true);
    return go;
}

class CProgressWatch
{
public:
    explicit CProgressWatch(TProgressCallback cb)
    {
        g_outer.store(cb);
        g_stopped.store(false);
    }
    ~CProgressWatch() { g_outer.store(nullptr); }
    CProgressWatch(const CProgressWatch&) = delete;
    CProgressWatch& operator=(const CProgressWatch&) = delete;
    TProgressCallback Callback() const { return g_outer.load() ? &WatchProgress : nullptr; }
    bool Stopped() const { return g_stopped.load(); }
};

// The request with the layer's own offset and size (rather than its edit target's).
void SetFilterInfoLayer(CFilterInfo& info, const CDovidEngine* engine, const CDovidLayer* layer,
                        TProgressCallback callback)
{
    info = CFilterInfo();
    info.callback = callback;
    info.maskOfsX = layer->OfsX();
    info.maskOfsY = layer->OfsY();
    const CDovidSelect* select = engine ? engine->CurrentSelect() : nullptr;
    info.mask = select ? select->GetMask() : nullptr;
    info.rect.Set(0, 0, layer->Width(), layer->Height());
    if (info.mask) {
        info.rect = info.mask->ColoredRect();
        info.rect.Move(-info.maskOfsX, -info.maskOfsY);
    }
}

enum class TRequest { kEditTarget, kLayer };

using TRun = std::function<void(const CFilterInfo*, const TTargets&)>;

struct TApply
{
    const char* label = "";
    TRequest request = TRequest::kEditTarget;
    bool progress = true;       // the callback reaches the engine filter
    bool raiseCounters = false; // the tile edit counters move past their highest value
};

bool ApplyMulti(CDovidEngine* e, CDovidEvent* event, const TApply& how, TProgressCallback callback,
                const TRun& run)
{
    if (!e || !event) return false;
    const std::vector<int> list = e->SelectedIndexFilter();
    CProgressWatch watch(how.progress ? callback : nullptr);
    if (!EventFilterBefore(event, list, how.label)) return false;
    {
        std::lock_guard<CDrawMutex> lock(e->DrawLock());
        for (const int index : list) {
            CDovidLayer* layer = e->LayerAt(index);
            if (!layer) continue;
            const bool counters = how.raiseCounters && layer->OpLayer();
            const uint64_t top = counters ? layer->MaxTileEditCount() : 0;
            CFilterInfo info;
            if (how.request == TRequest::kLayer)
                SetFilterInfoLayer(info, e, layer, watch.Callback());
            else
                VormelFilter::SetFilterInfo(info, e, layer, watch.Callback());
            run(&info, LayerTargets(layer));
            if (counters) layer->SetTileEditCount(top + 1);
            if (watch.Stopped()) break;
        }
    }
    EventFilterAfter(event, list);
    if (watch.Stopped()) {
        // Partly filtered layers are no result: the step takes itself back and leaves no redo behind.
        int type = -1;
        CDovidUndoAct::Undo(e, event->View(), event->Undo(), type);
        event->Undo()->DropUndone();
        return false;
    }
    return true;
}

void Redraw(VormelCanvas* canvas, bool delayed)
{
    const CDovidEngine* e = canvas->Engine();
    const CDovidSystem* sys = e ? e->System() : nullptr;
    if (delayed && sys && sys->viewDelay)
        canvas->View()->UpdateViewDelay(false);
    else
        canvas->OnUpdateViewDirty();
}

// The scale size parameters are multiplied by in a preview; 1 at full resolution.
double PreviewScale(VormelCanvas* canvas)
{
    const double s = canvas->View()->Filter()->WorkScale();
    return s > 0.0 && s < 1.0 ? s : 1.0;
}

// reach: how far, in full-resolution pixels, the filter reads around a pixel it writes. The preview then
// reads the layer's own pixels that far past the shown part, beyond the canvas edge too, as the filter
// applied to the layer does.
template <class F> void PreviewMulti(VormelCanvas* canvas, bool delayed, double reach, F&& run)
{
    CDovidEngine* e = canvas->Engine();
    CDovidView* view = canvas->View();
    if (!e || !view || !view->Filter()) return;
    CDovidViewFilter* filter = view->Filter();
    const int levelReach = filter->LevelReach(reach);
    filter->WorkUpdate(e->SelectedIndexFilter(), CDovidViewFilter::ReachMargin(levelReach));
    const double scale = PreviewScale(canvas);
    {
        std::lock_guard<CDrawMutex> lock(e->DrawLock());
        for (int k = 0; k < filter->WorkNum(); ++k) {
            CDovidViewFilter::Data* d = filter->Work(k);
            CDovidLayer* layer = d ? e->LayerAt(d->layerIndex) : nullptr;
            if (!layer) continue;
            CFilterInfo info;
            SetFilterInfoPreview(info, filter, layer, levelReach);
            run(&info, WorkTargets(*d, layer), scale);
        }
    }
    Redraw(canvas, delayed);
}

// A filter that reads nothing around the pixel it writes.
template <class F> void PreviewMulti(VormelCanvas* canvas, bool delayed, F&& run)
{
    PreviewMulti(canvas, delayed, 0.0, std::forward<F>(run));
}

// How far a Gaussian blur of that radius reads: three box passes of the radius, or the kernel's three
// radii below nine.
double BlurReach(double radius)
{
    return radius > 0.0 ? 3.0 * radius + 1.0 : 0.0;
}

template <class T>
void WithCopy(const CFilterInfo* info, T* image, const std::function<void(const T*, T*)>& f)
{
    (void)info;
    if (!image) return;
    T source;
    if (!source.Copy(*image)) return;
    f(&source, image);
}

int MosaicCell(int v, double scale)
{
    const int n = int(std::trunc(v * scale));
    return n < 2 ? 1 : n;
}

bool NotMask(VormelCanvas* c)
{
    return !VormelFilter::OpMask(c);
}

} // namespace

void VormelFilter::SetFilterInfo(CFilterInfo& info, VormelCanvas* canvas, const CDovidLayer* layer,
                                 TProgressCallback callback)
{
    SetFilterInfo(info, canvas ? canvas->Engine() : nullptr, layer, callback);
}

void VormelFilter::SetFilterInfo(CFilterInfo& info, const CDovidEngine* engine, const CDovidLayer* layer,
                                 TProgressCallback callback)
{
    info = CFilterInfo();
    info.callback = callback;
    if (!layer) return;
    const CDovidSelect* select = engine ? engine->CurrentSelect() : nullptr;
    info.mask = select ? select->GetMask() : nullptr;
    info.maskOfsX = layer->OpOfsX();
    info.maskOfsY = layer->OpOfsY();
    info.rect.Set(0, 0, layer->OpWidth(), layer->OpHeight());
    if (info.mask) {
        info.rect = info.mask->ColoredRect();
        info.rect.Move(-info.maskOfsX, -info.maskOfsY);
    }
}

bool VormelFilter::ManyLayerSelected(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    return e && e->SelectedIndexFilter().size() > 1;
}

bool VormelFilter::OpMask(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    const CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    return layer && layer->OpMask();
}

bool VormelFilter::HasAnts(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    return select && select->ants.Enabled();
}

int VormelFilter::MaxBpp(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    return e ? e->SelectedMaxBpp() : 0;
}

void VormelFilter::InitLayerMoving(VormelCanvas* canvas)
{
    CDovidEngine* e = canvas->Engine();
    if (!e) return;
    for (int i = 0; i < e->LayerCount(); ++i) {
        CDovidLayer* layer = e->LayerAt(i);
        if (!layer) continue;
        layer->SetMoving(0.0, 0.0);
        if (layer->IsVector()) {
            layer->OnUpdateVectorMoving();
            layer->OnUpdate(false);
        }
    }
}

void VormelFilter::DelayPreview(VormelCanvas* canvas)
{
    Redraw(canvas, true);
}

void VormelFilter::Original_Preview(VormelCanvas* canvas)
{
    if (CDovidViewFilter* f = canvas->View() ? canvas->View()->Filter() : nullptr) f->WorkUpdate(32);
    canvas->OnUpdateViewDirty();
}

void VormelFilter::BeginModelessPreview(VormelCanvas* canvas, TRedraw redraw)
{
    if (CDovidViewFilter* f = canvas->View() ? canvas->View()->Filter() : nullptr) f->WorkUpdate(32);
    canvas->Event()->SetMode(CDovidEvent::ModeTypeFilter);
    canvas->Event()->SetModeFilterPreviewCallback(redraw);
}

void VormelFilter::EndModelessPreview(VormelCanvas* canvas)
{
    if (CDovidViewFilter* f = canvas->View() ? canvas->View()->Filter() : nullptr) f->WorkClear();
    canvas->OnUpdateViewDirty();
    canvas->Event()->SetMode(CDovidEvent::ModeTypeEdit);
}

void VormelFilter::AfterFilter(VormelCanvas* canvas)
{
    AfterFilter(canvas->View());
}

void VormelFilter::AfterFilter(CDovidView* view)
{
    if (!view) return;
    if (view->Filter()) view->Filter()->WorkClear();
    view->UpdateViewDirty();
}

bool VormelFilter::KFL_Enabled(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    if (!e) return false;
    for (const int index : e->SelectedIndexFilter()) {
        const CDovidLayer* layer = e->LayerAt(index);
        if (!layer || !(layer->Is32Bpp() || layer->Is64Bpp()) || layer->OpMask()) return false;
    }
    return true;
}

void VormelFilter::KFL_PreviewInit(VormelCanvas* canvas)
{
    CDovidEngine* e = canvas->Engine();
    if (!e || !canvas->View() || !canvas->View()->Filter()) return;
    canvas->View()->Filter()->WorkUpdateFull(e->SelectedIndexFilter());
}

void VormelFilter::KFL_Preview(VormelCanvas* canvas, int layerIndex, CImageTile64* image64,
                               CImageTile32* image32)
{
    if (!KFL_Enabled(canvas)) return;
    CDovidEngine* e = canvas->Engine();
    CDovidLayer* layer = e->LayerAt(layerIndex);
    if (!layer || !layer->OpLayer()) return;
    if (layer->Is64Bpp() && image64) {
        if (image64->width != layer->Width() || image64->height != layer->Height()) return;
        layer->OnUpdate(image64);
    } else if (layer->Is32Bpp() && image32) {
        if (image32->width != layer->Width() || image32->height != layer->Height()) return;
        layer->OnUpdate(image32);
    }
}

void VormelFilter::KFL_PreviewDone(VormelCanvas* canvas)
{
    const CDovidEngine* e = canvas->Engine();
    const CDovidSystem* sys = e ? e->System() : nullptr;
    if (sys && sys->viewDelay)
        canvas->View()->UpdateViewOperating();
    else
        canvas->OnUpdateViewDirty();
}

// Gauss.

namespace {

void RunGauss(const CFilterInfo* info, const TTargets& t, double radius)
{
    EachImage<k64 | k32 | k8 | kMask>(t, [&](auto* image) { GaussBlurBox(info, image, radius); });
}

} // namespace

bool VormelFilter::Gauss_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 8;
}

void VormelFilter::Gauss_Preview(VormelCanvas* canvas, double radius)
{
    PreviewMulti(canvas, false, BlurReach(radius), [&](const CFilterInfo* info, const TTargets& t, double s) {
        RunGauss(info, t, radius * s);
    });
}

bool VormelFilter::Gauss(VormelCanvas* canvas, double radius, TProgressCallback callback)
{
    return Gauss(canvas->Engine(), canvas->Event(), radius, callback);
}

bool VormelFilter::Gauss(CDovidEngine* engine, CDovidEvent* event, double radius, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (Gauss)";
    how.raiseCounters = true;
    return ApplyMulti(engine, event, how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunGauss(info, t, radius); });
}

// Unsharp mask.

bool VormelFilter::UnsharpMask_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 8;
}

namespace {

void RunUnsharp(const CFilterInfo* info, const TTargets& t, double radius, int amount)
{
    EachImage<k64 | k32 | k8>(t, [&](auto* image) { FilterUnsharpMask(info, image, radius, amount); });
}

} // namespace

void VormelFilter::UnsharpMask_Preview(VormelCanvas* canvas, double radius, int amount)
{
    PreviewMulti(canvas, false, BlurReach(radius), [&](const CFilterInfo* info, const TTargets& t, double s) {
        RunUnsharp(info, t, radius * s, amount);
    });
}

bool VormelFilter::UnsharpMask(VormelCanvas* canvas, double radius, int amount, TProgressCallback callback)
{
    return UnsharpMask(canvas->Engine(), canvas->Event(), radius, amount, callback);
}

bool VormelFilter::UnsharpMask(CDovidEngine* engine, CDovidEvent* event, double radius, int amount,
                               TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (UnsharpMask)";
    return ApplyMulti(engine, event, how, callback, [&](const CFilterInfo* info, const TTargets& t) {
        RunUnsharp(info, t, radius, amount);
    });
}

// Mosaic: the engine filter reads a copy of the image it writes.

namespace {

template <class T> void MosaicOne(const CFilterInfo* info, T* image, int w, int h, int kind)
{
    WithCopy<T>(info, image, [&](const T* src, T* dst) { FilterMosaic(info, src, dst, w, h, kind); });
}

void RunMosaic(const CFilterInfo* info, const TTargets& t, int w, int h, int kind)
{
    EachImage<k64 | k32 | k8 | kMask>(t, [&](auto* image) { MosaicOne(info, image, w, h, kind); });
}

} // namespace

bool VormelFilter::Mosaic_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 8;
}

void VormelFilter::Mosaic_Preview(VormelCanvas* canvas, int width, int height, int kind)
{
    // A cell is filled with the mean of all of it, wherever the area ends.
    PreviewMulti(canvas, false, std::max(width, height),
                 [&](const CFilterInfo* info, const TTargets& t, double s) {
                     RunMosaic(info, t, MosaicCell(width, s), MosaicCell(height, s), kind);
                 });
}

bool VormelFilter::Mosaic(VormelCanvas* canvas, int width, int height, int kind)
{
    TApply how;
    how.label = "Filter (Mosaic)";
    how.progress = false;
    how.raiseCounters = true;
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, nullptr,
                      [&](const CFilterInfo* info, const TTargets& t) {
                          RunMosaic(info, t, MosaicCell(width, 1.0), MosaicCell(height, 1.0), kind);
                      });
}

// Chromatic aberration.

namespace {

template <class T> void ChromaticOne(const CFilterInfo* info, T* image, int dx, int dy)
{
    WithCopy<T>(info, image,
                [&](const T* src, T* dst) { FilterChromaticAberration(info, dst, src, dx, dy); });
}

void RunChromatic(const CFilterInfo* info, const TTargets& t, int dx, int dy)
{
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) { ChromaticOne(info, image, dx, dy); });
}

} // namespace

bool VormelFilter::ChromaticAb_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::ChromaticAb_Preview(VormelCanvas* canvas, int shiftX, int shiftY)
{
    const double reach = std::max(std::abs(shiftX), std::abs(shiftY));
    PreviewMulti(canvas, false, reach, [&](const CFilterInfo* info, const TTargets& t, double s) {
        RunChromatic(info, t, int(std::trunc(shiftX * s)), int(std::trunc(shiftY * s)));
    });
}

bool VormelFilter::ChromaticAb(VormelCanvas* canvas, int shiftX, int shiftY)
{
    return ChromaticAb(canvas->Engine(), canvas->Event(), shiftX, shiftY);
}

bool VormelFilter::ChromaticAb(CDovidEngine* engine, CDovidEvent* event, int shiftX, int shiftY)
{
    TApply how;
    how.label = "Filter (ChromaticAb)";
    how.progress = false;
    return ApplyMulti(engine, event, how, nullptr, [&](const CFilterInfo* info, const TTargets& t) {
        RunChromatic(info, t, shiftX, shiftY);
    });
}

// Channel operation.

namespace {

void RunChannelOp(const CFilterInfo* info, const TTargets& t, int alpha, int red, int green, int blue)
{
    EachImage<kAnyTarget | k64 | k32>(
        t, [&](auto* image) { FilterChannelOp(info, image, alpha, red, green, blue); });
}

} // namespace

bool VormelFilter::ChannelOp_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && !HasAnts(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::ChannelOp_Preview(VormelCanvas* canvas, int alpha, int red, int green, int blue)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunChannelOp(info, t, alpha, red, green, blue);
    });
}

bool VormelFilter::ChannelOp(VormelCanvas* canvas, int alpha, int red, int green, int blue)
{
    TApply how;
    how.request = TRequest::kLayer;
    how.progress = false;
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, nullptr,
        [&](const CFilterInfo* info, const TTargets& t) { RunChannelOp(info, t, alpha, red, green, blue); });
}

// Colour balance.

bool VormelFilter::Balance_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::Balance_Preview(VormelCanvas* canvas, TColorBalance balance)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        EachImage<kAnyTarget | k32>(t, [&](auto* image) { FilterBalance(info, image, balance); });
    });
}

bool VormelFilter::Balance(VormelCanvas* canvas, TColorBalance balance, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (Balance)";
    how.request = TRequest::kLayer;
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, callback, [&](const CFilterInfo* info, const TTargets& t) {
            EachImage<kAnyTarget | k32>(t, [&](auto* image) { FilterBalance(info, image, balance); });
        });
}

// Noise.

namespace {

void RunNoise(const CFilterInfo* info, const TTargets& t, double amount, int kind)
{
    // The colour images take the noise kind; the single-channel ones have one kind only.
    EachImage<k64 | k32 | k8 | k1 | kMask>(t, [&](auto* image) {
        if constexpr (kIs<decltype(image), CImageTile64> || kIs<decltype(image), CImageTile32>)
            FilterNoise(info, image, amount, kind);
        else
            FilterNoise(info, image, amount);
    });
}

} // namespace

bool VormelFilter::Noise_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 1;
}

void VormelFilter::Noise_Preview(VormelCanvas* canvas, double amount, int kind)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunNoise(info, t, amount, kind);
    });
}

bool VormelFilter::Noise(VormelCanvas* canvas, double amount, int kind)
{
    TApply how;
    how.label = "Filter (Noise)";
    how.progress = false;
    how.raiseCounters = true;
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, nullptr,
                      [&](const CFilterInfo* info, const TTargets& t) { RunNoise(info, t, amount, kind); });
}

// Negative.

namespace {

void RunNegaPosi(const CFilterInfo* info, const TTargets& t)
{
    EachImage<k64 | k32 | k8 | k1 | kMask>(t, [&](auto* image) { FilterNegaPosi(info, image); });
}

} // namespace

bool VormelFilter::NegaPosi_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 1;
}

void VormelFilter::NegaPosi_Preview(VormelCanvas* canvas)
{
    PreviewMulti(canvas, false,
                 [&](const CFilterInfo* info, const TTargets& t, double) { RunNegaPosi(info, t); });
}

bool VormelFilter::NegaPosi(VormelCanvas* canvas, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (NegaPosi)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunNegaPosi(info, t); });
}

// Tone curves.

bool VormelFilter::ToneCurve_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 8;
}

namespace {

void RunCurve(const CFilterInfo* info, const TTargets& t, const double* master, const double* red,
              const double* green, const double* blue)
{
    EachImage<kAnyTarget | k32 | k8>(t, [&](auto* image) {
        if constexpr (kIs<decltype(image), CImageTile8>)
            FilterCurve(info, image, master);
        else
            FilterCurve(info, image, red, green, blue);
    });
}

struct TCurves16
{
    double master[256], red[256], green[256], blue[256];
};

void RunCurve16(const CFilterInfo* info, const TTargets& t, const double* red, const double* green,
                const double* blue, const TCurves16& small)
{
    // Only the 16-bit channels take the full curves; the 8-bit ones take the reduced copies.
    EachImage<kAnyTarget | k64 | k32 | k8>(t, [&](auto* image) {
        if constexpr (kIs<decltype(image), CImageTile64>)
            FilterCurve(info, image, red, green, blue);
        else if constexpr (kIs<decltype(image), CImageTile32>)
            FilterCurve(info, image, small.red, small.green, small.blue);
        else
            FilterCurve(info, image, small.master);
    });
}

TCurves16 Reduce(const double* master, const double* red, const double* green, const double* blue)
{
    TCurves16 c;
    VormelFilter::ReduceCurve16(master, c.master);
    VormelFilter::ReduceCurve16(red, c.red);
    VormelFilter::ReduceCurve16(green, c.green);
    VormelFilter::ReduceCurve16(blue, c.blue);
    return c;
}

} // namespace

void VormelFilter::ToneCurve_Preview(VormelCanvas* canvas, const double* master, const double* red,
                                     const double* green, const double* blue)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunCurve(info, t, master, red, green, blue);
    });
}

bool VormelFilter::ToneCurve(VormelCanvas* canvas, const double* master, const double* red,
                             const double* green, const double* blue, TProgressCallback callback)
{
    TApply how;
    how.request = TRequest::kLayer;
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, callback,
        [&](const CFilterInfo* info, const TTargets& t) { RunCurve(info, t, master, red, green, blue); });
}

void VormelFilter::ReduceCurve16(const double* curve65536, double* curve256)
{
    for (int i = 0; i < 256; ++i)
        curve256[i] = curve65536[256 * i] / 256.0;
}

bool VormelFilter::ToneCurve16_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 8;
}

void VormelFilter::ToneCurve16_Preview(VormelCanvas* canvas, const double* master, const double* red,
                                       const double* green, const double* blue)
{
    const TCurves16 small = Reduce(master, red, green, blue);
    PreviewMulti(canvas, true, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunCurve16(info, t, red, green, blue, small);
    });
}

bool VormelFilter::ToneCurve16(VormelCanvas* canvas, const double* master, const double* red,
                               const double* green, const double* blue, TProgressCallback callback)
{
    const TCurves16 small = Reduce(master, red, green, blue);
    TApply how;
    how.request = TRequest::kLayer;
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, callback,
        [&](const CFilterInfo* info, const TTargets& t) { RunCurve16(info, t, red, green, blue, small); });
}

// Posterise.

namespace {

void RunPoster(const CFilterInfo* info, const TTargets& t, int levels)
{
    EachImage<k64 | k32 | k8 | kMask>(t, [&](auto* image) { FilterPoster(info, image, levels); });
}

} // namespace

bool VormelFilter::Poster_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 8;
}

void VormelFilter::Poster_Preview(VormelCanvas* canvas, int levels)
{
    PreviewMulti(canvas, false,
                 [&](const CFilterInfo* info, const TTargets& t, double) { RunPoster(info, t, levels); });
}

bool VormelFilter::Poster(VormelCanvas* canvas, int levels, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (Poster)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunPoster(info, t, levels); });
}

// Monochrome.

namespace {

void RunMono(const CFilterInfo* info, const TTargets& t, int mode)
{
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) {
        if (mode == 0)
            FilterMonoY(info, image);
        else
            FilterMonoRGB(info, image);
    });
}

} // namespace

bool VormelFilter::Mono_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::Mono_Preview(VormelCanvas* canvas, int mode)
{
    PreviewMulti(canvas, false,
                 [&](const CFilterInfo* info, const TTargets& t, double) { RunMono(info, t, mode); });
}

bool VormelFilter::Mono(VormelCanvas* canvas, int mode, TProgressCallback callback)
{
    TApply how;
    how.label = mode == 0 ? "Filter (Mono/Y)" : "Filter (Mono/RGB)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunMono(info, t, mode); });
}

// Levels.

namespace {

void RunLevel(const CFilterInfo* info, const TTargets& t, const CLevelTableInfo* level)
{
    // The colour images take one table per channel, here all the same.
    EachImage<k64 | k32 | k8 | kMask>(t, [&](auto* image) {
        if constexpr (kIs<decltype(image), CImageTile64> || kIs<decltype(image), CImageTile32>)
            FilterLevel(info, image, level, level, level);
        else
            FilterLevel(info, image, level);
    });
}

} // namespace

bool VormelFilter::Level_Enabled(VormelCanvas* canvas)
{
    return MaxBpp(canvas) >= 8;
}

void VormelFilter::Level_Preview(VormelCanvas* canvas, const CLevelTableInfo* level)
{
    PreviewMulti(canvas, true,
                 [&](const CFilterInfo* info, const TTargets& t, double) { RunLevel(info, t, level); });
}

bool VormelFilter::Level(VormelCanvas* canvas, const CLevelTableInfo* level, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (Level)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunLevel(info, t, level); });
}

// Brightness and contrast; the grey filter reads brightness the other way round.

namespace {

void RunBrightness(const CFilterInfo* info, const TTargets& t, int brightness, int contrast)
{
    EachImage<k64 | k32 | k8>(t, [&](auto* image) {
        const bool grey = kIs<decltype(image), CImageTile8>;
        FilterBrightness(info, image, grey ? -brightness : brightness, contrast);
    });
}

} // namespace

bool VormelFilter::Brightness_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 8;
}

void VormelFilter::Brightness_Preview(VormelCanvas* canvas, int brightness, int contrast)
{
    PreviewMulti(canvas, true, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunBrightness(info, t, brightness, contrast);
    });
}

bool VormelFilter::Brightness(VormelCanvas* canvas, int brightness, int contrast, TProgressCallback callback)
{
    return Brightness(canvas->Engine(), canvas->Event(), brightness, contrast, callback);
}

bool VormelFilter::Brightness(CDovidEngine* engine, CDovidEvent* event, int brightness, int contrast,
                              TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (Brightness/Contrast)";
    return ApplyMulti(engine, event, how, callback, [&](const CFilterInfo* info, const TTargets& t) {
        RunBrightness(info, t, brightness, contrast);
    });
}

// Line extraction.

bool VormelFilter::LineExt_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 32;
}

namespace {

void RunLineExt(const CFilterInfo* info, const TTargets& t, const CLevelTableInfo* level)
{
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) { FilterExtractingLines(info, level, image); });
}

} // namespace

void VormelFilter::LineExt_Preview(VormelCanvas* canvas, const CLevelTableInfo* level)
{
    PreviewMulti(canvas, false,
                 [&](const CFilterInfo* info, const TTargets& t, double) { RunLineExt(info, t, level); });
}

bool VormelFilter::LineExt(VormelCanvas* canvas, const CLevelTableInfo* level, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (LineExt)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) { RunLineExt(info, t, level); });
}

// Hue filters: the dialogs pass (hue, saturation, lightness) in percent, the engine takes fractions.

namespace {

void RunHLS(const CFilterInfo* info, const TTargets& t, int hue, int saturation, int lightness, bool second)
{
    const double l = lightness / 100.0, s = saturation / 100.0;
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) {
        if (second)
            FilterHLS2(info, image, hue, l, s);
        else
            FilterHLS(info, image, hue, l, s);
    });
}

void RunHCL(const CFilterInfo* info, const TTargets& t, float hue, float chroma, float luma)
{
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) { FilterHCL(info, image, hue, chroma, luma); });
}

void RunHSV(const CFilterInfo* info, const TTargets& t, int hue, int saturation, int value)
{
    const double s = saturation / 100.0, v = value / 100.0;
    EachImage<kAnyTarget | k64 | k32>(t, [&](auto* image) { FilterHSV(info, image, hue, s, v); });
}

} // namespace

bool VormelFilter::HLS_Enabled(VormelCanvas* canvas)
{
    return NotMask(canvas) && MaxBpp(canvas) >= 32;
}

void VormelFilter::HLS_Preview(VormelCanvas* canvas, int hue, int saturation, int lightness)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunHLS(info, t, hue, saturation, lightness, false);
    });
}

bool VormelFilter::HLS(VormelCanvas* canvas, int hue, int saturation, int lightness,
                       TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (HLS)";
    return ApplyMulti(canvas->Engine(), canvas->Event(), how, callback,
                      [&](const CFilterInfo* info, const TTargets& t) {
                          RunHLS(info, t, hue, saturation, lightness, false);
                      });
}

bool VormelFilter::HLS2_Enabled(VormelCanvas* canvas)
{
    return HLS_Enabled(canvas);
}

void VormelFilter::HLS2_Preview(VormelCanvas* canvas, int hue, int saturation, int lightness)
{
    PreviewMulti(canvas, true, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunHLS(info, t, hue, saturation, lightness, true);
    });
}

bool VormelFilter::HLS2(VormelCanvas* canvas, int hue, int saturation, int lightness,
                        TProgressCallback callback)
{
    return HLS2(canvas->Engine(), canvas->Event(), hue, saturation, lightness, callback);
}

bool VormelFilter::HLS2(CDovidEngine* engine, CDovidEvent* event, int hue, int saturation, int lightness,
                        TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (HLS2)";
    return ApplyMulti(engine, event, how, callback, [&](const CFilterInfo* info, const TTargets& t) {
        RunHLS(info, t, hue, saturation, lightness, true);
    });
}

bool VormelFilter::HCL_Enabled(VormelCanvas* canvas)
{
    return HLS_Enabled(canvas);
}

void VormelFilter::HCL_Preview(VormelCanvas* canvas, float hue, float chroma, float luma)
{
    PreviewMulti(canvas, true, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunHCL(info, t, hue, chroma, luma);
    });
}

bool VormelFilter::HCL(VormelCanvas* canvas, float hue, float chroma, float luma, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (HCL)";
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, callback,
        [&](const CFilterInfo* info, const TTargets& t) { RunHCL(info, t, hue, chroma, luma); });
}

void VormelFilter::HSV_Preview(VormelCanvas* canvas, int hue, int saturation, int value)
{
    PreviewMulti(canvas, false, [&](const CFilterInfo* info, const TTargets& t, double) {
        RunHSV(info, t, hue, saturation, value);
    });
}

bool VormelFilter::HSV(VormelCanvas* canvas, int hue, int saturation, int value, TProgressCallback callback)
{
    TApply how;
    how.label = "Filter (HSV)";
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, callback,
        [&](const CFilterInfo* info, const TTargets& t) { RunHSV(info, t, hue, saturation, value); });
}

// Filters no menu offers: the swirl applies without a preview, the wave and median do nothing.

bool VormelFilter::Swirl_Enabled(VormelCanvas*)
{
    return false;
}

void VormelFilter::Swirl_Preview(VormelCanvas*, double) {}

bool VormelFilter::Swirl(VormelCanvas* canvas, double angle)
{
    TApply how;
    how.label = "Filter (Swirl)";
    how.progress = false;
    return ApplyMulti(
        canvas->Engine(), canvas->Event(), how, nullptr, [&](const CFilterInfo* info, const TTargets& t) {
            EachImage<kAnyTarget | k32 | k8>(t, [&](auto* image) { FilterSwirl(info, image, angle); });
        });
}

bool VormelFilter::Wave_Enabled(VormelCanvas*)
{
    return false;
}

void VormelFilter::Wave_Preview(VormelCanvas*) {}

bool VormelFilter::Wave(VormelCanvas*)
{
    return false;
}

bool VormelFilter::Median_Enabled(VormelCanvas*)
{
    return false;
}

void VormelFilter::Median_Preview(VormelCanvas*) {}

bool VormelFilter::Median(VormelCanvas*)
{
    return false;
}

} // namespace vesk
