// 8-bit sources onto single-channel rows: masks with masks, coverage into 8- and 16-bit density buffers,
// and bits of one-bit masks set or cleared at the half point.
#include "vesk/blend/blt8.h"

#include "vesk/image/image8.h"

#include <cstring>

namespace vesk {

namespace {

// Typed as 64-bit so that M - e and the products built from it below are worked out in 64 bits,
// where an int product of two 16-bit values could overflow.
constexpr uint64_t M = 65535;

using TInfo16 = CBltInfo<TBpp16>;
using TInfo8 = CBltInfo<TBpp8>;

// The 16-bit coverage of the Normal and Above kernels: the full shaping when there is a mask or a falloff,
// the opacity alone otherwise.
template <bool kShaped> inline uint64_t Coverage16(const TInfo16* info, int i, uint32_t s, uint64_t op)
{
    // 255 * 257 is exactly 65535, so a fully covered source pixel reaches M and can replace the
    // destination completely.
    const uint32_t e = s * 257u;
    if constexpr (kShaped)
        return blt8_detail::ShapeCoverage16(info, i, e);
    else
        return op == M ? e : div65535_64(e * op);
}

// Weighted mean of the colour c at weight e and the destination d at the rest. It needs e <= M,
// since M - e would wrap otherwise. With 16-bit c and d the sum then stays within M * M and the
// quotient fits 16 bits: c = 65535, e = 32896 over d = 0 gives 32896.
inline uint16_t Over16(uint64_t c, uint64_t e, uint64_t d)
{
    return uint16_t(div65535_64(c * e + (M - e) * d));
}

// Shared by Normal and Above. Both switches are template arguments, so the loop pays nothing for
// the variant not chosen.
template <bool kShaped, bool kAbove>
void NormalRow16(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    const uint64_t col = info->color;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t s = src[i];
        // Zero coverage would only reproduce the destination; leaving early also saves the shaping
        // work.
        if (s == 0) continue;
        const uint16_t n = Over16(col, Coverage16<kShaped>(info, i, s, op), dst[i]);
        // Above compares the blended result, not the colour. The blend lies between colour and
        // destination, so a colour of 30000 over 40000 leaves the pixel alone.
        if (!kAbove || n > dst[i]) dst[i] = n;
    }
}

// Differs from NormalRow16 in passing over pixels that already hold the colour and in having no
// test for an empty source: there e is 0 and, unless the mask changes that, Over16 hands back the
// destination. The mask is applied before the opacity.
template <bool kMask> void MixRow16(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    const uint64_t col = info->color;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (dst[i] == col) continue;
        uint64_t e = src[i] * 257u;
        if constexpr (kMask) e = NBltMask16(info, i, uint32_t(e));
        if (op != M) e = div65535_64(e * op);
        dst[i] = Over16(col, e, dst[i]);
    }
}

// Sub, Sub2 and Sub_I ignore the opacity; only the mask shapes what they take off.
enum class TSub { Plain, Scaled, Inverted };

// Over d = 40000 a source of 128 widens to e = 32896. Plain takes off e itself and leaves 7104;
// Scaled takes off the share d * e / 65535 = 20078 and leaves 19922; Inverted starts from 255 -
// 128 = 127, so e = 32639 and 7361 remains.
template <TSub kKind, bool kMask> void SubRow16(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t s = src[i];
        if constexpr (kKind == TSub::Inverted) {
            // A full source inverts to zero, which takes nothing off, so this is the counterpart
            // of the zero test in the other two kinds.
            if (s == 255) continue;
            s = 255 - s;
        } else {
            if (s == 0) continue;
        }
        uint32_t e = s * 257u;
        if constexpr (kMask) e = NBltMask16(info, i, e);
        const uint32_t d = dst[i];
        // With e at most 65535 the share cannot exceed d, so only the plain difference needs
        // clamping at zero. The product is widened first because it can pass the range of an int.
        if constexpr (kKind == TSub::Scaled)
            dst[i] = TBpp16(d - div65535_64(uint64_t(d) * e));
        else
            dst[i] = TBpp16(d > e ? d - e : 0);
    }
}

