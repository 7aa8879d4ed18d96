// Clipboard commands (described in clipboard.h).
#include "engine/command/clipboard.h"

#include <atomic>
#include <type_traits>
#include <vector>

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_add.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/layer_depth.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image16.h"
#include "vesk/image/image64.h"

namespace vesk {

namespace {

// Not owned: whoever registers a clipboard must keep it alive while it is set. Until then the
// pointer is null, and puts and reads simply report failure.
std::atomic<CClipboard*> g_clipboard{nullptr};
// The change count the clipboard reported right after this process's last successful put; ownValid
// is false until the first one.
std::atomic<uint64_t> g_ownCount{0};
// Stored after the count with release order, so a thread that reads true here with acquire order
// also sees the count that belongs to it.
std::atomic<bool> g_ownValid{false};

constexpr int32_t kCutFlags = DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD;
constexpr int32_t kPasteFlags =
    DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R;

template <class TFlat> bool PutFlat(const TFlat& image)
{
    CClipboard* c = g_clipboard.load(std::memory_order_acquire);
    if (!c || !c->Put(image)) return false;
    // Read after the put, so it includes that put's own change. If the count goes from 7 to 8,
    // then 8 is kept; when another program puts something and it becomes 9, ClipboardHoldsOwnImage
    // turns false. A refused put leaves the former record standing.
    g_ownCount.store(c->ChangeCount(), std::memory_order_release);
    g_ownValid.store(true, std::memory_order_release);
    return true;
}

// A flat image of the clipboard's depth from a tile image, each pixel through convert.
template <class TFlat, class TTile, class F> bool Flatten(const TTile& tiles, TFlat& flat, F convert)
{
    // An image without pixels is refused here, so an empty result never replaces what the
    // clipboard holds.
    if (tiles.width <= 0 || tiles.height <= 0 || !flat.Resize(tiles.width, tiles.height)) return false;
    for (int y = 0; y < tiles.height; ++y)
        for (int x = 0; x < tiles.width; ++x)
            flat.PixelSet(x, y, convert(tiles.PixelGet(x, y)));
    return true;
}

template <class TFlat> bool CopyHeld(const TFlat& from, TFlat& to)
{
    // Refuses an empty image before the copy, so the held one is not overwritten by nothing.
    return from.Width() > 0 && from.Height() > 0 && to.Copy(from);
}

using TTile64 = CImageTile<CImage64, 128>;
using TTile32 = CImageTile<CImage32, 128>;
using TTile16 = CImageTile<CImage16, 128>;
using TTile8 = CImageTile<CImage8, 128>;
using TTile1 = CImageTile<CImage1, 128>;

// Kernels by pixel type: cutting a copy out by the selection, and erasing the selected pixels.
template <class P> constexpr bool kColour = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>;
// Chosen at compile time from the pixel type, so CutOut and CutImage can be written once for all
// depths. The two constants are opposites: one keeps what the selection covers, the other removes
// it, and a change to one needs the matching change to the other.
template <class P> constexpr TBltType kCutOut = kColour<P> ? kBltSubAlpha_I : kBltSub_I;
template <class P> constexpr TBltType kErase = kColour<P> ? kBltSubAlpha : kBltSub;

// The source (placed at (ox, oy) on the canvas) copied into out, sized to the selection bounds b, and cut
// by the selection.
template <class TTile>
bool CutOut(const TTile& src, int ox, int oy, const TTile8& select, const NRECT& b, TTile& out)
{
    using P = typename TTile::P;
    if (!out.Resize(b.width, b.height)) return false;
    CBltInfo<P> copy(kBltCopy);
    // Source and bounds are both in canvas coordinates, so their difference is the place in the
    // output. A layer at (20, 10) with bounds starting at (100, 50) is drawn at (-80, -40), which
    // brings its pixel (80, 40) to the corner.
    TTile::Blt(&copy, &out, ox - b.x, oy - b.y, &src, 0, 0, src.width, src.height);
    CBltInfo<P> cut(kCutOut<P>);
    TTile::Blt(&cut, &out, -b.x, -b.y, &select, 0, 0, select.width, select.height);
    return true;
}

// The layer image without its leading empty columns and rows when the layer starts before the canvas,
// else the image itself.
template <class TTile> bool PutUncut(const TTile& image, int ofsX, int ofsY)
{
    // One negative offset is enough to crop both axes. A layer that starts on or after the canvas
    // origin keeps its empty margins.
    if (ofsX >= 0 && ofsY >= 0) return SetClipboard(image);
    const NRECT bounds = image.ColoredRectDetail();
    if (bounds.width <= 0 || bounds.height <= 0) return SetClipboard(image);
    TTile cropped;
    // Only the leading side is cut; empty columns and rows at the far end remain. A 500 x 400
    // image painted from (30, 0) becomes 470 x 400, drawn with a shift of -30.
    if (!cropped.Resize(image.width - bounds.x, image.height - bounds.y)) return false;
    CBltInfo<typename TTile::P> copy(kBltOr);
    TTile::Blt(&copy, &cropped, -bounds.x, -bounds.y, &image, 0, 0, image.width, image.height);
    return SetClipboard(cropped);
}

// What one copy or cut works with. The pointers are borrowed and good only while the document's
// lock is held. A non-null select comes with bounds that are not empty, in canvas coordinates, so
// users of it need not test the size again.
struct TCopyContext
{
    CDovidEngine* e;
    CDovidSystem* system;
    const CDovidSelect* select; // null when nothing is selected
    NRECT bounds;               // of the selection
};

TCopyContext Context(CDovidEvent* event)
{
    // The document is used without a check, so callers must have made sure that the event and its
    // document exist.
    TCopyContext c{event->Core(), event->System(), nullptr, NRECT()};
    const CDovidSelect* s = c.e->CurrentSelect();
    // Allocated tiles that hold only zeros select nothing either.
    const NRECT b = s && s->HasContent() ? s->img.ColoredRectDetail() : NRECT();
    if (b.width > 0 && b.height > 0) {
        c.select = s;
        c.bounds = b;
    }
    return c;
}

void SetPos(const TCopyContext& c, int x, int y)
{
    // EventPaste asks the same object for the position later; without one, nothing is remembered
    // and a paste lands at (0, 0).
    if (!c.system) return;
    c.system->copyX = x;
    c.system->copyY = y;
}

// Cut out by the selection (position its corner) or put whole (position (0, 0)).
template <class TTile> bool PutSelected(const TCopyContext& c, const TTile& image, int ox, int oy)
{
    // The recorded position is that of the image put, not of the layer: the corner of the bounds
    // after a cut-out, otherwise the canvas origin even when the layer has an offset.
    if (!c.select) {
        SetPos(c, 0, 0);
        return SetClipboard(image);
    }
    TTile out;
    if (!CutOut(image, ox, oy, c.select->img, c.bounds, out)) return false;
    SetPos(c, c.bounds.x, c.bounds.y);
    return SetClipboard(out);
}

// A pixel layer: cut out, or uncut with the leading-empty crop.
template <class TTile> bool PutLayerImage(const TCopyContext& c, const TTile& image, int ox, int oy)
{
    if (c.select) return PutSelected(c, image, ox, oy);
    SetPos(c, 0, 0);
    return PutUncut(image, ox, oy);
}

// Draws one layer into the merge of selected layers: its merge kernel and opacity, no clipping, no mask
// (or its mask applied with masked).
void MergeLayer(CDovidEngine* e, CDovidLayer* layer, TTile32& merge, bool masked)
{
    CBltInfo<TBpp32> info(layer->MergeOp());
    info.opacity = layer->Alpha();
    info.color = layer->Color();
    const int w = e->Width();
    const int h = e->Height();
    // The merge is 32-bit whatever the depth of the layer drawn, so the blits convert as they go.
    // Pixel layers are placed by their own offset, text by the offset of its text object, and
    // vector and folder images at (0, 0), because those are rendered in canvas coordinates.
    switch (layer->Type()) {
    case kLayerText:
        TTile32::Blt(&info, &merge, layer->Text().OfsX(), layer->Text().OfsY(), &layer->Img32(), 0, 0,
                     layer->Img32().width, layer->Img32().height);
        break;
    case kLayerVector: {
        // The objects are rendered to a canvas-sized image first, so that opacity and merge kernel
        // act once on the finished drawing. If that image cannot be sized, the layer is left out
        // and the merge goes on with the others.
        TTile32 objects;
        if (!objects.Resize(w, h)) return;
        layer->Vector().RenderObjects(w, h, &objects, layer->AA());
        TTile32::Blt(&info, &merge, 0, 0, &objects, 0, 0, w, h);
        break;
    }
    case kLayer32Bpp: {
        TTile32 scratch;
        // The result points either at the layer's own image or at scratch, which is why scratch
        // has to live until after the blit.
        const TTile32* image = masked ? MaskAppliedImage(layer, scratch) : &layer->Img32();
        TTile32::Blt(&info, &merge, layer->OfsX(), layer->OfsY(), image, 0, 0, image->width, image->height);
        break;
    }
    case kLayer64Bpp:
        TTile32::Blt(&info, &merge, layer->OfsX(), layer->OfsY(), &layer->Img64(), 0, 0, layer->Img64().width,
                     layer->Img64().height);
        break;
    case kLayer8Bpp:
        TTile32::Blt(&info, &merge, layer->OfsX(), layer->OfsY(), &layer->Img8(), 0, 0, layer->Img8().width,
                     layer->Img8().height);
        break;
    case kLayer1Bpp:
        TTile32::Blt(&info, &merge, layer->OfsX(), layer->OfsY(), &layer->Img1(), 0, 0, layer->Img1().width,
                     layer->Img1().height);
        break;
    case kLayerFolder: {
        TTile32 folder;
        // Rendered into a temporary, so the folder's mask can be applied to the combined contents
        // without touching the layers inside.
        e->Raster()->RasterizeLayer(&folder, layer);
        if (masked && layer->MergeMask()) BltLayerMask(layer, folder, 0, 0);
        TTile32::Blt(&info, &merge, 0, 0, &folder, 0, 0, folder.width, folder.height);
        break;
    }
    default:
        break;
    }
}

void Copy(CDovidEvent* event, bool masked)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    if (e->Timelapse().Recording()) e->Timelapse().RecordCopyCommitted();
    const int cursor = BeginWaitCursor();
    const TCopyContext c = Context(event);
    CDovidLayer* layer = e->LayerCount() > 0 ? e->LayerAt(e->ActiveIndex()) : nullptr;
    // Two or more selected layers are merged into one image, and the active layer's kind and its
    // mask mode then play no part. With fewer, the active layer alone is copied.
    if (e->LayerTable().SelectedLayerIndices().size() >= 2) {
        TTile32 merge;
        if (merge.Resize(e->Width(), e->Height())) {
            // Walks a copy of the selected indices. A layer that cannot be found is passed over,
            // and the rest are still merged.
            for (int i : e->SelectedIndexCopy())
                if (CDovidLayer* l = e->LayerAt(i)) MergeLayer(e, l, merge, masked);
            PutSelected(c, merge, 0, 0);
        }
    } else if (layer && (masked || layer->OpLayer())) {
        // With masked set, the image is copied even while the mask is the part being edited; a
        // plain copy in that state takes the mask itself, in the branch further down.
        switch (layer->Type()) {
        case kLayerText:
            // Text is put whole: a selection does not cut it, so the position is the origin rather
            // than the selection's corner.
            SetPos(c, 0, 0);
            SetClipboard(layer->Img32());
            break;
        case kLayerFolder: {
            TTile32 folder;
            e->Raster()->RasterizeLayer(&folder, layer);
            if (masked && layer->MergeMask()) BltLayerMask(layer, folder, 0, 0);
            PutSelected(c, folder, 0, 0);
            break;
        }
        case kLayer32Bpp: {
            TTile32 scratch;
            const TTile32* image = masked ? MaskAppliedImage(layer, scratch) : &layer->Img32();
            PutLayerImage(c, *image, layer->OfsX(), layer->OfsY());
            break;
        }
        case kLayer64Bpp:
        case kLayer16Bpp:
        case kLayer8Bpp:
        case kLayer1Bpp:
            // Hands over the image in the layer's own pixel type, so the right overload of
            // SetClipboard is picked at compile time and one call serves the four depths.
            ForLayerDepth(layer, *e,
                          [&](auto& image, auto&) { PutLayerImage(c, image, layer->OfsX(), layer->OfsY()); });
            break;
        default:
            break;
        }
    } else if (layer && layer->OpMask()) {
        const CDovidLayerMask* mask = layer->Mask();
        PutLayerImage(c, mask->img, mask->OfsX(), mask->OfsY());
    }
    if (c.system) {
        // The document is kept along with the position because EventPaste passes its own document
        // when it asks for that position.
        c.system->copyDocument = e;
        c.system->SetCopyDpi(e->Dpi());
    }
    EndWaitCursor(cursor);
}

// Cuts a pixel image (placed at (ox, oy)): the clipboard first, then the undo step and the erase. False
// when the clipboard refused it (nothing changed).
template <class TTile>
bool CutImage(CDovidEvent* event, const TCopyContext& c, TTile& image, int ox, int oy, bool whole, int index,
              bool isMask, CDovidLayer* layer)
{
    using P = typename TTile::P;
    CDovidUndo* undo = event->Undo();
    if (whole) {
        // The clipboard goes first: if it refuses, the pixels are neither recorded nor erased, and
        // the cut cannot lose them.
        if (!SetClipboard(image)) return false;
        const NRECT all(0, 0, image.width, image.height);
        // The 16-bit type serves both masks and grey layers, so isMask has to tell them apart at
        // run time. For the other types the mask record is not compiled at all.
        if constexpr (std::is_same_v<TTile, TTile16>) {
            if (isMask) undo->PushUndoMaskRect(image, &all, index, "Cut");
        }
        if (!isMask) undo->PushUndoLayer(layer, index, "Cut");
        image.Clear();
        return true;
    }
    TTile out;
    if (!CutOut(image, ox, oy, c.select->img, c.bounds, out) || !SetClipboard(out)) return false;
    // The undo rectangle is in the image's own coordinates, so the offset is taken off: bounds at
    // (100, 50) on a layer at (20, 10) give (80, 40).
    const NRECT rect(c.bounds.x - ox, c.bounds.y - oy, c.bounds.width, c.bounds.height);
    if constexpr (std::is_same_v<TTile, TTile16>) {
        // A grey 16-bit layer has no rectangle record; its whole layer is kept instead.
        if (isMask)
            undo->PushUndoMaskRect(image, &rect, index, "Cut");
        else
            undo->PushUndoLayer(layer, index, "Cut");
    } else {
        undo->PushUndoRect(image, &rect, index, "Cut");
    }
    CBltInfo<P> erase(kErase<P>);
    // The selection is moved by the negated offset to line up with the image, the same conversion
    // as for the undo rectangle. It runs after the record, which must hold the pixels before they
    // are erased.
    TTile::Blt(&erase, &image, -ox, -oy, &c.select->img, 0, 0, c.select->img.width, c.select->img.height);
    return true;
}

} // namespace

