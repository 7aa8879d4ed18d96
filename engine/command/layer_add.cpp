/*
 * Adds layers to the document, either empty ones chosen by kind or ones made from an image, and
 * adds, applies, toggles or removes a layer's mask. The commands that change something take the
 * document lock, test whether the change is allowed and record one undo step. New layers are built
 * first and recorded afterwards, so a refused record deletes the layer and makes the earlier one
 * active again. Mask commands record first and change the layer only if that worked. The image
 * overloads all end in AddLayerOf, which puts the picture into an active vector layer as an object
 * or makes a new layer for it.
 */
#include "engine/command/layer_add.h"

#include "engine/command/layer_order.h"

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/input/edit_record.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/scene3d/scene3d.h"
#include "vesk/transform/resample.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace vesk {

namespace {

// The engine call that builds a layer. Several kinds share one: the 8-bit, density, mask and
// stencil kinds all run Op8, and the 3D kind is an OpVector layer that is given a scene
// afterwards.
enum TAddOp : int32_t {
    OpFolder,
    OpFolderNormal,
    Op1,
    Op8,
    Op16,
    Op32,
    Op64,
    OpColor,
    OpVector,
    OpText,
    OpPen,
    OpAdjust
};

// One row of the table below. EventLayerAdd indexes the table directly with the kind, so row n
// must describe kind n; a new kind needs its row at the matching place, and the range test there
// must grow with it.
struct TLayerAddKind
{
    TLayerAddType kind;
    TAddOp op;
    int maskKind;    // variant of the 8- and 16-bit adds: 0 plain, 1 mask, 2 stencil
    bool takesBelow; // the vector, text, pen and adjustment adds always go above
    const char* label;
};

// clang-format off
constexpr TLayerAddKind kLayerAddKinds[] = {
    {LayerAddFolder,       OpFolder,       0, true,  "Layer Add (Folder)"},
    {LayerAddFolderNormal, OpFolderNormal, 0, true,  ""},
    {LayerAdd1,            Op1,            0, true,  "Layer Add (1bpp)"},
    {LayerAdd8,            Op8,            0, true,  "Layer Add (8bpp)"},
    {LayerAdd16,           Op16,           0, true,  "Layer Add (16bpp)"},
    {LayerAdd32,           Op32,           0, true,  "Layer Add (32bpp)"},
    {LayerAdd64,           Op64,           0, true,  "Layer Add (64bpp)"},
    {LayerAddColor,        OpColor,        0, true,  ""},
    {LayerAddDensity,      Op8,            0, true,  ""},
    {LayerAddVector,       OpVector,       0, false, "Layer Add (Vector)"},
    {LayerAdd3D,           OpVector,       0, false, "Layer Add (3D)"},
    {LayerAddText,         OpText,         0, false, "Layer Add (Text)"},
    {LayerAddPen,          OpPen,          0, false, "Layer Add (Pen)"},
    {LayerAddAdjust,       OpAdjust,       0, false, "Layer Add (Adjust)"},
    {LayerAddMask,         Op8,            1, true,  "Layer Add (Mask)"},
    {LayerAddStencil,      Op8,            2, true,  "Layer Add (Stencil)"},
};
// clang-format on
static_assert(sizeof(kLayerAddKinds) / sizeof(kLayerAddKinds[0]) == 16);

// Builds the layer of one table row and returns null when the engine gives none. The callers rely
// on the new layer being the active one afterwards, since they read its index from ActiveIndex.
CDovidLayer* AddOfKind(CDovidEngine* e, const TLayerAddKind& k, bool below)
{
    // A request to go below is dropped for kinds that do not take it, so a text layer asked for
    // below still goes above.
    const bool b = k.takesBelow && below;
    switch (k.op) {
    case OpFolder:
        return e->AddLayerFolder(true, b);
    // The same folder as OpFolder with blend mode 1 set on it, the mode EventLayerAddFolderAbove
    // gives a folder that is not pass-through.
    case OpFolderNormal: {
        CDovidLayer* l = e->AddLayerFolder(true, b);
        if (l) l->SetMode(TBlendMode(1));
        return l;
    }
    case Op1:
        return e->AddLayer1(true, b);
    case Op8:
        return e->AddLayer8(true, b, k.maskKind);
    case Op16:
        return e->AddLayer16(true, b, k.maskKind);
    case Op32:
        return e->AddLayer32(true, b);
    case Op64:
        return e->AddLayer64(true, b);
    case OpColor:
        // The colour kind follows the document's depth: 64-bit pixels when LC16 is set, otherwise
        // 32-bit.
        return e->LC16() ? e->AddLayer64(true, b) : e->AddLayer32(true, b);
    case OpVector:
        return e->AddLayerVector(true, false);
    case OpText:
        return e->AddLayerText(true, false);
    case OpPen:
        return e->AddLayerPen(true, false);
    case OpAdjust:
        return e->AddLayerAdjust(true, false);
    }
    return nullptr;
}

// A stage and a box in a 640 x 480 object centred on the view (clamped to the canvas).
void Build3DScene(CDovidEvent* event, CDovidEngine* e, CDovidLayer* layer)
{
    // Without an object the vector layer simply stays empty; the caller still records and keeps
    // it.
    CDovidVector* object = e->AddVector(layer, 0);
    if (!object) return;
    const nchar name3D[] = {nchar('3'), nchar('D'), 0};
    object->Set3D(nstring(name3D));
    CObjects3DList* list = object->objects3D.get();
    if (list) {
        int index = 0;
        if (CObject3D* stage = list->Add(&index)) {
            stage->SetPlaneXZ(364.0, 273.0, 1, 1);
            stage->color = CObject3D::ColorStage();
            stage->color.a = 255;
            stage->name = nstring({nchar('S'), nchar('t'), nchar('a'), nchar('g'), nchar('e')});
            stage->divlong = 4;
            stage->divshort = 3;
            stage->plane.stage = true;
            stage->SetBottom(0);
        }
        if (CObject3D* box = list->Add(&index)) {
            box->SetBox(100.0, 100.0, 100.0);
            box->color = CObject3D::ColorDefault();
            box->color.a = 255;
            box->name = nstring({nchar('B'), nchar('o'), nchar('x'), nchar('1')});
            box->SetBottom(0);
        }
    }
    // With no view the centre stays at (0, 0), which puts the object at (-320, -240).
    int cx = 0, cy = 0;
    if (CDovidView* view = event->View()) {
        double ix = 0, iy = 0;
        // The middle of the window is turned into canvas pixels and then clamped, so a view
        // scrolled off the canvas still gets its scene at the nearest edge. A centre of (500, 400)
        // gives the offset (180, 160).
        view->ClientToImage(view->ClientWidth() / 2, view->ClientHeight() / 2, ix, iy);
        cx = std::clamp(int(ix), 0, e->Width());
        cy = std::clamp(int(iy), 0, e->Height());
    }
    // The scene keeps its kind: the rectangle setter would make it a plain rectangle.
    object->SetOffset(cx - 320, cy - 240);
    // Runs once the stage, the box and the offset are all set, so the update sees the finished
    // scene.
    object->Update3D();
    layer->OnUpdate();
}

// Grows the layer so that it covers an image at (x, y) and copies the image into its tiles of that depth.
// False when the size does not fit an int or the tiles refuse it (the caller then drops the layer).
template <class TTile, class TImage>
bool PutImage(CDovidLayer* layer, TTile& tiles, const TImage& image, int x, int y)
{
    // Summed in 64 bits so that a large offset cannot overflow before the INT_MAX test. Growth is
    // only to the right and down: an 800 wide layer taking a 500 wide image at x = 400 becomes 900
    // wide, while a 100 wide image at x = -50 leaves it at 800.
    const int64_t w = std::max<int64_t>(tiles.width, int64_t(x) + image.Width());
    const int64_t h = std::max<int64_t>(tiles.height, int64_t(y) + image.Height());
    if (w > INT_MAX || h > INT_MAX) return false;
    if (w != tiles.width || h != tiles.height) {
        // Resize reports nothing that is used here, so success is judged by reading the size again
        // through tiles, which must refer to this layer's own image.
        layer->Resize(int(w), int(h));
        if (tiles.width != w || tiles.height != h) return false;
    }
    CBltInfo<typename TTile::P> info;
    return TTile::Blt(&info, &tiles, x, y, &image, 0, 0, image.Width(), image.Height());
}

// Each channel widened from 8 to 16 bits (full stays full); fully transparent pixels become 0, as a 64-bit
// layer holds them. False when the memory was refused.
bool Widen(const CImage32& from, CImage64& to)
{
    const int w = from.Width(), h = from.Height();
    // An empty image counts as a failure too, and the size is read back because the rows below are
    // written through raw pointers.
    if (w <= 0 || h <= 0 || !to.Resize(w, h) || to.Width() != w || to.Height() != h) return false;
    for (int y = 0; y < h; ++y) {
        const TBpp32* s = from.PixelAddressNC(0, y);
        TBpp64* d = to.PixelAddressNC(0, y);
        for (int x = 0; x < w; ++x)
            d[x] = s[x].a == 0 ? TBpp64{} : Bpp64(s[x]);
    }
    return true;
}

// The tiled colour image at (x, y) in the layer's tiles of their depth, grown to hold it as PutImage grows
// them, tile by tile: a tile of one colour is laid as a fill, so that a picture that holds little costs
// little; a 64-bit layer takes each pixel widened as Widen widens it. False when the size does not fit or
// the tiles refuse it.
template <class TTile>
bool PutTiles(CDovidLayer* layer, TTile& tiles, const CImageTile32& image, int x, int y)
{
    using P = typename TTile::P;
    // The same 64-bit sum as in PutImage: the layer never shrinks, and an offset left of or above
    // the canvas adds nothing on that side.
    const int64_t w = std::max<int64_t>(tiles.width, int64_t(x) + image.width);
    const int64_t h = std::max<int64_t>(tiles.height, int64_t(y) + image.height);
    if (w > INT_MAX || h > INT_MAX) return false;
    if (w != tiles.width || h != tiles.height) {
        layer->Resize(int(w), int(h));
        if (tiles.width != w || tiles.height != h) return false;
    }
    constexpr int K = CImageTile32::kTile;
    // Chosen at compile time by the pixel type of the target: 32-bit pixels pass through
    // unchanged, and 64-bit ones are widened with clear pixels set to 0.
    const auto widen = [](TBpp32 c) {
        if constexpr (std::is_same_v<P, TBpp64>)
            return c.a == 0 ? TBpp64{} : Bpp64(c);
        else
            return c;
    };
    // One tile's worth of widened pixels, reused for each stored tile, so a deep layer never needs
    // a widened copy of the whole picture. It stays empty for a 32-bit target.
    CImage64 wide;
    if constexpr (std::is_same_v<P, TBpp64>) {
        if (!wide.Resize(K, K) || wide.Width() != K) return false;
    }
    // Held until the function returns, because the loop reads pixels through pointers into the
    // source's tiles.
    CImageLockPixelGuard<const CImageTile32> lock(&image);
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            // The last column and row may reach past the image, so they are cut to it: with K =
            // 128 and a width of 300, column 2 is 300 - 256 = 44 pixels wide.
            const int tw = std::min(K, image.width - c * K);
            const int th = std::min(K, image.height - r * K);
            TBpp32 u;
            // A null tile means the whole tile has one colour, which is then in u.
            const CImage32* tile = image.GetTile(c, r, &u);
            CBltInfo<P> info;
            if (!tile) {
                // Skipping a clear tile leaves what the layer has there, which is right only
                // because the caller passes a layer it has just added and that holds no picture
                // yet.
                if (u.Word() == 0) continue;
                info.color = widen(u);
                if (!tiles.Fill(&info, x + c * K, y + r * K, tw, th)) return false;
                continue;
            }
            // Only tw x th pixels are widened and copied, so what an earlier, larger tile left in
            // the rest of the buffer is never read.
            bool put = false;
            if constexpr (std::is_same_v<P, TBpp64>) {
                for (int ty = 0; ty < th; ++ty) {
                    const TBpp32* from = tile->PixelAddressNC(0, ty);
                    TBpp64* to = wide.PixelAddressNC(0, ty);
                    for (int tx = 0; tx < tw; ++tx)
                        to[tx] = widen(from[tx]);
                }
                put = TTile::Blt(&info, &tiles, x + c * K, y + r * K, &wide, 0, 0, tw, th);
            } else {
                put = TTile::Blt(&info, &tiles, x + c * K, y + r * K, tile, 0, 0, tw, th);
            }
            // Tiles already laid stay in the layer; the caller deletes it as a whole on false.
            if (!put) return false;
        }
    }
    return true;
}

