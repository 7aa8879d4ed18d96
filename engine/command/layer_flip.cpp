// Mirror, upside-down and rotate commands and the flip helpers (described in layer_flip.h).
#include "engine/command/layer_flip.h"

#include "engine/base/select.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/input/edit_record.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/image/tile_rotate.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vesk {

namespace {

// The write of a flip: nothing outside the image, nothing into an absent tile that already holds the
// value, otherwise the tile is created when needed and its count advances.
template <class TTile> void Put(TTile& image, int x, int y, typename TTile::P v)
{
    if (unsigned(x) >= unsigned(image.width) || unsigned(y) >= unsigned(image.height)) return;
    constexpr int K = TTile::kTile;
    const int c = x / K, r = y / K;
    typename TTile::P u{};
    auto* tile = image.GetTile(c, r, &u);
    if (!tile) {
        if (tile_detail::SameValue(u, v)) return;
        tile = image.AllocTileNC(c, r);
        if (!tile) return;
    }
    tile->PixelSetNC(x & (K - 1), y & (K - 1), v);
}

// One line of the rectangle flip: n pixels read from (x0, y0) stepping (sx, sy), written back reversed.
template <class TTile>
void FlipLine(TTile& image, std::vector<typename TTile::P>& line, int x0, int y0, int sx, int sy, int n)
{
    for (int k = 0; k < n; ++k)
        line[size_t(k)] = image.PixelGet(x0 + k * sx, y0 + k * sy);
    for (int k = 0; k < n; ++k)
        Put(image, x0 + (n - 1 - k) * sx, y0 + (n - 1 - k) * sy, line[size_t(k)]);
}

// A whole image flipped tile by tile (uniform tiles stay uniform); false, unchanged, when memory ran out.
template <class TTile> bool WholeFlip(TTile* image, bool mirror)
{
    return mirror ? RotateMirror(image) : RotateUpsideDown(image);
}

template <class TTile> void FlipRect(TTile& image, const NRECT& rect, bool mirror, TProgressCallback callback)
{
    if (rect.width <= 0 || rect.height <= 0) return;
    // The whole image is the same flip done a tile at a time.
    if (rect.x == 0 && rect.y == 0 && rect.width == image.width && rect.height == image.height &&
        WholeFlip(&image, mirror)) {
        CallbackPercent(callback, 100.0);
        return;
    }
    CImageLockPixelGuard<TTile> lock(&image);
    const int n = mirror ? rect.width : rect.height;
    const int lines = mirror ? rect.height : rect.width;
    std::vector<typename TTile::P> line(static_cast<size_t>(n));
    for (int j = 0; j < lines; ++j) {
        if (mirror)
            FlipLine(image, line, rect.x, rect.y + j, 1, 0, n);
        else
            FlipLine(image, line, rect.x + j, rect.y, 0, 1, n);
        CallbackPercent(callback, j, lines);
    }
}

// The kernels of the selection-shaped flip: cut the selected pixels out of the image, keep only them in
// the copy, put the flipped copy back.
template <class P> struct TSelectedKernels
{
    static constexpr bool kColour = std::is_same_v<P, TBpp64> || std::is_same_v<P, TBpp32>;
    static constexpr TBltType kCut = kColour ? kBltSubAlpha : kBltSub;
    static constexpr TBltType kKeep = kColour ? kBltSubAlpha_I : kBltSub_I;
    static constexpr TBltType kPut = kColour ? kBltNormalDA : kBltOr;
};

template <class TTile>
bool FlipSelected(TTile& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy, bool mirror)
{
    using P = typename TTile::P;
    using K = TSelectedKernels<P>;
    if (rect.width <= 0 || rect.height <= 0) return true;
    // The mask is 0 outside rect, so every step can keep to it: the copy starts empty and takes only the
    // pixels of rect.
    const NRECT local(&rect, dx, dy);
    bool ok = false;
    TTile copy(image.width, image.height, &ok);
    if (!ok || !copy.CopyRect(image, &local)) return false;
    {
        CImageLockPixelGuard<TTile> lockImage(&image);
        CImageLockPixelGuard<TTile> lockCopy(&copy);
        CImageLockPixelGuard<const CImageTile8> lockMask(&mask);
        CBltInfo<P> cut;
        cut.type = K::kCut;
        TTile::Blt(&cut, &image, local.x, local.y, &mask, rect.x, rect.y, rect.width, rect.height);
        CBltInfo<P> keep;
        keep.type = K::kKeep;
        TTile::Blt(&keep, &copy, local.x, local.y, &mask, rect.x, rect.y, rect.width, rect.height);
        FlipRect(copy, local, mirror, nullptr);
        CBltInfo<P> put;
        put.type = K::kPut;
        image.Blt(&put, local.x, local.y, &copy, local.x, local.y, local.width, local.height);
    }
    // On 64-bit pixels the cut lowers only the alpha, and the put takes the copy's colour into pixels it
    // leaves transparent: a pixel the flip empties must be empty, as on the other depths, or the next
    // lay-out (which keeps transparent pixels as zero) changes it behind the undo's back.
    if constexpr (K::kColour) image.Optimize(&local);
    return true;
}

// Runs f(image) on the pixel image of a raster layer or the 32-bit image of a pen layer; false otherwise.
template <class F> bool ForPixels(CDovidEngine* e, CDovidLayer* layer, F f)
{
    if (!layer->TypeBitmap() && !layer->IsPen()) return false;
    return ForLayerDepth(layer, *e, [&](auto& image, auto&) { f(image); });
}

// The growth (before, after) along one axis that makes an image of n pixels at canvas offset o symmetric
// about the centre of a canvas of c pixels: the new start is the smaller of o and the mirrored start,
// rounded down to the tile grid (offsets stay 0 or negative multiples of 128).
void SymmetricGrowth(int o, int n, int c, int& before, int& after)
{
    int64_t start = std::min<int64_t>(o, int64_t(c) - o - n);
    if (start > 0) start = 0;
    start = -((-start + 127) / 128) * 128;
    before = int(o - start);
    after = int((int64_t(c) - start) - (int64_t(o) + n));
}

struct TFlip
{
    bool mirror;
    const char* layerLabel;
    const char* folderLabel;
    int folderUpdate;
};

constexpr TFlip kMirror{true, "Layer Mirror", "Folder Mirror", kFolderMirrorUpdate};
constexpr TFlip kUpsideDown{false, "Layer Upside Down", "Folder Upside Down", kFolderUpsideDownUpdate};

void FlipObjects(CDovidLayer* layer, bool mirror)
{
    const CDovidVectorList& list = layer->Vector().List();
    for (int i = 0; i < list.Count(); ++i)
        if (CDovidVector* object = list.Get(i)) mirror ? object->Mirror() : object->UpsideDown();
}

// Grows an image of w x h at canvas offset (ox, oy) along the flip's axis until it lies symmetric about
// the canvas centre, through expand(top, bottom, left, right), and moves the offset with it. True when it
// grew.
template <class FExpand>
bool GrowSymmetric(bool mirror, const CDovidEngine* e, int& ox, int& oy, int w, int h, FExpand expand)
{
    int before = 0, after = 0;
    if (mirror) {
        SymmetricGrowth(ox, w, e->Width(), before, after);
        expand(0, 0, before, after);
        ox -= before;
    } else {
        SymmetricGrowth(oy, h, e->Height(), before, after);
        expand(before, after, 0, 0);
        oy -= before;
    }
    return before || after;
}

// The whole layer flipped about the canvas centre: its objects, pen strokes and the planes that take part
// in an edit, each image grown first where it does not lie symmetric about that centre. True when the
// mask flipped too.
bool FlipLayerWhole(CDovidEngine* e, CDovidLayer* layer, bool mirror)
{
    FlipObjects(layer, mirror);
    bool pixels = false, maskToo = false;
    layer->OpLinked(pixels, maskToo);
    if (pixels && (layer->TypeBitmap() || layer->IsPen())) {
        bool grew = false;
        if (layer->TypeBitmap()) {
            int ox = layer->OfsX(), oy = layer->OfsY();
            grew = GrowSymmetric(mirror, e, ox, oy, layer->Width(), layer->Height(),
                                 [layer](int t, int b, int l, int r) { layer->Expand(t, b, l, r); });
            layer->SetOffset(ox, oy);
        }
        ForPixels(e, layer,
                  [&](auto& image) { FlipRect(image, NRECT(image.width, image.height), mirror, nullptr); });
        if (layer->IsPen())
            layer->Pen().Rotate(mirror ? ROTATE_MIRROR : ROTATE_UPSIDEDOWN, e->Width(), e->Height());
        if (grew) e->OnLayerResize(layer);
    }
    if (!maskToo || !layer->HasMask()) return false;
    CDovidLayerMask* mask = layer->Mask();
    int ox = mask->OfsX(), oy = mask->OfsY();
    GrowSymmetric(mirror, e, ox, oy, mask->Width(), mask->Height(),
                  [mask](int t, int b, int l, int r) { mask->Expand(t, b, l, r); });
    mask->SetOffset(ox, oy);
    FlipRect(mask->img, NRECT(mask->Width(), mask->Height()), mirror, nullptr);
    return true;
}

// The bookkeeping after a flip: the mask's derived images when it flipped, then the layer's. The members
// of a folder leave the edit copy to the folder's flip, which brings it up to date once.
void AfterFlip(CDovidView* view, CDovidLayer* layer, bool maskFlipped, bool refreshCopy = true)
{
    if (maskFlipped) CDovidAct::LayerMaskEdit(view, layer);
    CDovidAct::LayerEdit(view, layer, refreshCopy);
}

bool FlipAllowed(const CDovidEngine* e)
{
    const CDovidLayer* layer = e->ActiveLayer();
    if (!layer || e->LayerTable().SelectedLayerIndices().size() > 1) return false;
    if (layer->TypeBitmap() || layer->IsVector()) return true;
    if (layer->IsFolder()) {
        const CDovidSelect* s = e->CurrentSelect();
        return !(s && s->HasContent());
    }
    return false;
}

int Flip(CDovidEvent* event, const TFlip& how)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    const int index = e->ActiveIndex();
    if (!FlipAllowed(e) || layer->Locked()) return 0;
    CDovidUndo* undo = event->Undo();
    CDovidView* view = event->View();

