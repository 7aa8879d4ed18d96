// Layer placement: offsets, drags and moves.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/base/core.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {

namespace {

// Where moved content lands: the image of width x height at (ofsX, ofsY) holding it at (dstX, dstY).
struct TMovePlace
{
    int dstX = 0;
    int dstY = 0;
    int ofsX = 0;
    int ofsY = 0;
    int width = 0;
    int height = 0;
};

// Copies the content rectangle r of an image into temp; false when temp could not be sized.
template <class TImage> bool CopyContent(const TImage& image, const NRECT& r, TImage& temp)
{
    if (!temp.Resize(r.width, r.height)) return false;
    // Or onto the empty temporary copies, and skips the empty rows of the source.
    const CBltInfo<typename TImage::P> info(kBltOr);
    temp.Blt(&info, -r.x, -r.y, &image, 0, 0, image.width, image.height);
    return true;
}

// Where the content of an image at canvas offset (ofsX, ofsY) lands after a move by (dx, dy) on a canvas of
// w x h, and the rectangle it takes in the image now. False when the image holds nothing.
template <class TImage>
bool PlaceContent(const TImage& image, int ofsX, int ofsY, int dx, int dy, int w, int h, NRECT& r,
                  TMovePlace& place)
{
    r = image.ColoredRectDetail();
    if (r.width <= 0 || r.height <= 0) return false;
    NRECT moved = r;
    moved.Move(ofsX + dx, ofsY + dy);
    place.width = w;
    place.height = h;
    CDovidLayer::GetMoveParam(moved, place.dstX, place.dstY, place.ofsX, place.ofsY, place.width,
                              place.height);
    return true;
}

// A move whose content keeps its place in the tile grid hands the tiles to the new grid instead of
// copying their pixels (a transform commit or a fit to the canvas moves whole layers this way). resize
// gives the image its new size and says whether it could.
template <class TImage, class FResize>
TTileHandOver MoveWholeTiles(TImage& image, const NRECT& r, const TMovePlace& place, FResize resize)
{
    constexpr int K = TImage::kTile;
    const int sx = place.dstX - r.x, sy = place.dstY - r.y;
    if (sx % K != 0 || sy % K != 0) return TTileHandOver::kNotDone;
    const TTileHandOver done = NHandTilesToNewGrid(image, place.width, place.height, sx / K, sy / K, resize);
    if (done == TTileHandOver::kDone) NOptimizeOnWorkers(image);
    return done;
}

template <class TImage> void PutContent(TImage& image, const TImage& temp, const TMovePlace& place)
{
    const CBltInfo<typename TImage::P> info(kBltOr);
    image.Blt(&info, place.dstX, place.dstY, &temp, 0, 0, temp.width, temp.height);
    image.Optimize();
}

// One axis of GetMoveParam; size enters holding the canvas size.
void MoveAxis(int r0, int rSize, int canvas, int& dst, int& ofs, int& size)
{
    dst = std::max(r0, 0);
    int64_t o = std::min(r0, 0);
    int64_t g = 0;
    const int64_t rem = (-o) % 128;
    if (rem != 0) {
        g = 128 - rem;
        o -= g;
    }
    dst += int(g);
    int64_t s = size;
    if (r0 < 0) s = s + g - r0;
    if (g + r0 + rSize >= canvas) s = g + rSize + std::abs(int64_t(r0));
    if (s < canvas - o) s = canvas - o;
    ofs = int(o);
    size = int(s);
}

} // namespace

void CDovidLayer::GetMoveParam(const NRECT& r, int& dstX, int& dstY, int& ofsX, int& ofsY, int& width,
                               int& height)
{
    MoveAxis(r.x, r.width, width, dstX, ofsX, width);
    MoveAxis(r.y, r.height, height, dstY, ofsY, height);
}

void CDovidLayer::MoveLayer(int dx, int dy)
{
    const int w = CoreWidth();
    const int h = CoreHeight();
    auto moveImage = [&](auto& image, auto& pyramid) {
        if (!core) {
            SetOffset(prop.OfsX + dx, prop.OfsY + dy);
            return;
        }
        NRECT r;
        TMovePlace place;
        if (!PlaceContent(image, prop.OfsX, prop.OfsY, dx, dy, w, h, r, place)) {
            image.Resize(w, h);
            pyramid.Resize();
            SetOffset(0, 0);
            return;
        }
        const TTileHandOver moved = MoveWholeTiles(image, r, place, [&] {
            Resize(place.width, place.height);
            return true;
        });
        if (moved == TTileHandOver::kRefused) return;
        if (moved == TTileHandOver::kNotDone) {
            std::remove_reference_t<decltype(image)> temp;
            if (!CopyContent(image, r, temp)) return;
            Resize(place.width, place.height);
            // A refused size leaves the image as it was.
            if (image.width != place.width || image.height != place.height) return;
            PutContent(image, temp, place);
        }
        SetOffset(place.ofsX, place.ofsY);
        OnUpdate(true);
    };
    NVisitLayerImage(
        *this, [&](auto& image) { moveImage(image, NLayerMipmap<decltype(image)>(*this)); },
        [&](TLayerType type) {
            switch (type) {
            case kLayerText:
                text.MoveOffset(dx, dy);
                break;
            case kLayerPen:
                pen.MoveAll(dx, dy);
                OnUpdatePen();
                break;
            case kLayerVector:
                vector.MoveOffset(dx, dy);
                // The refresh renders the objects again.
                OnUpdate(true);
                break;
            default:
                break;
            }
        });
}

