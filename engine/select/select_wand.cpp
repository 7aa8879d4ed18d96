// The magic wand (described in select_wand.h).
#include "engine/select/select_wand.h"

#include <algorithm>
#include <new>

#include "engine/base/perf_counter.h"
#include "engine/base/progress_hooks.h"
#include "engine/base/select.h"
#include "engine/command/command_scope.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/fill/bucket_flood.h"
#include "engine/fill/bucket_gap.h"
#include "engine/fill/mask_smooth.h"
#include "engine/filter/mask_morph.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"

namespace vesk {

namespace {

constexpr int kBenchDensity = 45;
// The wand's selection marking: selected pixels count as walls (gap closing) or are stamped into the
// composite (plain flood). Nothing turns it off.
constexpr bool kWandMarksSelection = true;

// The settings as the tool bar offers them; anything else read from a settings file is brought inside.
int Tolerance(const CDovidControl& c)
{
    return std::clamp(c.wandThreshold, 1, 254);
}
int Gap(const CDovidControl& c)
{
    return std::clamp(c.wandLeak, 0, 15);
}

template <class TImage> bool Inside(const TImage& image, int x, int y)
{
    return unsigned(x) < unsigned(image.width) && unsigned(y) < unsigned(image.height);
}

// The 32-bit image as the layer shows it: with materials or panel frames, a copy into work with them drawn
// in at the layer's place; otherwise the layer's own image. Null when the copy was refused.
const CImageTile32* Shown32(CDovidLayer* layer, CImageTile32& work)
{
    const CImageTile32& image = layer->Img32();
    if (!layer->Overlay().Exists()) return &image;
    if (!work.Copy(image)) return nullptr;
    const CImageTile32& over = layer->Overlay().img;
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.opacity = 255;
    work.Blt(&info, -layer->OfsX(), -layer->OfsY(), &over, 0, 0, over.width, over.height);
    return &work;
}

// The size of the image the layer edits (its mask's while the mask is edited); false for kinds without
// pixels.
bool OperandSize(CDovidLayer* layer, int& w, int& h)
{
    auto take = [&](const auto& image) {
        w = image.width;
        h = image.height;
        return true;
    };
    if (layer->OpMask()) return take(layer->Mask()->img);
    if (layer->Is64Bpp()) return take(layer->Img64());
    if (layer->Is32Bpp()) return take(layer->Img32());
    if (layer->Is16Bpp()) return take(layer->Img16());
    if (layer->Is8Bpp()) return take(layer->Img8());
    if (layer->Is1Bpp()) return take(layer->Img1());
    return false;
}

template <class TImage> bool Flood(const TImage& reference, CImageTile8& coverage, int x, int y, int t)
{
    if (!coverage.Resize(reference.width, reference.height)) return false;
    CBucketResult result;
    return BucketFlood(reference, coverage, x, y, 255, t, nullptr, &result);
}

// The plain flood of the edited image at operand point (x, y); a vector layer is flooded on its drawn
// objects, canvas-sized.
bool FloodLayer(CDovidEngine* engine, CDovidLayer* layer, int x, int y, int t, CImageTile8& coverage)
{
    if (layer->OpMask()) return Flood(layer->Mask()->img, coverage, x, y, t);
    if (layer->IsVector()) {
        CImageTile32 drawn;
        if (!drawn.Resize(engine->Width(), engine->Height())) return false;
        layer->Vector().RenderObjects(engine->Width(), engine->Height(), &drawn, layer->AA());
        return Flood(drawn, coverage, x, y, t);
    }
    if (layer->Is64Bpp()) return Flood(layer->Img64(), coverage, x, y, t);
    if (layer->Is32Bpp()) {
        CImageTile32 work;
        const CImageTile32* shown = Shown32(layer, work);
        return shown && Flood(*shown, coverage, x, y, t);
    }
    // Grey 16-bit layers are read by the rule of masks.
    if (layer->Is16Bpp()) return Flood(layer->Img16(), coverage, x, y, t);
    if (layer->Is8Bpp()) return Flood(layer->Img8(), coverage, x, y, t);
    if (layer->Is1Bpp()) return Flood(layer->Img1(), coverage, x, y, t);
    return false;
}

// The region on the composited canvas (of the marked layers only, with marked on).
bool FindOnCanvas(CDovidEvent* event, int x, int y, bool marked, int gap, int t, CImageTile8& coverage)
{
    CDovidEngine* engine = event->Core();
    if (unsigned(x) >= unsigned(engine->Width()) || unsigned(y) >= unsigned(engine->Height())) return false;
    CReferenceLayers reference(engine, marked);
    if (!coverage.Resize(engine->Width(), engine->Height())) return false;
    bool mark = kWandMarksSelection;
    if (gap > 0) {
        // A click inside the selection: the selection plays no part in the walls.
        const CDovidSelect* select = engine->CurrentSelect();
        if (select && Inside(select->img, x, y) && select->img.PixelGet(x, y) != 0) mark = false;
        return CDovidWandLeak::GetCanvas(event, x, y, coverage, mark);
    }
    // The selection is stamped into the composite rows; an empty one has nothing to stamp (and gives no
    // stamped rows at all).
    const CDovidSelect* select = engine->CurrentSelect();
    const bool stamp = mark && select && select->HasContent();
    const bool found = BucketFloodCanvas(engine, coverage, x, y, 255, t, stamp, nullptr, nullptr);
    engine->ClearCache();
    return found;
}

// The region on the edited image of the layer at operand point (x, y).
bool FindOnLayer(CDovidEvent* event, CDovidLayer* layer, int x, int y, int gap, int t, CImageTile8& coverage)
{
    if (gap > 0) {
        int w = 0, h = 0;
        if (!OperandSize(layer, w, h) || !coverage.Resize(w, h)) return false;
        return CDovidWandLeak::GetLayer(event, x, y, layer, nullptr, coverage);
    }
    return FloodLayer(event->Core(), layer, x, y, t, coverage);
}

// The coverage's tile bounds cut to the image.
NRECT Bounds(const CImageTile8& coverage)
{
    const NRECT tiles = coverage.ColoredRect();
    const NRECT image(0, 0, coverage.width, coverage.height);
    NRECT r;
    r.GetAnd(&tiles, &image);
    return r;
}

bool Combine(CDovidEvent* event, CDovidSelect* select, int index, TSelectOp op, const CImageTile8& coverage,
             int ox, int oy)
{
    static const char* const kLabels[] = {"Select (Auto)", "Select (+Auto)", "Select (-Auto)",
                                          "Select (&Auto)"};
    CImageTile8& image = select->img;
    const NRECT whole(0, 0, image.width, image.height);
    const NRECT r = Bounds(coverage);
    const NRECT R(&r, ox, oy);
    // Where the selection can change: a layer's image may reach past the canvas.
    NRECT changed;
    changed.GetAnd(&R, &whole);
    const bool wide = op == SelectOpNew || op == SelectOpAnd;
    if (event->Undo() && !event->Undo()->PushUndoSelectRect(image, wide ? &whole : &changed, index,
                                                            CDovidSelect::TType(select->type), kLabels[op]))
        return false;
    select->type = CDovidSelect::TypeFree;
    CBltInfo<TBpp8> info(op == SelectOpSub ? kBltSub : op == SelectOpAnd ? kBltMul : kBltAdd);
    info.opacity = 255;
    switch (op) {
    case SelectOpNew:
        image.Clear();
        image.Blt(&info, R.x, R.y, &coverage, r.x, r.y, r.width, r.height);
        CDovidAct::SelectEditNew(event->View(), select, &changed);
        break;
    case SelectOpAdd:
    case SelectOpSub:
        image.Blt(&info, R.x, R.y, &coverage, r.x, r.y, r.width, r.height);
        CDovidAct::SelectEdit(event->View(), select, &changed);
        break;
    case SelectOpAnd: {
        // Only the coverage's rectangle is cut: the selection outside the operand stays.
        image.Blt(&info, ox, oy, &coverage, 0, 0, coverage.width, coverage.height);
        const NRECT operand(ox, oy, coverage.width, coverage.height);
        NRECT cut;
        cut.GetAnd(&operand, &whole);
        CDovidAct::SelectEdit(event->View(), select, &cut);
        break;
    }
    }
    select->ants.GetRegion(&image);
    return true;
}

} // namespace

bool CDovidWandLeak::GetCanvas(CDovidEvent* event, int x, int y, CImageTile8& coverage, bool mark)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    const CDovidControl* control = event ? event->Control() : nullptr;
    if (!engine || !control) return false;
    if (unsigned(x) >= unsigned(engine->Width()) || unsigned(y) >= unsigned(engine->Height())) return false;
    CImageTile8 density(engine->Width(), engine->Height());
    if (density.width != engine->Width() || density.height != engine->Height()) return false;
    if (!GetCanvasDensity(engine, density, x, y, mark, Tolerance(*control))) return false;
    return CDovidBucketLeak::Bucket(x, y, nullptr, density, coverage, Gap(*control));
}

