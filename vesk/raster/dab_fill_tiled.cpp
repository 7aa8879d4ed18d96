#include "vesk/raster/dab_fill_tiled.h"

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;

template <class P> constexpr uint32_t kFullOf = TPixelTraits<P>::kFull;
template <class P> constexpr bool k16Of = kFullOf<P> == 65535;

// Cosine and sine of half a radian: the turn of one twirl step.
constexpr double kTwirlCos = 0.8775825618903728;
constexpr double kTwirlSin = 0.479425538604203;

// The stroke direction normalised, times 65536, truncated.
void DirectionFixed(const CVector2<double>& d, int& dirX, int& dirY)
{
    const double len = std::sqrt(d.x * d.x + d.y * d.y);
    dirX = dirY = 0;
    if (!(len > 0) || !std::isfinite(len)) return;
    dirX = int(std::clamp(d.x / len * 65536, -65536.0, 65536.0));
    dirY = int(std::clamp(d.y / len * 65536, -65536.0, 65536.0));
}

template <bool k16> uint32_t Pattern(uint32_t o, const CFillCircleTiledParam& p, int px, int py)
{
    if (!p.pattern) return o;
    const int64_t qx = int64_t(p.originX) + px + p.patternX;
    const int64_t qy = int64_t(p.originY) + py + p.patternY;
    const uint32_t pv = p.pattern->PixelGetLoop(int(uint32_t(qx)), int(uint32_t(qy)));
    const uint32_t s = uint32_t(std::clamp(p.patternStrength, 0, 255));
    switch (p.patternMode) {
    case 2: {
        const uint32_t t = NScaleOpacity<k16>(o, pv);
        return s < 255 ? NScaleOpacity<k16>(t, s) : t;
    }
    case 1: {
        uint32_t v = 255 - pv;
        if (s < 255) v = div255(s * v);
        if (k16) v *= 257;
        return o > v ? o - v : 0;
    }
    case 0: {
        const uint32_t t = NScaleOpacity<k16>(o, pv);
        const uint32_t mix = s * t + o * (255 - s);
        return k16 ? mix / 255 : div255(mix);
    }
    default:
        return o;
    }
}

// Composite over in linear light: colour channels through the gamma tables, weights of the plain
// composite; channels equal to the colour's are left as they are.
void GammaOver(TBpp64* d, const TBpp64& c, uint32_t a)
{
    const uint64_t da = d->a, ca = c.a;
    if (da == 0) {
        *d = c;
        if (a < 65535) d->a = uint16_t(div65535_64(ca * a));
        return;
    }
    if (ca == 65535 && a == 65535) {
        *d = c;
        return;
    }
    const CBlendTable* t = BlendTable();
    const uint64_t g = ca * a;
    const uint64_t e = div65535_64(g);
    auto from = [t](uint64_t v) { return uint16_t(t->fromLinear16[std::min<uint64_t>(v, 65535)]); };
    if (da == 65535) {
        auto ch = [&](uint16_t& dv, uint16_t sv) {
            if (dv != sv) dv = from(div65535_64(t->toLinear16[dv] * (65535 - e) + t->toLinear16[sv] * e));
        };
        ch(d->b, c.b);
        ch(d->g, c.g);
        ch(d->r, c.r);
        return;
    }
    uint64_t k = 65535 * da + g + 1 - e * da;
    k += k >> 16;
    if (k < 65536) return;
    const uint64_t n = k >> 16;
    const uint64_t m = div65535_64((65535 - e) * da);
    auto ch = [&](uint16_t& dv, uint16_t sv) {
        if (dv != sv) dv = from((t->toLinear16[dv] * m + t->toLinear16[sv] * e) / n);
    };
    ch(d->b, c.b);
    ch(d->g, c.g);
    ch(d->r, c.r);
    d->a = uint16_t(n);
}

struct TTileGeometry
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // visited pixels, right and bottom exclusive
    double cxl = 0, cyl = 0;            // centre relative to the tile
};

template <class TImg> bool Geometry(const TImg* tile, const CFillCircleTiledParam& p, TTileGeometry& g)
{
    const double r = p.pos.radius;
    if (!(r > 0) || r > kCircleMaxRadius || !std::isfinite(p.pos.x) || !std::isfinite(p.pos.y)) return false;
    g.x0 = std::max(p.rect.x, 0);
    g.y0 = std::max(p.rect.y, 0);
    g.x1 = int(std::min<int64_t>(int64_t(p.rect.x) + p.rect.width, tile->Width()));
    g.y1 = int(std::min<int64_t>(int64_t(p.rect.y) + p.rect.height, tile->Height()));
    g.cxl = p.pos.x - p.originX;
    g.cyl = p.pos.y - p.originY;
    return g.x0 < g.x1 && g.y0 < g.y1;
}