// The tiled image as one flat image, for the roads that take only a flat one. False when the memory was
// refused.
bool Flatten(const CImageTile32& from, CImage32& to)
{
    // Unlike PutTiles this needs memory for the full picture at once, however little it holds, so
    // the size is checked before the copy.
    if (!to.Resize(from.width, from.height) || to.Width() != from.width || to.Height() != from.height)
        return false;
    CBltInfo<TBpp32> info;
    return CImageTile32::Blt(&info, &to, 0, 0, &from, 0, 0, from.width, from.height);
}

} // namespace

void EventLayerAdd(CDovidEvent* event, TLayerAddType kind, bool below)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    // The kind is used as an index into the 16-row table below, so values outside 0 to 15 must
    // stop here.
    if (!e || kind < 0 || kind > 15) return;
    auto lock = event->LockDocument();
    // Tested before anything is ended, logged or recorded, so a refused add leaves no trace.
    if (!e->CanAddLayer()) return;
    CDovidAct::EndLiquify(event);
    // With the folder-combine switch on, a folder added over several selected layers takes them in: that
    // command records its own step, and nothing else is recorded here.
    if ((kind == LayerAddFolder || kind == LayerAddFolderNormal) && event->System() &&
        event->System()->folderCombine && e->LayerTable().SelectedLayerIndices().size() > 1) {
        EventLayerCombineInFolder(event);
        return;
    }
    // In a document without layers there is nothing to go back to, and -1 stands for that in the
    // undo step and in the rollback.
    const int previous = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    if (e->Timelapse().Recording()) {
        // Logged before the layer exists: the event names the layer that was active.
        const CDovidLayer* reference = previous >= 0 ? e->LayerAt(previous) : nullptr;
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayerCreated(int(kind), reference ? reference->ID() : -1);
    }
    // Read while the earlier layer is still active, then applied to the new layer once it exists.
    const bool clip = e->GetAddLayerProp();
    const TLayerAddKind& k = kLayerAddKinds[kind];
    CDovidLayer* layer = AddOfKind(e, k, below);
    if (!layer) return;
    // The scene is built before the step is recorded, so a refused record removes it together with
    // its layer.
    if (kind == LayerAdd3D) Build3DScene(event, e, layer);
    CDovidEngine::ApplyAddLayerProp(layer, clip);
    const int cursor = BeginWaitCursor();
    // The add has made the new layer active, so this is its index. It can differ from previous +
    // 1, for instance when the layer went below.
    const int added = e->ActiveIndex();
    // On refusal the layer is deleted and the earlier one made active again, so no layer remains
    // that undo does not know about. Each way out from here must also end the wait cursor.
    if (!event->Undo()->PushUndoLayerAdd(added, previous, k.label)) {
        e->DeleteLayerAt(added);
        e->SetActive(previous);
        EndWaitCursor(cursor);
        return;
    }
    e->SetActive(added);
    e->Edit();
    EndWaitCursor(cursor);
}

