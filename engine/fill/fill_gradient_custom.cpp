/*
 * Renders a colour table into an image other than the edited target, so a cancelled run leaves the
 * target unchanged. RebuildCustomGradient stores the tables in the control and EventFillGrad2
 * copies one out, both under customGradLock. The copy goes through DrawGradMap_MT to one worker
 * record per 128-pixel tile. 64- and 32-bit layers render into the engine's edit copy; mask, 16-,
 * 8- and 1-bit targets render into a temporary colour image that is then converted. The undo push
 * comes after rendering and before the first write to the target.
 */
#include "engine/fill/fill_gradient_custom.h"

#include "engine/base/progress_hooks.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/fill/fill_gradient_internal.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/draw/gradient_position.h"
#include "vesk/image/image.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vesk {

namespace {

const char* const kLabel = "Gradation2";

// One tile's work for RunGradTiles. Records share the mask, table, parameters and geometry
// read-only and each writes only its own tile, so the workers need no lock among themselves.
template <class TImg> struct CDrawGradMapThread
{
    using P = typename CImageTile<TImg>::P;
    int originX = 0, originY = 0;
    TImg* tile = nullptr;
    const CImageTile8* mask = nullptr;
    int maskX = 0, maskY = 0;
    // Must hold 65536 entries, since Func indexes it without a range check; DrawMapTiles ensures
    // that.
    const std::vector<P>* entries = nullptr;
    const CGradParam* param = nullptr;
    const CGradGeometry* geometry = nullptr;
    int width = 0, height = 0;

    static void Func(void* task)
    {
        const auto& t = *static_cast<const CDrawGradMapThread*>(GetTaskFuncParam(task));
        constexpr auto kFull = TPixelTraits<P>::kFull;
        const std::vector<P>& entries = *t.entries;
        // Edge tiles are cut to the image: with a width of 300, the tile at originX 256 draws 300
        // - 256 = 44 columns.
        const int rows = std::min(128, t.height - t.originY), cols = std::min(128, t.width - t.originX);
        for (int r = 0; r < rows; ++r) {
            const int y = t.originY + r;
            for (int c = 0; c < cols; ++c) {
                const int x = t.originX + c;
                if (t.mask) {
                    const int mx = x + t.maskX, my = y + t.maskY;
                    // A negative coordinate becomes a huge unsigned value (-1 turns into
                    // 4294967295), so one comparison per axis rejects both sides.
                    if (unsigned(mx) >= unsigned(t.mask->width) || unsigned(my) >= unsigned(t.mask->height))
                        continue;
                    // The mask is only a gate: 1 admits the pixel as fully as 255, because kFull
                    // is passed as the opacity below.
                    if (t.mask->PixelGet(mx, my) == 0) continue;
                }
                const P color = t.param->aa ? GradPosition(*t.param, *t.geometry, entries, x, y)
                                            : entries[size_t(GradIndex(*t.param, *t.geometry, x, y))];
                if (t.param->protectAlpha)
                    t.tile->PixelSet(c, r, color, kFull);
                else
                    t.tile->PixelSetDA(c, r, color, kFull);
            }
        }
    }
};

// The records keep pointers to locals of this function (geometry, padded), which works because
// RunGradTiles returns only after the run has ended.
template <class TImg, class P>
bool DrawMapTiles(CImageTile<TImg>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                  const CGradParam& param, const CGradMap<P>& map, TProgressCallback callback)
{
    CGradGeometry geometry;
    if (!geometry.Set(param)) return false;
    // Every index 0 .. 65535 must be readable; a short (or empty) table ends in transparent black.
    std::vector<P> padded;
    const std::vector<P>* entries = &map.entries;
    // A full table is used in place, without a copy. With 256 entries, indexes 256 to 65535 stay
    // P{}; a table that is too long is cut to the fixed size.
    if (map.entries.size() != size_t(kGradTableSize)) {
        padded.assign(size_t(kGradTableSize), P{});
        std::copy_n(map.entries.begin(), std::min(map.entries.size(), padded.size()), padded.begin());
        entries = &padded;
    }
    CImageLockPixelGuard<CImageTile<TImg>> lockImage(&image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    NRECT area = rect;
    if (area.width <= 0 || area.height <= 0) return true;
    return RunGradTiles<CDrawGradMapThread<TImg>>(image, area, callback, [&](CDrawGradMapThread<TImg>& rec) {
        rec.mask = mask;
        rec.maskX = maskX;
        rec.maskY = maskY;
        rec.entries = entries;
        rec.param = &param;
        rec.geometry = &geometry;
    });
}

// 64- and 32-bit layers: render into the edit copy, then commit it or reset it.
template <class TImg, class P>
void FillColorLayer(CDovidEvent* event, const CGradFillFrame& f, CImageTile<TImg>& layerImage,
                    CImageTile<TImg>& work, const CGradMap<P>& map, TProgressCallback callback)
{
    const bool ok = DrawGradMap_MT(work, f.mask, f.rect, f.maskX, f.maskY, f.param, map, callback);
    // The push is tried only after a successful render, so a cancelled fill adds no undo step;
    // without an undo object the fill still goes ahead. It must come before the layer is
    // overwritten below, while layerImage still holds the old pixels.
    if (!ok || (event->Undo() && !event->Undo()->PushUndoRect(layerImage, &f.rect, f.index, kLabel))) {
        // The edit copy may be partly painted by now; copying the layer back makes the two agree
        // again over the rectangle.
        work.CopyTiles(layerImage, &f.rect);
        return;
    }
    layerImage.CopyTiles(work, &f.rect);
    CDovidAct::LayerEdit(event->View(), f.layer, f.rect);
}

// 16-bit targets (masks, grey layers): each value moves toward the complement of the colour's 16-bit luma
// by the colour's alpha.
void Compose16(CImageTile16& target, const CImageTile64& colors, const NRECT& rect)
{
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const TBpp64 c = colors.PixelGet(x, y);
            if (c.a == 0) continue;
            // Opaque black has luma 0 and sets the value to 65535, opaque white sets it to 0; at
            // half alpha the value moves about halfway there.
            target.PixelSet(x, y, TBpp16(65535 - ARGB2Y(c)), c.a);
        }
}

// 1-bit layers: the colour over opaque black (bit set) or white, dithered by the complement of its luma.
void Compose1(CImageTile1& target, const CImageTile32& colors, const NRECT& rect, const CDither& dither)
{
    const TBpp32 black(0, 0, 0, 255), white(255, 255, 255, 255);
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const TBpp32 c = colors.PixelGet(x, y);
            if (c.a == 0) continue; // untouched pixels keep their bit whatever the dither gives for 0 and 255
            // Black at alpha 128 over a clear bit gives a luma near 127 and so a density near 128,
            // which leaves the bit to the dither pattern; over a set bit the result stays black,
            // density 255.
            TBpp32 d = target.PixelGet(x, y) ? black : white;
            PixelSetDA(&d, &c, uint8_t(255));
            target.PixelSet(x, y, dither.Exists(x, y, uint8_t(255 - ARGB2Y(d))) ? 1 : 0);
        }
}

} // namespace