// The per-call constants of the deep-colour write.
struct TWriteState
{
    int cxFloor = 0, cyFloor = 0, cxTrunc = 0, cyTrunc = 0, radius = 0;
    int dirX = 0, dirY = 0;
};

template <class P> TWriteState WriteState(const CCircleInfo<P>* info, const CFillCircleTiledParam& p)
{
    TWriteState w;
    auto toInt = [](double v) { return int(std::clamp(v, -2147483648.0, 2147483647.0)); };
    w.cxFloor = toInt(std::floor(p.pos.x));
    w.cyFloor = toInt(std::floor(p.pos.y));
    w.cxTrunc = toInt(std::trunc(p.pos.x));
    w.cyTrunc = toInt(std::trunc(p.pos.y));
    w.radius = toInt(std::trunc(p.pos.radius));
    if constexpr (std::is_same_v<P, TBpp64>) DirectionFixed(info->direction, w.dirX, w.dirY);
    return w;
}

// The smudge pick-up: the colour under the dab from the source image, composited with the union alpha as
// the weights; the alpha moves towards the source's unless the record keeps it.
void Source64(const CCircleInfo<TBpp64>* info, TBpp64* d, int x, int y, uint32_t a, const TWriteState& w)
{
    const CImageTile<CImage64, 128>* src = info->source;
    if (src->width <= 0 || src->height <= 0) return;
    const int64_t sx = std::clamp<int64_t>(int64_t(x) + info->sourceX - w.cxTrunc, 0, src->width - 1);
    const int64_t sy = std::clamp<int64_t>(int64_t(y) + info->sourceY - w.cyTrunc, 0, src->height - 1);
    const TBpp64 s = src->PixelGet(int(sx), int(sy));
    const uint64_t da = d->a;
    const uint64_t g = uint64_t(a) * s.a;
    const uint64_t e = div65535_64(g);
    uint64_t k = 65535 * da + g + 1 - e * da;
    k += k >> 16;
    if (k < 65536) return;
    const uint64_t n = k >> 16;
    const uint64_t m = div65535_64(da * (65535 - e));
    if (d->b != s.b) d->b = uint16_t((d->b * m + s.b * e) / n);
    if (d->g != s.g) d->g = uint16_t((d->g * m + s.g * e) / n);
    if (d->r != s.r) d->r = uint16_t((d->r * m + s.r * e) / n);
    if (!info->sourceKeepAlpha) {
        const uint64_t v = g + 1 + (65535 - uint64_t(a)) * da;
        d->a = uint16_t((v + (v >> 16)) >> 16);
    }
}

template <class P>
void Write(const CCircleInfo<P>* info, P* d, uint32_t a, int x, int y, const TWriteState& w)
{
    const P c = info->color;
    if constexpr (std::is_same_v<P, TBpp8>) {
        if (info->maxBlend) {
            const uint32_t v = a == 255 ? uint32_t(c) : div255(uint32_t(c) * a);
            if (v > *d) *d = TBpp8(v);
        } else if (a == 255) {
            *d = c;
        } else {
            *d = TBpp8(div255(uint32_t(c) * a + (255 - a) * uint32_t(*d)));
        }
    } else if constexpr (std::is_same_v<P, TBpp16>) {
        if (info->maxBlend) {
            const uint64_t v = a == 65535 ? uint64_t(c) : div65535_64(uint64_t(c) * a);
            if (v > *d) *d = TBpp16(v);
        } else if (a == 65535) {
            *d = c;
        } else {
            const uint64_t v = uint64_t(c) * a + uint64_t(65535 - a) * *d + 1;
            *d = TBpp16((v + (v >> 16)) >> 16);
        }
    } else if constexpr (std::is_same_v<P, TBpp32>) {
        NDabCompositeOver(d, c, a);
    } else {
        if (info->warp) {
            WarpPixel(info->warp, d, info->warpMode, x, w.cxFloor, y, w.cyFloor, w.radius, a,
                      info->warpStrength, w.dirX, w.dirY);
            return;
        }
        if (info->source) {
            Source64(info, d, x, y, a, w);
            return;
        }
        const uint16_t before = d->a;
        if (info->mix)
            NDabMix(d, c, a);
        else if (info->maxBlend)
            PixelSetAbove(d, &c, uint16_t(a));
        else if (info->gamma)
            GammaOver(d, c, a);
        else
            PixelSetFastDA_Inline(d, c, a);
        if (info->keepAlpha) d->a = before;
    }
}