bool CDovidWandLeak::GetLayer(CDovidEvent* event, int x, int y, CDovidLayer* layer, const NRECT* clip,
                              CImageTile8& coverage)
{
    const CDovidControl* control = event ? event->Control() : nullptr;
    if (!control || !layer || !Inside(coverage, x, y)) return false;
    CImageTile8 density(coverage.width, coverage.height);
    if (density.width != coverage.width || density.height != coverage.height) return false;
    if (!GetLayerDensity(layer, density, x, y, Tolerance(*control))) return false;
    return CDovidBucketLeak::Bucket(x, y, clip, density, coverage, Gap(*control));
}

bool CDovidWandLeak::GetCanvasDensity(CDovidEngine* engine, CImageTile8& density, int x, int y, bool mark,
                                      int tolerance)
{
    if (!engine || !engine->Raster()) return false;
    CDovidBenchBlock bench(kBenchDensity);
    CRasterizeOption option;
    option.Solo = engine->SoloMode() ? 1 : 0;
    option.SetBGColor(*engine);
    option.Tolerance = std::clamp(tolerance, 1, 254);
    const TBpp32 key = engine->PixelGetBucket(x, y);
    RasterizeBucketFast(&density, engine, option, key, nullptr, nullptr);
    const CDovidSelect* select = engine->CurrentSelect();
    if (mark && select && select->HasContent()) {
        CBltInfo<TBpp8> add(kBltAdd);
        add.opacity = 255;
        density.Blt(&add, 0, 0, &select->img, 0, 0, select->img.width, select->img.height);
    }
    density.Optimize();
    return true;
}

