// Marks of pen layers: stroke paths, the selection box with its handles, sample anchors and the tiles that
// wait to be re-rendered. The pen layer may be re-rendering tiles on workers meanwhile; these only read its
// object list and maps.
#include "engine/view/view_aux.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/core/saturate.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/clip.h"
#include "vesk/raster/line_draw.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
const TBpp32 kLight = TBpp32::FromWord(0xFFF0F0F0);

} // namespace

// Returns null for a missing view or engine, an active index outside the layer list, or a layer
// that is not a pen layer. A non-null result therefore proves that view and its engine exist, and
// the drawing methods below use both without testing them again. They must check the layer before
// they touch view.
const CDovidLayer* CDovidViewAux::ActivePenLayer() const
{
    const CDovidEngine* e = view != nullptr ? view->Core() : nullptr;
    if (e == nullptr) return nullptr;
    const int active = e->ActiveIndex();
    if (active < 0 || active >= e->LayerCount()) return nullptr;
    const CDovidLayer* layer = e->LayerAt(active);
    return layer != nullptr && layer->IsPen() ? layer : nullptr;
}

void CDovidViewAux::DrawLineAA(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 c, int a0,
                               int a1)
{
    // The qualifier is needed: inside the member a plain DrawLineAA would find the member and hide
    // the free function. The argument order differs too, as the free function takes both alphas
    // and the colour before the coordinates.
    vesk::DrawLineAA(image, a0, a1, c, x0, y0, x1, y1);
}

namespace {

// An object's samples in client pixels, through the symmetry's first copy; empty when the symmetry draws
// no copy.
std::vector<TPoint> ClientSamples(const CDovidViewAux& aux, const CPenObject& o, const CDovidBrushSymmetry& s,
                                  int w, int h)
{
    std::vector<TPoint> out;
    const std::vector<CStrokePoint>& samples = o.Points();
    // Also protects the front() below, which needs at least one sample.
    if (samples.empty() || s.StrokeNum() == 0) return out;
    // The first sample as stored, before any symmetry, is handed to Apply as the origin for all
    // samples of the object.
    const TPoint origin(samples.front().x, samples.front().y);
    out.reserve(samples.size());
    for (const CStrokePoint& p : samples) {
        double x = p.x, y = p.y;
        // The symmetry works in canvas coordinates, so it has to come before the conversion to
        // client pixels. Both steps change x and y in place, and the object's own samples stay as
        // they are.
        s.Apply(x, y, 0, w, h, origin);
        aux.ImageToClientAnchor(&x, &y);
        out.emplace_back(x, y);
    }
    return out;
}

} // namespace

void CDovidViewAux::DrawPenLine(CImage32* image, const CDovidBrushSymmetry& s)
{
    const TCall call(this, "DrawPenLine");
    const CDovidLayer* layer = ActivePenLayer();
    // Pen marks are left out while the floating layer is in a transform mode. The layer test
    // stands first because it vouches for view.
    if (image == nullptr || layer == nullptr || view->Floating()->TransformMode() != 0) return;
    const CDovidLayerPen& pen = layer->Pen();
    for (int i = 0; i < pen.Num(); ++i) {
        const std::vector<TPoint> p =
            ClientSamples(*this, pen.Object(i), s, view->Core()->Width(), view->Core()->Height());
        // Starting at 1 and looking back handles short paths without a special case: an empty or
        // one-sample path draws nothing, and no size is decremented below zero.
        for (size_t k = 1; k < p.size(); ++k)
            DrawLineAA(image, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y, pen.Object(i).info.foreColor, 255, 255);
    }
}

void CDovidViewAux::DrawPenLineHover(CImage32* image, const CDovidBrushSymmetry& s, int index)
{
    const TCall call(this, "DrawPenLineHover");
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr || view->Floating()->TransformMode() != 0) return;
    // An index that no longer names an object draws nothing.
    if (!layer->Pen().Valid(index)) return;
    const std::vector<TPoint> p =
        ClientSamples(*this, layer->Pen().Object(index), s, view->Core()->Width(), view->Core()->Height());
    for (size_t k = 1; k < p.size(); ++k)
        DrawLineAA(image, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y, TBpp32::FromWord(0xFFFF0000), 255, 255);
}

void CDovidViewAux::DrawPenAnchor(CImage32* image, const CDovidBrushSymmetry& s, int index)
{
    const TCall call(this, "DrawPenAnchorHover");
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr || view->Floating()->TransformMode() != 0) return;
    if (!layer->Pen().Valid(index)) return;
    const std::vector<TPoint> p =
        ClientSamples(*this, layer->Pen().Object(index), s, view->Core()->Width(), view->Core()->Height());
    if (p.empty()) return;
    // The first sample gets its square unconditionally, and the spacing is measured from it.
    DrawAnchorRectClient(image, p[0].x, p[0].y, false);
    TPoint marked = p[0];
    for (size_t k = 1; k < p.size(); ++k) {
        // Distance is taken from the last square drawn, not from the previous sample, so short
        // steps add up. On a straight path with samples 6 pixels apart, those at 6 and 12 are
        // skipped and the one at 18 is marked. A last sample lying exactly on the last square is
        // still skipped, as d is 0.
        const double d = std::hypot(p[k].x - marked.x, p[k].y - marked.y);
        // Samples closer than 15 client pixels to the last square get none, except the last sample.
        if (d == 0 || (d < 15 && k + 1 < p.size())) continue;
        DrawAnchorRectClient(image, p[k].x, p[k].y, false);
        marked = p[k];
    }
}