// Deep colour under the plain composite and nothing else: Write's last road, which the small fill takes
// for each of its pixels without asking for every other mode again. The forced pixel-by-pixel form goes
// through Write.
bool PlainDeepWrite(const CCircleInfo<TBpp64>* info)
{
    return !info->warp && !info->source && !info->mix && !info->maxBlend && !info->gamma && !info->keepAlpha;
}

// Deep colour: a pixel already holding the dab's colour, when that colour is opaque, keeps its value
// under the plain, maximum, gamma and keep-alpha composites at any opacity (every weighted mean of equal
// channels divides back exactly), so the fills pass it over before working out its opacity. The forced
// pixel-by-pixel form visits it.
bool SkipsSame(const CCircleInfo<TBpp64>* info, const CFillCircleTiledParam& p)
{
    return !p.plain && info->color.a == 65535 && !info->warp && !info->source && !info->mix;
}

template <class P, class TImg> P* Row(TImg* tile, int y)
{
    return reinterpret_cast<P*>(tile_detail::TileRow(tile, y));
}

// The span composite of deep colour at opacity b, or through a mask row: an opaque colour at full opacity
// without a mask leaves the colour itself on every pixel (PixelSetFastDA_Inline stores it whatever the
// pixel held), so the span is stored at any vector level. False where the composite needs the vector
// instructions the processor lacks.
bool SpanOver64(TBpp64* d, const TBpp64& colour, uint32_t b, const TBpp8* mask, uint32_t alpha, int count)
{
    if (!mask && b >= 65535 && colour.a == 65535) {
        std::fill(d, d + count, colour);
        return true;
    }
    return NDabOverSpan(d, colour, b, mask, alpha, count);
}

// The plain composite of one colour at one opacity a (1 ... full) over the span of a single-channel row:
// the write of the pixel-by-pixel form, the colour stored at full opacity.
void SpanOver(TBpp8* d, TBpp8 c, uint32_t a, int count)
{
    if (a == 255) {
        std::fill(d, d + count, c);
        return;
    }
    for (int i = 0; i < count; ++i)
        d[i] = TBpp8(div255(uint32_t(c) * a + (255 - a) * uint32_t(d[i])));
}
void SpanOver(TBpp16* d, TBpp16 c, uint32_t a, int count)
{
    if (a == 65535) {
        std::fill(d, d + count, c);
        return;
    }
    const uint64_t ca = uint64_t(c) * a + 1, ka = 65535 - a;
    for (int i = 0; i < count; ++i) {
        const uint64_t v = ca + ka * d[i];
        d[i] = TBpp16((v + (v >> 16)) >> 16);
    }
}

// The maximum composite of one colour at one opacity a (1 ... full) over the span of a single-channel row:
// each pixel takes the scaled colour where it is below it, as the pixel-by-pixel write does.
template <class P> void SpanAbove(P* d, P c, uint32_t a, int count)
{
    P v = c;
    if constexpr (std::is_same_v<P, TBpp8>) {
        if (a != 255) v = TBpp8(div255(uint32_t(c) * a));
    } else {
        if (a != 65535) v = TBpp16(div65535_64(uint64_t(c) * a));
    }
    for (int i = 0; i < count; ++i)
        d[i] = std::max(d[i], v);
}