// The three overloads work alike: under the lock, the image is copied first, and just a successful
// copy changes the kind and raises the count. A refusal therefore leaves the previous kind
// current. Images of other kinds may stay in memory; the kind alone says which one counts.
bool CClipboardMemory::Put(const CImage32& image)
{
    std::lock_guard<std::mutex> g(guard);
    if (refuse || !CopyHeld(image, held.image32)) return false;
    held.kind = 32;
    ++changes;
    return true;
}

bool CClipboardMemory::Put(const CImage8& image)
{
    std::lock_guard<std::mutex> g(guard);
    if (refuse || !CopyHeld(image, held.image8)) return false;
    held.kind = 8;
    ++changes;
    return true;
}

bool CClipboardMemory::Put(const CImage1& image)
{
    std::lock_guard<std::mutex> g(guard);
    if (refuse || !CopyHeld(image, held.image1)) return false;
    held.kind = 1;
    ++changes;
    return true;
}

bool CClipboardMemory::Get(CClipImage& out)
{
    std::lock_guard<std::mutex> g(guard);
    // Reset first, so a failed copy or an empty clipboard leaves the output marked as holding
    // nothing, whatever the caller passed in.
    out.kind = -1;
    bool copied = false;
    if (held.kind == 32) copied = out.image32.Copy(held.image32);
    if (held.kind == 8) copied = out.image8.Copy(held.image8);
    if (held.kind == 1) copied = out.image1.Copy(held.image1);
    if (copied) out.kind = held.kind;
    return out.kind > 0;
}