    if (layer->IsFolder()) {
        const std::vector<int> members = e->LayerTable().BelongLayerIndex(index);
        if (members.empty() || !undo->PushUndoLayerIndex(e, members, false, how.folderLabel)) return 0;
        for (const int i : members) {
            CDovidLayer* member = e->LayerAt(i);
            const uint64_t count = member->MaxTileEditCount();
            const bool maskFlipped = FlipLayerWhole(e, member, how.mirror);
            member->SetTileEditCount(count + 1);
            AfterFlip(view, member, maskFlipped, false);
        }
        e->UpdateCopy();
        return how.folderUpdate;
    }

    if (layer->IsVector()) {
        if (!undo->PushUndoLayer(layer, index, how.layerLabel)) return 0;
        FlipObjects(layer, how.mirror);
        CDovidAct::LayerEdit(view, layer);
        return kLayerFlipUpdate;
    }

    CDovidSelect* sel = e->CurrentSelect();
    if (sel && !sel->HasContent()) sel = nullptr;
    const NRECT bounds = sel ? sel->img.ColoredRectDetail() : NRECT();
    // A selection without a selected pixel leaves nothing to flip.
    if (sel && (bounds.width <= 0 || bounds.height <= 0)) return 0;
    bool pixels = false, maskToo = false;
    layer->OpLinked(pixels, maskToo);
    maskToo = maskToo && layer->HasMask();
    CDovidLayerMask* mask = layer->Mask();
    const uint64_t count = layer->MaxTileEditCount();
    const bool shaped = sel && sel->type == CDovidSelect::TypeFree;