bool DrawGradMap_MT(CImageTile64& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                    const CGradParam& param, const CGradMap<TBpp64>& map, TProgressCallback callback)
{
    return DrawMapTiles(image, mask, rect, maskX, maskY, param, map, callback);
}

bool DrawGradMap_MT(CImageTile32& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                    const CGradParam& param, const CGradMap<TBpp32>& map, TProgressCallback callback)
{
    return DrawMapTiles(image, mask, rect, maskX, maskY, param, map, callback);
}

bool RebuildCustomGradient(CDovidControl& control)
{
    CGradMap<TBpp32> map32;
    CGradMap<TBpp64> map64;
    const TBpp32 fore = control.Color(), back = control.ColorBG();
    // Both depths must build before anything in the control changes, so the two tables cannot end
    // up from different definitions.
    if (!control.grad.Make(&map32, fore, back) || !control.grad.Make(&map64, fore, back)) return false;
    map32.type = map64.type = control.grad.GetType();
    map32.spread = map64.spread = control.grad.GetSpread();
    map32.aa = map64.aa = control.grad.GetAA();
    std::lock_guard<std::mutex> guard(control.customGradLock);
    // Entries and flags change under one guard, so a reader holding it cannot pair a new table
    // with an old shape. The swap takes constant time, and the old entries are freed with the
    // locals, after the guard is released.
    control.customGrad32.entries.swap(map32.entries);
    control.customGrad64.entries.swap(map64.entries);
    control.customGrad32.type = control.customGrad64.type = map32.type;
    control.customGrad32.spread = control.customGrad64.spread = map32.spread;
    control.customGrad32.aa = control.customGrad64.aa = map32.aa;
    return true;
}

