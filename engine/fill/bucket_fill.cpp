#include "engine/fill/bucket_fill.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/base/progress_hooks.h"
#include "engine/base/select.h"
#include "engine/base/update_flags.h"
#include "engine/command/command_scope.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/fill/bucket_flood.h"
#include "engine/fill/bucket_gap.h"
#include "engine/fill/bucket_reference.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"

namespace vesk {

namespace {

constexpr int kBenchMainFlood = 50;

// The plain flood of a layer image (or mask) placed on the canvas grid.
template <class TImage>
bool FloodPlaced(const TImage& image, int ofsX, int ofsY, CImageTile8& coverage, int x, int y, int tolerance,
                 const NRECT* clip)
{
    CBucketPlaced<TImage> placed(image, ofsX, ofsY, coverage.width, coverage.height, false);
    if (!placed.Get()) return false;
    CBucketResult result;
    CDovidBenchBlock bench(kBenchMainFlood);
    return BucketFlood(*placed.Get(), coverage, x, y, 255, tolerance, clip, &result);
}

// The region of the active layer (or its mask) around (x, y) without gap closing.
bool FloodLayer(CDovidLayer* layer, CImageTile8& coverage, int x, int y, int tolerance, const NRECT* clip)
{
    if (layer->OpMask()) {
        const CDovidLayerMask* mask = layer->Mask();
        return FloodPlaced(mask->img, mask->OfsX(), mask->OfsY(), coverage, x, y, tolerance, clip);
    }
    const int ox = layer->OfsX(), oy = layer->OfsY();
    if (layer->Is64Bpp()) return FloodPlaced(layer->Img64(), ox, oy, coverage, x, y, tolerance, clip);
    if (layer->Is32Bpp()) {
        const bool overlay = layer->Overlay().Exists();
        if (!overlay) return FloodPlaced(layer->Img32(), ox, oy, coverage, x, y, tolerance, clip);
        // Materials and panel frames are part of what the layer shows: they are drawn into the copy.
        CBucketPlaced<CImageTile32> placed(layer->Img32(), ox, oy, coverage.width, coverage.height, true);
        if (!placed.Get()) return false;
        const CImageTile32& over = layer->Overlay().img;
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.opacity = 255;
        placed.Copy()->Blt(&info, 0, 0, &over, 0, 0, over.width, over.height);
        CBucketResult result;
        CDovidBenchBlock bench(kBenchMainFlood);
        return BucketFlood(*placed.Get(), coverage, x, y, 255, tolerance, clip, &result);
    }
    // Grey 16-bit layers are flooded by the rule of masks.
    if (layer->Is16Bpp()) return FloodPlaced(layer->Img16(), ox, oy, coverage, x, y, tolerance, clip);
    if (layer->Is8Bpp()) return FloodPlaced(layer->Img8(), ox, oy, coverage, x, y, tolerance, clip);
    if (layer->Is1Bpp()) return FloodPlaced(layer->Img1(), ox, oy, coverage, x, y, tolerance, clip);
    return false;
}

bool FillBucket(CDovidEvent* event, CDovidEngine* engine, int x, int y, TBpp32 color,
                CImageTile8* accumulation)
{
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = engine->ActiveLayer();
    const CDovidControl* control = event->Control();
    if (!layer || !control || layer->HiddenOrLocked()) return false;
    if (!layer->TypeBitmap() && !(layer->IsFolder() && layer->OpMask())) return false;
    if (control->bucketProtectBlack && !IsKeydown(CDovidEvent::kKeyControl) &&
        IsBlack(engine->PixelGetBucketProtect(x, y)))
        return false;
    if (control->bucketTransparent) color = TBpp32();

    NRECT clipRect;
    const NRECT* clip = nullptr;
    if (const CDovidSelect* select = engine->CurrentSelect(); select && select->HasContent()) {
        const CImageTile8& s = select->img;
        if (x < 0 || y < 0 || x >= s.width || y >= s.height || s.PixelGet(x, y) == 0) return false;
        clipRect = s.ColoredRectDetail();
        clip = &clipRect;
    }

    CProgressBracket progress;
    const int w = engine->Width(), h = engine->Height();
    const int tolerance = std::clamp(control->bucketThreshold, 1, 254);
    const bool gap = control->bucketLeak > 0;
    // A mask is always flooded on its own values.
    const int reference = layer->OpMask() ? 1 : control->bucketReference;

    CImageTile8 coverage(w, h);
    if (coverage.width != w || coverage.height != h) return false;
    bool found = false;
    if (reference != 1) {
        CReferenceLayers marked(engine, reference == 2);
        if (g_bucketSearchHook) g_bucketSearchHook();
        if (gap) {
            found = CDovidBucketLeak::GetCanvas(event, x, y, coverage, clip);
        } else {
            {
                CDovidBenchBlock bench(kBenchMainFlood);
                found = BucketFloodCanvas(engine, coverage, x, y, 255, tolerance, false, clip, nullptr);
            }
            engine->ClearCache();
        }
        // The layers are shown again before the fill, so that it and its bookkeeping see the document as
        // the user left it.
        marked.Restore();
    } else {
        if (g_bucketSearchHook) g_bucketSearchHook();
        if (gap) return CDovidBucketLeak::GetLayer(event, x, y, color, layer, clip, accumulation);
        found = FloodLayer(layer, coverage, x, y, tolerance, clip);
    }
    DisableCancelProgress();
    if (!found) return false;
    const bool filled = CDovidBucket::FillLayer(event, coverage, color, layer);
    AccumulateCoverage(accumulation, coverage);
    return filled;
}

} // namespace

bool EventFillBucket(CDovidEvent* event, int x, int y, TBpp32 color, CImageTile8* accumulation)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    if (!engine) return false;
    auto lock = event->LockDocument();
    try {
        return FillBucket(event, engine, x, y, color, accumulation);
    } catch (const std::bad_alloc&) {
        // Commands do not throw: the scopes above have shown the hidden layers again and closed the
        // progress display; the fill's own undo step, when it was pushed, holds the state before it.
        return false;
    }
}

void RegisterBucketFillCommand()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.fillBucket = [](CDovidEvent* e, int x, int y, uint32_t color) -> int32_t {
        CImageTile8* accumulation = e && e->Mouse() ? &e->Mouse()->bucketMask : nullptr;
        return EventFillBucket(e, x, y, TBpp32::FromWord(color), accumulation) ? DOVID_UPDATE_LAYER : 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
