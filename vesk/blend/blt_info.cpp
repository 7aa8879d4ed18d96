/*
 * Paints solid colours into rows of 1- to 64-bit pixels and stretches source rows onto 32-bit
 * ones. The Fill overloads drop null requests and empty runs, then call the kernel that GetFunc
 * picks from the request's type; one-bit rows go to CBitOp with a raster operation instead.
 * FillStream accepts only requests that resolve to a plain copy and returns false otherwise,
 * leaving the row for the caller to paint another way. FillAA accepts fractional ends and weights
 * the end pixels by their coverage, while BltStr walks the source in 16.16 fixed point. Colour,
 * opacity and type come from the request, and the fills keep no state between calls.
 */
#include "vesk/blend/blt_info.h"

#include "vesk/core/bits.h"
#include "vesk/core/simd.h"

#if VESK_SIMD_AVX2
#include "vesk/blend/lanes_avx2.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {

// Span fills

namespace {

// A copy fill's run. The colour is taken by value: the row may lie anywhere, so a fill through the request
// would reload it per pixel and never be vectorised. A colour whose bytes are all equal (clear, white) is a
// memset.
template <class P> void FillColourRun(P* row, int count, const P c)
{
    using W = decltype(c.Word());
    const W w = c.Word();
    // ~W(0) / 0xFF is a word with 1 in every byte, so multiplying it by the low byte repeats that
    // byte throughout: 0x80 becomes 0x80808080 in 32 bits. Equality means that memset can produce
    // the colour.
    if (w == W(w & 0xFF) * W(~W(0) / 0xFF)) {
        std::memset(static_cast<void*>(row), int(w & 0xFF), size_t(count) * sizeof(P));
        return;
    }
    std::fill_n(row, count, c);
}

// The length is in bytes but painting goes by whole units: 10 bytes of a 4-byte value write two
// units and leave the last two bytes alone. A zero value clears the full length. memcpy is used
// because data carries no alignment promise for T.
template <class T> void FillUnits(unsigned char* data, int bytes, T value)
{
    if (!data || bytes <= 0) return;
    if (value == T()) {
        std::memset(data, 0, size_t(bytes));
        return;
    }
    const int units = bytes / int(sizeof(T));
    for (int i = 0; i < units; ++i)
        std::memcpy(data + size_t(i) * sizeof(T), &value, sizeof(T));
}

} // namespace

void FillTileLine(unsigned char* data, int bytes, TBpp1 value)
{
    if (!data || bytes <= 0) return;
    // One byte holds eight pixels, so a set value needs 0xFF. Only v == 1 counts as set.
    std::memset(data, value.v == 1 ? 0xFF : 0x00, size_t(bytes));
}

void FillTileLine(unsigned char* data, int bytes, TBpp8 value)
{
    if (!data || bytes <= 0) return;
    std::memset(data, value, size_t(bytes));
}

void FillTileLine(unsigned char* data, int bytes, TBpp16 value)
{
    FillUnits(data, bytes, value);
}

void FillTileLine(unsigned char* data, int bytes, TBpp32 value)
{
    // Passing the colour as one integer lets FillUnits test it against zero and store it in a
    // single piece.
    FillUnits(data, bytes, value.Word());
}

void FillTileLine(unsigned char* data, int bytes, TBpp64 value)
{
    FillUnits(data, bytes, value.Word());
}

// x counts pixels from the start of the row. The opacity is ignored, which is why Normal may come
// here only when it is 255.
void CFill8::Copy(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count)
{
    if (count > 0) std::memset(row + x, info->color, size_t(count));
}

void CFill8::Normal(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count)
{
    const uint32_t c = info->color;
    const uint32_t op = info->opacity;
    if (op == 255) {
        Copy(info, row, x, count);
        return;
    }
    // std::max turns a negative count into an empty range instead of an end before the start. A
    // colour of 200 at opacity 51 over 0 gives 10200 / 255 = 40.
    for (TBpp8 *d = row + x, *e = d + std::max(count, 0); d < e; ++d)
        *d = TBpp8(div255(*d * (255 - op) + c * op));
}