void EventLayerAdd(CDovidEvent* event, TLayerAddType kind)
{
    EventLayerAdd(event, kind, false);
}

// Answers without taking the document lock; EventLayerAdd repeats the test under it.
bool CanEventLayerAdd(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    return e && e->CanAddLayer();
}

// Unlike the folder kinds of EventLayerAdd, this ignores the folder-combine switch and needs an
// active layer, whose parent the new folder shares.
void EventLayerAddFolderAbove(CDovidEvent* event, bool passThrough)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    CDovidLayer* active = e->ActiveLayer();
    if (!active || !e->CanAddLayer()) return;
    CDovidAct::EndLiquify(event);
    const int previous = e->ActiveIndex();
    // Taken before the add, which changes the active layer. Setting it on the folder makes the two
    // siblings, so a layer inside a group gets its new folder in that same group.
    const int parent = active->ParentID();
    CDovidLayer* folder = e->AddLayerFolder(false, false);
    if (!folder) return;
    folder->SetParentID(parent);
    if (!passThrough) folder->SetMode(TBlendMode(1));
    const int cursor = BeginWaitCursor();
    const int added = e->ActiveIndex();
    if (!event->Undo()->PushUndoLayerAdd(added, previous, "Layer Add Above (Folder)")) {
        e->DeleteLayerAt(added);
        e->SetActive(previous);
        EndWaitCursor(cursor);
        return;
    }
    e->SetActive(added);
    e->Edit();
    EndWaitCursor(cursor);
}

