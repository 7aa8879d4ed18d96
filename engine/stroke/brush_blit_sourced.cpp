// The blits of the brush kinds that do not blend a coverage with a colour: blur mixes the stroke-start
// pixels towards a blurred copy by the stroke density, the clone stamp copies stroke-start pixels from an
// offset, the pattern brush lays a repeating image through the density, and liquify has the document
// resample the layers through its displacement map.
//
// Blur, stamp and pattern walk the rectangle row by row in runs that stay inside one tile of every image
// they touch, so each run finds its tiles once; the pixel arithmetic is that of the images' own setters.
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;

// One image's pixels along a run of a row: a pointer into a present tile, or one value (the tile's uniform
// value; 0 outside the image).
template <class P> struct TRun
{
    const P* p = nullptr;
    P u{};
    P operator[](int k) const { return p ? p[k] : u; }
};

template <class I> TRun<typename CImageTile<I>::P> ReadRun(const CImageTile<I>* image, int64_t x, int64_t y)
{
    using P = typename CImageTile<I>::P;
    TRun<P> run;
    if (!image || y < 0 || y >= image->height || x < 0 || x >= image->width) return run;
    const int tx = int(x % kTile), ty = int(y % kTile);
    if (const I* t = image->GetTile(int(x / kTile), int(y / kTile), &run.u))
        run.p = reinterpret_cast<const P*>(tile_detail::TileRow(t, ty)) + tx;
    return run;
}

// How many pixels from column x stay in one tile of an image of that width and on one side of its edges.
int64_t RunLeft(int width, int64_t x)
{
    if (x < 0) return -x;
    if (x >= width) return INT64_MAX;
    return std::min<int64_t>(kTile - x % kTile, width - x);
}

// An image read along the walk: its width and the column offset at which it is read.
struct TSpan
{
    int width = 0;
    int64_t ofs = 0;
};

// Calls f(x, y, n) for the runs of rect's pixels inside the destination, cut wherever the destination or
// a listed image passes a tile boundary or an edge.
template <class F> void Walk(const NRECT& rect, int destW, int destH, std::initializer_list<TSpan> spans, F f)
{
    const int64_t x0 = std::max<int64_t>(rect.x, 0),
                  x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, destW);
    const int64_t y0 = std::max<int64_t>(rect.y, 0),
                  y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, destH);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1;) {
            int64_t n = std::min(x1 - x, RunLeft(destW, x));
            for (const TSpan& s : spans)
                n = std::min(n, RunLeft(s.width, x + s.ofs));
            f(int(x), int(y), int(n));
            x += n;
        }
}

template <class I> int WidthOf(const CImageTile<I>* image)
{
    return image ? image->width : 0;
}

// Stores a run of computed pixels. An absent tile stays absent while every value equals its own.
template <class I>
void StoreRun(CImageTile<I>* dest, int x, int y, int n, const typename CImageTile<I>::P* values)
{
    using P = typename CImageTile<I>::P;
    const int c = x / kTile, r = y / kTile;
    P u{};
    I* t = dest->GetTile(c, r, &u);
    if (!t) {
        if (std::all_of(values, values + n, [&](const P& v) { return v == u; })) return;
        t = dest->AllocTile(c, r);
        if (!t) return;
    }
    std::copy(values, values + n, reinterpret_cast<P*>(tile_detail::TileRow(t, y % kTile)) + x % kTile);
}

// What a pixel operation is handed: whether it runs at all and, when `compare` is set, the value that
// leaves an absent tile of the same uniform value alone.
template <class P> struct THanded
{
    bool draw = false;
    bool compare = false;
    P v{};
};

// Applies op(image, px, py, k) to the pixels k = 0 .. n - 1 of a run that handed(k) lets draw, on the
// destination tile itself when it is present. On an absent tile a pixel is left alone when the value
// handed is the tile's own or the operation would not change that value; otherwise the tile is created
// and the operation goes on there.
template <class I, class H, class Op>
void ApplyRun(CImageTile<I>* dest, I& scratch, int x, int y, int n, H handed, Op op)
{
    using P = typename CImageTile<I>::P;
    const int c = x / kTile, r = y / kTile, tx = x % kTile, ty = y % kTile;
    P u{};
    I* t = dest->GetTile(c, r, &u);
    int k = 0;
    if (!t) {
        for (; k < n; ++k) {
            const THanded<P> h = handed(k);
            if (!h.draw || (h.compare && h.v == u)) continue;
            scratch.PixelSet(0, 0, u);
            op(scratch, 0, 0, k);
            if (scratch.PixelGet(0, 0) == u) continue;
            t = dest->AllocTile(c, r);
            break;
        }
        if (!t) return;
    }
    for (; k < n; ++k)
        if (handed(k).draw) op(*t, tx + k, ty, k);
}

