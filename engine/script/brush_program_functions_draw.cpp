// The script functions that draw (pixels, rectangles, ellipses, fills) and read pixels, and the drawing
// primitives behind them.
#include "engine/script/brush_program_functions_internal.h"

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/color/color_convert.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/circle_sample.h"
#include "vesk/raster/dab_fill.h"
#include "vesk/raster/dab_fill_mt.h"
#include "vesk/raster/polygon_fill.h"

#include <limits>
#include <vector>

namespace vesk::brush_script {

namespace {

// Where the primitives of the current mode draw: the layer image (script coordinates) or one of the stroke
// buffers (canvas coordinates).
enum class TTarget { None, Layer64, Layer32, Layer8, Layer1, Colour64, Colour32, Coverage };

// Chooses the image by layer depth and program mode, and answers None when that image is absent.
// On 64- and 32-bit layers mode 0 means the colour buffer, 1 the coverage buffer and 2 the layer
// itself. The primitives switch on the result, so a new target needs a case in each of them.
TTarget TargetOf(const CDovidBrush* e)
{
    const CDovidBrushBuffer& b = e->Buffer();
    const int mode = e->ProgramMode();
    // A mode outside 0 to 2 draws nothing at any depth, the one-bit layer included, which
    // otherwise ignores the mode.
    if (mode < 0 || mode > 2) return TTarget::None;
    switch (e->LayerType()) {
    case kLayer64Bpp:
        if (mode == 2) return b.dest64 ? TTarget::Layer64 : TTarget::None;
        if (mode == 1) return b.density ? TTarget::Coverage : TTarget::None;
        return b.densU64[0] ? TTarget::Colour64 : TTarget::None;
    case kLayer32Bpp:
        if (mode == 2) return b.dest32 ? TTarget::Layer32 : TTarget::None;
        if (mode == 1) return b.density ? TTarget::Coverage : TTarget::None;
        return b.dens32 ? TTarget::Colour32 : TTarget::None;
    case kLayer8Bpp:
        // An 8-bit layer has no colour buffer to choose here, so modes 0 and 2 both draw straight
        // into the layer.
        if (mode == 1) return b.density ? TTarget::Coverage : TTarget::None;
        return b.dest8 ? TTarget::Layer8 : TTarget::None;
    case kLayer1Bpp:
        return b.dest1 ? TTarget::Layer1 : TTarget::None;
    default:
        return TTarget::None;
    }
}

// Tells the two coordinate systems apart. Stroke buffers lie over the canvas and layer images over
// the layer, so this answer decides where the layer offset has to be added.
bool CanvasTarget(TTarget t)
{
    return t == TTarget::Colour64 || t == TTarget::Colour32 || t == TTarget::Coverage;
}

// The offset that takes a script position to the target's pixel grid.
void TargetOffset(const CDovidBrush* e, TTarget t, int& ox, int& oy)
{
    // With the layer at canvas offset (100, 50), script position (3, 4) becomes (103, 54) in a
    // stroke buffer and stays (3, 4) in a layer image.
    ox = CanvasTarget(t) ? e->LayerOfsX() : 0;
    oy = CanvasTarget(t) ? e->LayerOfsY() : 0;
}

// The selection mask at canvas pixel (x, y): 255 without a mask.
uint32_t MaskAt(const CDovidBrush* e, int x, int y)
{
    const CImageTile8* mask = e->Buffer().mask;
    if (!mask) return 255;
    // Beyond the mask's edge counts as unselected, the opposite of having no mask at all, where
    // everything is selected.
    if (x < 0 || y < 0 || x >= mask->width || y >= mask->height) return 0;
    return mask->PixelGet(x, y);
}

// Null when there is no density buffer. Circle, FillShape and the pixel helpers test for a null
// image, so they can take the result directly.
CImageTile8* Coverage(CDovidBrush* e)
{
    return e->Buffer().density ? &e->Buffer().density->dens8 : nullptr;
}

// A work tile of kind I: the engine's when the load made one of the wanted size, else an own sparse one.
template <class I> struct CWorkTile
{
    // The tile to draw into, either borrowed from the engine or owned by `own`. It stays null when
    // the size is not positive or the allocation fails, so test it before use.
    I* tile = nullptr;
    // Empty when the engine's tile is borrowed; otherwise it frees the private tile together with
    // this object.
    std::unique_ptr<I> own;

    CWorkTile(I* engineTile, int w, int h)
    {
        // The size must match exactly, because callers clip to w and h and address the tile with
        // the same coordinates.
        if (engineTile && engineTile->width == w && engineTile->height == h) {
            tile = engineTile;
        } else if (w > 0 && h > 0) {
            bool ok = false;
            own = std::make_unique<I>(w, h, &ok);
            if (ok) tile = own.get();
        }
    }
};

// Where a work tile lies: its pixel (x, y) is canvas pixel (x + canvasX, y + canvasY) and target pixel
// (x + targetX, y + targetY).
struct CWorkPlace
{
    int canvasX = 0, canvasY = 0;
    // Stays zero when work tile and target share a grid, as for layer images. The canvas offset
    // above is still needed then, to find the mask pixel.
    int targetX = 0, targetY = 0;
};

// A shape that needs the whole selection mask at once, or that the eraser takes off an 8- or 1-bit layer,
// goes through a work tile: draw(tile) puts the shape into the empty work tile within rect (work pixels),
// the mask is applied to it with maskKernel (when useMask and the engine has a mask), the result is
// composited onto the target under `composite`, and the tiles the rectangle meets are emptied again so the
// next shape starts from a clear tile. Pixels outside the mask are unselected.
template <class I, class D, class Draw>
void ThroughWork(CDovidBrush* e, I* engineTile, int w, int h, D* target, const NRECT& rect,
                 const CWorkPlace& place, bool useMask, TBltType maskKernel,
                 CBltInfo<typename D::P> composite, Draw draw)
{
    if (!target || rect.width <= 0 || rect.height <= 0) return;
    // Clips the rectangle to the work tile, in 64 bits so that x + width cannot overflow. With w =
    // 100, x = -5 and width = 20 this leaves columns 0 to 14 (x0 = 0, x1 = 15).
    const int x0 = int(std::max<int64_t>(0, rect.x)), y0 = int(std::max<int64_t>(0, rect.y));
    const int x1 = int(std::min<int64_t>(w, int64_t(rect.x) + rect.width));
    const int y1 = int(std::min<int64_t>(h, int64_t(rect.y) + rect.height));
    if (x0 >= x1 || y0 >= y1) return;
    // Made after the tests for an empty area, so a shape that lies wholly outside costs no
    // allocation.
    CWorkTile<I> work(engineTile, w, h);
    if (!work.tile) return;
    // The callback is not told the clipped area. It must stay within rect, since nothing beyond
    // that is masked, composited or emptied, and leftovers in the engine's tile would show up in a
    // later shape.
    draw(work.tile);
    // A second set of bounds for compositing, which the mask may shrink. The first set is kept as
    // it is, because emptying must cover everything that was drawn.
    int64_t cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    const CImageTile8* mask = useMask ? e->Buffer().mask : nullptr;
    if (mask) {
        CBltInfo<typename I::P> apply(maskKernel);
        // The mask lies over the canvas, so its source position is the work position plus the
        // canvas offset.
        I::Blt(&apply, work.tile, x0, y0, mask, x0 + place.canvasX, y0 + place.canvasY, x1 - x0, y1 - y0);
        // Cuts away work pixels that have no mask pixel beneath them, since applying the mask
        // cannot reach those. With canvasX = -10 the first usable column is 10; with canvasX = 30
        // and a mask 200 wide the columns end before 170.
        cx0 = std::max<int64_t>(cx0, -int64_t(place.canvasX));
        cy0 = std::max<int64_t>(cy0, -int64_t(place.canvasY));
        cx1 = std::min<int64_t>(cx1, int64_t(mask->width) - place.canvasX);
        cy1 = std::min<int64_t>(cy1, int64_t(mask->height) - place.canvasY);
    }
    if (cx0 < cx1 && cy0 < cy1)
        D::Blt(&composite, target, int(cx0) + place.targetX, int(cy0) + place.targetY, work.tile, int(cx0),
               int(cy0), int(cx1 - cx0), int(cy1 - cy0));
    // A private tile is dropped with `work`, so only the engine's tile needs emptying for its next
    // use.
    if (work.tile == engineTile) {
        constexpr int T = I::kTile;
        // The end bounds are exclusive, hence the - 1 before dividing. If T were 128, rows 100 to
        // 256 would give tile rows 0 to 2, while an end bound of 256 would stop at tile row 1.
        // Whole tiles are freed, which is fine as nothing outlives a shape in the work tile.
        for (int r = y0 / T; r <= (y1 - 1) / T; ++r)
            for (int c = x0 / T; c <= (x1 - 1) / T; ++c)
                work.tile->FreeTile(c, r);
    }
}

// Whether a rectangle or polygon on target t goes through a work tile: with a selection mask, and on 8-
// and 1-bit layers also with the temporary eraser.
bool UsesWork(const CDovidBrush* e, TTarget t)
{
    // Tested before the mask, so that a missing target does not take the work-tile path just
    // because a selection exists.
    if (t == TTarget::None) return false;
    if (e->Buffer().mask) return true;
    // The direct 8- and 1-bit fills write the value taken from the colour and do not look at the
    // eraser, so erasing shapes have to be diverted here. ProgCircle does not ask this function;
    // it handles mask and eraser itself.
    return (t == TTarget::Layer8 || t == TTarget::Layer1) && e->TmpEraser();
}

// Runs the work-tile path of target t for a shape within rect (script coordinates). draw(tile, dx, dy)
// puts the shape into the work tile moved by (dx, dy): value 255 at the alpha on 8-bit and coverage work
// tiles, the set bit on 1-bit ones, the colour at the alpha on colour ones.
template <class Draw>
void ShapeThroughWork(CDovidBrush* e, TTarget t, const NRECT& rect, TBpp32 colour, Draw draw)
{
    CDovidBrushBuffer& b = e->Buffer();
    CDovidBrushProgramParam& p = e->ProgramParam();
    // Colour and layer work tiles lie in script coordinates, the coverage one over the canvas.
    CWorkPlace place;
    place.canvasX = e->LayerOfsX();
    place.canvasY = e->LayerOfsY();
    // The work tile is in script coordinates and the stroke buffer in canvas coordinates, so the
    // result moves by the layer offset on the way. For a layer image the shift stays zero.
    if (CanvasTarget(t)) {
        place.targetX = place.canvasX;
        place.targetY = place.canvasY;
    }
    const bool erase = e->TmpEraser();
    const int w = e->DestWidth(), h = e->DestHeight(); // the layer's size
    switch (t) {
    case TTarget::Layer64:
    case TTarget::Colour64: {
        CImageTile64* target = t == TTarget::Layer64 ? b.dest64 : b.densU64[0];
        // The callback has already put colour and alpha into the work pixels, so the mask can thin
        // the finished shape before it is blended onto the target in one step.
        ThroughWork(e, p.work64.get(), w, h, target, rect, place, true, kBltSubAlpha_I,
                    CBltInfo<TBpp64>(kBltNormalDA), [&](CImageTile64* tile) { draw(tile, 0, 0); });
        break;
    }
    case TTarget::Layer32:
    case TTarget::Colour32: {
        CImageTile32* target = t == TTarget::Layer32 ? b.dest32 : b.dens32;
        ThroughWork(e, p.work32.get(), w, h, target, rect, place, true, kBltSubAlpha_I,
                    CBltInfo<TBpp32>(kBltNormalDA), [&](CImageTile32* tile) { draw(tile, 0, 0); });
        break;
    }
    case TTarget::Layer8: {
        // The work tile holds just the strength of the shape, and the value to paint comes from
        // composite.color. With the eraser that strength is subtracted from the layer instead.
        CBltInfo<TBpp8> composite(erase ? kBltSub : kBltNormal);
        composite.color = TBpp8(uint8_t(CBrushInfo::Color8(colour)));
        ThroughWork(e, p.work8.get(), w, h, b.dest8, rect, place, true, kBltSub_I, composite,
                    [&](CImageTile8* tile) { draw(tile, 0, 0); });
        break;
    }
    case TTarget::Layer1: {
        // The work tile carries set bits in either case, and the kernel decides what they do. A
        // colour for which Color1 does not give 1 removes bits just as the eraser does.
        const bool set = !erase && CBrushInfo::Color1(colour) == 1;
        ThroughWork(e, p.work1.get(), w, h, b.dest1, rect, place, true, kBltSub_I,
                    CBltInfo<TBpp1>(set ? kBltOr : kBltSub), [&](CImageTile1* tile) { draw(tile, 0, 0); });
        break;
    }
    case TTarget::Coverage: {
        CImageTile8* coverage = Coverage(e);
        // The size is read from this image below, so a null must stop here and not in ThroughWork.
        if (!coverage) break;
        const CWorkPlace canvas; // the coverage work tile and buffer both lie over the canvas
        // The rectangle and the callback's shift must move by the same amount. With a layer offset
        // of (100, 50) a shape at (3, 4) is drawn at (103, 54), and the area masked and composited
        // has to start there too.
        const NRECT r(rect.x + place.canvasX, rect.y + place.canvasY, rect.width, rect.height);
        ThroughWork(e, p.workCoverage.get(), coverage->width, coverage->height, coverage, r, canvas, true,
                    kBltSub_I, CBltInfo<TBpp8>(kBltAbove),
                    [&](CImageTile8* tile) { draw(tile, place.canvasX, place.canvasY); });
        break;
    }
    case TTarget::None:
        break;
    }
}

// Side of the sub-pixel grid for a disc. Small discs are mostly edge and get a finer grid: radius
// 1.5 gives 9, exactly 2 gives 7, 4.9 gives 5, and 5 or more gives 4.
int SubPixelGrid(double radius)
{
    return radius < 2 ? 9 : radius < 3 ? 7 : radius < 5 ? 5 : 4;
}

// Settings common to the circles of the 8-, 32- and 64-bit images; the one-bit case in ProgCircle
// fills in its own. The hardness counts only when hardEdge is false, and is then limited to 0 to
// 1.
template <class P>
void SetCircle(CCircleInfo<P>& c, const CDovidBrush* e, double radius, P colour,
               typename TPixelTraits<P>::TOpacity alpha, bool hardEdge, double hardness)
{
    c.color = colour;
    c.alpha = alpha;
    c.antiAlias = e->ProgramParam().antiAlias;
    c.oversample = SubPixelGrid(radius);
    c.blendDA = true;
    if (!hardEdge) {
        c.airbrush = true;
        c.airbrushPower = std::clamp(hardness, 0.0, 1.0);
    }
}

// Fills one disc with the selection mask applied during the fill, so circles need no work tile for
// a mask. (maskX, maskY) leads from an image pixel to its mask pixel: zero for stroke buffers, the
// layer offset for layer images.
template <class I, class P>
void Circle(I* image, const CDovidBrush* e, double x, double y, double radius, P colour,
            typename TPixelTraits<P>::TOpacity alpha, bool hardEdge, double hardness, bool maxBlend,
            bool blendDA, int maskX, int maskY)
{
    if (!image) return;
    CCircleInfo<P> c;
    SetCircle(c, e, radius, colour, alpha, hardEdge, hardness);
    // These two must follow SetCircle, which presets blendDA to true; the coverage and 8-bit
    // circles need it false.
    c.maxBlend = maxBlend;
    c.blendDA = blendDA;
    CMaskTexture<CImageTile8> m;
    m.tile = e->Buffer().mask;
    m.x = maskX;
    m.y = maskY;
    // The tile-by-tile fill (the pen's) where the depth has one; the same pixels either way.
    if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp64>)
        FillCircleTiled_MT(&c, image, CCirclePos{x, y, radius}, m);
    else
        FillCircleTiled(&c, image, CCirclePos{x, y, radius}, m);
}

// A polygon fill of image with the given rule (1 non-zero winding, 0 even-odd), unmasked; one-bit images
// are never anti-aliased.
template <class I, class P, class TList>
void FillShape(I* image, const CDovidBrush* e, const TList& shape, P colour,
               typename TPixelTraits<P>::TOpacity alpha, int rule, bool keepLarger)
{
    if (!image) return;
    CPolygonInfo info(std::is_same_v<P, TBpp1> ? false : e->ProgramParam().antiAlias);
    info.rule = rule;
    info.keepLarger = keepLarger ? 1 : 0;
    // The two list types go to different fill functions, so the choice must be made at compile
    // time; a plain if would have to compile both calls for each type.
    if constexpr (std::is_same_v<TList, std::vector<CVector2<double>>>)
        FillPolygonTile(&info, image, shape, colour, alpha);
    else
        FillPolygonsTile(&info, image, shape, colour, alpha);
}

// Points moved by (dx, dy).
template <class TList> TList Moved(const TList& lists, int dx, int dy)
{
    // Works on a copy, because the caller's points may be the script's pending polygon and must
    // keep their script coordinates.
    TList moved = lists;
    if (dx == 0 && dy == 0) return moved;
    auto move = [dx, dy](std::vector<CVector2<double>>& list) {
        for (CVector2<double>& p : list) {
            p.x += dx;
            p.y += dy;
        }
    };
    if constexpr (std::is_same_v<TList, std::vector<CVector2<double>>>)
        move(moved);
    else
        for (auto& list : moved)
            move(list);
    return moved;
}

// Bounding rectangle of points (truncated), grown by 2 pixels on every side; null for no points.
template <class TList> NRECT PointsRect(const TList& lists)
{
    // The bounds start reversed, lowest at the largest double and highest at its negative, so the
    // first ordinary point replaces all four.
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    bool any = false;
    for (const auto& list : lists)
        for (const CVector2<double>& p : list) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
            any = true;
        }
    // Without this the reversed start values would turn into a huge rectangle.
    if (!any) return NRECT();
    const int ix0 = ClampCoord(x0), iy0 = ClampCoord(y0), ix1 = ClampCoord(x1), iy1 = ClampCoord(y1);
    // Points from 10.7 to 20.2 truncate to 10 and 20, giving x = 8 and width 14, so columns 8 to
    // 21. The margin makes up for the truncation and leaves room for soft edge pixels.
    return NRECT(ix0 - 2, iy0 - 2, ix1 - ix0 + 4, iy1 - iy0 + 4);
}