namespace {

// The common end of the image overloads, which each pass one source and null for the others. True
// only when the picture was placed and its undo step recorded.
bool AddLayerOf(CDovidEvent* event, const CImage32* i32, const CImage8* i8, const CImage1* i1,
                const CImageTile32* t32, int x, int y, const std::string& label)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || (!i32 && !i8 && !i1 && !t32)) return false;
    auto lock = event->LockDocument();
    CDovidLayer* active = e->ActiveLayer();
    // An image needs an active layer, because its type decides between an object and a new layer.
    // An empty document therefore refuses an image, though EventLayerAdd by kind can still add to
    // it.
    if (!active) return false;
    CDovidAct::EndLiquify(event);
    const int cursor = BeginWaitCursor();
    bool done = false;
    if (active->Type() == kLayerVector) {
        const int layerIndex = e->ActiveIndex();
        // The object's place in the list, fixed before the add, because the add, the undo step and
        // the removal on failure must all name the same object.
        const int objectIndex = active->Vector().AddIndex();
        // An image object takes only a flat image.
        CImage32 flat;
        // A flattened picture goes on as an ordinary 32-bit source. If flattening fails, i32 does
        // not point at flat, the next line makes no object and the command returns false.
        if (t32 && Flatten(*t32, flat)) i32 = &flat;
        CDovidVector* object = t32 && i32 != &flat ? nullptr : e->AddVector(active, objectIndex);
        if (object) {
            bool ok = true;
            if (i32) ok = ok && object->SetImg32(*i32, VectorImage);
            if (i8) ok = ok && object->SetImg8(*i8, VectorImage);
            if (i1) ok = ok && object->SetImg1(*i1, VectorImage);
            // The step is recorded only for an object that took its image; if either fails, the
            // object is removed from the list again.
            if (ok && event->Undo()->PushUndoVectorAdd(layerIndex, objectIndex, label)) {
                object->SetOffset(x, y);
                object->prop.SetDpi(e->Dpi());
                done = true;
            } else {
                active->Vector().List().Delete(objectIndex);
            }
        }
    } else if (e->CanAddLayer()) {
        const bool clip = e->GetAddLayerProp();
        const int previous = e->ActiveIndex();
        // A document of 16 bits per channel takes a colour image at its own depth, as its new layers are:
        // a pasted picture then filters as smoothly as the rest of the drawing.
        CImage64 wide;
        const bool colour = i32 || t32;
        // Only colour is raised to 64 bits. An 8-bit or one-bit image gets a layer of its own
        // depth even in a 16-bit document.
        const bool deep = colour && e->LC16();
        // A flat image is widened before any layer is made, so refused memory leaves nothing to
        // remove. A tiled one skips this, since PutTiles widens it tile by tile. Widen is reached
        // only for a colour source that is not tiled, so i32 is not null there.
        bool ready = !deep || t32 || Widen(*i32, wide);
        CDovidLayer* layer = !ready   ? nullptr
                             : deep   ? e->AddLayer64(true, false)
                             : colour ? e->AddLayer32(true, false)
                             : i8     ? e->AddLayer8(true, false, 0)
                                      : e->AddLayer1(true, false);
        if (layer) {
            const int added = e->ActiveIndex();
            // These choices must follow the same order as those that made the layer, since each
            // writes to the image of one depth: a deep document's tiled picture goes to Img64, a
            // grey one to Img8.
            bool put = t32 && deep ? PutTiles(layer, layer->Img64(), *t32, x, y)
                       : t32       ? PutTiles(layer, layer->Img32(), *t32, x, y)
                       : deep      ? PutImage(layer, layer->Img64(), wide, x, y)
                       : i32       ? PutImage(layer, layer->Img32(), *i32, x, y)
                       : i8        ? PutImage(layer, layer->Img8(), *i8, x, y)
                                   : PutImage(layer, layer->Img1(), *i1, x, y);
            if (put) {
                CDovidEngine::ApplyAddLayerProp(layer, clip);
                // Recorded after the pixels are in, so a picture that did not fit never leaves a
                // step in the history.
                put = event->Undo()->PushUndoLayerAdd(added, previous, label);
            }
            if (put) {
                // Placing the image may have made the layer larger than it was when added, so the
                // engine is told before the after-edit bookkeeping runs.
                e->OnLayerResize(layer);
                CDovidAct::LayerEdit(event->View(), layer);
                done = true;
            } else {
                // Reached when either the pixels or the undo record failed; both leave a layer
                // that must go.
                e->DeleteLayerAt(added);
                e->SetActive(previous);
            }
        }
    }
    // Also runs after a failure, since a layer may have been added and deleted on the way; it is
    // skipped only when nothing was added and no layer is active.
    if (done || e->ActiveLayer()) e->SetActive();
    EndWaitCursor(cursor);
    return done;
}

} // namespace

