// The symmetry ruler's axes, rays and tile lines, the lasso fill's exclusion crosses, the view's overlay
// buttons and the diagnostic discs of brush fragments, stroke samples and touch points.
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

constexpr TBpp32 kSymmetryGreen = TBpp32::FromWord(0xFF00B000u);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFFu);
constexpr TBpp32 kExcludeRed = TBpp32::FromWord(0xFFE03030u);
constexpr TBpp32 kMarkOuter = TBpp32::FromWord(0xFF202020u);
// While the symmetry is being set up, the guide through the canvas centre is drawn at the faint
// alpha. An axis or centre whose offset is exactly zero lies on that guide and is drawn at the
// full alpha instead, so the user sees that it is centred.
constexpr int kFaintAlpha = 64;
constexpr int kCentredAlpha = 255;

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // A segment of zero length would divide by zero, so t stays 0 and the result is the distance
    // to a. The clamp below keeps the nearest point on the segment: for p = (5, 3) and the segment
    // (0, 0)-(4, 0), t = 20 / 16 = 1.25 becomes 1, and the distance is hypot(1, 3), about 3.16.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

void CDovidViewAux::DrawSymmetryLine(CImage32* image, double x0, double y0, double x1, double y1, int alpha)
{
    if (image == nullptr) return;
    view->ImageToClient(x0, y0, x0, y0);
    view->ImageToClient(x1, y1, x1, y1);
    // The shift by one is applied after the conversion, so it is one client pixel at every zoom.
    DrawTwoToneLine(image, x0 - 1, y0 - 1, x1 - 1, y1 - 1, kSymmetryGreen, kWhite, alpha);
}

void CDovidViewAux::DrawSymmetryLine(CImage32* image, double x0, double y0, double x1, double y1)
{
    DrawSymmetryLine(image, x0, y0, x1, y1, GetSymmetryLineAlpha());
}

// Cuts an axis of any slope to the canvas by crossing it with the four edges, then joins the two
// crossing points. On a 100 x 50 canvas the diagonal from corner to corner meets all four edges
// but leaves only two distinct points.
void CDovidViewAux::DrawSymmetryLine(CImage32* image, const CLine& line)
{
    const CDovidEngine* e = view->Core();
    if (e == nullptr) return;
    const double w = e->Width(), h = e->Height();
    const CLine edges[4] = {CLine(0, 0, w, 0), CLine(w, 0, w, h), CLine(w, h, 0, h), CLine(0, h, 0, 0)};
    std::vector<CVector2<double>> points;
    for (const CLine& edge : edges) {
        CVector2<double> p;
        // An axis through a corner meets two edges there: only distinct points count.
        if (line.CrossBetween(&edge, &edge, &p) && CPoints::SameCoord(points, p) < 0) points.push_back(p);
    }
    // An axis that misses the canvas or only touches a corner does not give two points and draws
    // nothing.
    if (points.size() != 2) return;
    DrawSymmetryLine(image, points[0].x, points[0].y, points[1].x, points[1].y, GetSymmetryLineAlpha());
}

void CDovidViewAux::DrawSymmetryCross(CImage32* image, const CVector2<double>& p)
{
    // The arm is divided by the zoom because the line is drawn from canvas coordinates: the cross
    // then keeps about the same size on screen. If MagD left its argument as it is, zoom 2 would
    // give h = 6 canvas pixels, which is 12 client pixels. The test is written as !(zoom > 0) so
    // that NaN is refused along with zero.
    const double zoom = view->Info()->Zoom();
    if (!(zoom > 0)) return;
    const int h = int(MagD(12.0 / zoom));
    DrawSymmetryLine(image, p.x - h, p.y, p.x + h, p.y);
    DrawSymmetryLine(image, p.x, p.y - h, p.x, p.y + h);
}

