/*
 * Builds wide strings that describe the pointer, the running gesture and the colours under it,
 * from what a CDovidEvent exposes: tool, mouse, control, engine and view. The caption functions do
 * not call one another and keep no result between calls, so their order does not matter. Each
 * tests for the objects it may lack and returns an empty string when they are absent or its
 * gesture is not running. Positions stay doubles until the helpers at the top turn them into
 * pinned ints, and image reads then subtract the layer's or the mask's own offset from the canvas
 * pixel.
 */
#include "engine/input/caption.h"

#include "engine/base/dovid.h"
#include "engine/base/strings.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/core/string_convert.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace vesk {

namespace {

// A coordinate as a whole number; values beyond the int range (and NaN) are pinned, never undefined.
int ToInt(double v)
{
    // The negated comparison is what catches NaN: any comparison with NaN is false, so it leaves
    // here as INT_MIN and does not reach the cast, which would be undefined for it.
    if (!(v > double(INT_MIN))) return INT_MIN;
    if (!(v < double(INT_MAX))) return INT_MAX;
    // The cast truncates towards zero, so -0.5 becomes 0; callers that want the pixel under a
    // point go through Floor, which gives -1.
    return int(v);
}

std::wstring N(int v)
{
    return IntToStringN(v);
}

// Floor, as the pixel under a point.
int Floor(double v)
{
    return ToInt(std::floor(v));
}

// The shape-snapped pointer, where the fill and selection tools read the pointer.
CVector2<double> SnapPointer(const CDovidEvent* e)
{
    return e->Mouse()->currentSnapImage;
}

// The 16-bit mask averaged over the (2r + 1)^2 square; pixels outside the mask count as 0.
TBpp16 MaskAverage(const CImageTile16& mask, int x, int y, int r)
{
    if (r <= 0) return mask.PixelGet(x, y);
    CBpp16Sum sum;
    // The loop runs in 64 bits because a pinned coordinate can lie at the end of the int range,
    // where adding or subtracting r would overflow an int.
    for (int64_t i = int64_t(y) - r; i <= int64_t(y) + r; ++i) {
        for (int64_t j = int64_t(x) - r; j <= int64_t(x) + r; ++j) {
            const bool inside = i >= 0 && i < mask.height && j >= 0 && j < mask.width;
            const TBpp16 v = inside ? mask.PixelGet(int(j), int(i)) : TBpp16(0);
            // Outside pixels are added as zeros, not skipped, so the average drops towards the
            // border: at a corner of a fully set mask with r = 1, four of nine samples are inside
            // and the result is about 29127 of 65535.
            sum.Add(&v);
        }
    }
    return sum.Average();
}

// The layer part of the colour line, by the layer's depth; empty for kinds without one.
std::wstring LayerColour(const CDovidLayer* layer, int x, int y, int r)
{
    const std::wstring& name = layer->Name();
    if (layer->Type64()) {
        const TBpp64 c = layer->Img64().PixelGetAverage(x, y, r);
        // The first group is the 8-bit view of each 16-bit channel and the second the raw value:
        // 32768 shows as 128 and then as 32768.
        return L" RGB/A [ " + N(c.r >> 8) + L", " + N(c.g >> 8) + L", " + N(c.b >> 8) + L" / " + N(c.a >> 8) +
               L" ] = [ " + N(c.r) + L", " + N(c.g) + L", " + N(c.b) + L" / " + N(c.a) + L" ]";
    }
    if (layer->Type32()) {
        const TBpp32 c = layer->Img32().PixelGetAverage(x, y, r);
        return L"   " + name + L" RGB/A [ " + N(c.r) + L", " + N(c.g) + L", " + N(c.b) + L" / " + N(c.a) +
               L" ]";
    }
    if (layer->Is8Bpp()) {
        const int v = layer->Img8().PixelGetAverage(x, y, r);
        // The percentage is cut, not rounded: 128 gives 12800 / 255 = 50.
        return L"   " + name + L" [ " + N(v) + L" , " + N(v * 100 / 255) + L"% ]";
    }
    if (layer->Is1Bpp()) {
        const bool on = layer->Img1().PixelGetAverage(x, y, r).v != 0;
        return L"   " + name + (on ? L" [1]" : L" [0]");
    }
    return {};
}

// The liquify displacement at a layer pixel, in pixels; false outside the map or where it is zero.
bool LiquifyAt(const CDovidEngine* engine, int x, int y, double& dx, double& dy)
{
    const CDovidBrushDensity* density = engine->Density();
    if (!density) return false;
    const CImageTile64& map = density->liqA;
    if (x < 0 || y < 0 || x >= map.width || y >= map.height) return false;
    const TBpp64 p = map.PixelGet(x, y);
    int32_t fx = 0, fy = 0;
    // The map's 8-byte pixel is not a colour here: it holds two signed 32-bit fixed-point numbers
    // with 16 fractional bits, x first, so a stored 98304 means 1.5 pixels. Copying through bytes
    // reinterprets them without breaking the aliasing rules.
    unsigned char bytes[8];
    std::memcpy(bytes, &p, 8);
    std::memcpy(&fx, bytes, 4);
    std::memcpy(&fy, bytes + 4, 4);
    if (fx == 0 && fy == 0) return false;
    dx = fx / 65536.0;
    dy = fy / 65536.0;
    return true;
}

} // namespace

