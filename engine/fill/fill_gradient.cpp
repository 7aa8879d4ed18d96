/*
 * Draws two-colour linear and radial gradients into layer images and layer masks. The drag line is
 * turned once into a small setup; from it each pixel gets a position on the ramp, and the position
 * gives a colour and an opacity to blend. A tile renderer for worker tasks and a plain row
 * renderer share those steps, so both give the same pixels; 1-bit images have a loop of their own
 * that decides ink through a dither. The fill command renders into the engine's edit copy, records
 * undo while the layer still holds its old pixels, then copies the tiles over, or resets the copy
 * on failure.
 */
#include "engine/fill/fill_gradient.h"

#include "engine/base/progress_hooks.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/fill/fill_gradient_custom.h"
#include "engine/fill/fill_gradient_internal.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace vesk {

namespace {

const char* const kLabel = "Gradation";

// Positions run 0 .. kMax; linear positions are 16.16 fixed point, shifted down to 8 bits for the 8-bit
// scale.
template <class P> struct TGradScale
{
    // A full ramp is 65536 in fixed point. Shifted by 8 it is 256, which pad clamps to 255; the
    // halfway value 32768 becomes 128.
    static constexpr int kMax = 255;
    static constexpr int kShift = 8;
};
template <> struct TGradScale<TBpp64>
{
    // No shift, so the position keeps all 16 fraction bits: halfway stays 32768, and the full
    // 65536 is clamped to 65535 by pad.
    static constexpr int kMax = 65535;
    static constexpr int kShift = 0;
};
template <> struct TGradScale<TBpp16>
{
    static constexpr int kMax = 65535;
    static constexpr int kShift = 0;
};

// A double that feeds an integer, kept inside a range any product below stays clear of.
int64_t ToFixed(double v)
{
    // Converting a double outside the integer's range is undefined, so the value is clamped first.
    // NaN fails v == v and becomes 0.
    constexpr double kLimit = 4.0e15;
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, -kLimit, kLimit));
}

// The drag line prepared for per-pixel use. A and B are how far the ramp advances per pixel in x
// and y: a drag from (0, 0) to (256, 0) gives A = 256 and B = 0, so x = 128 yields 32768, which is
// 128 on the 8-bit scale.
struct CGradSetup
{
    // 16.16 fixed point, kept in 64 bits.
    int64_t A = 0, B = 0, C = 0;
    // The start in whole pixels, used by linear positions; sx and sy keep its fraction for radial
    // ones.
    int64_t cx = 0, cy = 0;
    double lengthSq = 0, length = 0;
    double sx = 0, sy = 0;
    TGradType type = GradLinear;
    TGradSpread spread = GradPad;

    bool Set(const CGradParam& p)
    {
        const double dx = p.x1 - p.x0, dy = p.y1 - p.y0;
        lengthSq = dx * dx + dy * dy;
        // Written as a negated test so that NaN coordinates are refused along with a zero-length
        // drag. The divisions below rely on it.
        if (!(lengthSq > 0)) return false;
        length = std::sqrt(lengthSq);
        const double angle = std::atan2(dy, dx);
        const double c = std::cos(angle), s = std::sin(angle);
        A = ToFixed(std::trunc(c / length * 65536));
        B = ToFixed(std::trunc(s / length * 65536));
        // C makes up for the fraction dropped here. A drag from x = 10.5 to 266.5 gives cx = 10, A
        // = 256 and C = -128; pixel 138 then gets 128 * 256 - 128 = 32640, or 127 after the shift,
        // matching the exact 127.5 rounded down.
        cx = ToFixed(std::trunc(p.x0));
        cy = ToFixed(std::trunc(p.y0));
        // Linear positions are taken from the truncated start (cx, cy): the error of the truncated A and B
        // then grows with the distance from the start, not from the layer's origin, so a short drag far
        // out on a wide layer stays exact where the ramp is visible.
        C = ToFixed(std::trunc(((double(cx) - p.x0) * c + (double(cy) - p.y0) * s) / length * 65536));
        sx = p.x0;
        sy = p.y0;
        type = p.type;
        spread = p.spread;
        return true;
    }
};