template <class P, class TImg>
bool Small(const CCircleInfo<P>* info, TImg* tile, const CFillCircleTiledParam& p)
{
    constexpr bool k16 = k16Of<P>;
    if (!info || !tile) return false;
    TTileGeometry g;
    if (!Geometry(tile, p, g)) return false;
    CImageLockPixelGuard<TImg> lock(tile);
    CImageLockPixelGuard<const CImage8> lockMask(p.mask);
    CImageLockPixelGuard<const CImage8> lockPattern(p.pattern);

    const double r = p.pos.radius;
    const bool small = r <= 3;
    const bool aa = info->antiAlias;
    const uint32_t alpha = info->alpha;
    const int o = std::clamp(info->oversample, 1, kCircleMaxOversample);
    CDiscSampler grid;
    grid.SetGrid(o, info->stepX, info->stepY, r);
    grid.cxo = int64_t(std::floor(o * g.cxl));
    grid.cyo = int64_t(std::floor(o * g.cyl));
    const int64_t f8x = int64_t(std::floor(8 * g.cxl)), f8y = int64_t(std::floor(8 * g.cyl));
    const int64_t r8 = int64_t(8 * r), r8sq = r8 * r8;
    const int64_t ri = int64_t(r);

    int64_t u = 0;
    if (aa) u = info->softEdge < 1 ? info->softEdge : ri < info->softEdge ? ri + 1 : info->softEdge;
    const int64_t z = std::max<int64_t>(r8 - 8 * int64_t(info->softEdge) - 8, 0);
    const int64_t zsq = z * z;
    const float rf = float(r);

    bool maxSkip = false;
    int64_t maxValue = 0;
    if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>) {
        maxSkip = info->maxBlend;
        maxValue = int64_t(info->color) * alpha / kFullOf<P>;
    }
    const bool airbrush = info->airbrush;
    const int64_t tableScale = int64_t(4 * r);
    const TWriteState ws = WriteState(info, p);

    // Deep colour: pixels already holding the opaque colour are passed over (SkipsSame); with the plain
    // composite the interior of each row (every corner inside the disc, none in the soft edge's rim)
    // goes through the span composite, as in the large road.
    bool skipSame = false, lanes = false, plainDeep = false;
    uint64_t sameWord = 0;
    uint32_t base = alpha;
    if constexpr (std::is_same_v<P, TBpp64>) {
        skipSame = SkipsSame(info, p);
        plainDeep = !p.plain && PlainDeepWrite(info);
        sameWord = info->color.Word();
        if (!p.mask && p.maskValue < 255) base = NScaleOpacity<k16>(alpha, p.maskValue);
        lanes = !p.plain && !small && !info->warp && !info->source && !info->mix && !info->maxBlend &&
                !info->gamma && !info->keepAlpha && !airbrush && !p.pattern && (p.mask || base != 0);
    }

    int64_t chords[kCircleMaxOversample];
    // A grid with fewer sample columns than rows counts by columns (the same samples, so the same
    // coverage): a stroke along x lays dabs with the stride on x, which by rows would cost each pixel a
    // step per sample row. The columns' chords are taken once for the dab, where they fit.
    constexpr int kColumnChords = 1024;
    int64_t columnChords[kColumnChords];
    const int columnsN = grid.SampleColumns();
    const bool byColumns = columnsN < grid.SampleRows() && int64_t(g.x1 - g.x0) * columnsN <= kColumnChords;
    if (byColumns)
        for (int px = g.x0; px < g.x1; ++px)
            grid.ColumnChords(px, columnChords + int64_t(px - g.x0) * columnsN);
    for (int py = g.y0; py < g.y1; ++py) {
        P* row = Row<P>(tile, py);
        const int64_t dy = 8 * int64_t(py) - f8y, dy2 = dy * dy, dyb = dy + 8, dyb2 = dyb * dyb;
        const double cdy = py + 0.5 - g.cyl;
        // Above radius 3 only pixels with a corner inside are visited: the hull of the chord of the row
        // edge nearer the centre, 8 px - f8x within -h - 8 ... h.
        int rowA = g.x0, rowB = g.x1;
        if (!small) {
            const int64_t near = r8sq - std::min(dy2, dyb2);
            if (near <= 0) continue;
            const int64_t h = NDiscChord(near);
            rowA = int(std::clamp<int64_t>(-NFloorDiv(h + 8 - f8x, 8), g.x0, g.x1));
            rowB = int(std::clamp<int64_t>(NFloorDiv(f8x + h, 8) + 1, rowA, g.x1));
        }
        if (!byColumns) grid.RowChords(py, chords);
        int spanA = g.x1, spanB = g.x1;
        if (lanes) {
            // Every corner inside: dx and dx + 8 within the chord of the row's farther edge; outside the
            // soft edge's rim: dx within the chord of the inner circle at the row's top edge.
            const int64_t limit = r8sq - std::max(dy2, dyb2);
            const int64_t h = limit > 0 ? NDiscChord(limit) : 0;
            int64_t lo = -h, hi = h - 8;
            if (u > 0 && lo <= hi) {
                const int64_t inner = zsq - dy2 + 1;
                if (inner > 0) {
                    const int64_t k = NDiscChord(inner);
                    lo = std::max(lo, -k);
                    hi = std::min(hi, k);
                } else {
                    hi = lo - 1;
                }
            }
            if (lo <= hi) {
                // px with lo <= 8 px - f8x <= hi.
                const int64_t a = -NFloorDiv(-(lo + f8x), 8), b = NFloorDiv(hi + f8x, 8) + 1;
                spanA = int(std::clamp<int64_t>(a, rowA, rowB));
                spanB = int(std::clamp<int64_t>(b, spanA, rowB));
                if (p.mask) spanB = std::clamp(p.mask->Width(), spanA, spanB);
            }
        }
        for (int px = rowA; px < rowB; ++px) {
            P* d = row + px;
            if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>)
                if (maxSkip && int64_t(*d) >= maxValue) continue;
            if constexpr (std::is_same_v<P, TBpp64>) {
                if (px == spanA && spanA < spanB) {
                    const TBpp8* m = p.mask ? p.mask->PixelAddress(px, py) : nullptr;
                    if ((m || !p.mask) && SpanOver64(d, info->color, base, m, alpha, spanB - spanA)) {
                        px = spanB - 1;
                        continue;
                    }
                }
                if (skipSame && d->Word() == sameWord) continue;
            }
            const int64_t dx = 8 * int64_t(px) - f8x, dx2 = dx * dx, dxr = dx + 8, dxr2 = dxr * dxr;
            int corners = 1;
            if (!small) {
                corners = int(dx2 + dy2 < r8sq) + int(dxr2 + dy2 < r8sq) + int(dx2 + dyb2 < r8sq) +
                          int(dxr2 + dyb2 < r8sq);
                if (corners == 0) continue;
            }
            uint32_t op = alpha;
            if (corners != 4 && (small || aa))
                op = NScaleOpacity<k16>(
                    alpha, byColumns
                               ? grid.CoverageColumnChords(columnChords + int64_t(px - g.x0) * columnsN, py)
                               : grid.CoverageChords(chords, px));
            if (u > 0 && dx2 + dy2 > zsq) {
                const double cdx = px + 0.5 - g.cxl;
                const float dist = std::sqrt(float(cdx * cdx + cdy * cdy));
                if (dist >= rf)
                    op = 0;
                else if (rf - dist < float(u + 1))
                    op = uint32_t((rf - dist) * float(op) / float(u + 1));
            }
            if (small && !aa) op = op < alpha / 2 ? 0 : alpha;
            if (p.mask) {
                const uint32_t m = p.mask->PixelGet(px, py);
                if (m == 0) continue;
                op = NScaleOpacity<k16>(op, m);
            } else if (p.maskValue < 255) {
                op = NScaleOpacity<k16>(op, p.maskValue);
            }
            if (airbrush) {
                if (small) {
                    const double cdx = px + 0.5 - g.cxl;
                    const double dd = std::sqrt(cdx * cdx + cdy * cdy) / r;
                    double gv = dd < 1 ? CDistanceTable::Gauss(dd, info->airbrushPower) : 0.0;
                    if (!(gv > 0)) gv = 0; // NaN too
                    op = uint32_t(std::min(gv, 1.0) * op);
                } else if (p.table) {
                    const int64_t ey = f8y - 8 * int64_t(py) - 4, ex = f8x - 8 * int64_t(px) - 4;
                    const int64_t d2 = ey * ey + ex * ex;
                    if (d2 >= r8sq) continue;
                    const int64_t index = r8sq > 0 ? tableScale * d2 / r8sq : 0;
                    const uint64_t t = std::min<uint64_t>(p.table[index], kFullOf<P>);
                    op = k16 ? uint32_t(div65535_64(uint64_t(op) * t)) : div255(op * uint32_t(t));
                }
            }
            if (p.pattern) op = Pattern<k16>(op, p, px, py);
            if (op == 0) continue;
            if constexpr (std::is_same_v<P, TBpp64>) {
                if (plainDeep) {
                    PixelSetFastDA_Inline(d, info->color, op);
                    continue;
                }
            }
            Write(info, d, op, p.originX + px, p.originY + py, ws);
        }
    }
    return true;
}

