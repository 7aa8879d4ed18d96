// Sizes of a layer's images: the size each kind reports, plain resizing, the refresh after a resize,
// growing by margins and trimming to a canvas rectangle.
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {

int CDovidLayer::Width() const
{
    return NVisitLayerImage<kVisitText>(
        *this, [](const auto& image) { return image.width; }, [&](TLayerType) { return CoreWidth(); });
}

int CDovidLayer::Height() const
{
    return NVisitLayerImage<kVisitText>(
        *this, [](const auto& image) { return image.height; }, [&](TLayerType) { return CoreHeight(); });
}

void CDovidLayer::ResizeImgMipmap(int width, int height)
{
    img1.Resize(width, height);
    mipmap1.Resize();
    img8.Resize(width, height);
    mipmap8.Resize();
    img16.Resize(width, height);
    mipmap16.Resize();
    img32.Resize(width, height);
    mipmap32.Resize();
    img64.Resize(width, height);
    mipmap64.Resize();
}

void CDovidLayer::Resize(int width, int height)
{
    ResizeImgMipmap(width, height);
    ResizeCopy();
    ResizeOthers(width, height);
}

void CDovidLayer::ResizeCopy()
{
    // The copies are emptied and left without a size: the first write into one sizes it to the image it
    // saves (NLayerCopyToWrite).
    copy64.Resize(0, 0);
    copy32.Resize(0, 0);
    copy16.Resize(0, 0);
    copy8.Resize(0, 0);
    copy1.Resize(0, 0);
    copyDirty.Resize(Width(), Height(), 128, true);
}

void CDovidLayer::ResizeOthers(int width, int height)
{
    overlay.Resize(width, height);
    overlay.Update();
    effect.Resize(width, height);
}

void CDovidLayer::ResizeMipmap()
{
    switch (prop.Type) {
    case kLayer1Bpp:
        mipmap1.Resize();
        break;
    case kLayer8Bpp:
        mipmap8.Resize();
        SetHalftone(prop.HalftoneType, prop.HalftoneLine, true);
        break;
    case kLayer16Bpp:
        mipmap16.Resize();
        break;
    case kLayer32Bpp:
    case kLayerVector:
    case kLayerPen:
        mipmap32.Resize();
        break;
    case kLayer64Bpp:
        mipmap64.Resize();
        break;
    default:
        break;
    }
}

void CDovidLayer::AfterResize(int width, int height)
{
    ResizeMipmap();
    ResizeCopy();
    ResizeOthers(width, height);
    OnUpdate(true);
    if (mask) {
        mask->mipmap.source = &mask->img;
        mask->mipmap.Resize();
        if (mask->ShouldUpdateMipmap()) {
            mask->mipmap.UpdateAll();
            mask->mipmap.Optimize(0, 0, mask->img.width, mask->img.height);
            mask->UpdateThumb(mask->Thumb);
        }
    }
}

namespace {

// Gives the image the new size with its old content at (dx, dy); the rest stays empty. False, with the
// image unchanged, when the copy or the new size is refused.
template <class TImage> bool Replace(TImage& image, int width, int height, int dx, int dy)
{
    // A shift by whole tiles hands the tiles over instead of copying them.
    constexpr int K = TImage::kTile;
    if (dx % K == 0 && dy % K == 0) {
        const TTileHandOver done = NHandTilesToNewGrid(image, width, height, dx / K, dy / K,
                                                       [&] { return image.Resize(width, height); });
        if (done != TTileHandOver::kNotDone) return done == TTileHandOver::kDone;
    }
    bool ok = false;
    const TImage old(image, &ok);
    if (!ok || !image.Resize(width, height)) return false;
    CBltInfo<typename TImage::P> info(kBltCopy);
    image.Blt(&info, dx, dy, &old, 0, 0, old.width, old.height);
    return true;
}

template <class TImage> bool Grow(TImage& image, int top, int bottom, int left, int right)
{
    return Replace(image, image.width + left + right, image.height + top + bottom, left, top);
}

// The image and its copy grow together, or neither does.
template <class TImage, class TMipmap>
bool GrowWithCopy(TImage& image, TImage& copy, TMipmap& mipmap, int top, int bottom, int left, int right)
{
    const int w = image.width, h = image.height;
    if (!Grow(image, top, bottom, left, right)) return false;
    // A copy without a size holds nothing and takes the grown image's size when it is first written.
    if (copy.width == 0 && copy.height == 0) {
        mipmap.Resize();
        return true;
    }
    if (!Grow(copy, top, bottom, left, right)) {
        Replace(image, w, h, -left, -top);
        return false;
    }
    mipmap.Resize();
    return true;
}

} // namespace

// A refused growth (memory, a grid beyond the limits) leaves every image as it was; callers see the size
// unchanged.
void CDovidLayer::Expand(int top, int bottom, int left, int right)
{
    if (top == 0 && bottom == 0 && left == 0 && right == 0) return;
    bool ok = false;
    const bool held = NVisitLayerImage(*this, [&](auto& image) {
        using I = decltype(image);
        ok = GrowWithCopy(image, NLayerCopy<I>(*this), NLayerMipmap<I>(*this), top, bottom, left, right);
    });
    if (!held) return;
    if (ok) OnUpdate(true);
}

void CDovidLayer::Trim(const NRECT& r, bool resize)
{
    const uint64_t maxCount = MaxTileEditCount();
    if (resize) {
        const int dx = prop.OfsX - r.x;
        const int dy = prop.OfsY - r.y;
        auto cut = [&](auto& image) {
            Replace(image, r.width, r.height, dx, dy);
            image.Optimize();
        };
        NVisitLayerImage(*this, cut);
        if (TypeBitmap()) SetOffset(0, 0);
        if (mask) {
            Replace(mask->img, r.width, r.height, mask->OfsX() - r.x, mask->OfsY() - r.y);
            mask->img.Optimize();
            mask->SetOffset(0, 0);
        }
    } else if (TypeBitmap()) {
        Move(-r.x, -r.y);
    } else if (IsFolder() && mask) {
        MoveMask(-r.x, -r.y);
    }
    if (IsText()) text.MoveOffset(-r.x, -r.y);
    if (IsPen()) {
        pen.MoveAll(-r.x, -r.y);
        img32.Resize(r.width, r.height);
        OnUpdatePen();
    }
    if (IsVector()) {
        // The object list in the layer panel shows each object's thumbnail; rebuild them with the move.
        CDovidVectorList& objects = vector.List();
        for (int i = 0; i < objects.Count(); ++i) {
            if (CDovidVector* v = objects[i]) {
                v->MoveOffset(-r.x, -r.y);
                v->ResizeThumb();
                v->UpdateThumb();
            }
        }
        img32.Resize(r.width, r.height);
        OnUpdate(true);
    }
    overlay.Trim(-r.x, -r.y, r.width, r.height);
    if (resize || IsVector())
        AfterResize(r.width, r.height);
    else
        AfterResize(Width(), Height());
    SetTileEditCount(maxCount + 1);
    Edit();
}

} // namespace vesk