    bool shapedDone = true;
    if (shaped) {
        if (!undo->PushUndoLayerSelect(layer, index, sel, how.layerLabel)) return 0;
        // A plane whose working copy was refused stays as it was, and so does the selection then.
        if (pixels)
            ForPixels(e, layer, [&](auto& image) {
                shapedDone =
                    FlipSelected(image, sel->img, bounds, -layer->OfsX(), -layer->OfsY(), how.mirror);
            });
        if (maskToo)
            shapedDone =
                FlipSelected(mask->img, sel->img, bounds, -mask->OfsX(), -mask->OfsY(), how.mirror) &&
                shapedDone;
    } else if (sel) {
        const NRECT rect(&bounds, -layer->OfsX(), -layer->OfsY());
        const NRECT maskRect = maskToo ? NRECT(&bounds, -mask->OfsX(), -mask->OfsY()) : NRECT();
        // One record covers every plane that changes: the rectangle of the one image where it can,
        // otherwise the whole layer (the 16-bit image has no rectangle record).
        bool recorded = false;
        if (pixels && !maskToo && !layer->Is16Bpp())
            ForPixels(e, layer, [&](auto& image) {
                if constexpr (std::remove_reference_t<decltype(image)>::kDepth != 16)
                    recorded = undo->PushUndoRect(image, &rect, index, how.layerLabel);
            });
        else if (!pixels && maskToo)
            recorded = undo->PushUndoMaskRect(mask->img, &maskRect, index, how.layerLabel);
        else
            recorded = undo->PushUndoLayer(layer, index, how.layerLabel);
        if (!recorded) return 0;
        if (pixels) ForPixels(e, layer, [&](auto& image) { FlipRect(image, rect, how.mirror, nullptr); });
        if (maskToo) FlipRect(mask->img, maskRect, how.mirror, nullptr);
    } else {
        if (!undo->PushUndoLayer(layer, index, how.layerLabel)) return 0;
        maskToo = FlipLayerWhole(e, layer, how.mirror);
    }
    layer->SetTileEditCount(count + 1);