// prefill: the tile was created unfilled, and every pixel takes this value before the dab goes over it;
// the rows are filled as they are painted, the span that the dab stores outright left out.
template <class P, class TImg>
bool Large(const CCircleInfo<P>* info, TImg* tile, const CFillCircleTiledParam& p, const P* prefill = nullptr)
{
    constexpr bool k16 = k16Of<P>;
    if (!tile) return false;
    TTileGeometry g;
    if (!info || !Geometry(tile, p, g)) {
        if (prefill) tile->Fill(*prefill);
        return false;
    }
    CImageLockPixelGuard<TImg> lock(tile);
    CImageLockPixelGuard<const CImage8> lockMask(p.mask);
    CImageLockPixelGuard<const CImage8> lockPattern(p.pattern);

    const int64_t ri = int64_t(p.pos.radius), ri2 = ri * ri;
    int64_t ring = ri2 - (ri - 1) * (ri - 1);
    if (info->antiAlias) ring *= std::max(info->softEdge, 0) + int64_t(1);
    const int64_t cxi = int64_t(std::floor(g.cxl)), cyi = int64_t(std::floor(g.cyl));
    const uint32_t alpha = info->alpha;
    const uint32_t base = p.mask || p.maskValue == 255 ? alpha : NScaleOpacity<k16>(alpha, p.maskValue);
    const TWriteState ws = WriteState(info, p);

    // With a plain composite the interior of each row, where the opacity is the base or (on deep colour)
    // the mask's alone, goes through the span composite: h <= ri2 - ring there with anti-aliasing (ring is
    // at least 1 from radius 1 on), else h < ri2. Single-channel rows take it without a mask only.
    constexpr bool kSingle = std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>;
    bool lanes = false;
    if constexpr (std::is_same_v<P, TBpp64>)
        lanes = !p.plain && !info->warp && !info->source && !info->mix && !info->maxBlend && !info->gamma &&
                !info->keepAlpha && !info->airbrush && !p.pattern && (p.mask || base != 0);
    else if constexpr (kSingle)
        lanes = !p.plain && !info->airbrush && !p.pattern && !p.mask && base != 0;
    const int64_t inner = info->antiAlias && ring > 0 ? ri2 - ring + 1 : ri2;
    bool skipSame = false;
    uint64_t sameWord = 0;
    if constexpr (std::is_same_v<P, TBpp64>) {
        skipSame = SkipsSame(info, p);
        sameWord = info->color.Word();
    }
    // Whether the span composite stores the colour outright (SpanOver64, SpanOver), whatever was there.
    bool stores = false;
    if constexpr (std::is_same_v<P, TBpp64>)
        stores = lanes && !p.mask && base >= 65535 && info->color.a == 65535;
    else if constexpr (kSingle)
        stores = lanes && base == kFullOf<P> && (!info->maxBlend || info->color == P(kFullOf<P>));
    const int tileW = tile->Width();
    auto prefillRow = [&](P* row, int from, int to) {
        if (from < to) std::fill(row + from, row + to, *prefill);
    };
    if (prefill) {
        for (int py = 0; py < tile->Height(); ++py)
            if (py < g.y0 || py >= g.y1) prefillRow(Row<P>(tile, py), 0, tileW);
    }

    for (int py = g.y0; py < g.y1; ++py) {
        P* row = Row<P>(tile, py);
        const int64_t ey = py - cyi, ey2 = ey * ey;
        int spanA = g.x1, spanB = g.x1;
        if (lanes && inner - ey2 > 0) {
            const int64_t e = NDiscChord(inner - ey2);
            spanA = int(std::clamp<int64_t>(cxi - e, g.x0, g.x1));
            spanB = int(std::clamp<int64_t>(cxi + e + 1, spanA, g.x1));
            if (p.mask) spanB = std::clamp(p.mask->Width(), spanA, spanB);
        }
        if (prefill) {
            if (stores && spanA < spanB) {
                prefillRow(row, 0, spanA);
                prefillRow(row, spanB, tileW);
            } else {
                prefillRow(row, 0, tileW);
            }
        }
        // Pixels beyond the row's chord of the disc are passed over, so the row is cut to it.
        int rowA = g.x0, rowB = g.x1;
        if (!p.plain) {
            if (ri2 - ey2 <= 0) continue;
            const int64_t e = NDiscChord(ri2 - ey2);
            rowA = int(std::clamp<int64_t>(cxi - e, g.x0, g.x1));
            rowB = int(std::clamp<int64_t>(cxi + e + 1, rowA, g.x1));
        }
        for (int px = rowA; px < rowB; ++px) {
            if constexpr (std::is_same_v<P, TBpp64>) {
                if (px == spanA && spanA < spanB) {
                    const TBpp8* m = p.mask ? p.mask->PixelAddress(px, py) : nullptr;
                    if ((m || !p.mask) && SpanOver64(row + px, info->color, base, m, alpha, spanB - spanA)) {
                        px = spanB - 1;
                        continue;
                    }
                }
                if (skipSame && row[px].Word() == sameWord) continue;
            } else if constexpr (kSingle) {
                if (px == spanA && spanA < spanB) {
                    if (info->maxBlend)
                        SpanAbove(row + px, info->color, base, spanB - spanA);
                    else
                        SpanOver(row + px, info->color, base, spanB - spanA);
                    px = spanB - 1;
                    continue;
                }
            }
            const int64_t ex = px - cxi;
            const int64_t h = ex * ex + ey2;
            if (h >= ri2) continue;
            uint32_t op = base;
            if (p.mask) {
                const uint32_t m = p.mask->PixelGet(px, py);
                if (m == 0) continue;
                op = NScaleOpacity<k16>(alpha, m);
            }
            if (info->airbrush && p.table) {
                const uint64_t t = std::min<uint64_t>(p.table[4 * h / ri], kFullOf<P>);
                op = k16 ? uint32_t(div65535_64(uint64_t(op) * t)) : div255(op * uint32_t(t));
            }
            if (p.pattern) op = Pattern<k16>(op, p, px, py);
            if (info->antiAlias && ri2 - h < ring) op = uint32_t(int64_t(op) * (ri2 - h) / ring);
            if (op == 0) continue;
            Write(info, row + px, op, p.originX + px, p.originY + py, ws);
        }
    }
    return true;
}