// The weight k must stay within 0..255, as 255 - k is unsigned and would wrap beyond that.
template <bool kMask> void NormalRow8(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t col = info->color;
    const uint32_t op = info->opacity;
    if (!kMask && op == 255) {
        // A zero coverage gives back the destination, so this loop needs no test per pixel.
        for (int i = 0; i < count; ++i) {
            const uint32_t k = src[i];
            dst[i] = TBpp8(div255(col * k + (255 - k) * dst[i]));
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t k = src[i];
        if (k == 0) continue;
        if constexpr (kMask) k = NBltMask8(info, i, k);
        // Opacity scales what the mask has left: coverage 128 at opacity 128 becomes a weight of
        // 64.
        if (op != 255) k = div255(op * k);
        dst[i] = TBpp8(div255(col * k + (255 - k) * dst[i]));
    }
}

// Here, unlike on the 16-bit rows, the opacity does scale the amount taken off. A source of 100 at
// opacity 128 gives k = 50, so a destination of 80 drops to 30 and one of 40 stops at 0.
template <bool kMask> void SubRow8(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint32_t k = src[i];
        if (k == 0) continue;
        if constexpr (kMask) k = NBltMask8(info, i, k);
        if (op != 255) k = div255(op * k);
        dst[i] = TBpp8(dst[i] > k ? dst[i] - k : 0);
    }
}

inline uint8_t* Bytes(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

// Sets (kSet) or clears the bits of the row from bit dstX where the source passes the test.
template <bool kSet, class Test> void BitRow(TBpp1* dstRow, int dstX, const TBpp8* src, int count, Test test)
{
    uint8_t* bytes = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        // A source pixel that fails the test leaves its bit as it was, so a row is changed in one
        // direction only per call.
        if (!test(src[i])) continue;
        // Summed in 64 bits, so a large dstX plus i cannot overflow an int.
        const int64_t b = int64_t(dstX) + i;
        // Bit 0 of the row is the lowest bit of the first byte: b = 10 selects byte 1 and the bit
        // value 4.
        const uint8_t bit = uint8_t(1u << (b & 7));
        if constexpr (kSet)
            bytes[b >> 3] |= bit;
        else
            bytes[b >> 3] &= uint8_t(~bit);
    }
}

// Covered and Uncovered are exact complements, with 128 covered and 127 not. Sub and Sub_I
// therefore split the bits of a span between them without overlap, and changing one threshold
// means changing the other.
inline bool Covered(TBpp8 s)
{
    return s >= 128;
}
inline bool Uncovered(TBpp8 s)
{
    return s < 128;
}

} // namespace

// Onto 16-bit rows.

// Widened by 257, so that every value keeps its place on the full scale (128 becomes 32896).
void CBlt8::Copy(const TInfo16*, TBpp16* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(src[i] * 257u);
}

// The variant is chosen once per row. A falloff counts even without a mask, because the unshaped
// kernel would apply the opacity alone.
void CBlt8::Normal(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    const bool shaped = info->mask || info->falloff;
    (shaped ? NormalRow16<true, false> : NormalRow16<false, false>)(info, dst, src, count);
}

void CBlt8::Above(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    const bool shaped = info->mask || info->falloff;
    (shaped ? NormalRow16<true, true> : NormalRow16<false, true>)(info, dst, src, count);
}

// Only the mask selects the variant, so a falloff without a mask has no influence on Mix.
void CBlt8::Mix(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    (info->mask ? MixRow16<true> : MixRow16<false>)(info, dst, src, count);
}

void CBlt8::Sub(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    (info->mask ? SubRow16<TSub::Plain, true> : SubRow16<TSub::Plain, false>)(info, dst, src, count);
}

