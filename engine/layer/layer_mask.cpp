// The layer mask and the edit target.
#include "engine/layer/layer.h"

namespace vesk {

namespace {

// The mask can be the edit target only while it exists and is enabled. Any other request, an
// unknown value included, falls back to the layer, so kOpMask with a disabled mask gives kOpLayer.
CDovidLayerProp::TOperand ValidOp(CDovidLayerProp::TOperand op, const CDovidLayerMask* mask)
{
    const bool known = op == CDovidLayerProp::kOpLayer || op == CDovidLayerProp::kOpMask;
    return known && mask && mask->Enabled ? op : CDovidLayerProp::kOpLayer;
}

} // namespace

void CDovidLayerMask::OnUpdate()
{
    if (!ShouldUpdateMipmap()) return;
    mipmap.UpdateAll();
    mipmap.Optimize(0, 0, img.width, img.height);
    UpdateThumb(Thumb);
}

void CDovidLayerMask::OnUpdate(int x, int y, int w, int h)
{
    if (!ShouldUpdateMipmap()) return;
    mipmap.Update(x, y, w, h, 10);
    mipmap.Optimize(x, y, w, h);
    UpdateThumb(Thumb);
}

// A null rectangle updates nothing; it does not stand for the whole image.
void CDovidLayerMask::OnUpdate(const NRECT* r)
{
    if (r) OnUpdate(r->x, r->y, r->width, r->height);
}

// A refused growth leaves the mask as it was; callers see the size unchanged.
void CDovidLayerMask::Expand(int top, int bottom, int left, int right)
{
    if (top == 0 && bottom == 0 && left == 0 && right == 0) return;
    bool ok = false;
    // The old pixels are copied before the resize, and a failed copy returns before the image is
    // touched. A 100 x 50 mask grown by left 10, top 20 and bottom 5 becomes 110 x 75, with its
    // old pixel (0, 0) at (10, 20).
    const CImageTile16 old(img, &ok);
    if (!ok || !img.Resize(img.width + left + right, img.height + top + bottom)) return;
    CBltInfo<TBpp16> info(kBltCopy);
    img.Blt(&info, left, top, &old, 0, 0, old.width, old.height);
    mipmap.source = &img;
    // The pyramid must take the new image size before OnUpdate refills it.
    mipmap.Resize();
    OnUpdate();
}

CDovidLayerMask* CDovidLayer::CreateMask(int w, int h, CDovidLayerProp::TOperand op)
{
    // An existing mask is reused with its offsets and enabled flag; its pixels survive only if the
    // size already matches.
    if (mask) {
        prop.Op = ValidOp(op, mask.get());
        if (mask->Width() != w || mask->Height() != h) mask->Resize(w, h);
        mask->UpdateThumb(mask->Thumb);
        return mask.get();
    }
    mask = std::make_unique<CDovidLayerMask>();
    mask->document = core;
    mask->owner = this;
    mask->Resize(w, h);
    mask->UpdateThumb(mask->Thumb);
    // This has to follow the creation, since ValidOp refuses kOpMask without a mask.
    prop.Op = ValidOp(op, mask.get());
    return mask.get();
}

CDovidLayerMask* CDovidLayer::CreateMask(CDovidLayerProp::TOperand op)
{
    return CreateMask(CoreWidth(), CoreHeight(), op);
}

bool CDovidLayer::RemoveMask()
{
    if (!mask) return false;
    // The stream ids are saved first, because reset destroys the list that holds them.
    garbageStreams.insert(garbageStreams.end(), mask->streams.begin(), mask->streams.end());
    mask.reset();
    prop.Op = CDovidLayerProp::kOpLayer;
    return true;
}

void CDovidLayer::SetOp(CDovidLayerProp::TOperand op)
{
    prop.Op = ValidOp(op, mask.get());
}

void CDovidLayer::OpLinked(bool& layer, bool& maskToo) const
{
    layer = maskToo = false;
    if (!mask) {
        layer = true;
        return;
    }
    if (prop.Op == CDovidLayerProp::kOpLayer) layer = true;
    if (prop.Op == CDovidLayerProp::kOpMask) maskToo = true;
    // The link overrides the edit target: with kOpMask, an unlinked layer reports the mask alone,
    // a linked one both.
    if (prop.MaskLink) layer = maskToo = true;
}

bool CDovidLayer::ApplyMask()
{
    if (IsVector() || !mask) return false;
    // Both offsets share one origin, so their difference places the mask in layer pixels: mask at
    // 30 and layer at 10 give dx = 20.
    const int dx = mask->OfsX() - prop.OfsX;
    const int dy = mask->OfsY() - prop.OfsY;
    const CImageTile16& m = mask->img;
    switch (prop.Type) {
    case kLayer64Bpp:
        BltWhole(kBltSubAlpha2, img64, dx, dy, m);
        break;
    case kLayer32Bpp:
        BltWhole(kBltSubAlpha2, img32, dx, dy, m);
        break;
    case kLayer16Bpp:
        // Grey density loses the mask value as the 8-bit density does, at full precision.
        BltWhole(kBltSub, img16, dx, dy, m);
        break;
    case kLayer8Bpp:
        BltWhole(kBltSub, img8, dx, dy, m);
        break;
    case kLayer1Bpp:
        BltWhole(kBltSub, img1, dx, dy, m);
        break;
    default:
        break;
    }
    RemoveMask();
    return true;
}

void CDovidLayer::ApplySelect(CImageTile8* selection)
{
    // An empty selection would cut the layer to nothing; it is taken as no selection instead.
    if (!selection || !selection->SomeTileColored()) return;
    // The selection has no offset of its own, so a layer at 10 gets dx = -10 and its pixel 0 meets
    // selection pixel 10.
    const int dx = -prop.OfsX;
    const int dy = -prop.OfsY;
    switch (prop.Type) {
    case kLayer64Bpp:
        BltWhole(kBltSubAlpha_I, img64, dx, dy, *selection);
        break;
    case kLayer32Bpp:
        BltWhole(kBltSubAlpha_I, img32, dx, dy, *selection);
        break;
    case kLayer16Bpp:
        BltWhole(kBltSub_I, img16, dx, dy, *selection);
        break;
    case kLayer8Bpp:
        BltWhole(kBltSub_I, img8, dx, dy, *selection);
        break;
    case kLayer1Bpp:
        BltWhole(kBltSub_I, img1, dx, dy, *selection);
        break;
    default:
        // No pixels changed for these types, so the refresh below is skipped.
        return;
    }
    OnUpdate(true);
}

} // namespace vesk
