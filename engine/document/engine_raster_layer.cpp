// Drawing one layer of the compositor's walk: its place in the slice, the masks that cut it, the image
// that supplies its pixels, vector objects rendered for the slice, and its overlay.
#include "engine/document/engine.h"
#include "engine/document/engine_raster_internal.h"
#include "engine/layer/vector_render.h"
#include "vesk/image/blit_outside.h"

namespace vesk::raster_detail {

namespace {

// Draws one layer of the walk into its destination or clipping group. CompositeLayer works out the
// layer's position, fills walk.masks, lets ChooseSource name the image to read and sends it
// through BlitRouted; RenderVector first turns vector objects into such an image. MergeFolder
// later blits a folder's finished buffer with the mask list CompositeLayer left, so no other layer
// may be composited between the two calls for one folder. The walk and its scratch images are
// reused and belong to one worker.
enum class TSource { None, Bits1, Bits8, Bits16, View32, View64, Vector };

// Picks the image by layer type. An 8-bit layer with a halftone reads its screened form, 16-bit
// when anti-aliased and 1-bit otherwise, unless the request turns screens off.
TSource ChooseSource(const CDovidLayer& l, const CRasterizeOption& opt)
{
    TSource s = TSource::None;
    switch (l.Type()) {
    case kLayer1Bpp:
        s = TSource::Bits1;
        break;
    case kLayer8Bpp:
        if (l.HalftoneType() != 0 && !opt.NoHalftone)
            s = l.HalftoneAA() ? TSource::Bits16 : TSource::Bits1;
        else
            s = TSource::Bits8;
        break;
    case kLayer16Bpp:
        // Coverage in the layer colour, like the anti-aliased screen.
        s = TSource::Bits16;
        break;
    case kLayer32Bpp:
    case kLayerText:
    case kLayerPen:
        s = TSource::View32;
        break;
    case kLayer64Bpp:
        s = TSource::View64;
        break;
    case kLayerVector:
        s = TSource::Vector;
        break;
    default:
        break;
    }
    // Comes last because an effect overrides the type: even a vector or 64-bit layer is then read
    // through its 32-bit view.
    if (l.UseEffect()) s = TSource::View32;
    return s;
}

// The tile image src whole at (x, y) of the route's target, for each depth of the slice.
template <class TTile>
void BlitRouted(const CSliceWalk& walk, const CLayerRoute& route, const TTile* src, int x, int y,
                const std::vector<TBltRectMask>* masks)
{
    if (!src || src->width <= 0 || src->height <= 0) return;
    if (masks && masks->empty()) masks = nullptr;
    // A stencil cuts where its layer has no pixels, also beyond the layer's image.
    if (walk.img32) {
        // The target is null when the layer's clipping group was not opened in this call; the
        // layer is then skipped at this depth.
        if (CImage32* target = route.Target32()) {
            // Works on a copy, since the blit takes a mutable request and the route is const.
            CBltInfo<TBpp32> info = route.r32.For(route.mergeType);
            Blt(&info, target, x, y, src, 0, 0, src->width, src->height, masks);
            if (info.type == kBltSubAlpha_I)
                BltTransparentOutside<TTile>(&info, target, x, y, src->width, src->height);
        }
    }
    if (walk.img64) {
        if (CImage64* target = route.Target64()) {
            CBltInfo<TBpp64> info = route.r64.For(route.mergeType);
            Blt(&info, target, x, y, src, 0, 0, src->width, src->height, masks);
            if (info.type == kBltSubAlpha_I)
                BltTransparentOutside<TTile>(&info, target, x, y, src->width, src->height);
        }
    }
}

// Stores where the source's pixel 0 falls in the mask. With a layer at canvas x 30 and a mask at
// 10, the entry is 20. Only the mask image's address is kept, so the mask must live until the
// blit.
void AddMask(CSliceWalk& walk, const CDovidLayerMask* mask, int canvasX, int canvasY)
{
    if (!mask) return;
    walk.masks.push_back(TBltRectMask{&mask->img, canvasX - mask->OfsX(), canvasY - mask->OfsY()});
}

// Renders the vector layer's objects for the slice into the slot's scratch image.
const CImageTile32* RenderVector(CSliceWalk& walk, const CDovidLayer& l)
{
    CImageTile32& image = walk.scratch->vector;
    // The size comes from whichever slice image is set, so one of the two must be present.
    const int w = walk.img32 ? walk.img32->Width() : walk.img64->Width();
    const int h = walk.img32 ? walk.img32->Height() : walk.img64->Height();
    // The scratch image still holds the previous vector layer or slice, so it is emptied when its
    // size already fits.
    if (image.width != w || image.height != h)
        image.Resize(w, h);
    else
        image.Clear();
    const CDovidVectorList& list = l.Vector().List();
    CRenderVectorInfo info;
    // Shifts canvas coordinates to the slice: with a sliceY of -256, an object at canvas row 300
    // is drawn at row 44.
    info.translateX = walk.ofsX;
    info.translateY = walk.sliceY;
    info.aa = l.AA();
    info.hideGuides = walk.opt->GuideObjects ? 0 : 1;
    info.hideText = walk.opt->ExcludeText ? 1 : 0;
    info.showFrameMargin = 0;
    info.activeVertex = -1;
    for (int k = 0; k < list.Count(); ++k) {
        const CDovidVector* object = list.Get(k);
        if (!object || !object->prop.visible) continue;
        CDovidVectorCache cache;
        object->GetVectorCache(&cache, &info);
        object->RenderObject(&image, &info, &cache, 0, walk.worker);
    }
    return &image;
}

} // namespace

// The mask list is built even when no pixels are drawn, because MergeFolder needs it for a folder.
void CompositeLayer(CSliceWalk& walk, int index, CDovidLayer& l, const CLayerRoute& route)
{
    const CRasterizeOption& opt = *walk.opt;
    const CDovidEngine& e = *walk.engine;
    const CDovidLayerTable& table = e.LayerTable();
    // The layer's place on the canvas and in the slice. A vector layer's image and a folder's buffer are
    // rendered at the slice origin already, so their masks read at slice pixel minus the slice offset.
    int canvasX = l.OfsX();
    int canvasY = l.OfsY();
    if (l.IsText()) {
        canvasX += l.Text().OfsX();
        canvasY += l.Text().OfsY();
    }
    const TSource source = ChooseSource(l, opt);
    // Tests the chosen source, not the layer type: a vector layer with an effect is read from its
    // view and placed by its own offset.
    const bool atOrigin = source == TSource::Vector || l.IsFolder();
    const int maskX = atOrigin ? -walk.ofsX : canvasX;
    const int maskY = atOrigin ? -walk.sliceY : canvasY;

    walk.masks.clear();
    bool throughMasks = true;
    if (opt.ForTransform) {
        const CDovidLayer* active = table.LayerAt(walk.active);
        if (active && active->IsFolder() && active->ModeThrough()) {
            bool moves = false, maskToo = false;
            active->OpLinked(moves, maskToo);
            // While a pass-through folder is being transformed without its mask, that mask must
            // not cut the moving pixels, so the folder masks are left out.
            if (moves && !maskToo) throughMasks = false;
        }
    }
    if (throughMasks && !l.IsFolder()) {
        const std::vector<CDovidLayer*>& folders =
            opt.TargetID != -1 ? e.GetThroughFolderFast(index, true) : e.GetThroughFolderFast(index, false);
        if (!folders.empty()) walk.Trace("ApplyThroughMask");
        for (const CDovidLayer* f : folders) {
            if (!f->MergeMask()) continue;
            AddMask(walk, f->Mask(), maskX, maskY);
            walk.Trace("BltRectMask Added (ID): ", f->ID());
        }
    }
    // In a transform, the active folder that is not pass-through and the folder a pass-through
    // target draws into give up their own mask.
    bool ownMask = true;
    if (opt.ForTransform) {
        const CDovidLayer* active = table.LayerAt(walk.active);
        if (index == walk.active && active && active->IsFolder() && !active->ModeThrough()) ownMask = false;
        if (index == walk.throughDest) ownMask = false;
    }
    if (ownMask && l.MergeMask()) {
        AddMask(walk, l.Mask(), maskX, maskY);
        walk.Trace("ApplyDatMask");
    }

    // Slice position is canvas position plus the slice offset: a layer at canvas y 300 lands at
    // row 44 when sliceY is -256.
    const int x = walk.ofsX + canvasX;
    const int y = walk.sliceY + canvasY;
    if (route.drawPixels) {
        switch (source) {
        case TSource::Bits1:
            BlitRouted(walk, route, &l.Img1(), x, y, &walk.masks);
            walk.Trace("Draw 1 bpp");
            break;
        case TSource::Bits8:
            BlitRouted(walk, route, &l.Img8(), x, y, &walk.masks);
            walk.Trace("Draw 8 bpp");
            break;
        case TSource::Bits16:
            BlitRouted(walk, route, &l.Img16(), x, y, &walk.masks);
            walk.Trace("Draw 16 bpp");
            break;
        case TSource::View32:
            // Drops whole text layers only; text inside a vector layer is hidden by RenderVector.
            if (l.IsText() && opt.ExcludeText) {
                walk.Trace("Skip 32 bpp");
                break;
            }
            BlitRouted(walk, route, l.Img32View(0), x, y, &walk.masks);
            walk.Trace("Draw 32 bpp");
            break;
        case TSource::View64:
            BlitRouted(walk, route, l.Img64View(0), x, y, &walk.masks);
            walk.Trace("Draw 64 bpp");
            break;
        case TSource::Vector:
            // Drawn at 0, 0 because the slice offset was already applied while rendering; adding
            // it again would shift the objects twice.
            if (walk.scratch) BlitRouted(walk, route, RenderVector(walk, l), 0, 0, &walk.masks);
            walk.Trace("Draw Vector");
            break;
        case TSource::None:
            break;
        }
    }
    if (route.drawOverlay) {
        // The overlay is in canvas coordinates, whatever the layer's offset.
        BlitRouted(walk, route, &l.Overlay().img, walk.ofsX, walk.sliceY, nullptr);
        walk.Trace("Draw Layer Overlay");
    }
}

// The buffer is the worker's own and already lies at the slice origin, so it is blitted at 0, 0.
void MergeFolder(CSliceWalk& walk, int, CDovidLayer& folder, const CLayerRoute& route)
{
    // Only a folder's own mask is in the list that CompositeLayer left for it.
    const bool masked = !walk.masks.empty() && walk.scratch;
    if (walk.img32) {
        CImage32* target = route.Target32();
        const CImage32* buffer = folder.FolderBuffer32(walk.worker);
        if (target && buffer) {
            CBltInfo<TBpp32> info = route.r32.For(route.mergeType);
            // The mask list needs a tiled source, so the plain buffer is copied first. If that
            // copy fails, the folder is left out instead of appearing without its mask.
            if (masked && walk.scratch->folder32.Set(*buffer))
                Blt(&info, target, 0, 0, &walk.scratch->folder32, 0, 0, buffer->Width(), buffer->Height(),
                    &walk.masks);
            else if (!masked)
                Blt(&info, target, 0, 0, buffer, 0, 0, buffer->Width(), buffer->Height());
        }
    }
    if (walk.img64) {
        CImage64* target = route.Target64();
        const CImage64* buffer = folder.FolderBuffer64(walk.worker);
        if (target && buffer) {
            CBltInfo<TBpp64> info = route.r64.For(route.mergeType);
            // The same rule at 64 bits: the result of the copy decides whether the masked blit
            // runs.
            if (masked && Blt(&walk.scratch->folder64, buffer))
                Blt(&info, target, 0, 0, &walk.scratch->folder64, 0, 0, buffer->Width(), buffer->Height(),
                    &walk.masks);
            else if (!masked)
                Blt(&info, target, 0, 0, buffer, 0, 0, buffer->Width(), buffer->Height());
        }
    }
}

} // namespace vesk::raster_detail