// The colour is scaled by the opacity once, before the loop, and then acts as a floor without any
// blending: 200 at opacity 51 gives 40, so a pixel of 30 rises to 40 and one of 50 stays.
void CFill8::Above(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count)
{
    const uint32_t op = info->opacity;
    const TBpp8 v = op == 255 ? info->color : TBpp8(div255(op * info->color));
    for (TBpp8 *d = row + x, *e = d + std::max(count, 0); d < e; ++d)
        if (*d < v) *d = v;
}

CFill8::TFunc CFill8::GetFunc(const CBltInfo<TBpp8>* info)
{
    switch (int(info->type)) {
    case kBltNormal:
    case kBltNormalDA:
        return &Normal;
    case kBltAbove:
        return &Above;
    // A type without its own 8-bit fill is painted as a plain copy, not rejected.
    default:
        return &Copy;
    }
}

void CFill16::Copy(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count)
{
    if (count > 0) std::fill_n(row + x, count, info->color);
}

void CFill16::Normal(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count)
{
    const uint64_t c = info->color;
    const uint64_t op = info->opacity;
    if (op == 65535) {
        Copy(info, row, x, count);
        return;
    }
    // c and op are 64-bit, so both products and their sum are formed without overflow.
    for (TBpp16 *d = row + x, *e = d + std::max(count, 0); d < e; ++d)
        *d = TBpp16(div65535_64(*d * (65535 - op) + c * op));
}

void CFill16::Above(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count)
{
    const uint64_t op = info->opacity;
    const TBpp16 v = op == 65535 ? info->color : TBpp16(div65535_64(info->color * op));
    for (TBpp16 *d = row + x, *e = d + std::max(count, 0); d < e; ++d)
        if (*d < v) *d = v;
}

CFill16::TFunc CFill16::GetFunc(const CBltInfo<TBpp16>* info)
{
    switch (int(info->type)) {
    case kBltNormal:
        return &Normal;
    case kBltAbove:
        return &Above;
    default:
        return &Copy;
    }
}

void CFill32::Copy(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    if (count > 0) FillColourRun(row + x, count, info->color);
}

void CFill32::Normal(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    Blend<TFormulaNormal>(info, row, x, count);
}

void CFill32::NormalDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    // Only when opacity and alpha are both full is the old pixel irrelevant. Add, Sub and Mul have
    // no such shortcut, because their result depends on the destination even then.
    if (info->opacity == 255 && info->color.a == 255) {
        Copy(info, row, x, count);
        return;
    }
    BlendDA<TFormulaNormal>(info, row, x, count);
}

void CFill32::AddDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    BlendDA<TFormulaAdd>(info, row, x, count);
}

void CFill32::SubDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    BlendDA<TFormulaSub>(info, row, x, count);
}

void CFill32::MulDA(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    BlendDA<TFormulaMul>(info, row, x, count);
}

// FillStream compares this result with Copy, so giving a type its own kernel here also takes it
// out of streaming.
CFill32::TFunc CFill32::GetFunc(const CBltInfo<TBpp32>* info)
{
    switch (int(info->type)) {
    case kBltNormal:
        return &Normal;
    case kBltNormalDA:
        return &NormalDA;
    case kBltAddDA:
        return &AddDA;
    case kBltSubDA:
        return &SubDA;
    case kBltMulDA:
        return &MulDA;
    default:
        return &Copy;
    }
}