uint64_t CClipboardMemory::ChangeCount() const
{
    // Locked for a plain read as well, since a put on another thread may be raising the count.
    std::lock_guard<std::mutex> g(guard);
    return changes;
}

void CClipboardMemory::SetRefuse(bool on)
{
    std::lock_guard<std::mutex> g(guard);
    refuse = on;
}

void CClipboardMemory::Empty()
{
    std::lock_guard<std::mutex> g(guard);
    held.kind = -1;
    // Emptying counts as a change, so an image put earlier is no longer taken for the current one.
    // The pixels stay allocated until a later put replaces them.
    ++changes;
}

void SetClipboardBackend(CClipboard* clipboard)
{
    g_clipboard.store(clipboard, std::memory_order_release);
    // A count from the former clipboard means nothing to the new one. Were the record kept, two
    // clipboards that both stand at 5 would make a foreign image look like one put here.
    g_ownValid.store(false, std::memory_order_release);
}

CClipboard* ClipboardBackend()
{
    return g_clipboard.load(std::memory_order_acquire);
}

bool SetClipboard(const CImageTile<CImage64, 128>& image)
{
    CImage32 flat;
    // The clipboard takes 32-bit, 8-bit and one-bit images, so deeper ones are reduced pixel by
    // pixel: 64-bit to 32-bit here, 16-bit to 8-bit below. A paste of such a copy has the lower
    // depth.
    return Flatten(image, flat, [](const TBpp64& p) { return Bpp32(p); }) && PutFlat(flat);
}