void CBlt8::Sub2(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    (info->mask ? SubRow16<TSub::Scaled, true> : SubRow16<TSub::Scaled, false>)(info, dst, src, count);
}

void CBlt8::Sub_I(const TInfo16* info, TBpp16* dst, const TBpp8* src, int count)
{
    (info->mask ? SubRow16<TSub::Inverted, true> : SubRow16<TSub::Inverted, false>)(info, dst, src, count);
}

// Onto 8-bit rows.

void CBlt8::Copy(const TInfo8*, TBpp8* dst, const TBpp8* src, int count)
{
    // The count is tested first because a negative one would turn into a huge size_t. memmove also
    // permits the two rows to overlap.
    if (count > 0) std::memmove(dst, src, size_t(count));
}

// Combines bit patterns rather than taking the larger coverage: 64 onto 128 gives 192.
void CBlt8::Or(const TInfo8*, TBpp8* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(dst[i] | src[i]);
}

// Also bitwise, so 127 onto 128 gives 0 although both are about half covered; 0 and 255 behave as
// plain off and on.
void CBlt8::And(const TInfo8*, TBpp8* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(dst[i] & src[i]);
}

void CBlt8::Normal(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    (info->mask ? NormalRow8<true> : NormalRow8<false>)(info, dst, src, count);
}

void CBlt8::Key(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const TBpp8 key = info->key;
    const uint8_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] != key) PixelSet(&dst[i], &src[i], op);
}

// Scales the destination by the source: 255 keeps it, 0 clears it, and 128 onto 128 gives 64.
void CBlt8::Mul(const TInfo8*, TBpp8* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(div255(uint32_t(dst[i]) * src[i]));
}

void CBlt8::Add(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint8_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        PixelSetAdd(&dst[i], &src[i], op);
}

void CBlt8::Sub(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    (info->mask ? SubRow8<true> : SubRow8<false>)(info, dst, src, count);
}

// Takes off a share of the destination instead of a fixed amount: at full opacity a source of 128
// lowers 200 by 100. As k is at most 255, the share cannot exceed the value it is taken from.
void CBlt8::Sub2(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t s = src[i];
        if (s == 0) continue;
        const uint32_t k = op == 255 ? s : div255(s * op);
        dst[i] = TBpp8(dst[i] - div255(k * dst[i]));
    }
}

// The inverse lives in a local because PixelSetSub takes its source by pointer; the source row
// itself is not modified.
void CBlt8::Sub_I(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint8_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const TBpp8 inverse = TBpp8(255 - src[i]);
        PixelSetSub(&dst[i], &inverse, op);
    }
}

// Blends in the source value itself, not the request's colour as the 16-bit kernel does, and keeps
// only increases. A source of 200 at opacity 128 over 100 gives 150, which is stored; over 220 the
// blend is lower and is dropped.
void CBlt8::Above(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t n = div255(op * src[i] + (255 - op) * dst[i]);
        if (n > dst[i]) dst[i] = TBpp8(n);
    }
}

// The source acts only as a gate at the half point: 128 and 255 paint the colour with the same
// strength, set by the opacity alone.
void CBlt8::Dot(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t col = info->color;
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) dst[i] = TBpp8(div255(op * col + (255 - op) * dst[i]));
}

// The amount removed is the opacity itself, stopping at zero, so opacity 255 clears every pixel
// that passes the gate.
void CBlt8::DotErase(const TInfo8* info, TBpp8* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) dst[i] = TBpp8(dst[i] > op ? dst[i] - op : 0);
}

// Onto one-bit rows.

void CBlt8::Or(const CBltInfo<TBpp1>*, TBpp1* dstRow, int dstX, const TBpp8* src, int count)
{
    BitRow<true>(dstRow, dstX, src, count, Covered);
}

void CBlt8::Sub(const CBltInfo<TBpp1>*, TBpp1* dstRow, int dstX, const TBpp8* src, int count)
{
    BitRow<false>(dstRow, dstX, src, count, Covered);
}

