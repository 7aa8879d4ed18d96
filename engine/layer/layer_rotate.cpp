// Free rotation of a layer about the centre of its image.
#include <cmath>
#include <memory>

#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/geometry/rect.h"
#include "vesk/transform/tile_rotzoom.h"

namespace vesk {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The grown size of a w x h image turned by angle: its bounding box plus a margin of 2 on each side, and
// how far its left and top edges move out (toward zero).
struct TGrowth
{
    int width = 0, height = 0;
    int dx = 0, dy = 0;
};

TGrowth Grown(int w, int h, double angle)
{
    const NRECT r(0, 0, w, h);
    double gw = 0, gh = 0;
    MinRotRect(&r, angle, &gw, &gh);
    // At right angles the box comes out a rounding error above or below whole pixels; the truncations
    // below would turn that into a pixel of shift.
    if (std::abs(gw - std::round(gw)) < 1e-9) gw = std::round(gw);
    if (std::abs(gh - std::round(gh)) < 1e-9) gh = std::round(gh);
    gw += 4;
    gh += 4;
    TGrowth g;
    g.width = int(gw);
    g.height = int(gh);
    g.dx = int((gw - w) * 0.5);
    g.dy = int((gh - h) * 0.5);
    return g;
}

// Resizes the image to the grown size and turns old into it. False, with the image untouched, when the
// new size cannot be had.
template <class TImage>
bool TurnInto(TImage& image, const TImage& old, const TGrowth& g, double angle, int filter,
              TProgressCallback callback)
{
    if (!image.Resize(g.width, g.height)) return false;
    BltRotZoom(&image, &old, filter, nullptr, 0, 0, angle, 1.0, old.width * 0.5, old.height * 0.5, 0.0, 0.0,
               image.width, image.height, callback);
    image.Optimize();
    return true;
}

// The pixels of one image as they were before the turn.
template <class TImage> std::unique_ptr<TImage> Keep(const TImage& image)
{
    bool ok = false;
    auto copy = std::make_unique<TImage>(image, &ok);
    if (!ok) copy.reset();
    return copy;
}

// The wrapped angle of a text block turned by angle, in [-pi, pi].
double TurnedTextAngle(double block, double angle)
{
    double g = block - angle;
    if (g < -kPi) g += (std::trunc((-kPi - g) / (2 * kPi)) + 1) * 2 * kPi;
    if (g > kPi) g -= (std::trunc((g - kPi) / (2 * kPi)) + 1) * 2 * kPi;
    return g;
}

} // namespace

bool CDovidLayer::Rotate(double angle, TPixelGetFilter filter, TProgressCallback callback)
{
    if (IsVector()) return true;
    // Right angles copy pixels exactly.
    int f = filter;
    if (angle == kPi || angle == -kPi || angle == kPi / 2 || angle == -kPi / 2) f = PGF_NEAREST;
    if (Is1Bpp()) f = PGF_NEAREST;

    const bool raster = TypeBitmap();
    const bool fitLayer = OpLayer() || prop.MaskLink;
    const bool fitMask = mask && (prop.Op == CDovidLayerProp::kOpMask || prop.MaskLink);
    auto refit = [&] {
        if (!mask || fitLayer) MoveLayer(0, 0);
        if (fitMask) MoveMask(0, 0);
    };
    auto afterSize = [&] {
        if (raster)
            AfterResize(Width(), Height());
        else
            AfterResize(CoreWidth(), CoreHeight());
    };

    // What a failure on the mask's turn puts back.
    const int oldOfsX = prop.OfsX, oldOfsY = prop.OfsY;
    const int oldMaskX = mask ? mask->OfsX() : 0, oldMaskY = mask ? mask->OfsY() : 0;
    std::unique_ptr<CImageTile16> oldMask;
    if (mask) {
        oldMask = Keep(mask->img);
        if (!oldMask) return false;
    }
    std::unique_ptr<CImageTile1> old1;
    std::unique_ptr<CImageTile8> old8;
    std::unique_ptr<CImageTile16> old16;
    std::unique_ptr<CImageTile32> old32;
    std::unique_ptr<CImageTile64> old64;
    auto putBack = [&] {
        if (old1) img1.Copy(*old1);
        if (old8) img8.Copy(*old8);
        if (old16) img16.Copy(*old16);
        if (old32) img32.Copy(*old32);
        if (old64) img64.Copy(*old64);
        SetOffset(oldOfsX, oldOfsY);
        if (mask && oldMask) {
            mask->img.Copy(*oldMask);
            mask->SetOffset(oldMaskX, oldMaskY);
        }
        afterSize();
    };

    if (raster) {
        const TGrowth g = Grown(Width(), Height(), angle);
        bool ok = false;
        NVisitLayerImage(*this, [&](auto& image) {
            auto& old = NPickDepth<decltype(image)>(old1, old8, old16, old32, old64);
            ok = (old = Keep(image)) && TurnInto(image, *old, g, angle, f, callback);
        });
        if (!ok) return false;
        if (!mask) {
            old1.reset();
            old8.reset();
            old16.reset();
            old32.reset();
            old64.reset();
        }
        SetOffset(prop.OfsX - g.dx, prop.OfsY - g.dy);
        refit();
        afterSize();
    } else if (IsText()) {
        text.TB().rotRad = TurnedTextAngle(text.TB().rotRad, angle);
        UpdateText();
    }

    if (mask) {
        // The re-fit of the layer may have re-fitted the mask too; turn it as it is now.
        std::unique_ptr<CImageTile16> source = fitMask && raster ? Keep(mask->img) : std::move(oldMask);
        if (!source) {
            putBack();
            return false;
        }
        const TGrowth g = Grown(mask->Width(), mask->Height(), angle);
        if (!TurnInto(mask->img, *source, g, angle, f, callback)) {
            if (!oldMask) oldMask = std::move(source);
            putBack();
            return false;
        }
        mask->SetOffset(mask->OfsX() - g.dx, mask->OfsY() - g.dy);
        refit();
        afterSize();
    }
    return true;
}

} // namespace vesk
