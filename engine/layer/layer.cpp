/*
 * Sets a layer up, copies it and gives up its stored stream ids. Copy runs CopyProp first, because
 * the kind taken over there decides which image, pyramid and parts follow; overlay, mask,
 * histogram and bounds come after the pixels. Edit raises marks that later readers act on, and the
 * work buffer getters turn a worker slot into a pointer into the layer's own arrays. An owner that
 * wants the ids calls FinalizeStreams before destruction, since the destructor passes none on.
 */
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

#include "vesk/core/tick.h"
#include "vesk/mipmap/mipmap_reduce.h"

namespace vesk {

namespace {
// Gives the image the other's size and copies it tile by tile; applied to pyramid levels, the levels are
// taken over rather than rebuilt.
template <class TImage> void CopyTiles(TImage& dst, const TImage& src)
{
    // Resizing first gives both images the same tile grid, so each source column and row also
    // names a destination tile.
    dst.Resize(src.width, src.height);
    for (int r = 0; r < src.rows; ++r)
        for (int c = 0; c < src.cols; ++c)
            dst.CopyTile(c, r, src);
}

template <class TPyramid> void CopyLevels(TPyramid& dst, const TPyramid& src)
{
    // Both pyramids must already have all ten levels allocated, as each pointer is dereferenced
    // unchecked.
    for (int k = 0; k < 10; ++k)
        CopyTiles(*dst.levels[k], *src.levels[k]);
}
} // namespace

CDovidLayer::CDovidLayer()
{
    // Each pyramid gets its image before it is sized. The pointers name members of this object,
    // which holds because a layer can be neither copied nor moved.
    mipmap64.source = &img64;
    mipmap32.source = &img32;
    mipmap16.source = &img16;
    mipmap8.source = &img8;
    mipmap1.source = &img1;
    mipmap64.Resize();
    mipmap32.Resize();
    mipmap16.Resize();
    mipmap8.Resize();
    mipmap1.Resize();
    pen.SetParent(this);
}

CDovidLayer::~CDovidLayer()
{
    // The mask goes first; its streams join the garbage list, which is not handed back from here.
    RemoveMask();
}

void CDovidLayerMask::Copy(const CDovidLayerMask* src)
{
    // The mask's stream ids are not copied: they stay with the source, so two masks never hand
    // over the same id.
    if (!src || src == this) return;
    Enabled = src->Enabled;
    ofsX = src->ofsX;
    ofsY = src->ofsY;
    CopyTiles(img, src->img);
    // The pyramid must read this mask's own image; pointing at the source's would dangle once that
    // mask is gone.
    mipmap.source = &img;
    CopyLevels(mipmap, src->mipmap);
    Thumb.Copy(&src->Thumb);
}

void CDovidLayer::Initialize(TLayerType type, int width, int height, CDovidCore* c)
{
    core = c;
    Resize(width, height);
    // The kind is set after Resize, which therefore still sees the previous one, but before the
    // thumbnails are drawn for it.
    prop.Type = type;
    if (ShouldUpdateMipmap()) UpdateThumb(thumb64, thumb32, thumb16, thumb8, false);
}

namespace {
template <class TImage, class TPyramid> void Empty(TImage& image, TPyramid& pyramid)
{
    image.Clear();
    pyramid.Clear();
}
} // namespace

void CDovidLayer::ClearUnusedBuffer()
{
    // Each raster kind keeps only its own depth. An 8-bit layer also keeps image 16, its anti-aliased
    // halftone screen; its 1-bit screen is rebuilt from the grey pixels.
    switch (prop.Type) {
    case kLayer1Bpp:
        Empty(img8, mipmap8);
        Empty(img16, mipmap16);
        Empty(img32, mipmap32);
        Empty(img64, mipmap64);
        break;
    case kLayer8Bpp:
        Empty(img1, mipmap1);
        Empty(img32, mipmap32);
        Empty(img64, mipmap64);
        break;
    case kLayer16Bpp:
        Empty(img1, mipmap1);
        Empty(img8, mipmap8);
        Empty(img32, mipmap32);
        Empty(img64, mipmap64);
        break;
    case kLayer32Bpp:
        Empty(img1, mipmap1);
        Empty(img8, mipmap8);
        Empty(img16, mipmap16);
        Empty(img64, mipmap64);
        break;
    case kLayer64Bpp:
        Empty(img1, mipmap1);
        Empty(img8, mipmap8);
        Empty(img16, mipmap16);
        Empty(img32, mipmap32);
        break;
    // Folder, text, vector, pen and the other kinds not listed keep all five images untouched.
    default:
        break;
    }
}

void CDovidLayer::ClearBuffer(TLayerType type)
{
    // The pyramid is looked up by the image's own type, so the two are emptied as a pair.
    NVisitKindImage(
        type, *this, [&](auto& image) { Empty(image, NLayerMipmap<decltype(image)>(*this)); },
        [](TLayerType) {});
}

bool CDovidLayer::Base() const
{
    // A pass-through folder counts as a base even with clipping or masking set.
    if (IsFolder() && ModeThrough()) return true;
    return !prop.Clipping && !prop.Masking;
}

TBltType CDovidLayer::MergeOp() const
{
    const TBltType t = GetBltType(prop.Mode, false);
    // The lumi value selects a neighbouring operation by enum offset: 0 keeps kBltAddDA, 2 gives
    // the value two above it. Other modes ignore lumi.
    return t == kBltAddDA ? TBltType(t + prop.lumi) : t;
}

TBltType CDovidLayer::ClipOp() const
{
    const TBltType t = GetBltType(prop.Mode, true);
    // Same offset as in MergeOp, but counted from kBltAdd, the result the clipping lookup is
    // tested for.
    return t == kBltAdd ? TBltType(t + prop.lumi) : t;
}

CImage32* CDovidLayer::FolderBuffer32(int slot)
{
    slot = BufferSlot(slot);
    // The pointer stays owned by the layer, and callers must test it: -1 becomes entry 0, but 16
    // yields null.
    return slot < kSlots ? &folderBuffer32[slot] : nullptr;
}

CImage32* CDovidLayer::ClipBuffer32(int slot)
{
    slot = BufferSlot(slot);
    return slot < kSlots ? &clipBuffer32[slot] : nullptr;
}

CImage64* CDovidLayer::FolderBuffer64(int slot)
{
    slot = BufferSlot(slot);
    return slot < kSlots ? &folderBuffer64[slot] : nullptr;
}

CImage64* CDovidLayer::ClipBuffer64(int slot)
{
    slot = BufferSlot(slot);
    return slot < kSlots ? &clipBuffer64[slot] : nullptr;
}

NRECT* CDovidLayer::DirtyRect(int slot)
{
    slot = BufferSlot(slot);
    return slot < kSlots ? &slotDirty[slot] : nullptr;
}

bool CDovidLayer::NeedLayerViewUpdate()
{
    // Reading takes the request back, so one Edit is reported to a single caller.
    const bool b = needLayerViewUpdate;
    needLayerViewUpdate = false;
    return b;
}

void CDovidLayer::Edit()
{
    edited = true;
    editTime = NTick();
    // The counter tells apart two edits that fall on the same tick, which editTime cannot.
    ++editID;
    isNew = false;
    needHistUpdate = true;
    needLayerViewUpdate = true;
}

void CDovidLayer::CopyProp(const CDovidLayer& src, CDovidCore* c, bool copyEdit)
{
    if (&src == this) {
        core = c;
        return;
    }
    core = c;
    // Comes before the part copies below, whose kind tests look at the type just taken over.
    prop.Set(src.prop);
    // Without copyEdit the layer keeps its own edit history, though isNew is still taken from the
    // source.
    if (copyEdit) {
        edited = src.edited;
        editTime = src.editTime;
        editID = src.editID;
    }
    isNew = src.isNew;
    bucketRefID = src.bucketRefID;
    wandRefID = src.wandRefID;
    effect.CopyProp(src.effect);
    if (IsText()) text.Copy(src.text);
    if (IsVector()) vector.List().Copy(src.vector.List(), core);
    if (IsPen()) pen.Copy(src.pen);
    if (Is8Bpp()) SetHalftone(src.prop.HalftoneType, src.prop.HalftoneLine, true);
    CopyThumbs(src);
}

void CDovidLayer::Copy(const CDovidLayer& src, CDovidCore* c)
{
    // Unlike CopyProp, a self-copy returns without taking the given core.
    if (&src == this) return;
    CopyProp(src, c, true);
    switch (prop.Type) {
    case kLayer64Bpp:
        Resize(src.Width(), src.Height());
        CopyTiles(img64, src.img64);
        CopyLevels(mipmap64, src.mipmap64);
        // The effect's result is recomputed from the copied pixels over the whole layer.
        if (effect.Type() != 0) UpdateEffect(nullptr);
        break;
    case kLayer32Bpp:
    case kLayerPen:
        Resize(src.Width(), src.Height());
        CopyTiles(img32, src.img32);
        CopyLevels(mipmap32, src.mipmap32);
        if (effect.Type() != 0) UpdateEffect(nullptr);
        break;
    case kLayerVector:
        Resize(src.Width(), src.Height());
        // The rendered image is copied along with the objects CopyProp took over, so nothing is
        // rendered again here.
        CopyTiles(img32, src.img32);
        CopyLevels(mipmap32, src.mipmap32);
        break;
    case kLayer16Bpp:
        Resize(src.Width(), src.Height());
        CopyTiles(img16, src.img16);
        CopyLevels(mipmap16, src.mipmap16);
        break;
    case kLayer8Bpp: {
        Resize(src.Width(), src.Height());
        CopyTiles(img8, src.img8);
        CopyLevels(mipmap8, src.mipmap8);
        SetHalftone(prop.HalftoneType, prop.HalftoneLine, true);
        // The rebuild covers only the coloured rectangle, so old screen tiles outside it would
        // survive unless both screens were emptied first.
        EmptyHalftoneScreens();
        const NRECT r = img8.ColoredRect();
        UpdateHalftone(&r);
        break;
    }
    case kLayer1Bpp:
        Resize(src.Width(), src.Height());
        CopyTiles(img1, src.img1);
        CopyLevels(mipmap1, src.mipmap1);
        break;
    case kLayerText:
        CopyTiles(img32, src.img32);
        CopyLevels(mipmap32, src.mipmap32);
        break;
    default:
        break;
    }
    // The copy shows exactly what the source shows: without source items its own overlay goes.
    if (src.overlay.Exists())
        overlay.Copy(src.overlay);
    else
        overlay.Clear();
    if (src.mask) {
        // The canvas size is only a start: the mask's Copy then resizes its image to the source's.
        CreateMask(CoreWidth(), CoreHeight(), CDovidLayerProp::kOpMask);
        mask->Copy(src.mask.get());
        // The edit target stays the source's, which CopyProp took over.
        prop.Op = src.prop.Op;
    } else if (mask) {
        RemoveMask();
    }
    UpdateHistogram();
    boundRect = ColoredRectLayer();
}

void CDovidLayer::VacuumGarbageStreams(std::set<int64_t>& out)
{
    // The set merges ids already collected from elsewhere.
    out.insert(garbageStreams.begin(), garbageStreams.end());
    garbageStreams.clear();
}

void CDovidLayer::FinalizeStreams(std::set<int64_t>& out)
{
    // Every list handed over is emptied, so that a second call hands nothing over twice.
    overlay.ClearNoUpdate();
    // Runs after the overlay is cleared, so ids that clearing adds to the garbage list leave in
    // this same call. Vector streams below use Forget because an index left in its holder would
    // later be appended to a release list and handed over again.
    VacuumGarbageStreams(out);
    // The pixel streams of vector objects go with the layer; the objects keep no slot.
    for (int i = 0; i < vector.List().Count(); ++i)
        if (CDovidVector* v = vector.List().Get(i); v && !v->stream.Empty()) out.insert(v->stream.Forget());
    // The mask itself stays; it only loses its ids.
    if (mask) {
        out.insert(mask->streams.begin(), mask->streams.end());
        mask->streams.clear();
    }
    out.insert(streams.begin(), streams.end());
    streams.clear();
}

void CDovidLayer::SetDevicePixelRatio(double r)
{
    // An unchanged ratio returns early and spares redrawing the thumbnails.
    if (r == devicePixelRatio) return;
    devicePixelRatio = r;
    if (ShouldUpdateMipmap()) UpdateThumb(thumb64, thumb32, thumb16, thumb8, false);
    if (mask) mask->UpdateThumb(mask->Thumb);
}

void CDovidLayer::EmptyHalftoneScreens()
{
    // Image and pyramid go together, so no level keeps showing a screen that is gone.
    Empty(img1, mipmap1);
    Empty(img16, mipmap16);
}

} // namespace vesk