// Clears the bits under sources below 128, so what survives in the span is the old row restricted
// to the covered pixels.
void CBlt8::Sub_I(const CBltInfo<TBpp1>*, TBpp1* dstRow, int dstX, const TBpp8* src, int count)
{
    BitRow<false>(dstRow, dstX, src, count, Uncovered);
}

// A single bit cannot hold a partial opacity, so Dot reduces to setting bits, as DotErase does to
// clearing them.
void CBlt8::Dot(const CBltInfo<TBpp1>* info, TBpp1* dstRow, int dstX, const TBpp8* src, int count)
{
    Or(info, dstRow, dstX, src, count);
}

void CBlt8::DotErase(const CBltInfo<TBpp1>* info, TBpp1* dstRow, int dstX, const TBpp8* src, int count)
{
    Sub(info, dstRow, dstX, src, count);
}

// The kernels are overloaded by row type, and the explicit template arguments supply the function
// type that selects the right overload. constinit rejects any initialiser that would have to run
// at startup, so the table is usable from other static initialisers.
constinit const TBltTable<TBpp8, TBpp16> NBltTable8To16 =
    NBltMakeTable<TBpp8, TBpp16>(&CBlt8::Copy, {{kBltCopy, &CBlt8::Copy},
                                                {kBltNormal, &CBlt8::Normal},
                                                {kBltSub, &CBlt8::Sub},
                                                {kBltNormalDA, &CBlt8::Normal},
                                                {kBltMix, &CBlt8::Mix},
                                                {kBltAbove, &CBlt8::Above},
                                                {kBltSub_I, &CBlt8::Sub_I},
                                                {kBltSub2, &CBlt8::Sub2}});

// Normal serves both kBltNormal and kBltNormalDA, since an 8-bit pixel has no alpha of its own to
// treat differently.
constinit const TBltTable<TBpp8, TBpp8> NBltTable8To8 =
    NBltMakeTable<TBpp8, TBpp8>(&CBlt8::Copy, {{kBltCopy, &CBlt8::Copy},
                                               {kBltAnd, &CBlt8::And},
                                               {kBltOr, &CBlt8::Or},
                                               {kBltNormal, &CBlt8::Normal},
                                               {kBltAdd, &CBlt8::Add},
                                               {kBltSub, &CBlt8::Sub},
                                               {kBltMul, &CBlt8::Mul},
                                               {kBltNormalDA, &CBlt8::Normal},
                                               {kBltAbove, &CBlt8::Above},
                                               {kBltSub_I, &CBlt8::Sub_I},
                                               {kBltSub2, &CBlt8::Sub2},
                                               {kBltKey, &CBlt8::Key},
                                               {kBltDot, &CBlt8::Dot},
                                               {kBltDotErase, &CBlt8::DotErase}});

// There is no one-bit Copy kernel in this set, so Or stands in the place that Copy has in the
// other two tables.
constinit const TBltTable<TBpp8, TBpp1> NBltTable8To1 =
    NBltMakeTable<TBpp8, TBpp1>(&CBlt8::Or, {{kBltOr, &CBlt8::Or},
                                             {kBltSub, &CBlt8::Sub},
                                             {kBltSub_I, &CBlt8::Sub_I},
                                             {kBltDot, &CBlt8::Dot},
                                             {kBltDotErase, &CBlt8::DotErase}});

// The three getters read info->type at once, so the request must not be null.
TBltFunc<TBpp8, TBpp16> CBlt8::GetFunc16(const TInfo16* info)
{
    return NBltSelect(NBltTable8To16, info->type);
}

TBltFunc<TBpp8, TBpp8> CBlt8::GetFunc8(const TInfo8* info)
{
    return NBltSelect(NBltTable8To8, info->type);
}

TBltFunc<TBpp8, TBpp1> CBlt8::GetFunc1(const CBltInfo<TBpp1>* info)
{
    return NBltSelect(NBltTable8To1, info->type);
}

} // namespace vesk
