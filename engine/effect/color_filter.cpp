/*
 * Runs per-pixel colour filters over tiles, with one balance form for flat images. Each tile
 * filter fills a base record with its parameters and hands it to RunTileFront with a static Func,
 * which works through the span of one tile. Func asks MaskRow for a row of weights, skips the row
 * when that returns false, and leaves pixels of weight 0 alone. The records hold plain pointers to
 * the caller's balance, gradient table or source, so these must stay alive until the run is over.
 */
#include "engine/effect/color_filter.h"

#include <cstdlib>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_convert.h"
#include "vesk/color/color_model.h"

namespace vesk {

using effect_detail::MaskRow;
using effect_detail::Mix;
using effect_detail::MixAll;
using effect_detail::RowOf;

void ColorBalance(TBpp32& pixel, const TColorBalance& balance)
{
    const int l = ARGB2L(pixel);
    if (l < 2 || l > 253) return;
    float h0, c0, y0;
    RGB2HCL(pixel, &h0, &c0, &y0);
    // The weight peaks at 128 for lightness 128 and falls evenly to both sides: 64 gives 64, and
    // the limits 2 and 253 give 2 and 3. This confines the effect mostly to the mid-tones.
    const int64_t w = 128 - std::abs(l - 128);
    // Listed in the same order as the amounts below, which are paired with these by index; reorder
    // both or neither.
    static constexpr TBpp32 kColors[6] = {TBpp32(0, 0, 255, 255), TBpp32(0, 255, 255, 255),
                                          TBpp32(0, 255, 0, 255), TBpp32(255, 255, 0, 255),
                                          TBpp32(255, 0, 0, 255), TBpp32(255, 0, 255, 255)};
    const int32_t amounts[6] = {balance.red,  balance.yellow, balance.green,
                                balance.cyan, balance.blue,   balance.magenta};
    TBpp32 v = pixel;
    // The colours are laid over v one after another, so later ones cover part of earlier ones. An
    // amount of 255 at weight 128 gives 32640 >> 9 = 63, about a quarter of full strength. An
    // amount of 1024 would give 256, which the final mask turns into 0.
    for (int i = 0; i < 6; ++i)
        if (amounts[i] > 0) PixelSet(&v, &kColors[i], uint8_t(((amounts[i] * w) >> 9) & 255));
    float h1, c1, y1;
    RGB2HCL(v, &h1, &c1, &y1);
    // The new hue and chroma at the old luma.
    HCL2RGB(h1, c1, y0, v);
    // Alpha is left out on purpose, as v went through the compositing above and the pixel must
    // keep its own.
    pixel.r = v.r;
    pixel.g = v.g;
    pixel.b = v.b;
}

void CFilterBalanceThread32::Func(void* task)
{
    auto* rec = static_cast<CFilterBalanceThread32*>(GetTaskFuncParam(task));
    const TTileSpan sp = rec->span;
    // Indexed by the x within the tile, so a span may not reach beyond 128.
    uint8_t m[128];
    TBpp32 lastIn, lastOut;
    bool have = false;
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y, sp.x0, sp.x1, m))
            continue;
        TBpp32* row = RowOf(rec->tile, y);
        for (int x = sp.x0; x < sp.x1; ++x) {
            if (m[x] == 0 || row[x].a == 0) continue;
            // Runs of equal pixels reuse the last result and skip the costly colour conversions.
            // The have flag keeps the first pixel from being compared with a lastIn that was never
            // set.
            if (!have || !(row[x] == lastIn)) {
                lastIn = lastOut = row[x];
                ColorBalance(lastOut, *rec->balance);
                have = true;
            }
            // Weighted by mask times alpha: a half-transparent pixel changes half as much.
            PixelSet(&row[x], &lastOut, m[x]);
        }
    }
}

bool FilterBalance(const CFilterInfo* info, CImageTile32* image, TColorBalance balance)
{
    CFilterBalanceThread32 base;
    base.balance = &balance;
    return effect_detail::RunTileFront(info, image, &CFilterBalanceThread32::Func, base);
}