void CDovidViewAux::DrawSymmetry(CImage32* image, const NRECT& /*r*/, const CDovidBrushSymmetry& s)
{
    const TCall call(this, "DrawSymmetry");
    const CDovidEngine* e = view->Core();
    if (e == nullptr || image == nullptr) return;
    const CDovidLayer* layer = e->ActiveLayer();
    const CDovidTool* tool = e->Tool();
    if (layer == nullptr || tool == nullptr || s.TypeNone()) return;
    // The ruler shows only for a tool that can use it, and for brush symmetry the answer depends
    // on whether the active layer is a pen layer.
    if (!tool->TypeBrushSymmetry(layer->IsPen()) && !tool->TypeShapeSymmetry()) return;
    const CDovidControl* control = e->Control();
    const bool editing = control != nullptr && control->brushSymmSetting;
    const double W = e->Width(), H = e->Height();
    const double cx = W / 2, cy = H / 2;
    const CVector2<double> o = s.CenterOfs();
    const int alpha = GetSymmetryLineAlpha();

    if (s.TypeLine()) {
        // A setting point with both coordinates zero gets no cross.
        if (editing && (control->brushSymmSettingPoint.x != 0 || control->brushSymmSettingPoint.y != 0))
            DrawSymmetryCross(image, control->brushSymmSettingPoint);
        if (s.LineTypeCenterX()) {
            int a = alpha;
            if (editing) {
                // The guide goes first, so that the axis is painted over it where the two meet.
                DrawSymmetryLine(image, cx, 0, cx, H, kFaintAlpha);
                if (o.x == 0) a = kCentredAlpha;
            }
            // The offset is measured from the canvas centre: at W = 800 an o.x of 50 puts the axis
            // at x = 450.
            DrawSymmetryLine(image, cx + o.x, 0, cx + o.x, H, a);
        } else if (s.LineTypeCenterY()) {
            int a = alpha;
            if (editing) {
                DrawSymmetryLine(image, 0, cy, W, cy, kFaintAlpha);
                if (o.y == 0) a = kCentredAlpha;
            }
            DrawSymmetryLine(image, 0, cy + o.y, W, cy + o.y, a);
        } else if (s.LineTypeFree()) {
            if (editing && control->brushSymmPoints.size() == 2)
                DrawSymmetryCross(image, control->brushSymmPoints[0]);
            // A free axis has no ends of its own, so it goes through the CLine overload, which
            // cuts it to the canvas.
            DrawSymmetryLine(image, s.LineAxis());
        }
    } else if (s.TypeRotate()) {
        int a = alpha;
        if (editing) {
            DrawSymmetryLine(image, cx, 0, cx, H, kFaintAlpha);
            DrawSymmetryLine(image, 0, cy, W, cy, kFaintAlpha);
            if (o.x == 0 && o.y == 0) a = kCentredAlpha;
        }
        const int n = s.RotateNum();
        // W + H is never less than the canvas diagonal, so from a centre inside the canvas every
        // ray reaches the edge whatever its angle.
        const double px = cx + o.x, py = cy + o.y, len = W + H;
        // The first ray points up the canvas, the others follow clockwise.
        for (int k = 0; k < n; ++k) {
            // Canvas y grows downwards, hence the minus before the cosine. With n = 4, k = 1 gives
            // a quarter turn: sin = 1 and cos = 0, a ray to the right. The loop does not run for n
            // below 1, so n never divides as zero.
            const double t = 2 * std::numbers::pi * k / n;
            DrawSymmetryLine(image, px, py, px + len * std::sin(t), py - len * std::cos(t), a);
        }
    } else if (s.TypeTile()) {
        const int nx = s.TileNumX(), ny = s.TileNumY();
        // Both counts are divisors below.
        if (nx < 1 || ny < 1) return;
        // Cells are kept as fractions, so lines do not drift when the canvas does not divide
        // evenly: 1000 / 3 puts them at 0, 333.3 and 666.7.
        const double w = W / nx, h = H / ny;
        // The far canvas edges get no line.
        if (!s.HalfDrop()) {
            for (int k = 0; k < ny; ++k)
                DrawSymmetryLine(image, 0, k * h, W, k * h, alpha);
            for (int k = 0; k < nx; ++k)
                DrawSymmetryLine(image, k * w, 0, k * w, H, alpha);
        } else {
            for (int k = 0; k < nx; ++k)
                DrawSymmetryLine(image, k * w, 0, k * w, H, alpha);
            // In a half-drop tiling the horizontal lines are cut into one piece per column, as
            // every odd column sits half a cell lower. With H = 600 and ny = 3, even columns have
            // lines at 0, 200 and 400, odd ones at 100, 300 and 500.
            for (int j = 0; j < ny; ++j) {
                for (int l = 0; l < nx; ++l) {
                    const double y = j * h + (l % 2 == 1 ? h / 2 : 0);
                    DrawSymmetryLine(image, l * w, y, (l + 1) * w, y, alpha);
                }
            }
        }
    }
}