// The rounding of the 8-bit mixes: t / 255 for t up to 255 x 255.
constexpr uint32_t Mix255(uint32_t t)
{
    return DivideBy255(t);
}

// t / 255 rounded to nearest, exact for 16-bit channels.
constexpr uint32_t Div255Round(uint32_t t)
{
    return (t + 127) / 255;
}

TBpp32 Gauss(const TBpp32& o, const TBpp32& b, uint32_t h, bool keepAlpha)
{
    const uint32_t g = 255 - h;
    TBpp32 out = b;
    if (o.a != 0) {
        out.b = uint8_t(Mix255(h * b.b + g * o.b));
        out.g = uint8_t(Mix255(h * b.g + g * o.g));
        out.r = uint8_t(Mix255(h * b.r + g * o.r));
    }
    out.a = keepAlpha ? o.a : uint8_t(Mix255(h * b.a + g * o.a));
    return out;
}

TBpp64 Gauss(const TBpp64& o, const TBpp64& b, uint32_t h, bool keepAlpha)
{
    const uint32_t g = 255 - h;
    TBpp64 out = b;
    if (o.a != 0) {
        out.b = uint16_t(Div255Round(h * b.b + g * o.b));
        out.g = uint16_t(Div255Round(h * b.g + g * o.g));
        out.r = uint16_t(Div255Round(h * b.r + g * o.r));
    }
    out.a = keepAlpha ? o.a : uint16_t(Div255Round(h * b.a + g * o.a));
    return out;
}

TBpp8 Gauss(const TBpp8& o, const TBpp8& b, uint32_t h, bool)
{
    return TBpp8(uint8_t(Mix255(h * b + (255 - h) * o)));
}

// The blend of n pixels whose three sources all lie in present tiles: channel by channel, without
// branches, so that the loop vectorises.
template <class P> void GaussRow(const P* o, const P* b, const TBpp8* h, P* out, int n, bool keepAlpha)
{
    using C = decltype(P{}.a);
    const C* oc = reinterpret_cast<const C*>(o);
    const C* bc = reinterpret_cast<const C*>(b);
    C* dc = reinterpret_cast<C*>(out);
    // The four channels b, g, r, a go through the same steps: the colour takes the blurred value over a
    // transparent start pixel, the alpha keeps the start value under protect-alpha.
    const uint32_t blurredOverClear[4] = {1, 1, 1, 0};
    const uint32_t keep[4] = {0, 0, 0, keepAlpha ? 1u : 0u};
    for (int k = 0; k < n; ++k) {
        const uint32_t w = h[k], g = 255 - w;
        const uint32_t clear = oc[4 * k + 3] == 0 ? 1u : 0u;
        for (int c = 0; c < 4; ++c) {
            const uint32_t ov = oc[4 * k + c], bv = bc[4 * k + c];
            const uint32_t t = w * bv + g * ov;
            uint32_t r = sizeof(C) == 1 ? Mix255(t) : Div255Round(t);
            r = (blurredOverClear[c] & clear) ? bv : r;
            r = keep[c] ? ov : r;
            dc[4 * k + c] = C(r);
        }
    }
}

void GaussRow(const TBpp8* o, const TBpp8* b, const TBpp8* h, TBpp8* out, int n, bool)
{
    for (int k = 0; k < n; ++k)
        out[k] = TBpp8(uint8_t(Mix255(uint32_t(h[k]) * b[k] + (255u - h[k]) * o[k])));
}