bool CDovidWandLeak::GetLayerDensity(CDovidLayer* layer, CImageTile8& density, int x, int y, int tolerance)
{
    if (!layer) return false;
    CDovidBenchBlock bench(kBenchDensity);
    const int t = std::clamp(tolerance, 1, 254);
    if (layer->OpMask()) return CDovidBucketLeak::LayerDif16(&layer->Mask()->img, density, x, y, t);
    if (layer->Is64Bpp()) return CDovidBucketLeak::LayerDif64(&layer->Img64(), density, x, y, t);
    if (layer->Is32Bpp()) {
        CImageTile32 work;
        const CImageTile32* shown = Shown32(layer, work);
        return shown && CDovidBucketLeak::LayerDif32(shown, density, x, y, t);
    }
    if (layer->Is16Bpp()) return CDovidBucketLeak::LayerDif16(&layer->Img16(), density, x, y, t);
    if (layer->Is8Bpp()) return CDovidBucketLeak::LayerDif8(&layer->Img8(), density, x, y, t);
    if (layer->Is1Bpp()) return CDovidBucketLeak::LayerDif1(&layer->Img1(), density, x, y);
    return false;
}

bool EventSelectWand(CDovidEvent* event, int x, int y, TSelectOp op, int expand, TProgressCallback progress)
{
    if (!event || !event->Core() || !event->View() || !event->Control()) return false;
    if (op < SelectOpNew || op > SelectOpAnd) return false;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    CDovidBusyScope running(event);
    if (!running.Held()) return false;
    CDovidEngine* engine = event->Core();
    CDovidSelect* select = engine->CurrentSelect();
    const int index = engine->CurrentSelectIndex();
    if (!select || index < 0) return false;
    CProgressBracket bracket;
    const CDovidControl& control = *event->Control();
    const int t = Tolerance(control);
    const int gap = Gap(control);
    const int reference = control.wandReference;
    expand = std::clamp(expand, -3, 3);

    CImageTile8 coverage;
    int ox = 0, oy = 0;
    bool ok = false;
    try {
        if (reference == 0 || reference == 2) {
            ok = FindOnCanvas(event, x, y, reference == 2, gap, t, coverage);
        } else if (reference == 1) {
            if (CDovidLayer* layer = engine->ActiveLayer()) {
                ox = layer->OpOfsX();
                oy = layer->OpOfsY();
                ok = FindOnLayer(event, layer, x - ox, y - oy, gap, t, coverage);
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false; // the reference scope has put the layers back
    }
    if (!ok) return false;
    if (expand > 0)
        ok = Extend(&coverage, expand, progress);
    else if (expand < 0)
        ok = Shrink(&coverage, -expand, progress);
    if (!ok) return false; // cancelled: nothing was changed yet

    DisableCancelProgress();
    if (control.wandAA) {
        const NRECT r = Bounds(coverage);
        if (r.width > 0 && r.height > 0) SmoothMaskEdges(&coverage, &r);
    }
    CWaitCursorScope wait;
    return Combine(event, select, index, op, coverage, ox, oy);
}

void RegisterSelectWandCommand()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.selectWand = [](CDovidEvent* e, int x, int y, TSelectOp op, int expand,
                          TProgressCallback progress) -> int32_t {
        return EventSelectWand(e, x, y, op, expand, progress) ? 1 : 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