bool SetClipboard(const CImageTile<CImage32, 128>& image)
{
    CImage32 flat;
    // The depth already matches, so the pixels are moved by one blit instead of the conversion
    // loop, with the same refusal of empty images that Flatten makes.
    if (image.width <= 0 || image.height <= 0 || !flat.Resize(image.width, image.height)) return false;
    CBltInfo<TBpp32> copy(kBltCopy);
    TTile32::Blt(&copy, &flat, 0, 0, &image, 0, 0, image.width, image.height);
    return PutFlat(flat);
}

bool SetClipboard(const CImageTile<CImage16, 128>& image)
{
    CImage8 flat;
    return Flatten(image, flat, [](TBpp16 v) { return Bpp8(v); }) && PutFlat(flat);
}

bool SetClipboard(const CImageTile<CImage8, 128>& image)
{
    CImage8 flat;
    return Flatten(image, flat, [](TBpp8 v) { return v; }) && PutFlat(flat);
}

bool SetClipboard(const CImageTile<CImage1, 128>& image)
{
    CImage1 flat;
    return Flatten(image, flat, [](TBpp1 v) { return v; }) && PutFlat(flat);
}

bool GetClipImage(CClipImage& out)
{
    // Cleared before the clipboard is looked up, so the output is marked empty even when no
    // clipboard is registered.
    out.kind = -1;
    CClipboard* c = g_clipboard.load(std::memory_order_acquire);
    return c && c->Get(out) && out.kind > 0;
}