void CFill64::Copy(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
{
    if (count > 0) FillColourRun(row + x, count, info->color);
}

void CFill64::Normal(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
{
    Blend<TFormulaNormal>(info, row, x, count);
}

// Source-over with destination alpha. Empty and opaque pixels are handled apart, as they need no
// division by the resulting alpha; the general case merges two partial covers.
void CFill64::NormalDA(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
{
    constexpr uint64_t M = 65535;
    const TBpp64 c = info->color;
    if (c.a == 0 || count <= 0) return;
    const uint64_t op = info->opacity;
    // The effective weight of the colour: alpha 32768 at opacity 32768 leaves 16384.
    const uint64_t m = op == M ? c.a : div65535_64(uint64_t(c.a) * op);
    TBpp64 cover = c;
    cover.a = uint16_t(m);
    // m reaches M only if alpha and opacity are both full, so copying info->color, alpha included,
    // is the exact result.
    if (m == M) {
        Copy(info, row, x, count);
        return;
    }
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    for (TBpp64 *d = row + x, *e = d + count; d < e; ++d) {
        const uint64_t a = d->a;
        // An empty pixel's colour must not bleed into the result, so it takes the fill colour with
        // alpha m. This comes before the test for m == 0 and therefore applies to a zero weight
        // too.
        if (a == 0) {
            *d = cover;
            continue;
        }
        // Nothing of the colour reaches the pixel; without this the gamma round trip alone would move it.
        if (m == 0) continue;
        // An opaque pixel stays opaque, so its alpha is not written and the weights M - m and m
        // already sum to the full scale.
        if (a == M) {
            auto channel = [&](uint16_t& dc, uint64_t s) {
                if (gamma)
                    dc = uint16_t(from[div65535_64(to[dc] * (M - m) + to[s] * m)]);
                else
                    dc = uint16_t(div65535_64(dc * (M - m) + s * m));
            };
            channel(d->b, c.b);
            channel(d->g, c.g);
            channel(d->r, c.r);
            continue;
        }
        // The union of both covers, m + a - m * a on the unit scale: two halves make three
        // quarters.
        const uint64_t ra = div65535_64(m * M + a * M - a * m);
        if (ra == 0) continue;
        // What remains of the old pixel beneath the new colour. For two halves g is a quarter and
        // m a half, so after division by ra the old colour counts one third and the new one two
        // thirds.
        const uint64_t g = div65535_64((M - m) * a);
        auto channel = [&](uint16_t& dc, uint16_t s) {
            // A channel that already matches is left alone, so that rounding cannot shift it.
            if (dc == s) return;
            if (gamma)
                dc = uint16_t(from[((g * to[dc] + m * to[s]) / ra) & 0xFFFF]);
            else
                dc = uint16_t((g * dc + m * s) / ra);
        };
        channel(d->b, c.b);
        channel(d->g, c.g);
        channel(d->r, c.r);
        d->a = uint16_t(ra);
    }
}

CFill64::TFunc CFill64::GetFunc(const CBltInfo<TBpp64>* info)
{
    switch (int(info->type)) {
    case kBltNormal:
        return &Normal;
    case kBltNormalDA:
        return &NormalDA;
    default:
        return &Copy;
    }
}

// The null and count tests sit here because the kernels read the request without checking it.
void Fill(const CBltInfo<TBpp64>* info, TBpp64* row, int x, int count)
{
    if (info && row && count > 0) CFill64::GetFunc(info)(info, row, x, count);
}

void Fill(const CBltInfo<TBpp32>* info, TBpp32* row, int x, int count)
{
    if (info && row && count > 0) CFill32::GetFunc(info)(info, row, x, count);
}

namespace {

#if VESK_SIMD_AVX2
// n bytes (a multiple of 32) from p (32-byte aligned) of the repeated 8-byte v, written around the caches;
// the fence orders them before any later store of this thread, as ordinary stores would be.
VESK_AVX2 void StreamStores(unsigned char* p, size_t n, uint64_t v)
{
    // The streaming store requires a 32-byte aligned address and faults on any other, hence the
    // precondition on p.
    const __m256i pattern = _mm256_set1_epi64x(int64_t(v));
    for (size_t i = 0; i < n; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + i), pattern);
    _mm_sfence();
}
#endif

// Stores the 8-byte pattern v over n bytes from p (n a multiple of the pixel size that v repeats).
void StreamPattern(unsigned char* p, size_t n, uint64_t v, size_t pixel)
{
    // i stays a multiple of the pixel size in every phase, so each store starts at the beginning
    // of a pixel and the pattern stays in step.
    size_t i = 0;
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) {
        // Plain stores up to the first 32-byte boundary, then streaming stores, then the tail.
        for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 31) != 0; i += pixel)
            std::memcpy(p + i, &v, pixel);
        // The loop above can also end by running out of bytes, for a short run or for a start that
        // is not aligned to the pixel size. Then there may be no boundary to stream from.
        if ((reinterpret_cast<uintptr_t>(p + i) & 31) == 0) {
            // Rounded down to whole 32-byte blocks: with 100 bytes left, 96 are streamed and 4 go
            // to the tail loop.
            StreamStores(p + i, (n - i) & ~size_t(31), v);
            i += (n - i) & ~size_t(31);
        }
    }
#endif
    for (; i < n; i += pixel)
        std::memcpy(p + i, &v, pixel);
}

} // namespace