// Brings a position of any size or sign into 0 .. kMax. The bit masks work because kMax + 1 is a
// power of two; another scale would have to keep that.
template <int kMax> int Spread(TGradSpread spread, int64_t v)
{
    switch (spread) {
    case GradRepeat:
        // Negative positions wrap as well: -1 & 255 is 255, so the ramp also repeats before its
        // start.
        return int(v & kMax);
    case GradReflect: {
        // The magnitude is taken unsigned, so even the smallest 64-bit value can be negated
        // without overflow. The bit above kMax tells the odd, reversed periods: with kMax 255, 300
        // has bit 256 set and low bits 44, so the result is 211; -300 gives the same.
        const uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        return (a & uint64_t(kMax + 1)) ? int(~a & kMax) : int(a & kMax);
    }
    default:
        return int(std::clamp<int64_t>(v, 0, kMax));
    }
}

// The ramp position of pixel (x, y). Radial distances are taken from the unrounded start in both
// renderers, so that a gradient gives the same pixels on any number of workers.
template <int kMax, int kShift> int Position(const CGradSetup& g, int64_t x, int64_t y)
{
    // The fixed-point sum is shifted before it is spread, and the shift rounds down, so positions
    // just before the start become -1 and not 0. Repeat and reflect need this for periods of even
    // width.
    if (g.type == GradLinear)
        return Spread<kMax>(g.spread, ((x - g.cx) * g.A + (y - g.cy) * g.B + g.C) >> kShift);
    const double ex = double(x) - g.sx, ey = double(y) - g.sy;
    const double d2 = ex * ex + ey * ey;
    // Pad compares squared distances and needs no root, so the ramp follows the square of the
    // distance: half the radius gives 0.25 * 255, cut to 63. Repeat and reflect below use the
    // distance itself, where half the radius gives 127. The first test also keeps the result
    // within kMax.
    if (g.spread == GradPad) return d2 >= g.lengthSq ? kMax : int(d2 * kMax / g.lengthSq);
    const int64_t h = d2 == 0 ? 0 : ToFixed(std::trunc(std::sqrt(d2) * kMax / g.length));
    return Spread<kMax>(g.spread, h);
}