// Draws polygon lists (script coordinates) into the current target; the rule is non-zero for one list and
// even-odd for several, as ProgPolygon and ProgPolygons ask.
template <class TList> void DrawPolygons(CDovidBrush* e, const TList& lists, TBpp32 colour, uint8_t alpha)
{
    const TTarget t = TargetOf(e);
    const bool single = std::is_same_v<TList, std::vector<CVector2<double>>>;
    // Under even-odd a contour inside another one cuts a hole, while under non-zero winding a
    // single outline that loops twice over an area keeps it filled.
    const int rule = single ? 1 : 0;
    NRECT rect;
    // PointsRect expects a list of lists, so a single outline is wrapped first.
    if constexpr (single)
        rect = PointsRect(std::vector<TList>{lists});
    else
        rect = PointsRect(lists);
    if (UsesWork(e, t)) {
        // Instantiated once for each work tile type. The pixel type then selects what is written,
        // and (dx, dy) is nonzero just for the coverage tile, which lies over the canvas.
        ShapeThroughWork(e, t, rect, colour, [&](auto* tile, int dx, int dy) {
            const TList moved = Moved(lists, dx, dy);
            using P = typename std::remove_pointer_t<decltype(tile)>::P;
            // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 becomes 65535 and 128
            // becomes 32896.
            if constexpr (std::is_same_v<P, TBpp64>)
                FillShape(tile, e, moved, Bpp64(colour), uint16_t(alpha * 257), rule, false);
            else if constexpr (std::is_same_v<P, TBpp32>)
                FillShape(tile, e, moved, colour, alpha, rule, false);
            else if constexpr (std::is_same_v<P, TBpp8>)
                FillShape(tile, e, moved, TBpp8(255), alpha, rule, t == TTarget::Coverage);
            else
                FillShape(tile, e, moved, TBpp1(1), uint8_t(255), rule, false);
        });
        // The rectangle is reported in script coordinates, even when the pixels went into a canvas
        // buffer.
        e->AddLuaRect(rect);
        return;
    }
    int ox = 0, oy = 0;
    TargetOffset(e, t, ox, oy);
    // Direct path, with no mask to apply. The points move to the target's grid, while rect keeps
    // the script coordinates for the report at the end.
    const TList moved = Moved(lists, ox, oy);
    CDovidBrushBuffer& b = e->Buffer();
    switch (t) {
    case TTarget::Layer64:
        FillShape(b.dest64, e, moved, Bpp64(colour), uint16_t(alpha * 257), rule, false);
        break;
    case TTarget::Colour64:
        FillShape(b.densU64[0], e, moved, Bpp64(colour), uint16_t(alpha * 257), rule, false);
        break;
    case TTarget::Layer32:
        FillShape(b.dest32, e, moved, colour, alpha, rule, false);
        break;
    case TTarget::Colour32:
        FillShape(b.dens32, e, moved, colour, alpha, rule, false);
        break;
    case TTarget::Coverage:
        // Coverage stores strength without colour, hence 255 at the alpha. The last argument asks
        // the fill to keep the larger value where shapes overlap.
        FillShape(Coverage(e), e, moved, TBpp8(255), alpha, rule, true);
        break;
    case TTarget::Layer8:
        // No eraser test is needed: UsesWork has already sent erasing shapes on 8- and 1-bit
        // layers down the other path.
        FillShape(b.dest8, e, moved, TBpp8(uint8_t(CBrushInfo::Color8(colour))), alpha, rule, false);
        break;
    case TTarget::Layer1:
        // Alpha is ignored on one-bit layers.
        FillShape(b.dest1, e, moved, TBpp1(uint8_t(CBrushInfo::Color1(colour))), uint8_t(255), rule, false);
        break;
    case TTarget::None:
        break;
    }
    e->AddLuaRect(rect);
}