// count is in pixels and 64-bit, so one call can cover a contiguous block longer than an int can
// count. A false return means that nothing was written.
bool FillStream(const CBltInfo<TBpp64>* info, TBpp64* row, int64_t count)
{
    if (!info || !row || count <= 0 || CFill64::GetFunc(info) != &CFill64::Copy) return false;
    StreamPattern(reinterpret_cast<unsigned char*>(row), size_t(count) * sizeof(TBpp64), info->color.Word(),
                  sizeof(TBpp64));
    return true;
}

bool FillStream(const CBltInfo<TBpp32>* info, TBpp32* row, int64_t count)
{
    if (!info || !row || count <= 0 || CFill32::GetFunc(info) != &CFill32::Copy) return false;
    // Two pixels share one 8-byte pattern. The word is widened before the shift, because shifting
    // a 32-bit value by 32 would be undefined.
    const uint64_t w = info->color.Word();
    StreamPattern(reinterpret_cast<unsigned char*>(row), size_t(count) * sizeof(TBpp32), w | (w << 32),
                  sizeof(TBpp32));
    return true;
}

void Fill(const CBltInfo<TBpp16>* info, TBpp16* row, int x, int count)
{
    if (info && row && count > 0) CFill16::GetFunc(info)(info, row, x, count);
}

void Fill(const CBltInfo<TBpp8>* info, TBpp8* row, int x, int count)
{
    if (info && row && count > 0) CFill8::GetFunc(info)(info, row, x, count);
}

void Fill(const CBltInfo<TBpp1>* info, TBpp1* row, int x, int count)
{
    if (!info || !row || count <= 0) return;
    TRop rop;
    switch (int(info->type)) {
    case kBltCopy:
    case kBltNormalDA:
        rop = kRopCopy;
        break;
    case kBltAnd:
        rop = kRopAnd;
        break;
    case kBltOr:
        rop = kRopOr;
        break;
    case kBltXor:
        rop = kRopXor;
        break;
    // Unlike the fills of the deeper rows, an unlisted type paints nothing here instead of falling
    // back to a copy.
    default:
        return;
    }
    CBitOp::Fill(reinterpret_cast<uint8_t*>(row), x, count, (info->color.v & 1) != 0, rop);
}