template <class I>
void GaussBlendT(const NRECT& rect, CImageTile<I>* dest, const CImageTile<I>* gauss,
                 const CImageTile<I>* copy, const CImageTile8* density, int ofsX, int ofsY, bool keepAlpha)
{
    using P = typename CImageTile<I>::P;
    if (!dest) return;
    const CImageLockPixelGuard<CImageTile<I>> l0(dest);
    const CImageLockPixelGuard<const CImageTile<I>> l1(gauss), l2(copy);
    const CImageLockPixelGuard<const CImageTile8> l3(density);
    P out[kTile];
    Walk(rect, dest->width, dest->height,
         {TSpan{WidthOf(gauss), 0}, TSpan{WidthOf(copy), 0}, TSpan{WidthOf(density), ofsX}},
         [&](int x, int y, int n) {
             const TRun<P> o = ReadRun(copy, x, y), b = ReadRun(gauss, x, y);
             const TRun<TBpp8> h = ReadRun(density, int64_t(x) + ofsX, int64_t(y) + ofsY);
             if (o.p && b.p && h.p) {
                 GaussRow(o.p, b.p, h.p, out, n, keepAlpha);
             } else {
                 for (int k = 0; k < n; ++k)
                     out[k] = Gauss(o[k], b[k], h[k], keepAlpha);
             }
             StoreRun(dest, x, y, n, out);
         });
}

// A repeating pattern image read along a row from column x, wrapped as PixelGetLoop wraps: the row and
// the first column are found once, then the column steps. A missing or empty image reads nothing.
template <class I, class P> class TLoopRow
{
public:
    TLoopRow(const I* image, int x, int y)
    {
        if (!image || image->Width() <= 0 || image->Height() <= 0) return;
        width = image->Width();
        row = image->PixelAddress(0, int(IMod32(y, uint32_t(image->Height()))));
        i = int(IMod32(x, uint32_t(width)));
    }
    explicit operator bool() const { return row != nullptr; }
    P Next()
    {
        const P v = row[i];
        if (++i == width) i = 0;
        return v;
    }
    // Copies the next n pixels, a stretch up to the wrap at a time.
    void Copy(P* out, int n)
    {
        while (n > 0) {
            const int m = std::min(n, width - i);
            std::copy(row + i, row + i + m, out);
            out += m;
            n -= m;
            i += m;
            if (i == width) i = 0;
        }
    }

private:
    const P* row = nullptr;
    int width = 0;
    int i = 0;
};

bool Checked(const CBrushInfo* brush, int slot)
{
    return brush->property.slots[slot].value == 1;
}

// The material that patterns the stroke: slot 0 of stroke layer 0, or none.
const CStrokeMaterial* PatternMaterial(const CBrushInfo* brush)
{
    return brush->unified.strokes[0].SM_Old(0, nullptr);
}

// The mean of a colour composited over opaque white, and its alpha.
uint32_t MeanOverWhite(const TBpp32& p)
{
    TBpp32 white(255, 255, 255, 255);
    PixelSet(&white, &p, uint8_t(255));
    return ARGB2Y2(white);
}

} // namespace

void CDovidBrush::UpdateBlt_Liquify(CBrushInfo* brush, const NRECT& rect)
{
    CDovidEngine* doc = buffer.engine;
    const CDovidLayer* layer = doc ? doc->ActiveLayer() : nullptr;
    if (!layer) return;
    const int64_t x = int64_t(rect.x) + layer->OfsX(), y = int64_t(rect.y) + layer->OfsY();
    if (x < INT_MIN || y < INT_MIN || x + rect.width > INT_MAX || y + rect.height > INT_MAX) return;
    const NRECT moved(int(x), int(y), rect.width, rect.height);
    doc->ApplyLiquify(brush, &moved, true, false);
}

void CDovidBrush::GaussBlend(const NRECT& rect, CImageTile64* dest, const CImageTile64* gauss,
                             const CImageTile64* copy, const CImageTile8* density)
{
    GaussBlendT(rect, dest, gauss, copy, density, layerOfsX, layerOfsY, protectAlpha);
}

void CDovidBrush::GaussBlend(const NRECT& rect, CImageTile32* dest, const CImageTile32* gauss,
                             const CImageTile32* copy, const CImageTile8* density)
{
    GaussBlendT(rect, dest, gauss, copy, density, layerOfsX, layerOfsY, protectAlpha);
}