bool ClipboardHoldsOwnImage()
{
    CClipboard* c = g_clipboard.load(std::memory_order_acquire);
    return c && g_ownValid.load(std::memory_order_acquire) &&
           c->ChangeCount() == g_ownCount.load(std::memory_order_acquire);
}

void BltLayerMask(const CDovidLayer* layer, CImageTile<CImage32, 128>& image, int originX, int originY)
{
    const CDovidLayerMask* mask = layer ? layer->Mask() : nullptr;
    if (!mask) return;
    CBltInfo<TBpp32> info(kBltSubAlpha2);
    // The origin is the canvas position of the image's first pixel. A mask at (0, 0) on an image
    // that starts at (20, 10) is drawn at (-20, -10), so both cover the same canvas pixels. A
    // canvas-sized image uses origin (0, 0).
    TTile32::Blt(&info, &image, mask->OfsX() - originX, mask->OfsY() - originY, &mask->img, 0, 0,
                 mask->Width(), mask->Height());
}

const CImageTile<CImage32, 128>* MaskAppliedImage(CDovidLayer* layer, CImageTile<CImage32, 128>& scratch)
{
    // The layer's own pixels are never altered: without a mask to merge they are returned
    // directly, otherwise the mask goes onto the copy in scratch. The returned pointer is valid no
    // longer than the layer and scratch.
    if (!layer->MergeMask()) return &layer->Img32();
    const TTile32& own = layer->Img32();
    const NRECT all(0, 0, own.width, own.height);
    // If the copy cannot be made, the image is returned without its mask instead of a null
    // pointer, so callers can use the result unchecked.
    if (!scratch.Resize(own.width, own.height) || !scratch.CopyTiles(own, &all)) return &own;
    BltLayerMask(layer, scratch, layer->OfsX(), layer->OfsY());
    return &scratch;
}

