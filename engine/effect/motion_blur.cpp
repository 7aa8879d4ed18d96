/*
 * Averages samples along a line through each pixel, using integer weights and a 16.16 fixed-point
 * step derived from the distance and angle. Blur checks its input, picks the tiles worth computing
 * with a summed table of source content, allocates them in the destination and fills one record
 * per tile. Func is the task run on such a record: it reads the shared source and weights and
 * writes its own tile. The record list must be complete before tasks receive pointers into it.
 * In-place calls blur from a copy, so that samples come from unblurred pixels.
 */
#include "engine/effect/motion_blur.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/effect_tiles_internal.h"

namespace vesk {

// Sigma scales with n, so the exponent at the last step is the same for any n and its weight
// always truncates to 1, not 0. For n = 2 the table is 100, 31, 1. Callers index it by the
// absolute step, so it holds one side and the centre.
std::vector<int> MotionBlurWeights(int n)
{
    std::vector<int> w;
    if (n < 1) return w;
    w.resize(size_t(n) + 1);
    const double sigma = 0.33 * n;
    for (int i = 0; i <= n; ++i)
        w[size_t(i)] = int(100.0 * std::exp(-double(i) * i / (2.0 * sigma * sigma)));
    return w;
}

namespace {

// Alpha is divided by the plain weight sum W and colour by the alpha-weighted sum WA, so
// transparent samples lower the alpha without tinting the colour. When all samples are transparent
// WA is 0 and the colour is taken from the last sample instead, avoiding a division by zero.
// One-channel pixels carry their sum in sr.
template <class P>
inline P Averaged(uint64_t W, uint64_t WA, uint64_t sr, uint64_t sg, uint64_t sb, const P& last)
{
    if constexpr (sizeof(P) <= 2) {
        return W ? P(sr / W) : P(0);
    } else {
        using C = decltype(P().r);
        if (W == 0) return P();
        P v;
        v.a = C(WA / W);
        if (WA == 0) {
            v.r = last.r;
            v.g = last.g;
            v.b = last.b;
        } else {
            v.r = C(sr / WA);
            v.g = C(sg / WA);
            v.b = C(sb / WA);
        }
        return v;
    }
}

// Truncating blend of new and source by an 8-bit mask value: n = 200, s = 100, m = 128 gives
// (25600 + 12700) / 255 = 150. The 64-bit product leaves room for 16-bit channels.
template <class C> inline C MixSource(unsigned m, C n, C s)
{
    return C((uint64_t(n) * m + uint64_t(s) * (255u - m)) / 255u);
}

} // namespace

template <class TTile> void CMotionBlurThread<TTile>::Func(void* task)
{
    auto* rec = static_cast<CMotionBlurThread*>(GetTaskFuncParam(task));
    using P = typename TTile::P;
    const TTile& src = *rec->source;
    const int n = rec->reach;
    const int* w = rec->weights;
    const TTileSpan sp = rec->span;
    uint8_t m[128];
    // Rows and columns of the span are relative to the tile; adding the record's origin gives
    // image coordinates.
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!effect_detail::MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y,
                                    sp.x0, sp.x1, m))
            continue;
        P* row = effect_detail::RowOf(rec->tile, y);
        const int64_t py = int64_t(rec->originY) + y;
        for (int x = sp.x0; x < sp.x1; ++x) {
            const int64_t px = int64_t(rec->originX) + x;
            // The sums need 64 bits: at 16-bit depth the centre sample alone can add 100 * 65535 *
            // 65535.
            uint64_t W = 0, WA = 0, sr = 0, sg = 0, sb = 0;
            P last{};
            // Steps are half pixels and positions are floored, so neighbouring steps often hit the
            // same pixel. At angle 0 the step is 32768: k = 1 gives offset 0, k = -1 gives -1 and
            // k = 2 gives 1.
            for (int k = -n; k <= n; ++k) {
                // Floor of the exact position: an arithmetic shift of the 64-bit product.
                const int64_t sx = px + ((int64_t(k) * rec->stepX) >> 16);
                const int64_t sy = py + ((int64_t(k) * rec->stepY) >> 16);
                const bool inside = sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
                // A skipped sample adds nothing to W either, so the average near an edge is not
                // darkened. If the final step falls outside, the fallback colour for fully
                // transparent results is zero.
                if (!inside) {
                    if (k == n) last = P();
                    continue;
                }
                const P s = src.PixelGet(int(sx), int(sy));
                const uint64_t wk = uint64_t(w[k < 0 ? -k : k]);
                W += wk;
                if constexpr (sizeof(P) <= 2) {
                    sr += wk * s;
                } else {
                    const uint64_t wa = wk * s.a;
                    WA += wa;
                    sr += wa * s.r;
                    sg += wa * s.g;
                    sb += wa * s.b;
                    if (k == n) last = s;
                }
            }
            const P v = Averaged<P>(W, WA, sr, sg, sb, last);
            if (m[x] == 0) continue;
            if (m[x] == 255) {
                row[x] = v;
                continue;
            }
            // A partly masked pixel blends with the source pixel and not with what the destination
            // tile holds.
            const P s = src.PixelGet(int(px), int(py));
            if constexpr (sizeof(P) <= 2) {
                row[x] = MixSource(m[x], v, s);
            } else {
                P o;
                o.a = MixSource(m[x], v.a, s.a);
                o.r = MixSource(m[x], v.r, s.r);
                o.g = MixSource(m[x], v.g, s.g);
                o.b = MixSource(m[x], v.b, s.b);
                row[x] = o;
            }
        }
    }
}
// Func is defined in this source file, so these instantiations provide it to other files for the
// three supported depths.
template struct CMotionBlurThread<CImageTile64>;
template struct CMotionBlurThread<CImageTile32>;
template struct CMotionBlurThread<CImageTile8>;