inline uint32_t MulOpacity(uint32_t v)
{
    // Approximates a division by 255, taking the product of a 0 .. 255 weight and a ramp value
    // back to the ramp's scale. For 255 * 255 = 65025 it is (65025 + 254 + 1) >> 8 = 255; for 128
    // * 255 = 32640 it is 32768 >> 8 = 128.
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// What one pixel gets: false leaves it alone.
template <class P>
bool PixelColor(int source, int pos, uint32_t weight, const P& first, const P& second, P& color,
                typename TPixelTraits<P>::TOpacity& opacity)
{
    constexpr int kMax = TGradScale<P>::kMax;
    using TOp = typename TPixelTraits<P>::TOpacity;
    // Fading to clear keeps the first colour and varies the opacity alone. At position 64 of 255
    // and full weight, foreground to clear gives opacity 191, while clear to foreground gives 64.
    // Where the opacity comes out as 0 the pixel is left untouched.
    if (source == GradColorForeClear || source == GradColorClearFore) {
        const int f = source == GradColorForeClear ? pos : kMax - pos;
        opacity = TOp(MulOpacity(weight * uint32_t(kMax - f)));
        if (opacity == 0) return false;
        color = first;
        return true;
    }
    // An unknown source draws nothing. For the two-colour ramp, the position decides how far the
    // first colour moves toward the second, and the selection weight goes into the opacity alone,
    // so a soft selection edge does not shift the hue of the ramp.
    if (source != GradColorForeBack) return false;
    color = first;
    PixelSet(&color, &second, TOp(pos));
    opacity = TOp(MulOpacity(weight * kMax));
    return true;
}

// One task's work: a single tile of up to 128 x 128 pixels, with origin and size in image pixels.
// The mask may be null, which means full weight everywhere; otherwise maskX and maskY are added to
// an image pixel to find its selection pixel.
template <class TImg> struct CDrawGradThread
{
    using P = typename CImageTile<TImg>::P;
    int originX = 0, originY = 0;
    TImg* tile = nullptr;
    const CGradSetup* setup = nullptr;
    int source = 0;
    bool keepAlpha = false;
    P first{}, second{};
    const CImageTile8* mask = nullptr;
    int maskX = 0, maskY = 0;
    int width = 0, height = 0;

    static void Func(void* task)
    {
        const auto& t = *static_cast<const CDrawGradThread*>(GetTaskFuncParam(task));
        constexpr int kMax = TGradScale<P>::kMax, kShift = TGradScale<P>::kShift;
        // Edge tiles are drawn only up to the image's border: in an image 300 wide, the tile at
        // 256 has 44 columns.
        const int rows = std::min(128, t.height - t.originY), cols = std::min(128, t.width - t.originX);
        if (!t.mask) {
            Unmasked(t, rows, cols);
            return;
        }
        for (int r = 0; r < rows; ++r) {
            const int y = t.originY + r;
            for (int c = 0; c < cols; ++c) {
                const int x = t.originX + c;
                uint32_t weight = 255;
                if (t.mask) {
                    const int mx = x + t.maskX, my = y + t.maskY;
                    // The unsigned comparison catches negative coordinates too, since -1 becomes a
                    // huge value. Pixels outside the selection image count as unselected.
                    if (unsigned(mx) >= unsigned(t.mask->width) || unsigned(my) >= unsigned(t.mask->height))
                        continue;
                    weight = t.mask->PixelGet(mx, my);
                    if (weight == 0) continue;
                }
                const int pos = Position<kMax, kShift>(*t.setup, x, y);
                P color;
                typename TPixelTraits<P>::TOpacity op;
                if (!PixelColor(t.source, pos, weight, t.first, t.second, color, op)) continue;
                if (t.keepAlpha)
                    t.tile->PixelSet(c, r, color, op);
                else
                    t.tile->PixelSetDA(c, r, color, op);
            }
        }
    }

    // Without a selection every pixel takes the full weight, so a pixel's colour depends on its ramp
    // position alone; neighbours mostly share one, and its colour is worked out once per run. 32-bit
    // pixels held directly are composited in place.
    static void Unmasked(const CDrawGradThread& t, int rows, int cols)
    {
        constexpr int kMax = TGradScale<P>::kMax, kShift = TGradScale<P>::kShift;
        using TOp = typename TPixelTraits<P>::TOpacity;
        // Positions start at 0, so -1 forces the colour to be worked out at the first pixel. The
        // cached result carries over from row to row, and draw also remembers that a position
        // paints nothing.
        int last = -1;
        bool draw = false;
        P color{};
        TOp op{};
        if constexpr (std::is_same_v<TImg, CImage32>) {
            // Writing straight into the buffer needs a tile that exposes one. Keep-alpha drawing
            // and tiles without a buffer take the general loop below, which uses the tile's own
            // pixel calls.
            if (!t.keepAlpha && t.tile->Buffer()) {
                // An opaque colour at full opacity replaces whatever the pixel held.
                bool opaque = false;
                for (int r = 0; r < rows; ++r) {
                    const int y = t.originY + r;
                    TBpp32* row = t.tile->Buffer() + int64_t(r) * t.tile->Width();
                    for (int c = 0; c < cols; ++c) {
                        const int pos = Position<kMax, kShift>(*t.setup, t.originX + c, y);
                        if (pos != last) {
                            last = pos;
                            draw = PixelColor(t.source, pos, 255, t.first, t.second, color, op);
                            opaque = color.a == 255 && op == 255;
                        }
                        if (!draw) continue;
                        if (opaque)
                            row[c] = color;
                        else
                            PixelSetDAStore(row + c, color, op);
                    }
                }
                return;
            }
        }
        for (int r = 0; r < rows; ++r) {
            const int y = t.originY + r;
            for (int c = 0; c < cols; ++c) {
                const int pos = Position<kMax, kShift>(*t.setup, t.originX + c, y);
                if (pos != last) {
                    last = pos;
                    draw = PixelColor(t.source, pos, 255, t.first, t.second, color, op);
                }
                if (!draw) continue;
                if (t.keepAlpha)
                    t.tile->PixelSet(c, r, color, op);
                else
                    t.tile->PixelSetDA(c, r, color, op);
            }
        }
    }
};

// With keep-alpha, wholly empty tiles are never drawn.
template <class TImg> NRECT NarrowRect(const CImageTile<TImg>& image, const NRECT& rect, bool keepAlpha)
{
    if (!keepAlpha) return rect;
    const NRECT colored = image.ColoredRect();
    return NRECT::And(&rect, &colored);
}

template <class TImg, class P>
bool DrawGradTiles(CImageTile<TImg>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                   const CGradParam& param, P first, P second, TGradColor source, TProgressCallback callback)
{
    CGradSetup setup;
    // A false result makes the caller discard the work, so it is kept for an unusable drag line
    // and for a tile run that reports false.
    if (!setup.Set(param)) return false;
    CImageLockPixelGuard<CImageTile<TImg>> lockImage(&image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    NRECT area = NarrowRect(image, rect, param.protectAlpha);
    // Having nothing to draw counts as success, for instance on an empty layer with keep-alpha on.
    if (area.width <= 0 || area.height <= 0) return true;
    if (param.type != GradLinear && param.type != GradRadial) return true;
    // Fills the fields that are the same for every tile. The records point at setup, which lives
    // in this call, so the tasks must be finished before it returns.
    return RunGradTiles<CDrawGradThread<TImg>>(image, area, callback, [&](CDrawGradThread<TImg>& rec) {
        rec.setup = &setup;
        rec.source = source;
        rec.keepAlpha = param.protectAlpha;
        rec.first = first;
        rec.second = second;
        rec.mask = mask;
        rec.maskX = maskX;
        rec.maskY = maskY;
    });
}

template <class TImg>
void WritePixel(CImageTile<TImg>& image, int x, int y, typename CImageTile<TImg>::P v,
                typename CImageTile<TImg>::TOpacity o, bool keepAlpha)
{
    // Splits the coordinate into tile and pixel within it: x = 300 is column 44 of tile 2. The
    // pixel is skipped when no tile can be had.
    TImg* tile = image.AllocTile(x >> 7, y >> 7);
    if (!tile) return;
    if (keepAlpha)
        tile->PixelSet(x & 127, y & 127, v, o);
    else
        tile->PixelSetDA(x & 127, y & 127, v, o);
}

template <class TImg, class P>
bool DrawGradRows(CImageTile<TImg>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                  const CGradParam& param, P first, P second, TGradColor source, TProgressCallback callback)
{
    // The single-threaded counterpart of DrawGradTiles. It goes through the same Position and
    // PixelColor, and a change to one renderer's pixel rules has to be made in the other too.
    CGradSetup setup;
    if (!setup.Set(param)) return false;
    CImageLockPixelGuard<CImageTile<TImg>> lockImage(&image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    NRECT area = NarrowRect(image, rect, param.protectAlpha);
    const NRECT bounds(0, 0, image.width, image.height);
    // WritePixel computes tile indices directly from the coordinates, so the area must lie within
    // the image first.
    area = NRECT::And(&area, &bounds);
    if (param.type != GradLinear && param.type != GradRadial) return true;
    constexpr int kMax = TGradScale<P>::kMax, kShift = TGradScale<P>::kShift;
    bool go = true;
    for (int y = area.y; go && y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            uint32_t weight = 255;
            if (mask) {
                const int mx = x + maskX, my = y + maskY;
                if (unsigned(mx) >= unsigned(mask->width) || unsigned(my) >= unsigned(mask->height)) continue;
                weight = mask->PixelGet(mx, my);
                if (weight == 0) continue;
            }
            const int pos = Position<kMax, kShift>(setup, x, y);
            P color;
            typename TPixelTraits<P>::TOpacity op;
            if (PixelColor(source, pos, weight, first, second, color, op))
                WritePixel(image, x, y, color, op, param.protectAlpha);
        }
        // Progress counts finished rows, and a false answer stops before the next one. It is also
        // the return value, so the caller discards a half-drawn gradient.
        go = CallbackPercent(callback, y + 1 - area.y, area.height);
    }
    return go;
}

uint8_t Density(TBpp32 c)
{
    // Grey images and masks hold density, the inverse of brightness: a luminance of 0 becomes 255,
    // and 255 becomes 0.
    return uint8_t(~ARGB2Y(c));
}

// Renders into the edit copy and commits it to the layer image, or resets the copy.
template <class TImg, class P, class FPush>
void FillLayerDepth(CDovidEvent* event, const CGradFillFrame& f, CImageTile<TImg>& layerImage,
                    CImageTile<TImg>& work, P first, P second, TGradColor source, TProgressCallback callback,
                    FPush push)
{
    const bool ok =
        NMultiThread()
            ? DrawGradTiles(work, f.mask, f.rect, f.maskX, f.maskY, f.param, first, second, source, callback)
            : DrawGradRows(work, f.mask, f.rect, f.maskX, f.maskY, f.param, first, second, source, callback);
    if (ok && f.param.protectAlpha && TPixelTraits<P>::kDepth >= 32) work.Optimize(&f.rect);
    // The push must come before the layer is written, because it reads the old pixels from the
    // layer's image. Without a history the fill is kept and no step is recorded.
    if (!ok || (event->Undo() && !push(*event->Undo()))) {
        work.CopyTiles(layerImage, &f.rect); // a change the user could not take back is not made
        return;
    }
    layerImage.CopyTiles(work, &f.rect);
    CDovidAct::LayerEdit(event->View(), f.layer, f.rect);
}

} // namespace

// Defines both renderers under one parameter list for each depth, so callers can switch between
// them freely. The 1-bit image is defined separately below because it also needs a dither.
#define VESK_GRAD_RENDERERS(n, P, TImg)                                                                      \
    bool DrawGrad_MT(CImageTile<TImg>& image, const CImageTile8* mask, const NRECT& rect, int maskX,         \
                     int maskY, const CGradParam& param, P first, P second, TGradColor source,               \
                     TProgressCallback callback)                                                             \
    {                                                                                                        \
        return DrawGradTiles(image, mask, rect, maskX, maskY, param, first, second, source, callback);       \
    }                                                                                                        \
    bool DrawGrad(CImageTile<TImg>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY, \
                  const CGradParam& param, P first, P second, TGradColor source, TProgressCallback callback) \
    {                                                                                                        \
        return DrawGradRows(image, mask, rect, maskX, maskY, param, first, second, source, callback);        \
    }
VESK_FOR_EACH_GREY_DEPTH(VESK_GRAD_RENDERERS)
VESK_FOR_EACH_COLOUR_DEPTH(VESK_GRAD_RENDERERS)
#undef VESK_GRAD_RENDERERS

bool DrawGrad(CImageTile1& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
              const CGradParam& param, uint8_t first, uint8_t second, TGradColor source,
              const CDither& dither, TProgressCallback callback)
{
    // A 1-bit pixel cannot hold a mixed value, so the ramp is worked out as an 8-bit density and
    // the dither decides at each pixel whether that density gives ink.
    CGradSetup setup;
    if (!setup.Set(param)) return false;
    if (param.type != GradLinear && param.type != GradRadial) return true;
    CImageLockPixelGuard<CImageTile1> lockImage(&image);
    CImageLockPixelGuard<const CImageTile8> lockMask(mask);
    const NRECT bounds(0, 0, image.width, image.height);
    const NRECT area = NRECT::And(&rect, &bounds);
    const int f = first, d = second;
    bool go = true;
    for (int y = area.y; go && y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (mask) {
                const int mx = x + maskX, my = y + maskY;
                if (unsigned(mx) >= unsigned(mask->width) || unsigned(my) >= unsigned(mask->height)) continue;
                // A pixel cannot be partly covered either, so selection weights from 128 up count
                // as selected and lower ones as not.
                if (mask->PixelGet(mx, my) < 128) continue;
            }
            const int pos = Position<255, 8>(setup, x, y);
            if (source == GradColorForeBack) {
                // Writes paper as well as ink, replacing what was there. With f = 255, d = 0 and
                // position 64 the density is 255 - 64 = 191.
                image.PixelSet(x, y, dither.Exists(x, y, uint8_t(f + (d - f) * pos / 255)) ? 1 : 0);
            } else if (source == GradColorForeClear || source == GradColorClearFore) {
                // The density fades with the ramp: f = 200 at position 64, foreground to clear,
                // gives 191 * 200 / 255 = 149.
                const int g = source == GradColorForeClear ? pos : 255 - pos;
                const bool ink = dither.Exists(x, y, uint8_t((255 - g) * f / 255));
                if (ink && !image.PixelGet(x, y)) image.PixelSet(x, y, 1); // ink is only added
            }
        }
        go = CallbackPercent(callback, y + 1 - area.y, area.height);
    }
    return go;
}