void EventCopy(CDovidEvent* event)
{
    Copy(event, false);
}

void EventCopyMasked(CDovidEvent* event)
{
    Copy(event, true);
}

void EventCopyCombined(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || !e->Raster()) return;
    auto lock = event->LockDocument();
    const int cursor = BeginWaitCursor();
    const TCopyContext c = Context(event);
    CRasterizeOption opt;
    opt.Solo = e->SoloMode() ? 1 : 0;
    opt.SetBGColor(*e);
    TTile32 merge;
    if (merge.Resize(e->Width(), e->Height())) {
        // Only rows inside the bounds are read by the cut-out, so only those are composited. The
        // merge stays canvas-sized, and PutSelected can then take it at offset (0, 0).
        if (c.select)
            e->Raster()->Rasterize(&merge, opt, c.bounds.y, c.bounds.height, nullptr);
        else
            e->Raster()->Rasterize(&merge, opt);
        PutSelected(c, merge, 0, 0);
    }
    if (c.system) {
        c.system->copyDocument = e;
        c.system->SetCopyDpi(e->Dpi());
    }
    EndWaitCursor(cursor);
}

int32_t EventCut(CDovidEvent* event, bool wholeLayer)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    if (e->Timelapse().Recording()) e->Timelapse().RecordCutCommitted(wholeLayer);
    const TCopyContext c = Context(event);
    const int index = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    CDovidLayer* layer = index >= 0 ? e->LayerAt(index) : nullptr;
    // Without a selection, a plain cut touches neither the clipboard nor the pixels; it only names
    // the document and asks for a refresh.
    if (!c.select && !wholeLayer) {
        if (c.system) c.system->copyDocument = e;
        return kCutFlags;
    }
    if (!layer) return 0;
    // A selection takes precedence: wholeLayer matters just when nothing is selected.
    const bool whole = !c.select;
    const int cursor = BeginWaitCursor();
    const NRECT cut = whole ? NRECT(0, 0, e->Width(), e->Height()) : c.bounds;
    // Set by whichever branch runs. It stays false when the clipboard refuses the image, and the
    // function then returns 0 before the position is recorded.
    bool done = false;
    bool maskCut = false;
    if (layer->OpMask()) {
        CDovidLayerMask* mask = layer->Mask();
        done = CutImage(event, c, mask->img, mask->OfsX(), mask->OfsY(), whole, index, true, layer);
        if (done) {
            mask->OnUpdate();
            e->SetLayerEdit(layer);
            if (event->View()) event->View()->AddDirty();
            // Mask cuts have already been reported to the view here, so the layer edit further
            // down, which is expressed in the layer's coordinates, is skipped for them.
            maskCut = true;
        }
    } else if (layer->Is64Bpp() || layer->Is32Bpp() || layer->Is16Bpp() || layer->Is8Bpp() ||
               layer->Is1Bpp()) {
        ForLayerDepth(layer, *e, [&](auto& image, auto&) {
            done = CutImage(event, c, image, layer->OfsX(), layer->OfsY(), whole, index, false, layer);
        });
        if (done) {
            if (whole) layer->OnUpdateClear();
            e->SetLayerEdit(layer);
        }
    } else {
        // Other kinds hold nothing to cut; the copy record still names this document.
        done = true;
    }
    if (!done) {
        EndWaitCursor(cursor);
        return 0;
    }
    // The edited area is passed relative to the layer. A whole cut on a 1000 x 800 canvas with the
    // layer at (20, 10) reports (-20, -10, 1000, 800).
    if (!maskCut && layer->TypeBitmap())
        CDovidAct::LayerEdit(event->View(), layer,
                             NRECT(cut.x - layer->OfsX(), cut.y - layer->OfsY(), cut.width, cut.height));
    // Still in canvas coordinates, so that pasting puts the pixels back where they were cut; a
    // whole cut records (0, 0).
    SetPos(c, cut.x, cut.y);
    if (c.system) c.system->copyDocument = e;
    EndWaitCursor(cursor);
    return kCutFlags;
}