namespace {

// Returns true without touching the destination when there is nothing to blur, and false for
// unusable arguments. Source and destination must be distinct images, because tasks would
// otherwise sample pixels that other tasks have already overwritten.
template <class TTile>
bool Blur(const CFilterInfo* info, const TTile& src, TTile& dst, double distance, double angle)
{
    using P = typename TTile::P;
    if (!info || &src == &dst) return false;
    if (src.width != dst.width || src.height != dst.height) return false;
    if (!std::isfinite(distance) || !std::isfinite(angle)) return true;
    // A reach past a million half-steps blurs nothing more of any real layer.
    const int n = int(std::clamp(distance * 2.0, 0.0, double(1 << 20)));
    if (n < 1) return true;
    const std::vector<int> weights = MotionBlurWeights(n);
    // Half a pixel along the angle in 16.16 units: angle 0 gives stepX = 32768 and stepY = 0.
    const int32_t stepX = int32_t(std::cos(angle) * 65536.0 * 0.5);
    const int32_t stepY = int32_t(std::sin(angle) * 65536.0 * 0.5);
    // The content neighbourhood grows with the reach, so that every tile a blur reaches is computed.
    const int reachTiles = n / 128 + 1;

    // Tiles with content, as a summed table over the grid for the neighbourhood counts.
    const int cols = src.cols, rows = src.rows;
    // The table has an extra row and column of zeros at the top and left, so that sums starting at
    // tile 0 need no special case.
    std::vector<int64_t> sum(size_t(cols + 1) * size_t(rows + 1), 0);
    const P zero{};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            P uniform;
            // A tile that is absent but stands for a non-zero uniform value counts as content too.
            const bool content = src.GetTile(c, r, &uniform) != nullptr || !(uniform == zero);
            sum[size_t(r + 1) * (cols + 1) + c + 1] = int64_t(content) + sum[size_t(r) * (cols + 1) + c + 1] +
                                                      sum[size_t(r + 1) * (cols + 1) + c] -
                                                      sum[size_t(r) * (cols + 1) + c];
        }
    // Counts content tiles in a square around (c, r), clipped to the grid, from four table
    // corners, so the cost does not grow with the reach. The tile itself must lie in the grid.
    auto contentNear = [&](int c, int r) {
        const int c0 = std::max(c - reachTiles, 0), c1 = std::min(c + reachTiles, cols - 1);
        const int r0 = std::max(r - reachTiles, 0), r1 = std::min(r + reachTiles, rows - 1);
        auto at = [&](int rr, int cc) { return sum[size_t(rr) * (cols + 1) + cc]; };
        return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0) > 0;
    };

    int c0, r0, nc, nr;
    GetFilterRange(&info->rect, &c0, &r0, &nc, &nr);
    std::vector<CMotionBlurThread<TTile>> records;
    // The 64-bit counters keep start plus count from overflowing. InGrid is tested before
    // contentNear, whose table lookups rely on it.
    for (int64_t r = r0; r < int64_t(r0) + nr; ++r)
        for (int64_t c = c0; c < int64_t(c0) + nc; ++c) {
            if (!dst.InGrid(int(c), int(r)) || !contentNear(int(c), int(r))) continue;
            const TTileSpan span =
                effect_detail::TileSpan(info->rect, int(c) * 128, int(r) * 128, dst.width, dst.height);
            if (span.Empty()) continue;
            CMotionBlurThread<TTile> rec;
            rec.originX = int32_t(c * 128);
            rec.originY = int32_t(r * 128);
            rec.span = span;
            rec.mask = info->mask;
            rec.maskOfsX = info->maskOfsX;
            rec.maskOfsY = info->maskOfsY;
            rec.stepX = stepX;
            rec.stepY = stepY;
            rec.reach = n;
            // Source and weights are borrowed pointers and must stay alive until the run has
            // ended.
            rec.source = &src;
            rec.weights = weights.data();
            records.push_back(rec);
        }
    // All tiles are allocated before any task starts, so a failure here returns before a pixel is
    // written and tasks find their tile pointer ready.
    for (auto& rec : records)
        if (!(rec.tile = dst.AllocTile(rec.originX / 128, rec.originY / 128))) return false;
    std::vector<void*> params;
    params.reserve(records.size());
    // The parameters point into the records vector, which must not grow from here on, since a
    // reallocation would leave them dangling.
    for (auto& rec : records)
        params.push_back(&rec);
    NRunInfo run(&CMotionBlurThread<TTile>::Func, info->callback);
    {
        CImageLockPixelGuard<const TTile> lockSource(&src);
        CImageLockPixelGuard<TTile> lockDest(&dst);
        CImageLockPixelGuard<const CImageTile8> lockMask(info->mask);
        NRunTask(&run, params);
    }
    for (const auto& rec : records)
        dst.AllocTile(rec.originX / 128, rec.originY / 128);
    return run.state != 1;
}