void EventFillGrad2(CDovidEvent* event, double x1, double y1, double x2, double y2,
                    TProgressCallback callback)
{
    if (!event || !event->Core() || !event->Control()) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    CDovidControl* control = event->Control();
    CGradFillFrame f;
    // Linear, pad and true are provisional; the table's own shape, spread and anti-alias flag
    // replace them below.
    if (!PrepareGradFill(event, x1, y1, x2, y2, GradLinear, GradPad, true, f)) return;
    CDovidBusyScope busy(event);
    if (!busy.Held()) return;
    CDovidLayer* layer = f.layer;
    // Chooses the table depth. An edited mask is a 16-bit image whatever the layer's depth, so an
    // 8-bit layer with its mask edited takes the 64-bit table.
    const bool wide = layer->OpMask() || layer->Is64Bpp() || layer->Is16Bpp();
    if (!layer->OpMask() && !wide && !layer->Is32Bpp() && !layer->Is8Bpp() && !layer->Is1Bpp()) return;

    // The tables are read from a copy taken under their guard, so a rebuild meanwhile cannot tear them.
    CGradMap<TBpp32> map32;
    CGradMap<TBpp64> map64;
    {
        std::lock_guard<std::mutex> guard(control->customGradLock);
        const CGradMap<TBpp32>& source = control->customGrad32;
        f.param.type = source.type;
        f.param.spread = source.spread;
        f.param.aa = source.aa;
        // Only the depth in use is copied; the other map stays empty. The flags above can come
        // from the 32-bit table in both cases because RebuildCustomGradient stores the same values
        // in both.
        if (wide)
            map64.entries = control->customGrad64.entries;
        else
            map32.entries = source.entries;
    }
    // No branch returns early from here on, so AfterProgress is reached after a cancelled run too.
    BeforeProgress(false);
    CDovidEngine* engine = f.engine;
    // The renderers composite onto what the edit copy already holds, so it must match the layer
    // before drawing starts.
    SyncGradEditCopy(engine, layer);
    if (layer->OpMask() || layer->Is16Bpp()) {
        CImageTile16& target = layer->OpMask() ? layer->Mask()->img : layer->Img16();
        CImageTile64 colors(target.width, target.height);
        // A cancelled run or a refused undo push needs no reset here, as only the temporary image
        // has been drawn.
        if (DrawGradMap_MT(colors, f.mask, f.rect, f.maskX, f.maskY, f.param, map64, callback)) {
            CDovidUndo* undo = event->Undo();
            const bool pushed =
                !undo || (layer->OpMask() ? undo->PushUndoMaskRect(target, &f.rect, f.index, kLabel)
                                          : undo->PushUndoLayer(layer, f.index, kLabel));
            if (pushed) {
                Compose16(target, colors, f.rect);
                if (layer->OpMask())
                    CDovidAct::LayerMaskEdit(event->View(), layer, f.rect);
                else
                    CDovidAct::LayerEdit(event->View(), layer, f.rect);
            }
        }
    } else if (layer->Is64Bpp()) {
        FillColorLayer(event, f, layer->Img64(), engine->copy64, map64, callback);
    } else if (layer->Is32Bpp()) {
        FillColorLayer(event, f, layer->Img32(), engine->copy32, map32, callback);
    } else {
        // 8- and 1-bit layers are changed in place from a temporary colour image; the after-edit
        // bookkeeping refreshes their edit copies.
        CImageTile32 colors(layer->Width(), layer->Height());
        if (DrawGradMap_MT(colors, f.mask, f.rect, f.maskX, f.maskY, f.param, map32, callback)) {
            CDovidUndo* undo = event->Undo();
            if (layer->Is8Bpp()) {
                if (!undo || undo->PushUndoRect(layer->Img8(), &f.rect, f.index, kLabel)) {
                    CBltInfo<TBpp8> info(kBltNormalDA);
                    info.opacity = 255;
                    CImageTile8::Blt(&info, &layer->Img8(), f.rect.x, f.rect.y, &colors, f.rect.x, f.rect.y,
                                     f.rect.width, f.rect.height);
                    CDovidAct::LayerEdit(event->View(), layer, f.rect);
                }
            } else if (!undo || undo->PushUndoRect(layer->Img1(), &f.rect, f.index, kLabel)) {
                static const CDither kNoDither;
                const CDither& dither = engine->System() ? engine->System()->dither : kNoDither;
                Compose1(layer->Img1(), colors, f.rect, dither);
                CDovidAct::LayerEdit(event->View(), layer, f.rect);
            }
        }
    }
    AfterProgress();
}

} // namespace vesk