int32_t EventCut(CDovidEvent* event)
{
    return EventCut(event, false);
}

int32_t EventPaste(CDovidEvent* event, const CClipImage& image)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || image.kind <= 0) return 0;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    // The origin is the default for images that did not come from this process's last put.
    int x = 0, y = 0;
    // A position recorded for an image another program has since replaced would misplace this one.
    if (event->System() && ClipboardHoldsOwnImage()) event->System()->GetCopyPos(&x, &y, e);
    // Only 32-bit pastes are entered in the timelapse, and that happens before the layer is added.
    if (image.kind == 32 && e->Timelapse().Recording())
        e->Timelapse().RecordPasteCommitted(&image.image32, 0, x, y);
    bool added = false;
    if (image.kind == 32)
        added = EventLayerAdd(event, &image.image32, x, y, "Paste (32bpp)");
    else if (image.kind == 8)
        added = EventLayerAdd(event, &image.image8, x, y, "Paste (8bpp)");
    else if (image.kind == 1)
        added = EventLayerAdd(event, &image.image1, x, y, "Paste (1bpp)");
    // Zero tells the caller that no layer was added, so there is nothing to refresh.
    return added ? kPasteFlags : 0;
}

int32_t EventPaste(CDovidEvent* event)
{
    CClipImage image;
    // The clipboard is read before the document is locked; the lock is taken in the overload that
    // adds the layer.
    if (!GetClipImage(image)) return 0;
    return EventPaste(event, image);
}

} // namespace vesk