namespace {

// Composites the fill colour into one pixel at weight w (on the opacity's scale). The one-pixel span
// always uses the destination-alpha formula on the colour types.
void FillPixel(const CBltInfo<TBpp8>* info, TBpp8* d, uint32_t w, bool)
{
    const uint32_t c = info->color;
    *d = w == 255 ? TBpp8(c) : TBpp8(div255(w * c + (255 - w) * *d));
}

void FillPixel(const CBltInfo<TBpp16>* info, TBpp16* d, uint32_t w, bool)
{
    PixelSet(d, &info->color, uint16_t(w));
}

void FillPixel(const CBltInfo<TBpp32>* info, TBpp32* d, uint32_t w, bool single)
{
    // The choice is made per pixel, so one span may use the opaque formula and the
    // destination-alpha one side by side.
    if (d->a == 255 && !single)
        PixelSet(d, &info->color, uint8_t(w));
    else
        PixelSetDA(d, &info->color, uint8_t(w));
}

void FillPixel(const CBltInfo<TBpp64>* info, TBpp64* d, uint32_t w, bool single)
{
    if (d->a == 65535 && !single)
        PixelSet(d, &info->color, uint16_t(w));
    else
        PixelSetDA(d, &info->color, uint16_t(w));
}

// FillPixel over n pixels at one weight; at full weight an 8-bit row simply takes the value.
template <class D> void FillRun(const CBltInfo<D>* info, D* d, int n, uint32_t w)
{
    if constexpr (std::is_same_v<D, TBpp8>) {
        if (w == 255) {
            std::fill(d, d + n, TBpp8(info->color));
            return;
        }
    }
    for (int k = 0; k < n; ++k)
        FillPixel(info, d + k, w, false);
}

// floor rather than truncation keeps the result in [0, 1) for negative values as well: -0.25 gives
// 0.75.
double Frac(double v)
{
    return v - std::floor(v);
}

// The weight of an end pixel covered k / 255 at opacity op. On the 16-bit scale of the 16- and 64-bit rows
// div255 of the product falls short (255 x 65535 gave 65534, so a span starting on a whole pixel was not
// fully painted there): those take the exact rounded quotient.
template <class D> uint32_t EndWeight(uint32_t k, uint32_t op)
{
    // Adding 127 before dividing by 255 rounds to nearest: k = 255 returns op unchanged, and k =
    // 128 at 65535 gives 32896.
    if constexpr (std::is_same_v<D, TBpp64> || std::is_same_v<D, TBpp16>)
        return uint32_t((uint64_t(k) * op + 127) / 255);
    else
        return div255(k * op);
}

// From 2.25 to 5.5 at opacity 255 on an 8-bit row, pixel 2 gets weight 192, pixels 3 and 4 get 255
// and pixel 5 gets 127. The ends may come in either order.
template <class D> void FillAASpan(const CBltInfo<D>* info, D* row, int width, double x0, double x1)
{
    // NaN has to be stopped here: it would pass the range tests below, where comparisons with it
    // are false, and converting it to int is undefined.
    if (!info || !row || width <= 0 || std::isnan(x0) || std::isnan(x1)) return;
    const double lo = std::min(x0, x1);
    const double hi = std::max(x0, x1);
    if (hi < 0 || lo >= width) return;
    const double start = std::max(lo, 0.0);
    // A span running past the row ends on the last pixel. f is then width, which matches no pixel,
    // so that last one counts as inner and takes the whole opacity.
    const double end = hi >= width ? double(width - 1) : hi;
    // Ends beyond the row never match a row pixel; clamped first so that the conversions stay defined.
    const int e = int(std::max(lo, -1.0));
    const int f = int(std::min(hi, double(width)));
    const int g = int(start);
    const uint32_t op = info->opacity;
    // Both ends fall in one pixel, whose coverage is the distance between them: 2.25 to 2.75 gives
    // 127 of 255.
    if (e == f) {
        const uint32_t k = uint32_t((Frac(end) - Frac(start)) * 255);
        FillPixel(info, row + g, EndWeight<D>(k, op), true);
        return;
    }
    const int last = int(end);
    int i = g;
    // When the span starts at or before -1, e is -1 and matches nothing, so pixel 0 is not treated
    // as a partial end.
    if (i == e && i <= last) {
        FillPixel(info, row + i, EndWeight<D>(255 - uint32_t(Frac(start) * 255), op), false);
        ++i;
    }
    // The pixels between the ends take the opacity itself.
    const int inner = std::min(last, f - 1) - i + 1;
    if (inner > 0) {
        FillRun(info, row + i, inner, op);
        i += inner;
    }
    // Normally one pixel is left, the one holding the right end. An end on a whole number gives it
    // weight 0.
    for (; i <= last; ++i)
        FillPixel(info, row + i, i == f ? EndWeight<D>(uint32_t(Frac(end) * 255), op) : op, false);
}

} // namespace