std::wstring CDovidCaption::Coord(const CDovidEvent* e)
{
    const CDovidTool* tool = e->Tool();
    if (!tool) return {};
    int x = 0, y = 0;
    if (tool->TypeBrush() || tool->IsBrushDot()) {
        const CVector2<double> p = e->Mouse()->CurrentImage();
        x = Floor(p.x);
        y = Floor(p.y);
    } else if (tool->IsFill() || tool->IsSelect()) {
        // Half a pixel or more moves away from zero.
        const CVector2<double> p = SnapPointer(e);
        x = ToInt(std::round(p.x));
        y = ToInt(std::round(p.y));
    } else {
        const CVector2<double> p = SnapPointer(e);
        // Other tools name the pixel that contains the point, so 2.7 gives 2 here where the fill
        // and selection branch gives 3.
        x = Floor(p.x);
        y = Floor(p.y);
    }
    return L"( " + N(x) + L", " + N(y) + L" )";
}

// The first matching gesture wins: a layer move, then a floating transform, then a selection move.
// With none of them the caption is empty, which differs from a move by zero.
std::wstring CDovidCaption::Offset(const CDovidEvent* e)
{
    const CDovidEngine* engine = e->Core();
    const CDovidEventMouse* mouse = e->Mouse();
    const CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    const CDovidViewFloating* floating = e->View() ? e->View()->Floating() : nullptr;
    int dx = 0, dy = 0;
    if (mouse->LayerMovingFlag() && layer) {
        dx = layer->MovingX_Int();
        dy = layer->MovingY_Int();
    } else if (floating && floating->TransformMode()) {
        dx = ToInt(floating->TransformOfsX_Align());
        dy = ToInt(floating->TransformOfsY_Align());
    } else if (mouse->SelectMoving()) {
        const CVector2<double> p = mouse->CurrentImage(), q = mouse->PressImage();
        // Adding 0.5 before the floor rounds the distance to the nearest pixel, with halves going
        // up: 2.5 gives 3 and -2.5 gives -2.
        dx = Floor(p.x + 0.5 - q.x);
        dy = Floor(p.y + 0.5 - q.y);
    } else {
        return {};
    }
    return L"-> ( " + N(dx) + L", " + N(dy) + L" )";
}

std::wstring CDovidCaption::Rect(const CDovidEvent* e)
{
    const CDovidTool* tool = e->Tool();
    const CDovidControl* c = e->Control();
    const CDovidEngine* engine = e->Core();
    if (!tool || !c || !engine) return {};
    const bool select = tool->IsSelect();
    // The fill options count for selection tools too, while the select options count only for
    // them.
    const bool aspect = c->fillAspect || (select && c->selectAspect);
    const bool centre = c->fillCenter || (select && c->selectCenter);
    const CVector2<double> p = SnapPointer(e), a = e->Mouse()->PressSnapImage();
    double dx = p.x - a.x, dy = p.y - a.y;
    if (aspect || centre) {
        if (aspect) CDovid::FixAspect(dx, dy);
        // In centre mode the press point is the middle of the shape, so the drag covers half of
        // each side. Doubling comes before truncation and keeps the fraction: a drag of 30.6
        // reports 61, not 60.
        if (centre) {
            dx *= 2;
            dy *= 2;
        }
        return L" ( " + N(std::abs(ToInt(dx))) + L", " + N(std::abs(ToInt(dy))) + L" )";
    }
    // The size is truncated from the real distance, not taken from the printed corners: from 10.6
    // to 20.4 the corners read 10 and 20 but the width reads 9.
    const int w = std::abs(ToInt(dx)), h = std::abs(ToInt(dy));
    const int dpi = engine->Dpi();
    return L" ( " + N(ToInt(a.x)) + L", " + N(ToInt(a.y)) + L" ) - ( " + N(ToInt(p.x)) + L", " +
           N(ToInt(p.y)) + L" )" + L" = " + L"( " + N(w) + L", " + N(h) + L" ) px = " + L"( " +
           DoubleToStringN(Pixel2Cm(w, dpi), 2) + L", " + DoubleToStringN(Pixel2Cm(h, dpi), 2) + L" ) cm ";
}

std::wstring CDovidCaption::Ruler(const CDovidEvent*)
{
    return {};
}