bool EventLayerAdd(CDovidEvent* event, const CImage32* i32, const CImage8* i8, const CImage1* i1, int x,
                   int y, const std::string& label)
{
    return AddLayerOf(event, i32, i8, i1, nullptr, x, y, label);
}

// The tiled picture is kept as tiles down to the layer, and made flat only when a vector layer is
// active.
bool EventLayerAdd(CDovidEvent* event, const CImageTile32& image, int x, int y, const std::string& label)
{
    return AddLayerOf(event, nullptr, nullptr, nullptr, &image, x, y, label);
}

bool EventLayerAdd(CDovidEvent* event, const CImage32* image, int x, int y, const std::string& label)
{
    return EventLayerAdd(event, image, nullptr, nullptr, x, y, label);
}

bool EventLayerAdd(CDovidEvent* event, const CImage8* image, int x, int y, const std::string& label)
{
    return EventLayerAdd(event, nullptr, image, nullptr, x, y, label);
}

bool EventLayerAdd(CDovidEvent* event, const CImage1* image, int x, int y, const std::string& label)
{
    return EventLayerAdd(event, nullptr, nullptr, image, x, y, label);
}

namespace {

// The position for images given without one: the copy position from the settings, or (0, 0) when
// there are no settings to ask.
void CopyPos(CDovidEvent* event, int* x, int* y)
{
    *x = 0;
    *y = 0;
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (e && event->System()) event->System()->GetCopyPos(x, y, e);
}

} // namespace