void CDovidViewAux::DrawPenAnchor(CImage32* image, const CDovidBrushSymmetry& s)
{
    const TCall call(this, "DrawPenAnchor");
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr) return;
    // The overload for one index makes its own checks, including the transform mode, so nothing is
    // drawn here during a transform either.
    for (int i = 0; i < layer->Pen().Num(); ++i)
        if (layer->Pen().Object(i).selected) DrawPenAnchor(image, s, i);
}

void CDovidViewAux::DrawPenRegion(CImage32* image, const CDovidBrushSymmetry& /*s*/)
{
    const TCall call(this, "DrawPenRegion");
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr || view->Floating()->TransformMode() != 0) return;
    const NRECT r = layer->Pen().SelectedRect();
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;
    // Widened to double before adding, so that a rectangle near the int limit cannot overflow.
    const double left = r.x, top = r.y, right = double(r.x) + r.width, bottom = double(r.y) + r.height;
    // Copies are converted in place; the originals stay in canvas coordinates for the handles
    // further down.
    double ax = left, ay = top, bx = right, by = bottom;
    ImageToClientAnchor(&ax, &ay);
    ImageToClientAnchor(&bx, &by);
    const int x0 = NTruncInt32(ax), y0 = NTruncInt32(ay);
    // At least 2 x 2, so that a tiny selection still shows a box.
    const int w = std::max(NTruncInt32(bx) - x0, 2), h = std::max(NTruncInt32(by) - y0, 2);
    // The far corner is inclusive: x0 = 10 with a width of 10 ends at x1 = 19.
    const int x1 = x0 + w - 1, y1 = y0 + h - 1;
    DrawLine(image, kBlack, 255, x0, y0, x1, y0);
    DrawLine(image, kBlack, 255, x0, y1, x1, y1);
    DrawLine(image, kBlack, 255, x0, y0 + 1, x0, y1 - 1);
    DrawLine(image, kBlack, 255, x1, y0 + 1, x1, y1 - 1);
    // The eight handles are the corners and the side midpoints, passed to DrawAnchorCircle as
    // canvas points, while the box lines above were given client pixels.
    const double mx = (left + right) / 2, my = (top + bottom) / 2;
    const TPoint handles[8] = {{left, top}, {mx, top},      {right, top}, {left, my},
                               {right, my}, {left, bottom}, {mx, bottom}, {right, bottom}};
    for (const TPoint& p : handles)
        DrawAnchorCircle(image, p.x, p.y, kBlack, kLight, 1.0);
}

// Shared by all the tile views below: takes canvas rectangles and tints each one on the client
// image, at alpha 64 so that the drawing stays visible beneath.
void CDovidViewAux::FillPenDirty(CImage32* image, const std::vector<NRECT>& rects, TBpp32 color)
{
    if (image == nullptr) return;
    for (const NRECT& r : rects) {
        double px = r.x, py = r.y, qx = double(r.x) + r.width, qy = double(r.y) + r.height;
        ImageToClientAnchor(&px, &py);
        ImageToClientAnchor(&qx, &qy);
        // Inset by a pixel on every side, so that neighbouring tiles stay apart.
        const int w = NTruncInt32(std::ceil(qx - px)) - 2, h = NTruncInt32(std::ceil(qy - py)) - 2;
        // A tile from 10 to 42 in client pixels gets a width of 32 - 2 = 30 and covers 11 to 40,
        // so two untinted pixels separate it from the next tile, which starts at 43. Tiles no more
        // than two client pixels wide or high have nothing left after the inset and are skipped.
        if (w > 0 && h > 0) image->Fill(NFloorInt32(px) + 1, NFloorInt32(py) + 1, w, h, color, 64);
    }
}

void CDovidViewAux::DrawPenDirty(CImage32* image, int mode)
{
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr) return;
    // The same colours on every redraw.
    NRandSeed(0);
    for (int i = 0; i < layer->Pen().Num(); ++i) {
        const CPenObject& o = layer->Pen().Object(i);
        // Drawn for every object, before the mode is looked at, so an object has the same colour
        // in both modes. The colour follows the object's place in the list and changes if objects
        // before it are added or removed.
        const TBpp32 color = Bpp32Random();
        std::vector<NRECT> rects;
        // Mode 0 shows the object's dirty tiles and mode 1 its whole bounds; another value leaves
        // the list empty and paints nothing.
        if (mode == 0)
            o.dirtyMap.GetRects(rects);
        else if (mode == 1)
            rects.push_back(o.bounds);
        FillPenDirty(image, rects, color);
    }
}

void CDovidViewAux::DrawPenDirtyMerged(CImage32* image)
{
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr) return;
    // One colour is enough here, as the merged rectangles no longer belong to single objects.
    FillPenDirty(image, layer->Pen().MergedDirtyRects(view->Core()->Width(), view->Core()->Height()),
                 TBpp32::FromWord(0xFF00FF00));
}

void CDovidViewAux::DrawPenDirtyMove(CImage32* image)
{
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr) return;
    std::vector<NRECT> rects;
    // The map belongs to the layer, not to an object, so one pass gives all its tiles.
    layer->Pen().moveMap.GetRects(rects);
    FillPenDirty(image, rects, TBpp32::FromWord(0xFFFF0000));
}

void CDovidViewAux::DrawPenTileRemain(CImage32* image)
{
    const TCall call(this, "DrawPenTileRemain");
    const CDovidLayer* layer = ActivePenLayer();
    if (image == nullptr || layer == nullptr) return;
    std::vector<NRECT> rects;
    // Read from the layer's redrawMap at the moment of the call. Like the other tile views, this
    // one does not test the transform mode and keeps showing during a transform.
    layer->Pen().redrawMap.GetRects(rects);
    FillPenDirty(image, rects, TBpp32::FromWord(0xFF00FF00));
}

} // namespace vesk