void FilterBalance(CImage32* image, const CImage8* mask, TColorBalance balance)
{
    if (!image) return;
    // Rows of the mask are read with the image's coordinates, so another size is refused before
    // anything is locked or written.
    if (mask && (mask->Width() != image->Width() || mask->Height() != image->Height())) return;
    CImageLockPixelGuard<CImage32> lockImage(image);
    CImageLockPixelGuard<const CImage8> lockMask(mask);
    TBpp32 lastIn, lastOut;
    bool have = false;
    for (int y = 0; y < image->Height(); ++y) {
        TBpp32* row = RowOf(image, y);
        const TBpp8* mrow = mask ? RowOf(mask, y) : nullptr;
        for (int x = 0; x < image->Width(); ++x) {
            if (row[x].a == 0 || (mrow && mrow[x] == 0)) continue;
            if (!have || !(row[x] == lastIn)) {
                lastIn = lastOut = row[x];
                ColorBalance(lastOut, balance);
                have = true;
            }
            // A mask of 255 is not the same as no mask: a half-transparent pixel then moves about
            // halfway to the balanced colour, while without a mask it takes that colour in full.
            if (mrow)
                PixelSet(&row[x], &lastOut, mrow[x]);
            else
                row[x] = lastOut;
        }
    }
}

namespace {

inline uint32_t TableIndex(const TBpp32& p)
{
    // Multiplying by 257 spreads 0 to 255 evenly over the whole table: 128 becomes 32896 and 255
    // becomes 65535, the last entry.
    return uint32_t(ARGB2Y(p)) * 257u;
}
inline uint32_t TableIndex(const TBpp64& p)
{
    return ARGB2Y(p);
}
inline uint8_t MapAlpha(uint8_t a, uint8_t e)
{
    return uint8_t(DivideBy255(unsigned(a) * e));
}
inline uint16_t MapAlpha(uint16_t a, uint16_t e)
{
    // Divides by 65535 with shifts only; two full alphas give exactly 65535. The wide cast comes
    // first because two uint16_t values would otherwise be multiplied as int and could overflow.
    const uint64_t u = uint64_t(a) * e + 1;
    return uint16_t((u + (u >> 16)) >> 16);
}

} // namespace

template <class T> void CFilterGradmapThread<T>::Func(void* task)
{
    auto* rec = static_cast<CFilterGradmapThread*>(GetTaskFuncParam(task));
    using P = typename TTileTraits<T>::TPixel;
    const TTileSpan sp = rec->span;
    uint8_t m[128];
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y, sp.x0, sp.x1, m))
            continue;
        P* row = RowOf(rec->tile, y);
        for (int x = sp.x0; x < sp.x1; ++x) {
            const P p = row[x];
            if (m[x] == 0 || p.a == 0) continue;
            // No bounds check is made, so the table must cover indices up to 65535; Gradmap checks
            // its size before the run.
            const P& e = rec->table[TableIndex(p)];
            P n = m[x] == 255 ? e : effect_detail::MixRGB(m[x], e, p);
            // The gradient's alpha multiplies in whatever the mask: only the colour is mixed.
            n.a = MapAlpha(p.a, e.a);
            row[x] = n;
        }
    }
}
// The template bodies are in this source file, so other sources can link only to the forms
// instantiated here. A new image type needs its own line.
template struct CFilterGradmapThread<CImage32>;
template struct CFilterGradmapThread<CImage64>;

namespace {

template <class TImage, class P>
bool Gradmap(const CFilterInfo* info, CImageTile<TImage>* image, const CGradMapMaker* gradient, TBpp32 fore,
             TBpp32 back)
{
    if (!info || !image || !gradient) return false;
    // Owns the entries that the records point to, so it has to outlive the run below.
    CGradMap<P> map;
    if (!gradient->Make(&map, fore, back) || map.entries.size() != size_t(kGradTableSize)) return false;
    CFilterGradmapThread<TImage> base;
    base.table = map.entries.data();
    return effect_detail::RunTileFront(info, image, &CFilterGradmapThread<TImage>::Func, base);
}

} // namespace