void CDovidBrush::GaussBlend(const NRECT& rect, CImageTile8* dest, const CImageTile8* gauss,
                             const CImageTile8* copy, const CImageTile8* density)
{
    GaussBlendT(rect, dest, gauss, copy, density, layerOfsX, layerOfsY, protectAlpha);
}

void CDovidBrush::BltStamp(CImageTile32* dest, const CImageTile32* copy, const NRECT& rect,
                           const CImageTile8* density, int stampX, int stampY, int ofsX, int ofsY)
{
    if (!dest || !density) return;
    const CImageLockPixelGuard<CImageTile32> l0(dest);
    const CImageLockPixelGuard<const CImageTile32> l1(copy);
    const CImageLockPixelGuard<const CImageTile8> l2(density);
    CImage32 scratch(1, 1);
    Walk(rect, dest->width, dest->height, {TSpan{WidthOf(copy), stampX}, TSpan{density->width, ofsX}},
         [&](int x, int y, int n) {
             const TRun<TBpp32> s = ReadRun(copy, int64_t(x) + stampX, int64_t(y) + stampY);
             const TRun<TBpp8> h = ReadRun(density, int64_t(x) + ofsX, int64_t(y) + ofsY);
             ApplyRun(
                 dest, scratch, x, y, n,
                 [&](int k) {
                     return THanded<TBpp32>{h[k] != 0, true, s[k]};
                 },
                 [&](auto& image, int px, int py, int k) { image.PixelSetDA(px, py, s[k], h[k]); });
         });
}

void CDovidBrush::PatternBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    CImageTile32* dest = buffer.dest32;
    const CImageTile8* density = buffer.density ? &buffer.density->dens8 : nullptr;
    if (!brush || !info || !dest || !density) return;
    const bool tint = Checked(brush, 0), whiteClear = Checked(brush, 1);
    const CStrokeMaterial* mat = PatternMaterial(brush);
    const CImageLockPixelGuard<CImageTile32> l0(dest);
    const CImageLockPixelGuard<const CImageTile8> l1(density);
    const CImageLockPixelGuard<const CImage32> l2(mat ? &mat->image : stampColor);
    const CImageLockPixelGuard<const CImage8> l3(mat ? &mat->density : stampDensity);
    const CImageLockPixelGuard<const CImage1> l4(mat ? nullptr : stampBits);
    const TBpp32 start = tint ? info->foreColor : TBpp32(0, 0, 0, 255);
    const bool eraser = tmpEraser, keepAlpha = protectAlpha;

    const CImage32* colourSource = mat ? (tint ? nullptr : &mat->image) : stampColor;
    const CImage8* alphaSource = mat ? (tint ? &mat->density : nullptr) : stampDensity;
    const CImage1* bitSource = mat ? nullptr : stampBits;

    // The working colours of a run; each pixel starts afresh from the paint colour or black.
    // The pattern's own colours, unchanged: the rows are copied.
    const bool copyColours = colourSource && colourSource->Width() > 0 && colourSource->Height() > 0 &&
                             (mat || !tint) && !alphaSource && !bitSource && !whiteClear;
    const auto colours = [&](int x, int y, int n, const TRun<TBpp8>& w, TBpp32* out) {
        TLoopRow<CImage32, TBpp32> colour(colourSource, x, y);
        if (copyColours) {
            colour.Copy(out, n);
            return;
        }
        TLoopRow<CImage8, TBpp8> alpha(alphaSource, x, y);
        for (int k = 0; k < n; ++k) {
            TBpp32 c = start;
            if (colour) {
                const TBpp32 p = colour.Next();
                if (mat || !tint)
                    c = p;
                else
                    c.a = uint8_t(255 - MeanOverWhite(p));
            }
            if (alpha) c.a = alpha.Next();
            if (bitSource && w[k]) c.a = bitSource->PixelGetLoop(x + k, y).v ? 255 : 0;
            if (whiteClear) {
                const uint32_t luma = ARGB2Y(c);
                c = TBpp32(0, 0, 0, uint8_t(Mix255(uint32_t(c.a) * (255 - luma))));
            }
            out[k] = c;
        }
    };

    CImage32 scratch(1, 1);
    TBpp32 colour[kTile];
    Walk(rect, dest->width, dest->height, {TSpan{density->width, layerOfsX}}, [&](int x, int y, int n) {
        const TRun<TBpp8> w = ReadRun(density, int64_t(x) + layerOfsX, int64_t(y) + layerOfsY);
        colours(x, y, n, w, colour);
        // Painting onto a present tile through a stored density: the row is blended in place.
        TBpp32 u{};
        CImage32* tile = !eraser && w.p ? dest->GetTile(x / kTile, y / kTile, &u) : nullptr;
        if (tile) {
            TBpp32* row = reinterpret_cast<TBpp32*>(tile_detail::TileRow(tile, y % kTile)) + x % kTile;
            if (keepAlpha) {
                for (int k = 0; k < n; ++k)
                    if (w.p[k]) PixelSet(row + k, &colour[k], uint8_t(w.p[k]));
            } else {
                for (int k = 0; k < n; ++k)
                    if (w.p[k]) PixelSetDAStore(row + k, colour[k], uint8_t(w.p[k]));
            }
            return;
        }
        const auto handed = [&](int k) {
            if (!w[k]) return THanded<TBpp32>{};
            // The eraser hands the pixel its own colour with a lower alpha: only the operation can tell.
            if (eraser) return THanded<TBpp32>{uint32_t(colour[k].a) * w[k] >= 255, false, {}};
            return THanded<TBpp32>{true, true, colour[k]};
        };
        ApplyRun(dest, scratch, x, y, n, handed, [&](auto& image, int px, int py, int k) {
            const TBpp32 c = colour[k];
            if (eraser) {
                TBpp32 d = image.PixelGet(px, py);
                d.a = uint8_t(std::max<int>(0, int(d.a) - int(uint32_t(c.a) * w[k] / 255)));
                image.PixelSet(px, py, d);
            } else if (keepAlpha) {
                if (TBpp32* p = image.PixelAddress(px, py)) PixelSet(p, &c, uint8_t(w[k]));
            } else {
                image.PixelSetDA(px, py, c, w[k]);
            }
        });
    });
}