// Pixel (x, y) of a layer image read as the script sees it.
TBpp32 LayerPixel(const CImageTile64* i64, const CImageTile32* i32, const CImageTile8* i8,
                  const CImageTile1* i1, int x, int y)
{
    // Takes the image by value as a pointer, so a null image counts as outside. The depth is
    // chosen by the first non-null pointer, and the callers pass at most one.
    auto inside = [x, y](const auto* image) {
        return image && x >= 0 && y >= 0 && x < image->width && y < image->height;
    };
    if (i64) {
        if (!inside(i64)) return TBpp32(0, 0, 0, 0);
        const TBpp64 p = i64->PixelGet(x, y);
        // Keeps the high byte of each channel, so 65535 reads as 255 and 32896 as 128.
        return Rgba(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8), uint8_t(p.a >> 8));
    }
    if (i32) return inside(i32) ? i32->PixelGet(x, y) : TBpp32(0, 0, 0, 0);
    if (i8) {
        // Outside the image the value is taken as 0, which the next line turns into opaque white,
        // unlike the transparent result for 32 and 64 bits.
        const uint8_t v = inside(i8) ? uint8_t(i8->PixelGet(x, y)) : 0;
        // The stored value is an amount of black: 0 reads as white, 55 as grey 200 and 255 as
        // black, all fully opaque.
        return TBpp32(uint8_t(255 - v), uint8_t(255 - v), uint8_t(255 - v), 255);
    }
    if (i1) {
        const bool set = inside(i1) && uint8_t(i1->PixelGet(x, y)) != 0;
        return set ? TBpp32(0, 0, 0, 255) : TBpp32(255, 255, 255, 255);
    }
    return TBpp32(0, 0, 0, 0);
}

} // namespace