// A wholly covered tile takes one fill when nothing varies across it: no mask, pattern or density, and
// on deep colour none of the modes that are not a plain composite.
template <class P> bool OneFill(const CCircleInfo<P>* info, const CFillCircleTiledParam& p)
{
    if (!p.full || p.mask || p.maskValue != 255 || p.pattern || info->airbrush) return false;
    if constexpr (std::is_same_v<P, TBpp64>)
        return !info->warp && !info->source && !info->mix && !info->maxBlend && !info->keepAlpha;
    return true;
}

template <class P, class TImg>
bool FillTile(const CCircleInfo<P>* info, TImg* tile, const CFillCircleTiledParam& p)
{
    if (!info || !tile) return false;
    if (OneFill(info, p)) {
        CBltInfo<P> request;
        request.color = info->color;
        request.opacity = info->alpha;
        request.gamma = info->gamma;
        if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>)
            request.type = info->maxBlend ? kBltAbove : kBltNormal;
        else
            request.type = kBltNormalDA;
        return tile->Fill(&request);
    }
    return p.pos.radius >= 50 ? Large(info, tile, p) : Small(info, tile, p);
}

// A tile created unfilled: the large road fills it row by row as it paints; any other road after one fill.
template <class P, class TImg>
bool FreshTile(const CCircleInfo<P>* info, TImg* tile, const CFillCircleTiledParam& p, P uniform)
{
    if (!tile) return false;
    if (info && !OneFill(info, p) && p.pos.radius >= 50) return Large(info, tile, p, &uniform);
    tile->Fill(uniform);
    return FillTile(info, tile, p);
}