void CDovidBrush::PatternBlt8(CBrushInfo* brush, const NRECT& rect)
{
    CImageTile8* dest = buffer.dest8;
    const CImageTile8* density = buffer.density ? &buffer.density->dens8 : nullptr;
    if (!brush || !dest || !density) return;
    const bool whiteClear = Checked(brush, 1);
    const CStrokeMaterial* mat = PatternMaterial(brush);
    const CImageLockPixelGuard<CImageTile8> l0(dest);
    const CImageLockPixelGuard<const CImageTile8> l1(density);
    const CImageLockPixelGuard<const CImage32> l2(mat ? &mat->image : stampColor);
    const CImageLockPixelGuard<const CImage8> l3(mat ? &mat->density : stampDensity);
    const CImageLockPixelGuard<const CImage1> l4(mat ? nullptr : stampBits);
    const bool eraser = tmpEraser;

    // The pattern value of a pixel and its coverage (lowered by a translucent pattern); false to skip.
    const auto valueAt = [&](int x, int y, uint32_t& v, uint32_t& w) {
        v = 255; // without any pattern source the density is painted in full
        if (mat) {
            if (!mat->hasAlpha) {
                v = mat->density.PixelGetLoop(x, y);
            } else {
                const TBpp32 p = mat->image.PixelGetLoop(x, y);
                v = 255 - ARGB2Y2(p);
                if (p.a < 255) w = p.a * w / 255;
            }
            return true;
        }
        bool draw = true;
        if (stampColor) {
            const TBpp32 p = stampColor->PixelGetLoop(x, y);
            if (p.a == 255) {
                v = 255 - ARGB2Y2(p);
            } else if (p.a == 0) {
                draw = false;
            } else {
                v = 255 - MeanOverWhite(p);
                w = p.a * w / 255;
            }
        }
        if (stampDensity) {
            v = stampDensity->PixelGetLoop(x, y);
            draw = true;
        }
        if (stampBits) {
            v = stampBits->PixelGetLoop(x, y).v ? 255 : 0;
            draw = true;
        }
        return draw;
    };

    CImage8 scratch(1, 1);
    uint32_t values[kTile], weights[kTile];
    bool draw[kTile];
    Walk(rect, dest->width, dest->height, {TSpan{density->width, layerOfsX}}, [&](int x, int y, int n) {
        const TRun<TBpp8> h = ReadRun(density, int64_t(x) + layerOfsX, int64_t(y) + layerOfsY);
        for (int k = 0; k < n; ++k) {
            weights[k] = h[k];
            draw[k] = h[k] != 0 && valueAt(x + k, y, values[k], weights[k]);
            // The eraser takes nothing away below one step of density.
            if (draw[k] && eraser && values[k] * weights[k] < 255) draw[k] = false;
        }
        const auto handed = [&](int k) {
            // The eraser and the screen-like mix depend on the pixel: only the operation can tell.
            return THanded<TBpp8>{draw[k], !eraser && !whiteClear, TBpp8(uint8_t(values[k]))};
        };
        ApplyRun(dest, scratch, x, y, n, handed, [&](auto& image, int px, int py, int k) {
            const uint32_t d = image.PixelGet(px, py);
            if (eraser) {
                const uint32_t t = values[k] * weights[k];
                image.PixelSet(px, py, TBpp8(uint8_t(std::max<int>(0, int(d) - int(t / 255)))));
                return;
            }
            uint32_t v = values[k];
            if (whiteClear) v = 255 - Mix255((255 - v) * (255 - d));
            image.PixelSet(px, py, TBpp8(uint8_t(v)), uint8_t(weights[k]));
        });
    });
}