bool EventLayerAdd(CDovidEvent* event, const CImage32* image, const std::string& label)
{
    int x, y;
    CopyPos(event, &x, &y);
    return EventLayerAdd(event, image, nullptr, nullptr, x, y, label);
}

bool EventLayerAdd(CDovidEvent* event, const CImage8* image, const std::string& label)
{
    int x, y;
    CopyPos(event, &x, &y);
    return EventLayerAdd(event, nullptr, image, nullptr, x, y, label);
}

bool EventLayerAdd(CDovidEvent* event, const CImage1* image, const std::string& label)
{
    int x, y;
    CopyPos(event, &x, &y);
    return EventLayerAdd(event, nullptr, nullptr, image, x, y, label);
}

// Adds the image, reduced first if it is larger than the canvas in either direction; a smaller one
// is never enlarged. AddLayerOf takes the document lock again inside this one, so this relies on
// the same thread being able to lock twice.
bool EventLayerAddFitCanvas(CDovidEvent* event, const CImage32* image, bool center, const std::string& label,
                            TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || !image) return false;
    auto lock = event->LockDocument();
    if (e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        // The recording gets the image as the caller gave it, not the reduced one.
        e->Timelapse().RecordImageLayerAdded(image);
    }
    const CImage32* source = image;
    CImage32 fitted;
    if (image->Width() > e->Width() || image->Height() > e->Height()) {
        const NRECT r = FitRect(e->Width(), e->Height(), image->Width(), image->Height());
        // A fitted rectangle without area ends the command before any layer is made, as does a
        // failed resample.
        if (r.width <= 0 || r.height <= 0 || !fitted.Resize(r.width, r.height)) return false;
        if (!Resample(&fitted, image, 0, 0, r.width, r.height, StretchAverage, progress)) return false;
        // source now points into fitted, which has to live until the add below returns.
        source = &fitted;
    }
    int x = 0, y = 0;
    if (center) {
        // Each half is rounded down on its own: a 500 x 300 image on a 1000 x 800 canvas goes to
        // (250, 250). Without center it goes to the top left corner.
        x = e->Width() / 2 - source->Width() / 2;
        y = e->Height() / 2 - source->Height() / 2;
    }
    return EventLayerAdd(event, source, nullptr, nullptr, x, y, label);
}