// The copy reports through ok whether it could be made; a failed copy ends the call before the
// image is touched.
template <class TTile> bool BlurInPlace(const CFilterInfo* info, TTile& image, double distance, double angle)
{
    if (!info) return false;
    bool ok = false;
    const TTile copy(image, &ok);
    return ok && Blur(info, copy, image, distance, angle);
}

} // namespace

// The public overloads pick the pixel depth and forward unchanged; the last three work in place.
bool MotionBlur(const CFilterInfo* info, const CImageTile64& source, CImageTile64& dest, double distance,
                double angle)
{
    return Blur(info, source, dest, distance, angle);
}
bool MotionBlur(const CFilterInfo* info, const CImageTile32& source, CImageTile32& dest, double distance,
                double angle)
{
    return Blur(info, source, dest, distance, angle);
}
bool MotionBlur(const CFilterInfo* info, const CImageTile8& source, CImageTile8& dest, double distance,
                double angle)
{
    return Blur(info, source, dest, distance, angle);
}
bool MotionBlur(const CFilterInfo* info, CImageTile64& image, double distance, double angle)
{
    return BlurInPlace(info, image, distance, angle);
}
bool MotionBlur(const CFilterInfo* info, CImageTile32& image, double distance, double angle)
{
    return BlurInPlace(info, image, distance, angle);
}
bool MotionBlur(const CFilterInfo* info, CImageTile8& image, double distance, double angle)
{
    return BlurInPlace(info, image, distance, angle);
}

} // namespace vesk