void CDovidBrush::PatternBlt1(CBrushInfo* brush, const NRECT& rect)
{
    CImageTile1* dest = buffer.dest1;
    const CImageTile8* density = buffer.density ? &buffer.density->dens8 : nullptr;
    if (!brush || !dest || !density) return;
    const bool inkOnly = Checked(brush, 1);
    const CStrokeMaterial* mat = PatternMaterial(brush);
    const CImageLockPixelGuard<CImageTile1> l0(dest);
    const CImageLockPixelGuard<const CImageTile8> l1(density);
    const CImageLockPixelGuard<const CImage32> l2(mat ? &mat->image : stampColor);
    const CImageLockPixelGuard<const CImage8> l3(mat ? &mat->density : stampDensity);
    const CImageLockPixelGuard<const CImage1> l4(mat ? nullptr : stampBits);

    // The pattern bit of a pixel; false to skip it.
    const auto bitAt = [&](int x, int y, bool& bit) {
        bit = true; // without any pattern source the density sets ink
        const auto dark = [](const TBpp32& p) { return unsigned(p.b) + p.g + p.r < 384; };
        if (mat) {
            if (!mat->hasAlpha) {
                bit = mat->density.PixelGetLoop(x, y) >= 128;
                return true;
            }
            const TBpp32 p = mat->image.PixelGetLoop(x, y);
            bit = dark(p);
            return p.a >= 128;
        }
        bool draw = true;
        if (stampColor) {
            const TBpp32 p = stampColor->PixelGetLoop(x, y);
            draw = p.a >= 128;
            bit = dark(p);
        }
        if (stampDensity) {
            bit = stampDensity->PixelGetLoop(x, y) >= 128;
            draw = true;
        }
        if (stampBits) {
            bit = stampBits->PixelGetLoop(x, y).v != 0;
            draw = true;
        }
        return draw;
    };

    Walk(rect, dest->width, dest->height, {TSpan{density->width, layerOfsX}}, [&](int x, int y, int n) {
        const TRun<TBpp8> h = ReadRun(density, int64_t(x) + layerOfsX, int64_t(y) + layerOfsY);
        for (int k = 0; k < n; ++k) {
            const uint32_t w = h[k];
            bool bit = false;
            if (w == 0 || !bitAt(x + k, y, bit)) continue;
            if (tmpEraser) {
                if (w >= 128 && bit) dest->PixelSet(x + k, y, TBpp1(uint8_t(0)));
            } else if (inkOnly) {
                if (bit) dest->PixelSet(x + k, y, TBpp1(uint8_t(1)));
            } else {
                dest->PixelSet(x + k, y, TBpp1(uint8_t(bit ? 1 : 0)));
            }
        }
    });
}

} // namespace vesk