std::wstring CDovidCaption::Color(const CDovidEvent* e)
{
    const CDovidEngine* engine = e->Core();
    const CDovidControl* c = e->Control();
    if (!engine || !c) return {};
    const int r = c->spoitRadius;
    const CVector2<double> p = e->Mouse()->CurrentImage();
    const int x = Floor(p.x), y = Floor(p.y);
    std::wstring s;
    // The star marks that the layer and mask values below are averages over a square of this
    // radius.
    if (r > 0) s += L"* ";
    const TBpp32 canvas = e->SpoitColorCanvas(x, y);
    s += L"RGB [ " + N(canvas.r) + L", " + N(canvas.g) + L", " + N(canvas.b) + L" ]";
    if (const CDovidLayer* layer = engine->ActiveLayer()) {
        // The subtraction is done in double because x and y may be pinned to the int limits, where
        // an int subtraction could overflow.
        const int lx = ToInt(double(x) - layer->OfsX()), ly = ToInt(double(y) - layer->OfsY());
        s += LayerColour(layer, lx, ly, r);
        if (const CDovidLayerMask* mask = layer->Mask()) {
            // The mask has its own offset, so its pixel is worked out separately from the layer's.
            const int m =
                MaskAverage(mask->img, ToInt(double(x) - mask->OfsX()), ToInt(double(y) - mask->OfsY()), r);
            // A 16-bit value of 32768 shows as 128 and 50%.
            s += L"    Mask: [ " + N(m / 256) + L" , " + N(int(int64_t(m) * 100 / 65535)) + L"% ]";
        }
    }
    if (c->spoitSource == 0)
        s += L"  " + S(kStrHintLayerColor);
    else if (c->spoitSource == 1)
        s += L"  " + S(kStrHintCanvasColor);
    if (const CDovidLayer* layer = engine->ActiveLayer()) {
        double dx = 0, dy = 0;
        if (LiquifyAt(engine, ToInt(double(x) - layer->OfsX()), ToInt(double(y) - layer->OfsY()), dx, dy))
            s += L" Liq( " + DoubleToStringN(dx, 4) + L", " + DoubleToStringN(dy, 4) + L" )";
    }
    return s;
}

// The tests run from general to specific and most assign, so a later match replaces the earlier
// hint; the order is the priority. Only the zoom hint is appended to what stands before it.
std::wstring CDovidCaption::Default(const CDovidEvent* e)
{
    const CDovidEngine* engine = e->Core();
    const CDovidTool* tool = e->Tool();
    const CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    if (!layer || !tool) return {};
    const CDovidControl* c = e->Control();
    const CBrushInfo* brush = c ? c->BrushInfo() : nullptr;
    std::wstring s;
    if (tool->IsBrushPen()) {
        static const TDovidString kDrawable[] = {kStrHintBrush, kStrHintLayerHidden, kStrHintLayerLocked,
                                                 kStrHintLayerBusy, kStrHintBrushIncompatible};
        // The drawable type indexes the table directly, so the table's order must follow that
        // numbering; a value outside it leaves the hint empty.
        const int t = e->Brush()->DrawableType();
        if (t >= 0 && t < int(std::size(kDrawable))) s = S(kDrawable[t]);
        if (brush && brush->TypeEdge()) s = S(brush->CanKeepEdge() ? kStrHintEdgeKeep : kStrHintEdge);
    }
    if (tool->IsSelect() && !tool->IsSelectPen())
        s = S(CDovid::SelectSubAlt() ? kStrHintSelectAlt : kStrHintSelectCtrl);
    if (tool->IsPathLayerSelect()) s = S(kStrHintLayerSelect);
    const CDovidKeyState* keys = e->KeyState();
    const bool zoomIn = keys->OnZoomIn(), zoomOut = keys->OnZoomOut();
    if (zoomIn || zoomOut) {
        const CDovidSystem* system = e->System();
        const int dir = system ? system->zoomDir : 0;
        // With both zoom keys reported, zooming out wins. Without a system object the direction
        // counts as 0, the vertical drag.
        s += S(zoomOut ? kStrHintZoomOut : kStrHintZoomIn);
        s += S(dir == 0 ? kStrHintZoomDragVertical : kStrHintZoomDragHorizontal);
    }
    if (tool->IsDiv()) s = S(kStrHintDivide);
    if (const CDovidAlign* align = e->Align()) {
        // The plain setting case has to stay last in this chain, since it would also match the
        // vanishing point, curve and parallel cases above it.
        if (align->setting && align->BrushFour())
            s = S(kStrHintVanish);
        else if (!align->setting && !align->CurveDragging() && align->BrushCurve())
            s = S(kStrHintCurveVertex);
        else if (align->setting && align->BrushCurve())
            s = align->curve.empty() ? S(kStrHintCurveEllipse) : S(kStrHintRulerPlace);
        else if (align->setting && align->BrushPara())
            s = S(kStrHintRulerPlace) + L" " + S(kStrHintParallel);
        else if (align->setting)
            // A drag that paints nothing needs saying why, and how to paint again.
            s = S(kStrHintRulerPlace);
    }
    if (tool->IsGrad() || tool->IsMove()) s = S(kStrHintStraightMove);
    if (tool->IsBrushPen() && brush && brush->IsProgram() && brush->property.ScriptBaseEnabled(brush->Type()))
        s = S(kStrHintScriptBase);
    if (layer->Locked() && tool->TypeEdit()) s = S(kStrHintLocked);
    const CDovidViewFloating* floating = e->View() ? e->View()->Floating() : nullptr;
    // During a floating transform the hint is dropped whatever was chosen above, so this test must
    // remain the last.
    if (floating && floating->TransformMode()) s.clear();
    return s;
}

} // namespace vesk