bool PrepareGradFill(CDovidEvent* event, double x1, double y1, double x2, double y2, TGradType type,
                     TGradSpread spread, bool aa, CGradFillFrame& frame)
{
    // Gathers what a fill needs, taking the drag line in canvas pixels and storing it, like the
    // rectangle, in pixels of the edited image. On false the frame may be partly filled and must
    // not be used.
    CDovidEngine* engine = event->Core();
    if (!engine || (x1 == x2 && y1 == y2)) return false;
    CDovidLayer* layer = engine->ActiveLayer();
    if (!layer || layer->HiddenOrLocked()) return false;
    frame.engine = engine;
    frame.layer = layer;
    frame.index = engine->ActiveIndex();
    const int ox = layer->OpOfsX(), oy = layer->OpOfsY();
    const NRECT bounds(0, 0, layer->OpWidth(), layer->OpHeight());
    const CDovidSelect* select = engine->CurrentSelect();
    // A selection without content is treated as no selection, so the whole layer is filled.
    frame.mask = select && select->HasContent() ? &select->img : nullptr;
    frame.maskX = ox;
    frame.maskY = oy;
    if (frame.mask) {
        // The selection lies in canvas pixels: with a layer offset of 100, its x of 300 becomes
        // 200 in the layer, and maskX = 100 leads the renderer back to 300.
        NRECT r = frame.mask->ColoredRect();
        r.Move(-ox, -oy);
        frame.rect = NRECT::And(&r, &bounds);
    } else {
        frame.rect = bounds;
    }
    // A selection that misses the layer ends here, before anything is rendered or an undo step
    // recorded.
    if (frame.rect.width <= 0 || frame.rect.height <= 0) return false;
    frame.param.Set(x1 - ox, y1 - oy, x2 - ox, y2 - oy, type, spread);
    frame.param.aa = aa;
    frame.param.protectAlpha = layer->ProtectAlpha();
    return true;
}