int bs_pixel_get(lua_State* L)
{
    // The macro brings e, the brush engine, into scope. In the readers below, the second number is
    // the function's argument count and the third the position of the argument, starting at 1.
    VESK_BS_ENGINE(4);
    return PushRGBA(L, TBpp32::FromWord(CDovidBrushProgram::ProgPixelGet(e, Coord(L, 2, 1), Coord(L, 2, 2))));
}

int bs_pixel_get_alpha(lua_State* L)
{
    VESK_BS_ENGINE(1);
    lua_pushinteger(L, CDovidBrushProgram::ProgPixelGetAlpha(e, Coord(L, 2, 1), Coord(L, 2, 2)));
    return 1;
}

// The third argument is a distance from the active layer in the layer order, not an absolute
// index; 0 reads the active layer itself.
int bs_pixel_get_layer(lua_State* L)
{
    VESK_BS_ENGINE(4);
    return PushRGBA(L,
                    CDovidBrushProgram::ProgPixelGetLayer(e, Coord(L, 3, 1), Coord(L, 3, 2), Int(L, 3, 3)));
}

int bs_pixel_set(lua_State* L)
{
    VESK_BS_ENGINE(0);
    CDovidBrushProgram::ProgPixelSet(e, Coord(L, 6, 1), Coord(L, 6, 2), Byte(L, 6, 3), Byte(L, 6, 4),
                                     Byte(L, 6, 5), Byte(L, 6, 6));
    return 0;
}