bool FilterGradmap(const CFilterInfo* info, CImageTile32* image, const CGradMapMaker* gradient, TBpp32 fore,
                   TBpp32 back)
{
    return Gradmap<CImage32, TBpp32>(info, image, gradient, fore, back);
}
bool FilterGradmap(const CFilterInfo* info, CImageTile64* image, const CGradMapMaker* gradient, TBpp32 fore,
                   TBpp32 back)
{
    return Gradmap<CImage64, TBpp64>(info, image, gradient, fore, back);
}

template <class TTile> void CFilterChromaticAberrationThread<TTile>::Func(void* task)
{
    auto* rec = static_cast<CFilterChromaticAberrationThread*>(GetTaskFuncParam(task));
    using P = typename TTile::P;
    const TTile* src = rec->source;
    const TTileSpan sp = rec->span;
    // Coordinates are 64-bit so that adding the origin and a large shift cannot overflow before
    // the range test.
    auto sample = [src](int64_t x, int64_t y) {
        return x < 0 || y < 0 || x >= src->width || y >= src->height ? P() : src->PixelGet(int(x), int(y));
    };
    uint8_t m[128];
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y, sp.x0, sp.x1, m))
            continue;
        auto* row = RowOf(rec->tile, y);
        const int64_t sy = int64_t(rec->originY) + y;
        for (int x = sp.x0; x < sp.x1; ++x) {
            if (m[x] == 0) continue;
            const int64_t sx = int64_t(rec->originX) + x;
            // Read from the source, not from the row, since neighbouring pixels of the target may
            // already be changed. With dx 3 and dy 1, the pixel at (10, 10) takes red from (13,
            // 11) and blue from (7, 11); green and alpha stay its own.
            P c = sample(sx, sy);
            if (c.a == 0) continue;
            // Both samples come from the same row below or above: +dy for red and blue alike.
            const auto r = sample(sx + rec->dx, sy + rec->dy).r;
            const auto b = sample(sx - rec->dx, sy + rec->dy).b;
            c.r = Mix(m[x], r, c.r);
            c.b = Mix(m[x], b, c.b);
            row[x] = c;
        }
    }
}
template struct CFilterChromaticAberrationThread<CImageTile32>;
template struct CFilterChromaticAberrationThread<CImageTile64>;

namespace {

template <class TTile>
bool Aberration(const CFilterInfo* info, TTile* target, const TTile* source, int dx, int dy)
{
    // Filtering an image from itself is refused, because displaced samples would pick up pixels
    // that were already rewritten.
    if (!info || !target || !source || source == target) return false;
    if (source->width != target->width || source->height != target->height) return false;
    CFilterChromaticAberrationThread<TTile> base;
    base.source = source;
    base.dx = dx;
    base.dy = dy;
    // Keeps the source locked until RunTileFront has returned, as the tile functions read its
    // pixels throughout.
    CImageLockPixelGuard<const TTile> lockSource(source);
    return effect_detail::RunTileFront(info, target, &CFilterChromaticAberrationThread<TTile>::Func, base);
}

} // namespace

bool FilterChromaticAberration(const CFilterInfo* info, CImageTile32* target, const CImageTile32* source,
                               int dx, int dy)
{
    return Aberration(info, target, source, dx, dy);
}
bool FilterChromaticAberration(const CFilterInfo* info, CImageTile64* target, const CImageTile64* source,
                               int dx, int dy)
{
    return Aberration(info, target, source, dx, dy);
}