void CDovidLayer::MoveMask(int dx, int dy)
{
    if (!mask) return;
    if (!core) {
        mask->SetOffset(mask->OfsX() + dx, mask->OfsY() + dy);
        return;
    }
    const int w = CoreWidth();
    const int h = CoreHeight();
    NRECT r;
    TMovePlace place;
    if (!PlaceContent(mask->img, mask->OfsX(), mask->OfsY(), dx, dy, w, h, r, place)) {
        mask->Resize(w, h);
        mask->SetOffset(0, 0);
        return;
    }
    const TTileHandOver moved = MoveWholeTiles(mask->img, r, place, [&] {
        mask->Resize(place.width, place.height);
        return true;
    });
    if (moved == TTileHandOver::kRefused) return;
    if (moved == TTileHandOver::kNotDone) {
        CImageTile16 temp;
        if (!CopyContent(mask->img, r, temp)) return;
        mask->Resize(place.width, place.height);
        if (mask->Width() != place.width || mask->Height() != place.height) return;
        PutContent(mask->img, temp, place);
    }
    mask->SetOffset(place.ofsX, place.ofsY);
    mask->OnUpdate();
}

void CDovidLayer::Move(int dx, int dy)
{
    bool layer = false;
    bool maskToo = false;
    OpLinked(layer, maskToo);
    if (layer) MoveLayer(dx, dy);
    if (maskToo) MoveMask(dx, dy);
}

void CDovidLayer::AdjustSize(int width, int height)
{
    if (width == Width() && height == Height() && OfsOrigin()) return;
    bool layer = false;
    bool maskToo = false;
    OpLinked(layer, maskToo);
    if (layer) MoveLayer(0, 0);
    if (maskToo) MoveMask(0, 0);
    OnUpdate(true);
}

bool CDovidLayer::Movable() const
{
    if (prop.Locked) return false;
    return NVisitLayerImage<kVisitPen>(
        *this, [](const auto& image) { return image.SomeTileColored(); },
        [&](TLayerType type) {
            switch (type) {
            case kLayerFolder:
            case kLayerText:
                return true;
            case kLayerVector: {
                const CDovidVectorList& list = vector.List();
                for (int i = 0; i < list.Count(); ++i) {
                    const CDovidVector* v = list.Get(i);
                    if (v && list.Selected(i) && v->prop.visible && v->prop.Movable()) return true;
                }
                return false;
            }
            default:
                return false;
            }
        });
}

bool CDovidLayer::Rotable() const
{
    if (prop.Locked || !IsVector()) return false;
    const CDovidVectorList& list = vector.List();
    for (int i = 0; i < list.Count(); ++i) {
        const CDovidVector* v = list.Get(i);
        if (v && list.Selected(i) && v->prop.Rotable()) return true;
    }
    return false;
}

void CDovidLayer::AddRoting(double angle, double cx, double cy)
{
    if (!IsVector()) return;
    CDovidVectorList& list = vector.List();
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* v = list.Get(i);
        if (v && list.Selected(i)) v->AddRoting(angle, cx, cy);
    }
}

namespace {

bool ShiftConstraint(const CDovidCore* core)
{
    return core && core->MoveShift();
}

// The axis keeps its value unless the other one is strictly longer under the constraint.
double Constrained(bool shift, double own, double other)
{
    return shift && std::fabs(other) > std::fabs(own) ? 0.0 : own;
}

int RoundPixel(double v)
{
    if (!(v == v)) return 0;
    const double r = std::floor(v + 0.5);
    return r <= -2147483648.0 ? INT32_MIN : r >= 2147483647.0 ? INT32_MAX : int(r);
}

} // namespace

double CDovidLayer::MovingX() const
{
    return Constrained(ShiftConstraint(core), prop.MovingX, prop.MovingY);
}

double CDovidLayer::MovingY() const
{
    return Constrained(ShiftConstraint(core), prop.MovingY, prop.MovingX);
}

double CDovidLayer::MovingFixedX() const
{
    return Constrained(ShiftConstraint(core), prop.MovingFixedX, prop.MovingFixedY);
}

double CDovidLayer::MovingFixedY() const
{
    return Constrained(ShiftConstraint(core), prop.MovingFixedY, prop.MovingFixedX);
}

int CDovidLayer::MovingX_Int() const
{
    return RoundPixel(MovingX());
}

int CDovidLayer::MovingY_Int() const
{
    return RoundPixel(MovingY());
}

} // namespace vesk
