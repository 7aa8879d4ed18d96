// Layer and mask thumbnails for the layer list: the content fitted into a small square box, read from the
// pyramid level that is at most about twice the thumbnail's size and reduced by area averaging.
//
// The layer list paints the thumbnails on the UI thread while the input thread or a continuation of an
// asynchronous update may refresh them, so a refresh draws into scratch images and only the final copy
// into the layer's own images happens under the layer's thumbnail mutex; readers copy under it too.
#include "engine/layer/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/base/core.h"
#include "engine/base/system_settings.h"
#include "vesk/geometry/rect.h"
#include "vesk/transform/resample.h"

namespace vesk {

namespace {

constexpr int kDefaultThumbSize = 36;

struct TThumbSettings
{
    int size = kDefaultThumbSize;
    bool crop = false;
};

// A layer without a document (or a document without engine settings) uses the defaults.
TThumbSettings Settings(const CDovidCore* core)
{
    TThumbSettings s;
    if (core && core->System()) {
        s.size = core->System()->layerThumbSize;
        s.crop = core->System()->layerThumbCrop != 0;
    }
    return s;
}

// The box edge: the thumbnail size times the device pixel ratio, truncated. A ratio that is not a finite
// positive number counts as 1, and the edge is kept to a size a thumbnail can sensibly have.
int BoxEdge(int size, double ratio)
{
    if (!std::isfinite(ratio) || ratio <= 0) ratio = 1.0;
    const double g = std::clamp(double(size) * ratio, 1.0, 4096.0);
    return int(g);
}

// The rectangle scaled by the factor, each field truncated toward zero.
NRECT ThumbRect(const NRECT& r, double s)
{
    return NRECT(int(r.x * s), int(r.y * s), int(r.width * s), int(r.height * s));
}

// Nothing to read: no tile table, or every tile absent with the zero value. Reads only the table.
template <class TImage> bool HoldsNothing(const TImage& image)
{
    using P = typename TImage::P;
    if (!image.tiles || image.tileCount <= 0) return true;
    const P zero{};
    for (int i = 0; i < image.tileCount; ++i)
        if (image.tiles[i] || std::memcmp(&image.tileColors[i], &zero, sizeof(P)) != 0) return false;
    return true;
}

// A fresh image of the fitted size with zero pixels; false when memory was refused.
template <class TImage> bool Blank(TImage& image, int w, int h)
{
    const bool ok = image.Resize(w, h);
    image.Fill(decltype(image.PixelGet(0, 0)){});
    return ok;
}

// The rectangle r of a tile image copied into a plain image of the tile's class; absent tiles read as their
// uniform value. The region is at most about twice the thumbnail on each axis.
template <class TRead> bool CopyRegion(typename TRead::TTile& out, const TRead& image, const NRECT& r)
{
    if (!out.Resize(std::max(r.width, 1), std::max(r.height, 1))) return false;
    CImageLockPixelGuard<const TRead> lockImage(&image);
    CImageLockPixelGuard<typename TRead::TTile> lockOut(&out);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.PixelSet(x, y, image.PixelGet(r.x + x, r.y + y));
    return true;
}

// Reduces the chosen image into the destination: the whole image, or with cropping the part of the
// coloured rectangle (given in source pixels, scaled here by the level's factor).
template <class TDst, class TRead>
void Reduce(TDst& dst, const TRead* image, int n, bool crop, const NRECT& colored)
{
    if (!image) return;
    if (HoldsNothing(*image)) {
        dst.Fill(decltype(dst.PixelGet(0, 0)){});
        return;
    }
    if (!crop) {
        Stretch(&dst, image, 0, 0, dst.Width(), dst.Height(), StretchAverage);
        return;
    }
    typename TRead::TTile region;
    if (!CopyRegion(region, *image, ThumbRect(colored, std::ldexp(1.0, -n)))) return;
    Stretch(&dst, &region, 0, 0, dst.Width(), dst.Height(), StretchAverage);
}

// Steps 5 to 9 of a refresh for one depth: the level whose image is at most about twice the destination,
// read from the layer's own image (level 0) or its pyramid.
template <class TDst, class TImage, class TPyramid>
void DrawFrom(TDst& dst, const TImage& image, const TPyramid& pyramid, bool crop, const NRECT& colored)
{
    const double sw = crop ? colored.width : image.width;
    const double sh = crop ? colored.height : image.height;
    const int n = GetMipmapLevel(dst.Width(), dst.Height(), sw, sh);
    if (n == 0) {
        Reduce(dst, &image, 0, crop, colored);
        return;
    }
    const auto* level = pyramid.levels[n - 1];
    // Levels are rounded up to an even size, so a level can reach past the layer's edge by a column or row
    // of nothing; stretched whole, it would fade the thumbnail's last column and row. Read only the part
    // the layer covers.
    if (!crop && level && (level->width != (image.width >> n) || level->height != (image.height >> n)))
        Reduce(dst, level, n, true, NRECT(0, 0, image.width, image.height));
    else
        Reduce(dst, level, n, crop, colored);
}

} // namespace

void CDovidLayer::UpdateThumb()
{
    ThumbRefresh();
}

void CDovidLayer::UpdateThumb(CImage64& t64, CImage32& t32, CImage16& t16, CImage8& t8, bool force)
{
    const TThumbSettings settings = Settings(core);
    const int g = BoxEdge(settings.size, devicePixelRatio);
    const int depth = ThumbDepth();

    bool crop = false;
    NRECT colored;
    bool fit = true;
    int sw = 0, sh = 0;
    switch (prop.Type) {
    case kLayer1Bpp:
    case kLayer8Bpp:
    case kLayer16Bpp:
    case kLayer32Bpp:
    case kLayer64Bpp:
        sw = Width();
        sh = Height();
        if (!force && settings.crop) {
            colored = ColoredRectLayer();
            if (!colored.IsNull()) {
                sw = colored.width;
                sh = colored.height;
                crop = true;
            }
        }
        break;
    case kLayerText:
        sw = img32.width;
        sh = img32.height;
        break;
    case kLayerFolder:
    case kLayerVector:
    case kLayerPen:
        sw = CoreWidth();
        sh = CoreHeight();
        break;
    default:
        fit = false;
        break;
    }
    NRECT box(0, 0, 1, 1);
    if (fit) box = FitRect(g, g, sw, sh);
    const int fw = std::max(box.width, 1);
    const int fh = std::max(box.height, 1);

    // The layer's own images are drawn as scratch images of the fitted size, zero where nothing is drawn;
    // a caller's image is drawn in place at its own size. Of the own images only the one of the kind's depth
    // is drawn, and the 32-bit one gives the layer list its box: those two take the fitted size, the others
    // stay 1 x 1 and zero, so that a layer does not keep four thumbnails where it shows one.
    CImage64 s64;
    CImage32 s32;
    CImage16 s16;
    CImage8 s8;
    const bool own64 = &t64 == &thumb64, own32 = &t32 == &thumb32;
    const bool own16 = &t16 == &thumb16, own8 = &t8 == &thumb8;
    const auto blank = [&](auto& image, bool shown) { Blank(image, shown ? fw : 1, shown ? fh : 1); };
    if (own64) blank(s64, depth == 64);
    if (own32) blank(s32, true);
    if (own16) blank(s16, depth == 16);
    if (own8) blank(s8, depth == 8 || depth == 1);
    CImage64& d64 = own64 ? s64 : t64;
    CImage32& d32 = own32 ? s32 : t32;
    CImage16& d16 = own16 ? s16 : t16;
    CImage8& d8 = own8 ? s8 : t8;

    switch (depth) {
    case 64:
        DrawFrom(d64, img64, mipmap64, crop, colored);
        break;
    case 32:
        DrawFrom(d32, img32, mipmap32, crop, colored);
        break;
    case 16:
        DrawFrom(d16, img16, mipmap16, crop, colored);
        break;
    case 8:
        DrawFrom(d8, img8, mipmap8, crop, colored);
        break;
    case 1:
        DrawFrom(d8, img1, mipmap1, crop, colored);
        break;
    default:
        break;
    }

    std::lock_guard<std::mutex> lock(thumbMutex);
    if (own64) thumb64.Copy(&s64);
    if (own32) thumb32.Copy(&s32);
    if (own16) thumb16.Copy(&s16);
    if (own8) thumb8.Copy(&s8);
}

void CDovidLayer::ClearThumb()
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    thumb64.Fill(TBpp64());
    thumb32.Fill(TBpp32());
    thumb16.Fill(TBpp16(0));
    thumb8.Fill(TBpp8(0));
}