void FillAA(const CBltInfo<TBpp64>* info, TBpp64* row, int width, double x0, double x1)
{
    FillAASpan(info, row, width, x0, x1);
}

void FillAA(const CBltInfo<TBpp32>* info, TBpp32* row, int width, double x0, double x1)
{
    FillAASpan(info, row, width, x0, x1);
}

void FillAA(const CBltInfo<TBpp16>* info, TBpp16* row, int width, double x0, double x1)
{
    FillAASpan(info, row, width, x0, x1);
}

void FillAA(const CBltInfo<TBpp8>* info, TBpp8* row, int width, double x0, double x1)
{
    FillAASpan(info, row, width, x0, x1);
}

void FillAA(const CBltInfo<TBpp1>* info, TBpp1* row, int width, double x0, double x1)
{
    if (!info || !row || width <= 0 || std::isnan(x0) || std::isnan(x1)) return;
    const double lo = std::min(x0, x1);
    const double hi = std::max(x0, x1);
    if (hi < 0 || lo >= width) return;
    // Whole pixels from trunc(lo), trunc(hi - lo + 1) of them, cut to the row so no bit outside is written.
    const double first = std::trunc(lo);
    // One-bit pixels have no partial cover, so any touched run is rounded to whole bits: 2.25 to
    // 5.5 gives first = 2 and four pixels, bits 2 to 5. The limit to the width is applied in
    // double, before the conversion to int.
    const double stop = std::min(first + std::trunc(hi - lo + 1), double(width));
    const int from = int(std::max(first, 0.0));
    const int to = int(stop);
    if (to > from)
        CBitOp::Fill(reinterpret_cast<uint8_t*>(row), from, to - from, (info->color.v & 1) != 0, kRopCopy);
}

// Stretched row blits

namespace {

// Sample positions advance by step in wrapping 32-bit arithmetic.
inline int NextPos(int p, int step)
{
    // Signed overflow would be undefined, and the loops advance once more after the last pixel,
    // when the position may already leave the int range.
    return int(uint32_t(p) + uint32_t(step));
}

} // namespace

// The high 16 bits of a position are the source index and the fraction is dropped, so there is no
// interpolation: from 0 with step 0x8000 the source pixels 0, 0, 1, 1 are taken. Nothing checks
// the index, so srcPos and step must keep it inside the source.
void CBltStr32::Copy(const CBltInfo<TBpp32>*, TBpp32* dst, const TBpp32* src, int count, int srcPos, int step)
{
    for (int i = 0, p = srcPos; i < count; ++i, p = NextPos(p, step))
        dst[i] = src[p >> 16];
}

void CBltStr32::Normal(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count, int srcPos,
                       int step)
{
    const uint8_t op = info->opacity;
    for (int i = 0, p = srcPos; i < count; ++i, p = NextPos(p, step)) {
        const TBpp32& s = src[p >> 16];
        if (s.a != 0) PixelSet(dst + i, &s, op);
    }
}

