/*
 * Approximates a Gaussian blur by three box means along each axis, whose cost per pixel does not
 * grow with the radius. BoxBlur chooses the images and the pass order, BoxDriver clamps the
 * rectangle and hands rows (TBoxLine) or blocks of columns (TBoxBlock) to RunLines, and each unit
 * reads its pixels into a scratch buffer, averages them with BoxCompute and writes them back.
 * Colour images do all three passes of an axis in one driver call, using the source image as the
 * second buffer, so the source is overwritten; single-channel images do one pass per call and
 * alternate the axes. The remaining functions are entry points for flat images, tiled images and
 * copies between images.
 */
#include "engine/filter/box_blur.h"

#include <new>
#include <vector>

#include "engine/filter/blur_lanes_avx2_internal.h"
#include "engine/filter/blur_passes_internal.h"
#include "vesk/core/pixel_traits.h"

namespace vesk {

using namespace filter_detail;

namespace {

// The mean over [q - r, q + r] within [s0, s1), by a sliding window: one add and one remove per pixel. The
// line's position i is in[i * st]. 32-bit colour sums stay in 32 bits while the window has at most 66051
// pixels (255 x 255 each); every division is one reciprocal with a correction.
template <class P, class S> void BoxComputeIn(const P* in, P* out, int s0, int s1, int r, ptrdiff_t st)
{
    // Last pixel of the first window. The sum is formed in 64 bits so that a large radius cannot
    // overflow. With s0 = 0, s1 = 5 and r = 2 the windows are 0..2, 0..3, 0..4, 1..4 and 2..4, so
    // the count runs 3, 4, 5, 4, 3.
    const int first = int(std::min<int64_t>(int64_t(s0) + r, s1 - 1));
    S as = 0, bs = 0, gs = 0, rs = 0;
    uint32_t count = 0;
    // Colours are summed weighted by alpha, so transparent pixels lend no colour. The caller
    // counts them all the same: an opaque pixel with blue 200 next to a transparent one gives as =
    // 255, bs = 51000 and count = 2, hence blue 200 and alpha 127.
    auto step = [&](int p, bool add) {
        const P v = in[p * st];
        if constexpr (kColour<P>) {
            const S a = v.a;
            if (!a) return;
            if (add) {
                as += a;
                bs += v.b * a;
                gs += v.g * a;
                rs += v.r * a;
            } else {
                as -= a;
                bs -= v.b * a;
                gs -= v.g * a;
                rs -= v.r * a;
            }
        } else {
            if (add)
                as += v;
            else
                as -= v;
        }
    };
    for (int p = s0; p <= first; ++p) {
        step(p, true);
        ++count;
    }
    uint32_t invCount = 0;
    double inv = 0;
    for (int q = s0; q < s1; ++q) {
        // Away from the ends the count stays at 2r + 1, so its reciprocal is worked out again only
        // when the window grows or shrinks.
        if (count != invCount) {
            invCount = count;
            inv = 1.0 / double(count);
        }
        if constexpr (kColour<P>) {
            using C = decltype(P{}.a);
            // A fully transparent window has no colour to divide out, and this test also keeps the
            // reciprocal below from dividing by zero.
            if (as == 0) {
                out[q * st] = P{};
            } else {
                const double ia = 1.0 / double(as);
                out[q * st] = P(C(Quotient(bs, as, ia)), C(Quotient(gs, as, ia)), C(Quotient(rs, as, ia)),
                                C(Quotient(as, count, inv)));
            }
        } else {
            out[q * st] = P(Quotient(as, count, inv));
        }
        // The window moves on only after the output is written. The entering pixel is added before
        // the leaving one is removed, and since the sums are integers each removal cancels its
        // earlier addition exactly, with no drift along the line.
        if (int64_t(q) + 1 + r < s1) {
            step(q + 1 + r, true);
            ++count;
        }
        if (int64_t(q) - r >= s0) {
            step(q - r, false);
            --count;
        }
    }
}

#if VESK_SIMD_AVX2
// The 32-bit colour means in two steps: the sliding sums of every output first, then their quotients
// eight at a time. The sums stay below 2^31 while the window has at most 33025 pixels.
constexpr int kVectorRadius = 16000;

// Sums i to i + 7 of array k; the five arrays follow each other n sums apart.
VESK_AVX2_INLINE __m256i LoadSums(const uint32_t* sums, int n, int k, int i)
{
    // The arrays lie in the order alpha, blue, green, red, count. The load is unaligned because n
    // need not be a multiple of eight, so an array can start at any 4-byte position.
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + size_t(k) * size_t(n) + size_t(i)));
}