void EventLayerAddLM(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    // A layer that already has a mask (or a text layer) takes none: undoing the step would remove the
    // existing mask.
    if (!e->CanAddLayerMask()) return;
    CDovidAct::EndLiquify(event);
    // Recorded before the mask exists, so a refused record leaves the layer as it was.
    if (!event->Undo()->PushUndoLayerAddLM(e->ActiveIndex(), "Layer Mask")) return;
    e->AddLayerLM();
}

bool EventLayerApplyLM(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    auto lock = event->LockDocument();
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || !layer->HasMask()) return false;
    CDovidAct::EndLiquify(event);
    // Recorded as a whole layer, since applying changes the pixels as well as the mask.
    if (!event->Undo()->PushUndoLayer(layer, e->ActiveIndex(), "Apply Mask")) return false;
    e->ApplyLayerLM();
    return true;
}

// Switches the mask on or off, whichever it is not, as one undo step; the mask's own pixels are
// not touched.
void EventLayerEnableLM(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || !layer->HasMask()) return;
    if (!event->Undo()->PushUndoLayerPropLM(layer, e->ActiveIndex(), "Enable LM")) return;
    CDovidLayerMask* mask = layer->Mask();
    mask->Enabled = !mask->Enabled;
    // Switching off also resets the layer's operand to 0, while switching on leaves the operand as
    // it is.
    if (!mask->Enabled) layer->SetOp(CDovidLayerProp::TOperand(0));
}

bool EventLayerRemoveLM(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    auto lock = event->LockDocument();
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || !layer->HasMask()) return false;
    CDovidAct::EndLiquify(event);
    // The mask must be recorded while the layer still has it, so the removal waits for this to
    // succeed.
    if (!event->Undo()->PushUndoLayerRemoveLM(layer, e->ActiveIndex(), "Remove Mask")) return false;
    e->RemoveLayerLM();
    return true;
}

// The same engine test EventLayerAddLM makes, but without the lock; like the three below it is
// false without an event or engine.
bool CanEventLayerAddLM(CDovidEvent* event)
{
    return event && event->Core() && event->Core()->CanAddLayerMask();
}

bool CanEventLayerRemoveLM(CDovidEvent* event)
{
    return event && event->Core() && event->Core()->CanRemoveLayerMask();
}

bool CanEventLayerEnableLM(CDovidEvent* event)
{
    return event && event->Core() && event->Core()->CanEnableLayerMask();
}

bool CanEventLayerApplyLM(CDovidEvent* event)
{
    return event && event->Core() && event->Core()->CanApplyLayerMask();
}

} // namespace vesk