// The tile roads of every depth; the one-bit ones only check their arguments.
enum class TTileRoad { Fill, Small, Large, Fresh };
template <TTileRoad kRoad, class P, class TImg>
bool TileRoad(const CCircleInfo<P>* info, TImg* tile, [[maybe_unused]] const CFillCircleTiledParam& p,
              [[maybe_unused]] P uniform = P{})
{
    if constexpr (std::is_same_v<P, TBpp1>) {
        if (kRoad == TTileRoad::Fresh && tile) tile->Fill(uniform);
        return info && tile;
    } else if constexpr (kRoad == TTileRoad::Fresh)
        return FreshTile(info, tile, p, uniform);
    else if constexpr (kRoad == TTileRoad::Fill)
        return FillTile(info, tile, p);
    else if constexpr (kRoad == TTileRoad::Small)
        return Small(info, tile, p);
    else
        return Large(info, tile, p);
}

} // namespace

TBpp1 CFillCircleTiledUtil::ApplyAlpha(TBpp1 c, const CCircleInfo<TBpp1>&)
{
    return c;
}
TBpp8 CFillCircleTiledUtil::ApplyAlpha(TBpp8 c, const CCircleInfo<TBpp8>& info)
{
    return TBpp8(div255(uint32_t(c) * info.alpha));
}
TBpp16 CFillCircleTiledUtil::ApplyAlpha(TBpp16 c, const CCircleInfo<TBpp16>& info)
{
    return TBpp16(div65535_64(uint64_t(c) * info.alpha));
}
TBpp32 CFillCircleTiledUtil::ApplyAlpha(TBpp32 c, const CCircleInfo<TBpp32>& info)
{
    c.a = uint8_t(div255(uint32_t(c.a) * info.alpha));
    return c;
}
TBpp64 CFillCircleTiledUtil::ApplyAlpha(TBpp64 c, const CCircleInfo<TBpp64>& info)
{
    c.a = uint16_t(div65535_64(uint64_t(c.a) * info.alpha));
    return c;
}

#define VESK_DAB_TILE_FILLS(n, P, I)                                                                         \
    bool CFillCircleTiledUtil::Fill(const CCircleInfo<P>* info, I* tile, const CFillCircleTiledParam& p)     \
    {                                                                                                        \
        return TileRoad<TTileRoad::Fill>(info, tile, p);                                                     \
    }                                                                                                        \
    bool CFillCircleTiledUtil::FillFresh(const CCircleInfo<P>* info, I* tile,                                \
                                         const CFillCircleTiledParam& p, P uniform)                          \
    {                                                                                                        \
        return TileRoad<TTileRoad::Fresh>(info, tile, p, uniform);                                           \
    }                                                                                                        \
    bool CFillCircleTiledUtil::FillSmall(const CCircleInfo<P>* info, I* tile,                                \
                                         const CFillCircleTiledParam& p)                                     \
    {                                                                                                        \
        return TileRoad<TTileRoad::Small>(info, tile, p);                                                    \
    }                                                                                                        \
    bool CFillCircleTiledUtil::FillLarge(const CCircleInfo<P>* info, I* tile,                                \
                                         const CFillCircleTiledParam& p)                                     \
    {                                                                                                        \
        return TileRoad<TTileRoad::Large>(info, tile, p);                                                    \
    }