// Turns stored sums into pixels. The count is at least 1, because each window holds its own
// centre, while an alpha sum of 0 is masked out in MeanPixels32 and tested for in the scalar tail.
// Both roads truncate, so a pixel's value does not depend on which of them handled it.
VESK_AVX2 void MeanRun32(const uint32_t* sums, int n, TBpp32* res)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i count = LoadSums(sums, n, 4, i);
        const __m256 rc = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(count));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(res + i),
                            MeanPixels32(LoadSums(sums, n, 0, i), LoadSums(sums, n, 1, i),
                                         LoadSums(sums, n, 2, i), LoadSums(sums, n, 3, i), count, rc));
    }
    for (; i < n; ++i) {
        const uint32_t as = sums[i], count = sums[4 * size_t(n) + i];
        res[i] = as == 0 ? TBpp32()
                         : TBpp32(uint8_t(sums[size_t(n) + i] / as), uint8_t(sums[2 * size_t(n) + i] / as),
                                  uint8_t(sums[3 * size_t(n) + i] / as), uint8_t(as / count));
    }
}

// Same sliding window as BoxComputeIn, split so that the divisions can run eight at a time. The
// caller keeps s1 above s0 and r within kVectorRadius.
void BoxCompute32Vector(const TBpp32* in, TBpp32* out, int s0, int s1, int r, ptrdiff_t st)
{
    const int n = s1 - s0;
    // Kept per thread, so workers do not share them and later lines reuse the memory already
    // reserved.
    thread_local std::vector<uint32_t> sums;
    thread_local std::vector<TBpp32> res;
    sums.resize(5 * size_t(n));
    res.resize(size_t(n));
    uint32_t* as_ = sums.data();
    uint32_t* bs_ = as_ + n;
    uint32_t* gs_ = bs_ + n;
    uint32_t* rs_ = gs_ + n;
    uint32_t* cn_ = rs_ + n;
    const int first = int(std::min<int64_t>(int64_t(s0) + r, s1 - 1));
    uint32_t as = 0, bs = 0, gs = 0, rs = 0, count = 0;
    for (int p = s0; p <= first; ++p) {
        const TBpp32 v = in[p * st];
        as += v.a;
        bs += uint32_t(v.b) * v.a;
        gs += uint32_t(v.g) * v.a;
        rs += uint32_t(v.r) * v.a;
        ++count;
    }
    // Stores the sums for q first, then moves the window on to q + 1.
    for (int q = s0; q < s1; ++q) {
        const int i = q - s0;
        as_[i] = as;
        bs_[i] = bs;
        gs_[i] = gs;
        rs_[i] = rs;
        cn_[i] = count;
        if (int64_t(q) + 1 + r < s1) {
            const TBpp32 v = in[(q + 1 + r) * st];
            as += v.a;
            bs += uint32_t(v.b) * v.a;
            gs += uint32_t(v.g) * v.a;
            rs += uint32_t(v.r) * v.a;
            ++count;
        }
        if (int64_t(q) - r >= s0) {
            const TBpp32 v = in[(q - r) * st];
            as -= v.a;
            bs -= uint32_t(v.b) * v.a;
            gs -= uint32_t(v.g) * v.a;
            rs -= uint32_t(v.r) * v.a;
            --count;
        }
    }
    // The quotients need contiguous output, so they go to res first and are then spread out with
    // the stride st.
    MeanRun32(sums.data(), n, res.data());
    for (int i = 0; i < n; ++i)
        out[(s0 + i) * st] = res[size_t(i)];
}
#endif