int bs_rect(lua_State* L)
{
    VESK_BS_ENGINE(0);
    // The script passes x, y, width, height, red, green, blue and alpha. Colour takes three
    // arguments from position 5 on, so the alpha is number 8.
    CDovidBrushProgram::ProgRect(e, Coord(L, 8, 1), Coord(L, 8, 2), Coord(L, 8, 3), Coord(L, 8, 4),
                                 Colour(L, 8, 5), Byte(L, 8, 8));
    return 0;
}

int bs_ellipse(lua_State* L)
{
    VESK_BS_ENGINE(0);
    const double x = Num(L, 9, 1), y = Num(L, 9, 2), w = Num(L, 9, 3), h = Num(L, 9, 4);
    const double angle = Num(L, 9, 5);
    const TBpp32 c = Colour(L, 9, 6);
    const uint8_t a = Byte(L, 9, 9);
    // Turning a circle changes nothing, so the angle can be dropped and the faster disc fill used:
    // w = h = 30 gives radius 15. Beyond 2000 the shape is filled as a polygon. Equal sizes of
    // zero or less also come here, and ProgCircle paints nothing for them.
    if (w == h && w <= 2000) {
        CDovidBrushProgram::ProgCircle(e, x, y, w / 2, c, a, true, 1.0);
        return 0;
    }
    CShape shape;
    shape.Ellipse(x, y, w, h, angle);
    CDovidBrushProgram::ProgPolygon(e, shape.vertex, c, a);
    return 0;
}

// The script gives a diameter and the primitive wants a radius, hence the halving.
int bs_circle_average(lua_State* L)
{
    VESK_BS_ENGINE(4);
    return PushRGBA(L,
                    CDovidBrushProgram::ProgCircleAverage(e, Num(L, 3, 1), Num(L, 3, 2), Num(L, 3, 3) / 2));
}

int bs_circle_average_f(lua_State* L)
{
    VESK_BS_ENGINE(4);
    float r = 0, g = 0, b = 0, a = 0;
    // The byte colour that this call returns is ignored; the script gets the four fractions from 0
    // to 1, which keep the finer steps of a 16-bit layer.
    CDovidBrushProgram::ProgCircleAverageF(e, Num(L, 3, 1), Num(L, 3, 2), Num(L, 3, 3) / 2, r, g, b, a);
    lua_pushnumber(L, r);
    lua_pushnumber(L, g);
    lua_pushnumber(L, b);
    lua_pushnumber(L, a);
    return 4;
}

int bs_rect_average(lua_State*)
{
    return 0;
}

// Fills what the script has gathered in the program parameters: the polygon first, then the bezier
// path on top of it. Each is emptied afterwards, so a second call with no new shape draws nothing.
int bs_fill(lua_State* L)
{
    VESK_BS_ENGINE(0);
    CDovidBrushProgramParam& p = e->ProgramParam();
    const TBpp32 c = Colour(L, 4, 1);
    const uint8_t a = Byte(L, 4, 4);
    if (!p.polygon.empty()) CDovidBrushProgram::ProgPolygon(e, p.polygon, c, a);
    p.polygon.clear();
    if (p.path.Num() > 0) {
        // Several contours go to ProgPolygons, whose even-odd rule lets an inner one cut a hole; a
        // lone contour is filled by the non-zero rule.
        if (p.path.ManyPath()) {
            std::vector<std::vector<CVector2<double>>> lists;
            p.path.ExportVertex(lists);
            CDovidBrushProgram::ProgPolygons(e, lists, c, a);
        } else {
            std::vector<CVector2<double>> list;
            p.path.ExportVertex(list);
            CDovidBrushProgram::ProgPolygon(e, list, c, a);
        }
        p.path.Clear();
    }
    return 0;
}

int bs_reset(lua_State* L)
{
    VESK_BS_ENGINE(0);
    CDovidBrushProgram::ProgReset(e);
    return 0;
}

} // namespace vesk::brush_script