void CDovidViewAux::DrawFillLassoExcludes(CImage32* image)
{
    const TCall call(this, "DrawFillLassoExcludes");
    const CDovidEngine* e = view->Core();
    const CDovidControl* control = e != nullptr ? e->Control() : nullptr;
    // A missing engine has already made control null, so this one test covers both.
    if (image == nullptr || control == nullptr || !control->fillLassoExclude) return;
    const std::vector<CVector2<double>> taps = e->LassoExcludes();
    if (taps.empty() || image->Width() <= 0 || image->Height() <= 0) return;
    const double a = MagD(8), b = MagD(2.5), c = MagD(1.25);
    // Half the arm's extent, half the red stroke, the white rim and a pixel for the soft edge: no
    // pixel outside this box can be touched. Were MagD to return its arguments, it would be 8 +
    // 2.5 + 1.25 + 1 = 12.75.
    const double reach = a + b + c + 1;
    CImageLockPixelGuard<CImage32> lock(image);
    for (const CVector2<double>& tap : taps) {
        double tx = 0, ty = 0;
        view->ImageToClient(tap.x, tap.y, tx, ty);
        // The conversion of NaN or infinity to int below would be undefined.
        if (!std::isfinite(tx) || !std::isfinite(ty)) continue;
        // The box around the tap, clamped to the image (a tap far outside leaves it empty).
        const double left = std::max(std::floor(tx - reach), 0.0);
        const double top = std::max(std::floor(ty - reach), 0.0);
        const double right = std::min(std::ceil(tx + reach), double(image->Width() - 1));
        const double bottom = std::min(std::ceil(ty + reach), double(image->Height() - 1));
        // The bounds stay in double up to this test. Past it they lie between 0 and the last
        // column or row, so the int conversions cannot overflow even for a tap very far away.
        if (left > right || top > bottom) continue;
        for (int y = int(top); y <= int(bottom); ++y) {
            for (int x = int(left); x <= int(right); ++x) {
                // The distance to the nearer of the two diagonals, which makes the shape an X with
                // round ends.
                const double d = std::min(SegmentDistance(x, y, tx - a, ty - a, tx + a, ty + a),
                                          SegmentDistance(x, y, tx - a, ty + a, tx + a, ty - a));
                // Coverage falls from 1 to 0 over one pixel around the shape's border, which
                // smooths it. The red core below does the same with b alone: at b = 2.5, d = 2 is
                // solid, d = 2.75 gives 0.25 and alpha 64, and d = 3 gives nothing. White must
                // come first, since the core is blended over it and leaves only the rim showing.
                const double outline = std::clamp(b + c + 0.5 - d, 0.0, 1.0);
                if (outline > 0) image->PixelSetDA(x, y, kWhite, uint8_t(int(outline * 255 + 0.5)));
                const double core = std::clamp(b + 0.5 - d, 0.0, 1.0);
                if (core > 0) image->PixelSetDA(x, y, kExcludeRed, uint8_t(int(core * 255 + 0.5)));
            }
        }
    }
}

void CDovidViewAux::DrawOverlayButton(CImage32* image)
{
    const TCall call(this, "DrawOverlayButton");
    if (image == nullptr) return;
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.opacity = 255;
    // Button positions are already pixels of this image and are not converted. Buttons are drawn
    // in list order, so a later one covers an earlier one.
    for (const CDovidViewOverlayButton& button : overlayButtons->items)
        if (button.visible) image->Blt(&info, button.rect.x, button.rect.y, &button.image);
}

void CDovidViewAux::DrawFragment(CImage32* image, const CDovidBrush* brush)
{
    const TCall call(this, "DrawFragment");
    if (image == nullptr || brush == nullptr) return;
    // Fragments sit in layer pixels; the view wants canvas ones.
    for (const CDovidBrushFragment& f : brush->FragList(0)) {
        double x = 0, y = 0;
        view->ImageToClient(f.x + brush->LayerOfsX(), f.y + brush->LayerOfsY(), x, y);
        // Truncation puts the disc's centre on a whole pixel, so that discs do not differ in their
        // smoothing.
        DrawAnchorCircleClient(image, std::trunc(x), std::trunc(y), kMarkOuter, TBpp32::FromWord(0xFFF0F0F0u),
                               1.2);
    }
}

void CDovidViewAux::DrawStroke(CImage32* image, const CBrushStroke* stroke)
{
    const TCall call(this, "DrawStroke");
    if (image == nullptr || stroke == nullptr) return;
    for (const CStrokePoint& p : stroke->stroke.Data()) {
        double x = 0, y = 0;
        // Unlike fragments, samples get no layer offset: they are taken as canvas points.
        view->ImageToClient(p.x, p.y, x, y);
        DrawAnchorCircleClient(image, std::trunc(x), std::trunc(y), kMarkOuter, TBpp32::FromWord(0xFFFF0000u),
                               1.5);
    }
}

void CDovidViewAux::DrawTouch(CImage32* image, const std::vector<CVector2<double>>& points)
{
    if (image == nullptr) return;
    for (const CVector2<double>& p : points) {
        double x = 0, y = 0;
        // Touch points are also expected in canvas coordinates, not in client ones.
        view->ImageToClient(p.x, p.y, x, y);
        DrawAnchorCircleClient(image, std::trunc(x), std::trunc(y), kMarkOuter, TBpp32::FromWord(0xFF00FF00u),
                               1.5);
    }
}

} // namespace vesk