void SyncGradEditCopy(CDovidEngine* engine, CDovidLayer* layer)
{
    if (layer->OpMask()) {
        const CImageTile16& m = layer->Mask()->img;
        if (engine->copyMask.width != m.width || engine->copyMask.height != m.height) engine->UpdateCopyLM();
        return;
    }
    // The fill draws over the edit copy and then moves the whole rectangle to the layer, so the
    // copy must already belong to this layer and match its size. Leftover pixels of another layer
    // would otherwise be carried in.
    bool stale = engine->copyLayerId != layer->ID();
    ForLayerDepth(layer, *engine, [&stale](const auto& image, const auto& copy) {
        stale = stale || copy.width != image.width || copy.height != image.height;
    });
    if (stale) engine->UpdateCopy();
}

void EventFillGrad(CDovidEvent* event, double x1, double y1, double x2, double y2, TProgressCallback callback)
{
    if (!event || !event->Core() || !event->Control()) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    const CDovidControl* control = event->Control();
    CGradFillFrame f;
    if (!PrepareGradFill(event, x1, y1, x2, y2, control->gradType, control->gradSpread, true, f)) return;
    const auto source = TGradColor(control->gradOption);
    CDovidBusyScope busy(event);
    // Leaves when the busy state could not be taken. Once held, it lasts until the function
    // returns.
    if (!busy.Held()) return;
    // Paired with AfterProgress at the end. No path between the two returns early, and a new exit
    // would have to make that call as well.
    BeforeProgress(false);
    CDovidEngine* engine = f.engine;
    CDovidLayer* layer = f.layer;
    SyncGradEditCopy(engine, layer);
    const TBpp32 fore = control->Color(), back = control->ColorBG();
    if (layer->OpMask()) {
        CImageTile16& maskImage = layer->Mask()->img;
        CImageTile16& work = engine->copyMask;
        const TBpp16 first = Bpp16(Density(fore)), second = Bpp16(Density(back));
        const bool ok = NMultiThread() ? DrawGrad_MT(work, f.mask, f.rect, f.maskX, f.maskY, f.param, first,
                                                     second, source, callback)
                                       : DrawGrad(work, f.mask, f.rect, f.maskX, f.maskY, f.param, first,
                                                  second, source, callback);
        // As with the image depths, the undo step reads the old mask before it is overwritten; a
        // stopped render or a failed step puts the copy back instead.
        if (ok && (!event->Undo() || event->Undo()->PushUndoMaskRect(maskImage, &f.rect, f.index, kLabel))) {
            maskImage.CopyTiles(work, &f.rect);
            CDovidAct::LayerMaskEdit(event->View(), layer, f.rect);
        } else {
            work.CopyTiles(maskImage, &f.rect);
        }
    } else if (layer->Is64Bpp()) {
        FillLayerDepth(
            event, f, layer->Img64(), engine->copy64, Bpp64(fore), Bpp64(back), source, callback,
            [&](CDovidUndo& u) { return u.PushUndoRect(layer->Img64(), &f.rect, f.index, kLabel); });
    } else if (layer->Is32Bpp()) {
        FillLayerDepth(
            event, f, layer->Img32(), engine->copy32, fore, back, source, callback,
            [&](CDovidUndo& u) { return u.PushUndoRect(layer->Img32(), &f.rect, f.index, kLabel); });
    } else if (layer->Is8Bpp()) {
        // Grey layers take the densities of the two colours, where the colour depths above take
        // the colours themselves.
        FillLayerDepth(
            event, f, layer->Img8(), engine->copy8, Density(fore), Density(back), source, callback,
            [&](CDovidUndo& u) { return u.PushUndoRect(layer->Img8(), &f.rect, f.index, kLabel); });
    } else if (layer->Is16Bpp()) {
        // Grey 16-bit layers take the mask scale; the history keeps no rectangle of them, so the whole layer.
        FillLayerDepth(event, f, layer->Img16(), engine->copy16, Bpp16(Density(fore)), Bpp16(Density(back)),
                       source, callback,
                       [&](CDovidUndo& u) { return u.PushUndoLayer(layer, f.index, kLabel); });
    } else if (layer->Is1Bpp()) {
        // Static, so the reference below stays valid when there is no system object to supply a
        // dither.
        static const CDither kNoDither;
        const CDither& dither = engine->System() ? engine->System()->dither : kNoDither;
        CImageTile1& work = engine->copy1;
        // Runs on the calling thread whatever NMultiThread says, as the 1-bit renderer has no tile
        // version.
        const bool ok = DrawGrad(work, f.mask, f.rect, f.maskX, f.maskY, f.param, Density(fore),
                                 Density(back), source, dither, callback);
        if (ok && (!event->Undo() || event->Undo()->PushUndoRect(layer->Img1(), &f.rect, f.index, kLabel))) {
            layer->Img1().CopyTiles(work, &f.rect);
            CDovidAct::LayerEdit(event->View(), layer, f.rect);
        } else {
            work.CopyTiles(layer->Img1(), &f.rect);
        }
    }
    // Folder, vector, text, pen and adjustment layers have no two-colour renderer.
    AfterProgress();
}

void RegisterGradientCommands()
{
    // Works on a copy of the current table and registers it once with both entries replaced, so
    // the others are kept. The entries return 0 even when a fill was refused or stopped.
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.fillGrad = [](CDovidEvent* e, double x1, double y1, double x2, double y2,
                        TProgressCallback progress) -> int32_t {
        EventFillGrad(e, x1, y1, x2, y2, progress);
        return 0;
    };
    table.fillGrad2 = [](CDovidEvent* e, double x1, double y1, double x2, double y2,
                         TProgressCallback progress) -> int32_t {
        EventFillGrad2(e, x1, y1, x2, y2, progress);
        return 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