void CBltStr32::NormalDA(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count, int srcPos,
                         int step)
{
    const uint8_t op = info->opacity;
    for (int i = 0, p = srcPos; i < count; ++i, p = NextPos(p, step)) {
        const TBpp32& s = src[p >> 16];
        TBpp32& d = dst[i];
        if (s.a == 0) continue;
        if (op == 255) {
            // At full opacity the source can be stored whole if it hides the pixel or if the pixel
            // was empty.
            if (d.a == 0 || s.a == 255)
                d = s;
            else if (d.a == 255)
                PixelSet(&d, &s, 255);
            else
                PixelSetDA(&d, &s, 255);
        } else if (d.a == 0) {
            // Storing s outright would lose the opacity, so alpha is scaled afterwards. Adding 1
            // lets a shift replace the division by 255: opacity 127 with alpha 200 gives 128 * 200
            // >> 8 = 100.
            d = s;
            d.a = uint8_t(((uint32_t(op) + 1) * s.a) >> 8);
        } else if (d.a == 255) {
            PixelSet(&d, &s, op);
        } else {
            PixelSetDA(&d, &s, op);
        }
    }
}

// dstX moves only the destination, since srcPos already carries the source offset. The unnamed int
// is ignored, and a type outside these three writes nothing.
void BltStr(const CBltInfo<TBpp32>* info, const TBpp32* src, TBpp32* dst, int dstX, int count, int srcPos,
            int, int step)
{
    if (!info || !src || !dst || count <= 0) return;
    switch (int(info->type)) {
    case kBltCopy:
        CBltStr32::Copy(info, dst + dstX, src, count, srcPos, step);
        break;
    case kBltNormal:
        CBltStr32::Normal(info, dst + dstX, src, count, srcPos, step);
        break;
    case kBltNormalDA:
        CBltStr32::NormalDA(info, dst + dstX, src, count, srcPos, step);
        break;
    default:
        break;
    }
}

void BltStr(const CBltInfo<TBpp32>* info, const TBpp8* src, TBpp32* dst, int dstX, int count, int srcPos, int,
            int step)
{
    if (!info || !src || !dst || count <= 0) return;
    const int type = int(info->type);
    if (type != kBltCopy && type != kBltNormal && type != kBltNormalDA) return;
    const TBpp32 c = info->color;
    const uint32_t op = info->opacity;
    TBpp32* d = dst + dstX;
    for (int i = 0, p = srcPos; i < count; ++i, p = NextPos(p, step)) {
        const uint32_t e = src[p >> 16];
        if (type == kBltCopy) {
            // Copy stores the coverage as the alpha of the request's colour, so the colour's own
            // alpha and the opacity play no part, and a zero coverage still overwrites the pixel.
            d[i] = TBpp32(c.b, c.g, c.r, uint8_t(e));
            continue;
        }
        if (e == 0) continue;
        // Coverage and opacity merge into one weight. It reaches 255 only when both are full, and
        // the Normal case can then store the colour directly.
        const uint32_t f = div255(e * op);
        if (type == kBltNormalDA)
            PixelSetDA(d + i, &c, uint8_t(f));
        else if (f == 255)
            d[i] = c;
        else
            PixelSet(d + i, &c, uint8_t(f));
    }
}

void BltStr(const CBltInfo<TBpp32>* info, const TBpp1* src, TBpp32* dst, int dstX, int count, int srcPos, int,
            int step)
{
    if (!info || !src || !dst || count <= 0) return;
    const int type = int(info->type);
    if (type != kBltCopy && type != kBltNormal && type != kBltNormalDA) return;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(src);
    const TBpp32 c = info->color;
    const uint8_t op = info->opacity;
    TBpp32* d = dst + dstX;
    for (int i = 0, p = srcPos; i < count; ++i, p = NextPos(p, step)) {
        const bool b = CBitOp::Get(bits, p >> 16);
        // Copy ignores the request's colour: a set bit becomes opaque black and a clear bit opaque
        // white. In the other two types a clear bit leaves the destination untouched.
        if (type == kBltCopy)
            d[i] = b ? TBpp32(0, 0, 0, 255) : TBpp32(255, 255, 255, 255);
        else if (!b)
            continue;
        else if (type == kBltNormal)
            PixelSet(d + i, &c, op);
        else
            PixelSetDA(d + i, &c, op);
    }
}

} // namespace vesk