template <class P> void BoxCompute(const P* in, P* out, int s0, int s1, int r, ptrdiff_t st = 1)
{
#if VESK_SIMD_AVX2
    if constexpr (std::is_same_v<P, TBpp32>) {
        // At the largest radius the window holds 32001 pixels, and 32001 x 255 x 255 = 2080865025
        // is still below 2^31, which the signed 32-bit lanes require.
        if (r <= kVectorRadius && NSimdAvx2()) {
            BoxCompute32Vector(in, out, s0, s1, r, st);
            return;
        }
    }
#endif
    // Chooses the width of the sums. At r = 33000 the window holds 66001 pixels and a colour sum
    // reaches at most 4291715025, just under 2^32; wider radii and 16-bit channels need 64 bits.
    constexpr bool narrow = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp8>;
    if (narrow && r <= 33000)
        BoxComputeIn<P, uint32_t>(in, out, s0, s1, r, st);
    else
        BoxComputeIn<P, uint64_t>(in, out, s0, s1, r, st);
}

// The tiles a box pass may write, created on the calling thread and listed for the driver to advance.
// Three passes carry content up to three radii, from either image (each is read by one of them).
template <class T>
void AdvanceBoxTiles(CImageTile<T>& src, CImageTile<T>& dst, const std::vector<int>& madeD,
                     const std::vector<int>& madeS)
{
    // Serves both ends of a threaded run: CreateBoxTiles calls it once the lists are built, and
    // the driver calls it again through AdvanceTiles after the workers have finished, with the
    // same lists.
    AllocListedTiles(dst, madeD);
    AllocListedTiles(src, madeS);
}
template <class T>
void CreateBoxTiles(CImageTile<T>& src, CImageTile<T>& dst, bool triple, bool alongX, int radius,
                    const NRECT& tiles, std::vector<int>& madeD, std::vector<int>& madeS)
{
    madeD.clear();
    madeS.clear();
    // Widened before multiplying, so a huge radius cannot overflow. A single pass uses the same
    // reach, though it carries content only one radius.
    const int64_t reach = 3 * int64_t(radius);
    auto near = [&](int c, int r) {
        return ContentNear(src, c, r, alongX, reach) || (triple && ContentNear(dst, c, r, alongX, reach));
    };
    ListWritableTiles(dst, tiles, near, madeD);
    // The source is written only by the middle one of three passes, so a single pass needs no
    // tiles there.
    if (triple) ListWritableTiles(src, tiles, near, madeS);
    AdvanceBoxTiles(src, dst, madeD, madeS);
}