namespace {

// A source as one of the values a, r, g, b, 0 and the average (indices 0 to 5), exclusive-or'ed with 0 or
// the full value: full - v is v ^ full on all-ones maxima.
struct TChannelPick
{
    int index;
    bool invert;
};
// Own is the index of the output channel itself, used for unknown codes so that the channel passes
// through unchanged.
TChannelPick Pick(int code, int own)
{
    switch (code) {
    case ChannelAlpha:
    case ChannelRed:
    case ChannelGreen:
    case ChannelBlue:
        return {code, false};
    case ChannelFullMinusAlpha:
    case ChannelFullMinusRed:
    case ChannelFullMinusGreen:
    case ChannelFullMinusBlue:
        // Codes 4 to 7 follow the order of 0 to 3, so ChannelFullMinusGreen, 6, becomes index 2
        // inverted. The enum values must keep this distance of 4.
        return {code - 4, true};
    case ChannelZero:
        return {4, false};
    case ChannelFull:
        return {4, true};
    case ChannelAverage:
        return {5, false};
    case ChannelFullMinusAverage:
        return {5, true};
    default:
        return {own, false};
    }
}

} // namespace

template <class TTile> void CFilterChannelOpThread<TTile>::Func(void* task)
{
    auto* rec = static_cast<CFilterChannelOpThread*>(GetTaskFuncParam(task));
    using P = typename TTile::P;
    using C = decltype(P().a);
    const TTileSpan sp = rec->span;
    const TChannelPick pa = Pick(rec->alpha, 0), pr = Pick(rec->red, 1), pg = Pick(rec->green, 2),
                       pb = Pick(rec->blue, 3);
    // The complement is computed as int, so it is cast back to the channel type to give 255 or
    // 65535.
    const C xa = pa.invert ? C(~C(0)) : C(0), xr = pr.invert ? C(~C(0)) : C(0),
            xg = pg.invert ? C(~C(0)) : C(0), xb = pb.invert ? C(~C(0)) : C(0);
    const bool average = pa.index == 5 || pr.index == 5 || pg.index == 5 || pb.index == 5;
    uint8_t m[128];
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y, sp.x0, sp.x1, m))
            continue;
        P* row = RowOf(rec->tile, y);
        for (int x = sp.x0; x < sp.x1; ++x) {
            // There is no alpha test here, unlike in the other filters: a transparent pixel can
            // become visible when alpha is set to full.
            if (m[x] == 0) continue;
            const P p = row[x];
            // The order must match the indices from Pick. All values come from the copy p, so
            // swapping red and blue works without one overwriting the other. The sum is 32-bit
            // because three 16-bit channels can reach 196605.
            const C v[6] = {p.a, p.r, p.g, p.b, C(0), average ? C((uint32_t(p.r) + p.g + p.b) / 3) : C(0)};
            P n;
            n.a = C(v[pa.index] ^ xa);
            n.r = C(v[pr.index] ^ xr);
            n.g = C(v[pg.index] ^ xg);
            n.b = C(v[pb.index] ^ xb);
            // A partial weight mixes alpha along with the colours, whereas the gradient map mixes
            // only the colours.
            row[x] = m[x] == 255 ? n : MixAll(m[x], n, p);
        }
    }
}
template struct CFilterChannelOpThread<CImageTile32>;
template struct CFilterChannelOpThread<CImageTile64>;

namespace {

template <class TTile>
bool ChannelOp(const CFilterInfo* info, TTile* image, int alpha, int red, int green, int blue)
{
    // The codes are passed on unchecked, since Pick gives a meaning to every value.
    CFilterChannelOpThread<TTile> base;
    base.alpha = alpha;
    base.red = red;
    base.green = green;
    base.blue = blue;
    return effect_detail::RunTileFront(info, image, &CFilterChannelOpThread<TTile>::Func, base);
}

} // namespace

bool FilterChannelOp(const CFilterInfo* info, CImageTile32* image, int alpha, int red, int green, int blue)
{
    return ChannelOp(info, image, alpha, red, green, blue);
}
bool FilterChannelOp(const CFilterInfo* info, CImageTile64* image, int alpha, int red, int green, int blue)
{
    return ChannelOp(info, image, alpha, red, green, blue);
}

} // namespace vesk