    if (shaped && shapedDone) {
        // The selection follows the pixels it selected.
        FlipRect(sel->img, bounds, how.mirror, nullptr);
        sel->ants.GetRegion(&sel->img);
        CDovidAct::SelectEdit(view, sel, &bounds);
    }
    AfterFlip(view, layer, maskToo);
    return kLayerFlipUpdate;
}

} // namespace

#define VESK_FLIP_RECT_DEF(n, P, I)                                                                          \
    void MirrorTileRect(CImageTile<I>& image, const NRECT& rect, TProgressCallback callback)                 \
    {                                                                                                        \
        FlipRect(image, rect, true, callback);                                                               \
    }                                                                                                        \
    void UpsideDownTileRect(CImageTile<I>& image, const NRECT& rect, TProgressCallback callback)             \
    {                                                                                                        \
        FlipRect(image, rect, false, callback);                                                              \
    }
VESK_FOR_EACH_DEPTH(VESK_FLIP_RECT_DEF)
#undef VESK_FLIP_RECT_DEF

bool MirrorSelected64(CImageTile64& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror)
{
    return FlipSelected(image, mask, rect, dx, dy, mirror);
}

bool MirrorSelected32(CImageTile32& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror)
{
    return FlipSelected(image, mask, rect, dx, dy, mirror);
}

bool MirrorSelected16(CImageTile16& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror)
{
    return FlipSelected(image, mask, rect, dx, dy, mirror);
}

bool MirrorSelected8(CImageTile8& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                     bool mirror)
{
    return FlipSelected(image, mask, rect, dx, dy, mirror);
}

bool MirrorSelected1(CImageTile1& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                     bool mirror)
{
    return FlipSelected(image, mask, rect, dx, dy, mirror);
}

int EventLayerMirror(CDovidEvent* event)
{
    return Flip(event, kMirror);
}

int EventLayerUpsideDown(CDovidEvent* event)
{
    return Flip(event, kUpsideDown);
}

bool CanEventLayerFlip(const CDovidEvent* event)
{
    const CDovidEngine* e = event ? event->Core() : nullptr;
    return e && FlipAllowed(e);
}

int EventLayerRotateDeg(CDovidEvent* event, double angle, bool antialias, TProgressCallback callback)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || layer->Locked()) return 0;
    if (!event->Undo()->PushUndoLayer(layer, e->ActiveIndex(), "Rotate Layer")) return 0;
    if (!layer->Rotate(Rad(angle), AA2PGF_BL(antialias), callback)) return 0;
    CDovidAct::LayerEdit(event->View(), layer);
    if (event->View()) event->View()->UpdateVectorCache();
    e->Edit();
    return kLayerRotateUpdate;
}

} // namespace vesk
