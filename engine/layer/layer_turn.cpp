#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/image/tile_rotate.h"

namespace vesk {

namespace {

// Where an image of w x h at (ox, oy) on a canvasW x canvasH canvas lies after the turn: its pixels map
// as the canvas pixels do, so its new top-left is the turned image of its old far corner.
void TurnOffset(TRotateType kind, int canvasW, int canvasH, int w, int h, int& ox, int& oy)
{
    const int x = ox, y = oy;
    switch (kind) {
    case ROTATE_RIGHT:
        ox = canvasH - h - y, oy = x;
        break;
    case ROTATE_LEFT:
        ox = y, oy = canvasW - w - x;
        break;
    case ROTATE_MIRROR:
        ox = canvasW - w - x;
        break;
    case ROTATE_UPSIDEDOWN:
        oy = canvasH - h - y;
        break;
    case ROTATE_180:
        ox = canvasW - w - x, oy = canvasH - h - y;
        break;
    }
}

// The turn reports no failure: a refused copy leaves that image as it was, which the tile rotation
// guarantees.
template <class TImage> void TurnImage(TImage& image, TRotateType kind)
{
    switch (kind) {
    case ROTATE_RIGHT:
        RotateRight(&image);
        break;
    case ROTATE_LEFT:
        RotateLeft(&image);
        break;
    case ROTATE_MIRROR:
        RotateMirror(&image);
        break;
    case ROTATE_UPSIDEDOWN:
        RotateUpsideDown(&image);
        break;
    case ROTATE_180:
        Rotate180(&image);
        break;
    }
}

void TurnObject(CDovidVector& object, TRotateType kind)
{
    switch (kind) {
    case ROTATE_RIGHT:
        object.RotRight();
        break;
    case ROTATE_LEFT:
        object.RotLeft();
        break;
    case ROTATE_MIRROR:
        object.Mirror();
        break;
    case ROTATE_UPSIDEDOWN:
        object.UpsideDown();
        break;
    case ROTATE_180:
        object.Rot180();
        break;
    }
}

bool RasterKind(TLayerType kind)
{
    return kind == kLayer1Bpp || kind == kLayer8Bpp || kind == kLayer16Bpp || kind == kLayer32Bpp ||
           kind == kLayer64Bpp;
}

} // namespace

void CDovidLayer::TurnWithCanvas(TRotateType kind, int canvasW, int canvasH)
{
    if (unsigned(kind) > unsigned(ROTATE_180)) return;
    const bool quarter = kind == ROTATE_RIGHT || kind == ROTATE_LEFT;
    if (RasterKind(prop.Type)) {
        int ox = prop.OfsX, oy = prop.OfsY;
        TurnOffset(kind, canvasW, canvasH, Width(), Height(), ox, oy);
        SetOffset(ox, oy);
    }
    NVisitLayerImage<kVisitPen>(
        *this, [&](auto& image) { TurnImage(image, kind); },
        [&](TLayerType type) {
            if (type != kLayerVector) return;
            // The objects map against the canvas size before the turn, which the document still carries.
            const CDovidVectorList& list = vector.List();
            for (int i = 0; i < list.Count(); ++i)
                if (CDovidVector* object = list.Get(i)) TurnObject(*object, kind);
            if (quarter) TurnImage(img32, kind);
        });
    if (mask) {
        int ox = mask->OfsX(), oy = mask->OfsY();
        TurnOffset(kind, canvasW, canvasH, mask->Width(), mask->Height(), ox, oy);
        mask->SetOffset(ox, oy);
        TurnImage(mask->img, kind);
    }
    if (IsPen()) pen.Rotate(kind, canvasW, canvasH);
}

void CDovidLayer::FitAfterTurn(bool relay)
{
    // An image laid over the old canvas covers the turned one only when it lands at the origin at least
    // as large; any other is laid again over the new canvas, with whatever content sticks out beyond it.
    const int w = CoreWidth(), h = CoreHeight();
    auto covers = [w, h](int ox, int oy, int iw, int ih) { return ox == 0 && oy == 0 && iw >= w && ih >= h; };
    if (relay && RasterKind(prop.Type) && !covers(prop.OfsX, prop.OfsY, Width(), Height())) MoveLayer(0, 0);
    if (relay && mask && !covers(mask->OfsX(), mask->OfsY(), mask->Width(), mask->Height())) MoveMask(0, 0);
    AfterResize(Width(), Height());
    // The gradual redraw keeps maps of the image's size, which a quarter turn exchanged.
    if (IsPen()) OnUpdatePen();
}

} // namespace vesk