namespace vesk {

using namespace brush_script;

// The drawing primitives.

uint32_t CDovidBrushProgram::ProgPixelGet(CDovidBrush* e, int x, int y)
{
    const CDovidBrushBuffer& b = e->Buffer();
    switch (e->LayerType()) {
    case kLayer64Bpp:
        // A missing image leaves all four pointers null and reads as 0. That differs from a
        // position outside an existing 8- or 1-bit image, which reads as opaque white.
        return LayerPixel(b.dest64, nullptr, nullptr, nullptr, x, y).Word();
    case kLayer32Bpp:
        return LayerPixel(nullptr, b.dest32, nullptr, nullptr, x, y).Word();
    case kLayer8Bpp:
        return LayerPixel(nullptr, nullptr, b.dest8, nullptr, x, y).Word();
    case kLayer1Bpp:
        return LayerPixel(nullptr, nullptr, nullptr, b.dest1, x, y).Word();
    default:
        return 0;
    }
}

// On an 8-bit layer the stored value is itself the alpha, so a pixel of 55 gives 55 here while
// ProgPixelGet shows it as opaque grey 200. A set one-bit pixel gives 255, and outside the image
// the answer is 0.
uint8_t CDovidBrushProgram::ProgPixelGetAlpha(CDovidBrush* e, int x, int y)
{
    const CDovidBrushBuffer& b = e->Buffer();
    auto inside = [x, y](const auto* image) {
        return image && x >= 0 && y >= 0 && x < image->width && y < image->height;
    };
    switch (e->LayerType()) {
    case kLayer64Bpp:
        return inside(b.dest64) ? uint8_t(b.dest64->PixelGet(x, y).a >> 8) : 0;
    case kLayer32Bpp:
        return inside(b.dest32) ? b.dest32->PixelGet(x, y).a : 0;
    case kLayer8Bpp:
        return inside(b.dest8) ? uint8_t(b.dest8->PixelGet(x, y)) : 0;
    case kLayer1Bpp:
        return inside(b.dest1) && uint8_t(b.dest1->PixelGet(x, y)) != 0 ? 255 : 0;
    default:
        return 0;
    }
}

TBpp32 CDovidBrushProgram::ProgPixelGetLayer(CDovidBrush* e, int x, int y, int layerOffset)
{
    const CDovidEngine* doc = e->Buffer().engine;
    const TBpp32 none(0, 0, 0, 0);
    if (!doc) return none;
    const CDovidLayer* active = doc->ActiveLayer();
    if (!active) return none;
    // Summed in 64 bits, so that an extreme offset from the script cannot wrap round to a valid
    // index.
    const int64_t index = int64_t(doc->ActiveIndex()) + layerOffset;
    if (index < 0 || index >= doc->LayerCount()) return none;
    const CDovidLayer* layer = doc->LayerAt(int(index));
    if (!layer) return none;
    // The script counts from the active layer's corner, so the position goes through the canvas to
    // the other layer. With offsets 100 for the active layer and 80 for the other, x = 5 becomes
    // 25.
    const int lx = ClampCoord(double(int64_t(x) + active->OfsX() - layer->OfsX()));
    const int ly = ClampCoord(double(int64_t(y) + active->OfsY() - layer->OfsY()));
    switch (layer->Type()) {
    case kLayer64Bpp:
        return LayerPixel(&layer->Img64(), nullptr, nullptr, nullptr, lx, ly);
    case kLayer32Bpp:
        return LayerPixel(nullptr, &layer->Img32(), nullptr, nullptr, lx, ly);
    case kLayer8Bpp:
        return LayerPixel(nullptr, nullptr, &layer->Img8(), nullptr, lx, ly);
    case kLayer1Bpp:
        return LayerPixel(nullptr, nullptr, nullptr, &layer->Img1(), lx, ly);
    default:
        return none;
    }
}

void CDovidBrushProgram::ProgPixelSet(CDovidBrush* e, int x, int y, int r, int g, int b, int a)
{
    const TTarget t = TargetOf(e);
    x = ClampCoord(x);
    y = ClampCoord(y);
    // The canvas position serves the mask and the stroke buffers, the script position the layer
    // images.
    const int cx = x + e->LayerOfsX(), cy = y + e->LayerOfsY();
    uint32_t alpha = uint32_t(a) & 0xFF;
    bool masked = false;
    if (e->Buffer().mask) {
        const uint32_t m = MaskAt(e, cx, cy);
        const uint32_t am = alpha * m;
        // Divides by 255 without a division: alpha 200 under mask 128 gives 25600, then (25600 +
        // 100 + 1) >> 8 = 100. Full alpha under a full mask stays 255, and a mask of 0 gives 0.
        alpha = (am + ((am + 1) >> 8) + 1) >> 8;
        // A one-bit pixel cannot take a partial alpha, so for it the mask becomes a yes or no,
        // with 128 and above letting the pixel through.
        masked = m < 128;
    }
    // The colour is made opaque because the strength is passed separately as alpha.
    const TBpp32 colour = Rgba(uint8_t(r), uint8_t(g), uint8_t(b), 255);
    CDovidBrushBuffer& buf = e->Buffer();
    auto inside = [](const auto* image, int px, int py) {
        return image && px >= 0 && py >= 0 && px < image->width && py < image->height;
    };
    switch (t) {
    case TTarget::Layer64:
    case TTarget::Colour64: {
        CImageTile64* image = t == TTarget::Layer64 ? buf.dest64 : buf.densU64[0];
        const int px = t == TTarget::Layer64 ? x : cx, py = t == TTarget::Layer64 ? y : cy;
        if (alpha != 0 && inside(image, px, py))
            image->PixelSetDA(px, py, Bpp64(colour), uint16_t(alpha * 257));
        break;
    }
    case TTarget::Layer32:
    case TTarget::Colour32: {
        CImageTile32* image = t == TTarget::Layer32 ? buf.dest32 : buf.dens32;
        const int px = t == TTarget::Layer32 ? x : cx, py = t == TTarget::Layer32 ? y : cy;
        if (alpha != 0 && inside(image, px, py)) image->PixelSetDA(px, py, colour, uint8_t(alpha));
        break;
    }
    case TTarget::Layer8:
        if (alpha != 0 && inside(buf.dest8, x, y)) {
            // The eraser writes 0 outright, and alpha decides only whether it writes. Otherwise
            // the inverted brightness is painted at the alpha, so black gives 255 and white 0.
            if (e->TmpEraser())
                buf.dest8->PixelSet(x, y, TBpp8(0));
            else
                buf.dest8->PixelSet(x, y, TBpp8(uint8_t(255 - int(ARGB2Y(colour)))), uint8_t(alpha));
        }
        break;
    case TTarget::Coverage: {
        CImageTile8* cov = Coverage(e);
        // The larger value wins instead of adding up: 100 over 60 gives 100, and 40 over 60 leaves
        // 60. Script pixels that overlap within a stroke therefore do not darken.
        if (inside(cov, cx, cy) && alpha > uint32_t(uint8_t(cov->PixelGet(cx, cy))))
            cov->PixelSet(cx, cy, TBpp8(uint8_t(alpha)));
        break;
    }
    case TTarget::Layer1:
        if (!masked && inside(buf.dest1, x, y)) {
            // Dark colours set the bit, with a brightness below 128 counting as dark. The alpha
            // argument has no part in it.
            const int bit = e->TmpEraser() ? 0 : (int(ARGB2Y(colour)) < 128 ? 1 : 0);
            buf.dest1->PixelSet(x, y, TBpp1(uint8_t(bit)));
        }
        break;
    case TTarget::None:
        break;
    }
    e->AddLuaRect(x, y);
}

void CDovidBrushProgram::ProgRect(CDovidBrush* e, int x, int y, int w, int h, TBpp32 colour, uint8_t alpha)
{
    const TTarget t = TargetOf(e);
    const NRECT rect(x, y, w, h);
    // Every pixel of the rectangle moved by (dx, dy) inside image.
    auto each = [&](const auto* image, int dx, int dy, auto paint) {
        if (!image || w <= 0 || h <= 0) return;
        // The ends are computed in 64 bits and clipped to the image, so large script sizes neither
        // overflow nor loop beyond the edges. With x = -3, w = 10 and no shift, columns 0 to 6 are
        // painted.
        const int64_t x0 = std::max<int64_t>(0, int64_t(x) + dx), y0 = std::max<int64_t>(0, int64_t(y) + dy);
        const int64_t x1 = std::min<int64_t>(image->width, int64_t(x) + dx + w);
        const int64_t y1 = std::min<int64_t>(image->height, int64_t(y) + dy + h);
        for (int64_t py = y0; py < y1; ++py)
            for (int64_t px = x0; px < x1; ++px)
                paint(int(px), int(py));
    };
    if (UsesWork(e, t)) {
        ShapeThroughWork(e, t, rect, colour, [&](auto* tile, int dx, int dy) {
            using P = typename std::remove_pointer_t<decltype(tile)>::P;
            if constexpr (std::is_same_v<P, TBpp64>) {
                const TBpp64 c = Bpp64(colour);
                each(tile, dx, dy,
                     [&](int px, int py) { tile->PixelSetDA(px, py, c, uint16_t(alpha * 257)); });
            } else if constexpr (std::is_same_v<P, TBpp32>) {
                each(tile, dx, dy, [&](int px, int py) { tile->PixelSetDA(px, py, colour, alpha); });
            } else if constexpr (std::is_same_v<P, TBpp8>) {
                // The alpha itself is stored as the value, the same as 255 at that alpha on an
                // empty tile. A plain write is enough since the work tile starts out clear.
                each(tile, dx, dy, [&](int px, int py) { tile->PixelSet(px, py, TBpp8(alpha)); });
            } else {
                each(tile, dx, dy, [&](int px, int py) { tile->PixelSet(px, py, TBpp1(1)); });
            }
        });
        e->AddLuaRect(rect);
        return;
    }
    int ox = 0, oy = 0;
    TargetOffset(e, t, ox, oy);
    CDovidBrushBuffer& b = e->Buffer();
    switch (t) {
    case TTarget::Layer64:
    case TTarget::Colour64: {
        CImageTile64* image = t == TTarget::Layer64 ? b.dest64 : b.densU64[0];
        const TBpp64 c = Bpp64(colour);
        if (alpha != 0)
            each(image, ox, oy, [&](int px, int py) { image->PixelSetDA(px, py, c, uint16_t(alpha * 257)); });
        break;
    }
    case TTarget::Layer32:
    case TTarget::Colour32: {
        CImageTile32* image = t == TTarget::Layer32 ? b.dest32 : b.dens32;
        if (alpha != 0)
            each(image, ox, oy, [&](int px, int py) { image->PixelSetDA(px, py, colour, alpha); });
        break;
    }
    case TTarget::Layer8: {
        CImageTile8* image = b.dest8;
        // Erasing never reaches this case, as UsesWork sends it through the work tile, so the
        // value can come straight from the colour.
        const TBpp8 v(uint8_t(CBrushInfo::Color8(colour)));
        if (alpha != 0) each(image, ox, oy, [&](int px, int py) { image->PixelSet(px, py, v, alpha); });
        break;
    }
    case TTarget::Coverage: {
        CImageTile8* image = Coverage(e);
        each(image, ox, oy, [&](int px, int py) {
            // Same rule as in ProgPixelSet: coverage rises to the alpha where it was lower and is
            // never reduced, so the colour plays no part.
            if (alpha > uint8_t(image->PixelGet(px, py))) image->PixelSet(px, py, TBpp8(alpha));
        });
        break;
    }
    case TTarget::Layer1: {
        CImageTile1* image = b.dest1;
        const TBpp1 bit(uint8_t(CBrushInfo::Color1(colour)));
        // Writes the bit even when it is 0, so a light colour clears the rectangle; alpha is not
        // used.
        each(image, ox, oy, [&](int px, int py) { image->PixelSet(px, py, bit); });
        break;
    }
    case TTarget::None:
        break;
    }
    e->AddLuaRect(rect);
}

void CDovidBrushProgram::ProgCircle(CDovidBrush* e, double cx, double cy, double radius, TBpp32 colour,
                                    uint8_t alpha, bool hardEdge, double hardness)
{
    const TTarget t = TargetOf(e);
    int ox = 0, oy = 0;
    TargetOffset(e, t, ox, oy);
    const double x = cx + ox, y = cy + oy;
    // The counterpart of TargetOffset: a layer image needs the layer offset to reach the mask,
    // while a stroke buffer already lies on the mask's grid. The offset is added in one of the two
    // places, never in both.
    const int mx = CanvasTarget(t) ? 0 : e->LayerOfsX(), my = CanvasTarget(t) ? 0 : e->LayerOfsY();
    // One pixel of margin on each side for the soft edge. Centre 10 with radius 5 gives x = 4 and
    // width 12, so columns 4 to 15.
    const NRECT rect(ClampCoord(cx - radius - 1), ClampCoord(cy - radius - 1), ClampCoord(2 * radius + 2),
                     ClampCoord(2 * radius + 2));
    CDovidBrushBuffer& b = e->Buffer();
    // The comparison also turns away a NaN radius, because it is false for NaN.
    if (radius > 0 && std::isfinite(x) && std::isfinite(y)) {
        switch (t) {
        case TTarget::Layer64:
            Circle(b.dest64, e, x, y, radius, Bpp64(colour), uint16_t(alpha * 257), hardEdge, hardness, false,
                   true, mx, my);
            break;
        case TTarget::Colour64:
            Circle(b.densU64[0], e, x, y, radius, Bpp64(colour), uint16_t(alpha * 257), hardEdge, hardness,
                   false, true, mx, my);
            break;
        case TTarget::Layer32:
            Circle(b.dest32, e, x, y, radius, colour, alpha, hardEdge, hardness, false, true, mx, my);
            break;
        case TTarget::Colour32:
            Circle(b.dens32, e, x, y, radius, colour, alpha, hardEdge, hardness, false, true, mx, my);
            break;
        case TTarget::Coverage:
            // Here maxBlend is true and blendDA false: coverage keeps no colour, just the strength
            // of the disc.
            Circle(Coverage(e), e, x, y, radius, TBpp8(255), alpha, hardEdge, hardness, true, false, mx, my);
            break;
        case TTarget::Layer8:
            // Applying the mask a second time in ThroughWork would weaken half-selected pixels
            // twice, from about a half to about a quarter, hence useMask is false. The empty
            // CWorkPlace fits because work tile and layer share the same coordinates.
            if (e->TmpEraser()) {
                // The disc is masked while it is filled; the work tile only takes it off the layer.
                ThroughWork(e, e->ProgramParam().work8.get(), e->DestWidth(), e->DestHeight(), b.dest8, rect,
                            CWorkPlace(), false, kBltSub_I, CBltInfo<TBpp8>(kBltSub), [&](CImageTile8* tile) {
                                Circle(tile, e, x, y, radius, TBpp8(255), alpha, hardEdge, hardness, false,
                                       false, mx, my);
                            });
            } else {
                Circle(b.dest8, e, x, y, radius, TBpp8(uint8_t(CBrushInfo::Color8(colour))), alpha, hardEdge,
                       hardness, false, false, mx, my);
            }
            break;
        case TTarget::Layer1:
            if (b.dest1) {
                CCircleInfo<TBpp1> c;
                // The eraser paints the bit 0 directly, so unlike the polygon fill this needs no
                // work tile. Alpha and hardness are not used at this depth.
                c.color = TBpp1(uint8_t(e->TmpEraser() ? 0 : CBrushInfo::Color1(colour)));
                c.antiAlias = false;
                c.oversample = SubPixelGrid(radius);
                CMaskTexture<CImageTile8> m;
                m.tile = b.mask;
                m.x = mx;
                m.y = my;
                FillCircleTiled(&c, b.dest1, CCirclePos{x, y, radius}, m);
            }
            break;
        case TTarget::None:
            break;
        }
    }
    e->AddLuaRect(rect);
}

void CDovidBrushProgram::ProgPolygon(CDovidBrush* e, const std::vector<CVector2<double>>& points,
                                     TBpp32 colour, uint8_t alpha)
{
    DrawPolygons(e, points, colour, alpha);
}

// The overload of DrawPolygons' list type carries the fill rule, so wrapping a single outline in a
// list here would fill it by even-odd instead of non-zero winding.
void CDovidBrushProgram::ProgPolygons(CDovidBrush* e, const std::vector<std::vector<CVector2<double>>>& lists,
                                      TBpp32 colour, uint8_t alpha)
{
    DrawPolygons(e, lists, colour, alpha);
}

TBpp32 CDovidBrushProgram::ProgCircleAverage(CDovidBrush* e, double cx, double cy, double radius)
{
    float r = 0, g = 0, b = 0, a = 0;
    return ProgCircleAverageF(e, cx, cy, radius, r, g, b, a);
}

TBpp32 CDovidBrushProgram::ProgCircleAverageF(CDovidBrush* e, double cx, double cy, double radius, float& r,
                                              float& g, float& b, float& a)
{
    // Limits the value before the cast, since converting a double that does not fit an int is
    // undefined in C++. Fractions are cut off: a script diameter of 5 arrives as radius 2.5 and
    // samples with 2.
    auto toInt = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e9, 1e9)) : 0; };
    const int x = toInt(cx), y = toInt(cy), rad = toInt(radius);
    const CDovidBrushBuffer& buf = e->Buffer();
    // Cleared first, so a missing image or unknown layer type leaves zeros in the outputs.
    r = g = b = a = 0;
    switch (e->LayerType()) {
    case kLayer64Bpp:
        if (buf.dest64) {
            const TBpp64 p = GetCircleAverage(buf.dest64, x, y, rad);
            // The fractions come from the full 16-bit average, whereas the returned colour keeps
            // just the high bytes.
            r = float(p.r / 65535.0);
            g = float(p.g / 65535.0);
            b = float(p.b / 65535.0);
            a = float(p.a / 65535.0);
            return Rgba(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8), uint8_t(p.a >> 8));
        }
        break;
    case kLayer32Bpp:
        if (buf.dest32) {
            const TBpp32 p = GetCircleAverage(buf.dest32, x, y, rad);
            r = float(p.r / 255.0);
            g = float(p.g / 255.0);
            b = float(p.b / 255.0);
            a = float(p.a / 255.0);
            return p;
        }
        break;
    case kLayer8Bpp:
        if (buf.dest8) {
            const uint8_t v = uint8_t(GetCircleAverage(buf.dest8, x, y, rad));
            a = float(v / 255.0);
            // Reported as black with the average as alpha, unlike ProgPixelGet, which shows an
            // 8-bit pixel as opaque grey.
            return TBpp32(0, 0, 0, v);
        }
        break;
    case kLayer1Bpp:
        if (buf.dest1) {
            const uint8_t v = uint8_t(GetCircleAverage(buf.dest1, x, y, rad)) ? 255 : 0;
            a = float(v / 255.0);
            return TBpp32(0, 0, 0, v);
        }
        break;
    default:
        break;
    }
    return TBpp32(0, 0, 0, 0);
}