bool CDovidLayer::CopyThumb(CImage64& out) const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return out.Copy(&thumb64);
}

bool CDovidLayer::CopyThumb(CImage32& out) const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return out.Copy(&thumb32);
}

bool CDovidLayer::CopyThumb(CImage16& out) const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return out.Copy(&thumb16);
}

bool CDovidLayer::CopyThumb(CImage8& out) const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return out.Copy(&thumb8);
}

bool CDovidLayer::CopyMaskThumb(CImage16& out) const
{
    std::lock_guard<std::mutex> lock(thumbMutex);
    return mask && out.Copy(&mask->Thumb);
}

void CDovidLayer::CopyThumbs(const CDovidLayer& src)
{
    if (&src == this) return;
    std::scoped_lock lock(thumbMutex, src.thumbMutex);
    thumb64.Copy(&src.thumb64);
    thumb32.Copy(&src.thumb32);
    thumb16.Copy(&src.thumb16);
    thumb8.Copy(&src.thumb8);
}

void CDovidLayerMask::UpdateThumb(CImage16& thumb)
{
    const TThumbSettings settings = Settings(document);
    const int g = BoxEdge(settings.size, owner ? owner->DevicePixelRatio() : 1.0);
    const NRECT box = FitRect(g, g, img.width, img.height);
    const int fw = std::max(box.width, 1);
    const int fh = std::max(box.height, 1);

    const bool own = &thumb == &Thumb;
    CImage16 scratch;
    if (own || Thumb.Width() != fw || Thumb.Height() != fh) Blank(scratch, fw, fh);
    CImage16& dst = own ? scratch : thumb;
    // Masks always show the whole mask.
    DrawFrom(dst, img, mipmap, false, NRECT());

    if (!own && Thumb.Width() == fw && Thumb.Height() == fh) return;
    std::unique_lock<std::mutex> lock;
    if (owner) lock = std::unique_lock<std::mutex>(owner->ThumbMutex());
    Thumb.Copy(&scratch);
}

} // namespace vesk