// One row or column as a unit of work for RunLines. [s0, s1) is both the range written and the
// range the mean draws from; length is the full image line, and positions in the scratch buffers
// are image positions. With triple set, src doubles as the second buffer and loses its pixels.
template <class T> struct TBoxLine
{
    using P = typename CImageTile<T>::P;
    using TScratch = std::vector<P>;
    CImageTile<T>* src;
    CImageTile<T>* dst;
    bool alongX;
    bool triple;
    int s0, s1, radius, length;
    NRECT tiles;

    bool Prepare(TScratch& s) const
    {
        // One allocation serves as input (first half) and output (second half). On failure a
        // worker drops out and leaves the lines to the others; a run on the calling thread then
        // does nothing.
        try {
            s.resize(2 * size_t(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Filled from the const CreateTiles, hence mutable. Only the calling thread touches the lists,
    // before the workers start and after they end.
    mutable std::vector<int> madeD, madeS;

    void CreateTiles() const { CreateBoxTiles(*src, *dst, triple, alongX, radius, tiles, madeD, madeS); }
    void AdvanceTiles() const { AdvanceBoxTiles(*src, *dst, madeD, madeS); }
    void Run(int l, TScratch& s, bool alloc) const
    {
        // Source to target, back, and to the target again: the odd number of passes leaves the
        // result in dst.
        Pass(l, *src, *dst, s.data(), s.data() + length, alloc);
        if (triple) {
            Pass(l, *dst, *src, s.data(), s.data() + length, alloc);
            Pass(l, *src, *dst, s.data(), s.data() + length, alloc);
        }
    }
    void Pass(int l, const CImageTile<T>& from, CImageTile<T>& to, P* in, P* out, bool alloc) const
    {
        if (length <= 0 || s1 <= s0) return;
        // The read reaches a radius beyond both ends, clamped to the image: s0 = 10, s1 = 90,
        // radius 20 and length 100 give 0 to 99. The margin counts only in the all-zero test, as
        // BoxCompute averages nothing outside [s0, s1).
        const int ra = int(std::clamp<int64_t>(int64_t(s0) - radius, 0, length - 1));
        const int rb = int(std::clamp<int64_t>(int64_t(s1) + radius, 0, length - 1));
        if (ra > rb) return;
        ReadLine<P>(from, alongX, l, ra, rb + 1, in);
        if (AllZero(in, ra, rb + 1)) {
            // Single-channel passes alternate between two images: an older value must not stay behind.
            if constexpr (!kColour<P>) WriteLine(to, alongX, l, s0, s1, out, alloc, true);
            return;
        }
        BoxCompute(in, out, s0, s1, radius);
        WriteLine(to, alongX, l, s0, s1, out, alloc);
    }
};

// The Y passes by column blocks: unit b holds the columns of [b kBlock, (b + 1) kBlock) inside [x0, x1),
// each column passed as the line form passes it.
template <class T> struct TBoxBlock
{
    using P = typename CImageTile<T>::P;
    // Rows are interleaved in the scratch buffers: column j of row y sits at y * kBlock + j, so a
    // column is walked with a stride of kBlock and neighbouring columns share cache lines.
    static constexpr int kBlock = 16;
    struct TScratch
    {
        std::vector<P> in, out;
    };
    CImageTile<T>* src;
    CImageTile<T>* dst;
    bool triple;
    int x0, x1, s0, s1, radius, length;
    NRECT tiles;

    bool Prepare(TScratch& s) const
    {
        try {
            s.in.resize(size_t(std::max(length, 0)) * kBlock);
            s.out.resize(size_t(std::max(length, 0)) * kBlock);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    mutable std::vector<int> madeD, madeS;

    void CreateTiles() const { CreateBoxTiles(*src, *dst, triple, false, radius, tiles, madeD, madeS); }
    void AdvanceTiles() const { AdvanceBoxTiles(*src, *dst, madeD, madeS); }
    void Run(int b, TScratch& s, bool alloc) const
    {
        // The first and last blocks may be cut by the rectangle: with x0 = 20 and x1 = 50, unit 1
        // holds columns 20 to 31 and unit 3 only 48 and 49. Columns are packed from j = 0 whatever
        // c0 is.
        const int c0 = std::max(b * kBlock, x0), c1 = std::min((b + 1) * kBlock, x1), nl = c1 - c0;
        if (nl <= 0) return;
        Pass(c0, nl, *src, *dst, s, alloc);
        if (triple) {
            Pass(c0, nl, *dst, *src, s, alloc);
            Pass(c0, nl, *src, *dst, s, alloc);
        }
    }
    void Pass(int c0, int nl, const CImageTile<T>& from, CImageTile<T>& to, TScratch& s, bool alloc) const
    {
        if (length <= 0 || s1 <= s0) return;
        const int ra = int(std::clamp<int64_t>(int64_t(s0) - radius, 0, length - 1));
        const int rb = int(std::clamp<int64_t>(int64_t(s1) + radius, 0, length - 1));
        if (ra > rb) return;
        P* in = s.in.data();
        ReadBlock<P>(from, c0, nl, ra, rb + 1, in, kBlock);
        // Decided column by column, because one block may mix empty and filled columns. Only
        // filled ones are averaged; the output buffer of the others keeps stale values, which the
        // mode tells WriteBlock not to use.
        TLaneWrite mode[kBlock];
        for (int j = 0; j < nl; ++j) {
            bool zero = true;
            for (int y = ra; y <= rb && zero; ++y)
                zero = in[ptrdiff_t(y) * kBlock + j] == P{};
            // Single-channel passes alternate between two images: an older value must not stay behind.
            mode[j] = !zero ? kLaneValues : kColour<P> ? kLaneSkip : kLaneZero;
            if (!zero) BoxCompute(in + j, s.out.data() + j, s0, s1, radius, kBlock);
        }
        WriteBlock(to, c0, nl, s0, s1, s.out.data(), kBlock, mode, alloc);
    }
};

// Runs one driver call over the rectangle clamped to the source image. For colour this means three
// passes along the axis, for a single channel one. An empty rectangle or a negative radius does
// nothing; radius 0 is allowed and averages each pixel with itself alone.
template <class T>
void BoxDriver(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src, int radius, int phase,
               bool alongX, bool threads)
{
    using P = typename CImageTile<T>::P;
    if (!info || !dst || !src || radius < 0) return;
    const TSegment seg(info->rect, src->width, src->height);
    if (seg.Empty()) return;
    CImageLockPixelGuard<CImageTile<T>> lockS(src);
    CImageLockPixelGuard<CImageTile<T>> lockD(dst);
    const NRECT& R = info->rect;
    // Progress is measured across the lines: rows for X passes, columns for Y passes.
    const double from = alongX ? R.y : R.x, size = alongX ? R.height : R.width;
    auto report = [&](int l) {
        if constexpr (kColour<P>) {
            // Colour has two phases of 50 percent each. A single channel has six, each starting 16
            // percent after the last: halfway through phase 3 gives 8.3 + 48, about 56 percent.
            if (l % 100 == 0) CallbackPercent(info->callback, (l - from) / size * 100 * 0.5 + phase * 50);
        } else {
            if (l % 10 == 0) CallbackPercent(info->callback, (l - from) / size * 100 / 6 + 16 * phase);
        }
    };
    if (alongX) {
        TBoxLine<T> line{src, dst, true, kColour<P>, seg.x0, seg.x1, radius, src->width, seg.Rect(), {}, {}};
        // Threads are granted to colour only, so single-channel passes stay on the calling thread
        // even when asked for through the _MT forms.
        RunLines(line, seg.y0, seg.y1, threads && kColour<P>, report);
    } else {
        // Units are numbered from the image's left edge, not the rectangle's: columns 20 to 49
        // become units 1 to 3. The last argument passes the 30 columns, so the threading threshold
        // is judged by columns rather than by the 3 blocks.
        constexpr int B = TBoxBlock<T>::kBlock;
        TBoxBlock<T> block{src,    dst,    kColour<P>,  seg.x0,     seg.x1, seg.y0,
                           seg.y1, radius, src->height, seg.Rect(), {},     {}};
        RunLines(
            block, seg.x0 / B, (seg.x1 - 1) / B + 1, threads && kColour<P>,
            [&](int b) {
                for (int l = std::max(b * B, seg.x0); l < std::min((b + 1) * B, seg.x1); ++l)
                    report(l);
            },
            seg.x1 - seg.x0);
    }
}

// Blurs the image in place within the request's rectangle. The box approximation is used from
// radius 9 up; smaller radii go to GaussBlur. If a temporary image cannot be made, it returns with
// the pixels unchanged.
template <class T> void BoxBlur(const CFilterInfo* info, CImageTile<T>* image, double sigma)
{
    using P = typename CImageTile<T>::P;
    using M = CGaussBlurMisc<T>;
    if (!info || !image || !FilterSigmaValid(sigma)) return;
    const int r = FilterRadius(sigma, std::max(image->width, image->height));
    if (r <= 8) {
        GaussBlur(info, image, sigma);
        return;
    }
    CImageTile<T> t;
    if (!t.Resize(image->width, image->height)) return;
    if constexpr (kColour<P>) {
        CImageTile<T> copy;
        CImageTile<T>* work = image;
        // The passes overwrite their source, so with a mask they work on a copy and the original
        // pixels survive until FilterMerge combines the two.
        if (info->mask) {
            if (!copy.Copy(*image)) return;
            work = &copy;
        }
        M::BoxFilterX_MT(info, &t, work, r, 0);
        // Worker runs give no reports per line, so the step is announced here after each axis.
        if (NMultiThread()) CallbackStep(info->callback, 1, 2);
        M::BoxFilterY_MT(info, work, &t, r, 1);
        if (NMultiThread()) CallbackStep(info->callback, 2, 2);
        if (info->mask) FilterMerge(info, image, &copy);
    } else {
        // Here only the first X pass reads image and the later ones read last, so a blank image is
        // enough for the masked case where colour needs a full copy.
        CImageTile<T> u;
        CImageTile<T>* last = image;
        if (info->mask) {
            if (!u.Resize(image->width, image->height)) return;
            last = &u;
        }
        // Each pair of calls is one box mean in both directions. The phase numbers 0 to 5 only
        // drive the progress display.
        M::BoxFilterX(info, &t, image, r, 0);
        M::BoxFilterY(info, last, &t, r, 1);
        M::BoxFilterX(info, &t, last, r, 2);
        M::BoxFilterY(info, last, &t, r, 3);
        M::BoxFilterX(info, &t, last, r, 4);
        M::BoxFilterY(info, last, &t, r, 5);
        if (info->mask) FilterMerge(info, image, &u);
    }
}

// Blurs a part of src into dst at (x, y) without changing src. The pixels are converted to the
// target's type first and blurred there, so a 32-bit source going to a 64-bit target is averaged
// at the higher depth.
template <class TD, class TS>
void BoxTileToTile(CImageTile<TD>* dst, int x, int y, const CImageTile<TS>* src, const NRECT* area,
                   double sigma)
{
    using PD = typename CImageTile<TD>::P;
    if (!dst || !src || !area || !FilterSigmaValid(sigma)) return;
    CImageTile<TD> t;
    if (!t.Resize(src->width, src->height)) return;
    // BoxBlur averages only pixels inside its rectangle, so the area is widened by the reach of
    // three passes to let the surroundings flow in. The widened part is cut to the image and is
    // not copied out.
    const int margin = FilterRadius(3.0 * sigma, std::max(src->width, src->height)) + 1;
    NRECT grown(area);
    grown.Extend(margin, margin);
    const NRECT whole(0, 0, src->width, src->height);
    const NRECT e = NRECT::And(&grown, &whole);
    if (e.width <= 0 || e.height <= 0) return;
    CBltInfo<PD> copy;
    CImageTile<TD>::template Blt<TS>(&copy, &t, e.x, e.y, src, e.x, e.y, e.width, e.height);
    CFilterInfo info;
    info.Set(&t, nullptr);
    info.SetRect(&e);
    BoxBlur(&info, &t, sigma);
    CBltInfo<PD> back;
    // The temporary has the source's size and coordinates, so area addresses it directly.
    CImageTile<TD>::template Blt<TD>(&back, dst, x, y, &t, area->x, area->y, area->width, area->height);
}

} // namespace

// One box pass over a single row. The caller's buffer receives the input and must hold length
// pixels; the output line is allocated here. The const_cast is never written through, because
// triple is false and Pass writes only to dst.
template <class T>
void CGaussBlurMisc<T>::BoxFilterXLine(int y, int x0, int x1, int radius, int length, P* buffer,
                                       const CImageTile<T>* src, CImageTile<T>* dst)
{
    std::vector<P> out(size_t(std::max(length, 0)));
    TBoxLine<T> line{
        const_cast<CImageTile<T>*>(src), dst, true, false, x0, x1, radius, length, NRECT(), {}, {}};
    line.Pass(y, *src, *dst, buffer, out.data(), true);
}

// The column counterpart: length is the image height, and the buffer is indexed by row.
template <class T>
void CGaussBlurMisc<T>::BoxFilterYLine(int x, int y0, int y1, int radius, int length, P* buffer,
                                       const CImageTile<T>* src, CImageTile<T>* dst)
{
    std::vector<P> out(size_t(std::max(length, 0)));
    TBoxLine<T> line{
        const_cast<CImageTile<T>*>(src), dst, false, false, y0, y1, radius, length, NRECT(), {}, {}};
    line.Pass(x, *src, *dst, buffer, out.data(), true);
}

// Runs on the calling thread. For colour images src is overwritten, since all three passes happen
// in this call.
template <class T>
void CGaussBlurMisc<T>::BoxFilterX(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src,
                                   int radius, int phase)
{
    BoxDriver(info, dst, src, radius, phase, true, false);
}
template <class T>
void CGaussBlurMisc<T>::BoxFilterY(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src,
                                   int radius, int phase)
{
    BoxDriver(info, dst, src, radius, phase, false, false);
}
// May use workers, but RunLines still falls back to the calling thread when multithreading is off
// or there are fewer than 512 lines.
template <class T>
void CGaussBlurMisc<T>::BoxFilterX_MT(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src,
                                      int radius, int phase)
{
    BoxDriver(info, dst, src, radius, phase, true, true);
}
template <class T>
void CGaussBlurMisc<T>::BoxFilterY_MT(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src,
                                      int radius, int phase)
{
    BoxDriver(info, dst, src, radius, phase, false, true);
}

// The member templates are defined in this source file, so other translation units can link only
// to the instantiations listed below. A new image type has to be added there.
#define KV_BOX_MISC(T)                                                                                       \
    template void CGaussBlurMisc<T>::BoxFilterXLine(int, int, int, int, int, P*, const CImageTile<T>*,       \
                                                    CImageTile<T>*);                                         \
    template void CGaussBlurMisc<T>::BoxFilterYLine(int, int, int, int, int, P*, const CImageTile<T>*,       \
                                                    CImageTile<T>*);                                         \
    template void CGaussBlurMisc<T>::BoxFilterX(const CFilterInfo*, CImageTile<T>*, CImageTile<T>*, int,     \
                                                int);                                                        \
    template void CGaussBlurMisc<T>::BoxFilterY(const CFilterInfo*, CImageTile<T>*, CImageTile<T>*, int,     \
                                                int);                                                        \
    template void CGaussBlurMisc<T>::BoxFilterX_MT(const CFilterInfo*, CImageTile<T>*, CImageTile<T>*, int,  \
                                                   int);                                                     \
    template void CGaussBlurMisc<T>::BoxFilterY_MT(const CFilterInfo*, CImageTile<T>*, CImageTile<T>*, int,  \
                                                   int);
KV_BOX_MISC(CImage8)
KV_BOX_MISC(CImage16)
KV_BOX_MISC(CImage32)
KV_BOX_MISC(CImage64)
#undef KV_BOX_MISC

#define KV_BOX_BLUR(n, P, I)                                                                                 \
    void GaussBlurBox(const CFilterInfo* info, CImageTile<I, 128>* image, double sigma)                      \
    {                                                                                                        \
        BoxBlur(info, image, sigma);                                                                         \
    }
VESK_FOR_EACH_COLOUR_DEPTH(KV_BOX_BLUR)
VESK_FOR_EACH_GREY_DEPTH(KV_BOX_BLUR)
#undef KV_BOX_BLUR

void GaussBlurBox(const CFilterInfo* info, CImage8& image, double sigma)
{
    // Bad requests are turned away before the flat image is passed through a tiled one for the
    // blur.
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile8& t) { BoxBlur(info, &t, sigma); });
}
void GaussBlurBox(const CFilterInfo* info, CImage16& image, double sigma)
{
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile16& t) { BoxBlur(info, &t, sigma); });
}

void GaussBlurBox(CImageTile32* dst, int x, int y, const CImageTile32* src, const NRECT* area, double sigma)
{
    BoxTileToTile(dst, x, y, src, area, sigma);
}
void GaussBlurBox(CImageTile64* dst, int x, int y, const CImageTile64* src, const NRECT* area, double sigma)
{
    BoxTileToTile(dst, x, y, src, area, sigma);
}
// Mixed depths: the source is widened to 64-bit colour before the blur, not after it.
void GaussBlurBox(CImageTile64* dst, int x, int y, const CImageTile32* src, const NRECT* area, double sigma)
{
    BoxTileToTile(dst, x, y, src, area, sigma);
}

} // namespace vesk
