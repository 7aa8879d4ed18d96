// Extend, shrink and homogenise commands (described in layer_extend.h).
#include "engine/command/layer_extend.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/filter/filter_request.h"
#include "engine/filter/mask_morph.h"
#include "engine/filter/morph_round.h"
#include "engine/filter/progress_watch.h"
#include "engine/filter/table_filter.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/image/tile_image.h"

namespace vesk {

namespace {

using TLock = std::lock_guard<CDrawMutex>;

// Runs the chosen operation in place on the working copy. The progress callback goes straight to
// the kernel, and a false result makes MorphLayer give up before the layer is touched.
template <class TImage> bool Kernel(TImage* image, int n, bool circular, bool extend, TProgressCallback cb)
{
    if (extend) return circular ? ExtendRound(image, n, cb) : Extend(image, n, cb);
    return circular ? ShrinkRound(image, n, 1, cb) : Shrink(image, n, cb);
}

// The two overloads let the MorphLayer template blend one-bit and 8-bit images through one name.
void BlendBack(const NRECT& r, const CImageTile1* work, CImageTile1* image, const CImageTile8* mask, int mx,
               int my)
{
    CDovidAct::ApplyWithMask1(r, work, image, mask, mx, my);
}

void BlendBack(const NRECT& r, const CImageTile8* work, CImageTile8* image, const CImageTile8* mask, int mx,
               int my)
{
    CDovidAct::ApplyWithMask8(r, work, image, mask, mx, my);
}

// The selection when it holds anything (an allocated tile or a non-zero uniform one), else null.
const CDovidSelect* PresentSelection(const CDovidEngine& e)
{
    // Null makes the commands work on the whole layer, so an empty selection counts as no
    // selection, not as one that shuts everything out.
    const CDovidSelect* s = e.CurrentSelect();
    return s && s->HasContent() ? s : nullptr;
}

// Works on a copy and writes to the layer last, so refused memory, a stopped kernel or a failed
// undo record leaves the layer's pixels as they were.
template <class TImage>
bool MorphLayer(CDovidEvent* event, CDovidLayer* layer, int index, TImage& image, const CDovidSelect* select,
                int n, bool circular, bool extend, TProgressCallback cb, const std::string& label)
{
    NRECT r(0, 0, image.width, image.height);
    bool ok = false;
    TImage work(image.width, image.height, &ok);
    if (!ok) return false;
    if (select) {
        // The margin of n lets pixels just outside the selection reach into it. The selection is
        // in canvas coordinates, so the layer offset is taken off: a left edge of 100 with n = 5
        // and an offset of 20 gives 75 in the layer.
        NRECT bounds = select->img.ColoredRect();
        bounds.Extend(n, n);
        r = NRECT(&bounds, -layer->OfsX(), -layer->OfsY());
        // Only the tiles for r are needed, since nothing outside r is written back.
        work.CopyTiles(image, &r);
    } else if (!work.Copy(image)) {
        return false;
    }
    if (!Kernel(&work, n, circular, extend, cb)) return false;
    // Recorded after the kernel has succeeded, so a cancelled run leaves no undo step, and before
    // the write below, while the image still holds the old pixels.
    if (!event->Undo()->PushUndoRect(image, &r, index, label)) return false;
    // r is a plain rectangle with a margin; the mask confines the change to the selected shape
    // within it.
    if (select)
        BlendBack(r, &work, &image, &select->img, layer->OfsX(), layer->OfsY());
    else
        image.CopyTiles(work, &r);
    return true;
}

bool Morph(CDovidEvent* event, int n, bool circular, bool extend, TProgressCallback cb, const char* label)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    // Held until the command returns; when the scope cannot be taken, nothing is changed.
    CDovidBusyScope running(event);
    if (!running.Held()) return false;
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return false;
    const int index = e->ActiveIndex();
    const CDovidSelect* select = PresentSelection(*e);
    // A negative reach counts as zero, which also keeps the margin in MorphLayer from shrinking
    // the selection's bounds.
    n = std::max(n, 0);
    bool done = false;
    // Layers of other kinds fall through with done still false, so nothing is recorded or
    // refreshed.
    if (layer->Is1Bpp())
        done = MorphLayer(event, layer, index, layer->Img1(), select, n, circular, extend, cb, label);
    else if (layer->Is8Bpp())
        done = MorphLayer(event, layer, index, layer->Img8(), select, n, circular, extend, cb, label);
    if (done) CDovidAct::LayerEdit(event->View(), layer);
    return done;
}

} // namespace

bool EventLayerExtend(CDovidEvent* event, int n, bool circular, TProgressCallback progress)
{
    return Morph(event, n, circular, true, progress, "Layer (Extend)");
}

bool EventLayerShrink(CDovidEvent* event, int n, bool circular, TProgressCallback progress)
{
    return Morph(event, n, circular, false, progress, "Layer (Shrink)");
}

bool EventLayerHomogen(CDovidEvent* event, uint8_t value, TProgressCallback progress)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    CDovidBusyScope running(event);
    if (!running.Held()) return false;
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || !layer->Is8Bpp()) return false;
    CImageTile8& image = layer->Img8();
    CFilterInfo info;
    // The filter is given the whole layer and confines itself through the mask; r below only
    // limits what is recorded and copied back.
    info.rect = NRECT(0, 0, image.width, image.height);
    NRECT r = info.rect;
    if (const CDovidSelect* select = PresentSelection(*e)) {
        info.mask = &select->img;
        info.maskOfsX = layer->OfsX();
        // The offset leads from layer to canvas coordinates: with an offset of 30, layer column 10
        // meets selection column 40. The rectangle r goes the opposite way, hence the minus signs.
        info.maskOfsY = layer->OfsY();
        const NRECT bounds = select->img.ColoredRect();
        // No margin as in MorphLayer: pixels outside the selection's bounds are not written.
        r = NRECT(&bounds, -layer->OfsX(), -layer->OfsY());
    }
    bool ok = false;
    CImageTile8 work(image, &ok);
    if (!ok) return false;
    // The table filter reports progress but cannot stop: a refusal drops the working copy afterwards.
    CProgressWatch watch(progress);
    info.callback = watch.Callback();
    FilterHomogen(&info, &work, value);
    if (watch.Refused()) return false;
    // The old pixels are recorded before CopyTiles overwrites them, over the same r, so undo
    // covers just what is replaced.
    if (!event->Undo()->PushUndoRect(image, &r, e->ActiveIndex(), "Layer (Homogenize)")) return false;
    // No blend step is needed, since the filter has already applied the mask to the working copy.
    image.CopyTiles(work, &r);
    CDovidAct::LayerEdit(event->View(), layer);
    return true;
}

} // namespace vesk