// Takes the drawing back to its saved state: layer images are restored from their copies, stroke
// buffers are emptied, and the record of touched areas is dropped.
void CDovidBrushProgram::ProgReset(CDovidBrush* e)
{
    CDovidBrushBuffer& b = e->Buffer();
    // These images are held once for the engine, while the state further down is kept per index.
    // Restoring them for another index too would wipe out what had been drawn since the first
    // one's reset.
    if (e->IsFirstSymm()) {
        // Needs both the image and its copy; a depth that lacks either is left alone.
        if (b.dest64 && b.copy64) b.dest64->Copy(*b.copy64);
        if (b.dest32 && b.copy32) b.dest32->Copy(*b.copy32);
        if (b.dest16 && b.copy16) b.dest16->Copy(*b.copy16);
        if (b.dest8 && b.copy8) b.dest8->Copy(*b.copy8);
        if (b.dest1 && b.copy1) b.dest1->Copy(*b.copy1);
        if (b.densU64[0]) b.densU64[0]->Clear();
        if (b.dens32) b.dens32->Clear();
        if (b.densU16[0]) b.densU16[0]->Clear();
        if (b.density) b.density->dens8.Clear();
    }
    const int k = e->SymmIndex();
    // Guards the access by index, so without a valid entry just the record-keeping is skipped. The
    // other entries keep their own areas.
    if (k >= 0 && k < e->LuaSize()) {
        e->Lua(k).dabRect = NRECT();
        e->Lua(k).strokeDirty.Clear();
    }
}

} // namespace vesk