VESK_FOR_EACH_DEPTH(VESK_DAB_TILE_FILLS)
#undef VESK_DAB_TILE_FILLS

void WarpPixel(const CImageTile<CImage64, 128>* field, TBpp64* dst, int mode, int x, int cx, int y, int cy,
               int radius, uint32_t a, int strength, int dirX, int dirY)
{
    if (!dst) return;
    const int64_t X = x, Y = y, CX = cx, CY = cy;
    const int64_t dx = X - CX, dy = Y - CY;
    int64_t sx = 0, sy = 0;
    switch (mode) {
    case 0:
        sx = X + (CX - X) * 12 / 10;
        sy = Y + (CY - Y) * 12 / 10;
        break;
    case 1:
        sx = X + (X - CX) * 12 / 10;
        sy = Y + (Y - CY) * 12 / 10;
        break;
    case 2:
        sx = X - (int64_t(dirX) >> 15);
        sy = Y - (int64_t(dirY) >> 15);
        break;
    case 3:
        sx = CX + int64_t(kTwirlCos * double(dx) + kTwirlSin * double(dy));
        sy = CY + int64_t(-kTwirlSin * double(dx) + kTwirlCos * double(dy));
        break;
    case 4:
        sx = CX + int64_t(kTwirlCos * double(dx) - kTwirlSin * double(dy));
        sy = CY + int64_t(kTwirlSin * double(dx) + kTwirlCos * double(dy));
        break;
    default:
        return;
    }

    int32_t sample[2] = {0, 0};
    if (field && sx >= 0 && sy >= 0 && sx < field->width && sy < field->height) {
        const TBpp64 v = field->PixelGet(int(sx), int(sy));
        std::memcpy(sample, &v, sizeof(sample));
    }
    int32_t own[2];
    std::memcpy(own, dst, sizeof(own));

    const int64_t s = std::clamp(strength, 0, 100);
    int64_t divisor;
    if (mode <= 2) {
        divisor = (-1984 * s / 100) * 2000 + 4096000;
        if (mode == 1) divisor *= 5;
        if (mode == 2) {
            const int64_t q = radius != 0 ? 5 * divisor / radius : 0;
            divisor = std::max<int64_t>(q, a);
            if (divisor < 2) divisor = 1;
        }
    } else {
        divisor = (-1792 * s / 100) * 2000 + 4096000;
    }

    const int64_t from[2] = {sx * 65536 + sample[0], sy * 65536 + sample[1]};
    const int64_t at[2] = {X * 65536 + own[0], Y * 65536 + own[1]};
    for (int i = 0; i < 2; ++i) {
        const int64_t v = own[i] + (from[i] - at[i]) * int64_t(a) / divisor;
        own[i] = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    std::memcpy(dst, own, sizeof(own));
}

bool FillCircleTiled_Test(const CCircleInfo<TBpp32>* info, CImageTile<CImage32, 128>* image,
                          const CCirclePos& pos)
{
    if (!info || !image) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;
    NRECT tiles(box.x, box.y, box.width, box.height);
    tiles.AlignDiv(kTile);
    const double r = pos.radius, r2 = r * r;
    auto inside = [&](double px, double py) {
        const double ex = px - pos.x, ey = py - pos.y;
        return ex * ex + ey * ey < r2;
    };
    TBpp32 half = info->color;
    half.a = uint8_t(half.a / 2);
    bool touched = false;
    for (int row = tiles.y; row < tiles.y + tiles.height; ++row) {
        for (int col = tiles.x; col < tiles.x + tiles.width; ++col) {
            const double X = double(col) * kTile, Y = double(row) * kTile;
            int corners = int(inside(X, Y)) + int(inside(X + kTile, Y)) + int(inside(X, Y + kTile)) +
                          int(inside(X + kTile, Y + kTile));
            if (info->airbrush && corners == 4) corners = 1;
            if (corners == 4) {
                image->SetTileColor(col, row, info->color);
                touched = true;
                continue;
            }
            if (corners == 0) {
                auto in = [&](double px, double py) {
                    return px >= X && px < X + kTile && py >= Y && py < Y + kTile;
                };
                if (!in(pos.x, pos.y - r - 1) && !in(pos.x, pos.y + r + 1) && !in(pos.x - r - 1, pos.y) &&
                    !in(pos.x + r + 1, pos.y))
                    continue;
            }
            if (CImage32* t = image->AllocTile(col, row)) {
                t->Fill(half);
                touched = true;
            }
        }
    }
    return touched;
}

} // namespace vesk
