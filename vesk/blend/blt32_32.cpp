// Kernels of 32-bit colour sources onto 32-bit pixels: layers composited onto one another.
#include "vesk/blend/blt32.h"

#include "vesk/blend/blt32_internal.h"

#include <cstring>

namespace vesk {

using namespace blt32_internal;

namespace {

// The gamma round trip around one formula call: colour channels into linear light before, back after;
// the alphas never pass through a table.
template <class Fn>
inline void GammaCall(TBpp32& d, const TBpp32& s, uint8_t op, const uint8_t* to, const uint8_t* from, Fn fn)
{
    // The destination is converted in place and the source into the copy t, so fn sees both in
    // linear light and s is untouched. Whatever alpha fn writes to d stays, because only the
    // colour goes back through a table. The 8-bit round trip can change a channel even when fn
    // does nothing, so callers skip pixels of zero weight first.
    d.b = to[d.b];
    d.g = to[d.g];
    d.r = to[d.r];
    const TBpp32 t(to[s.b], to[s.g], to[s.r], s.a);
    fn(&d, &t, op);
    d.b = from[d.b];
    d.g = from[d.g];
    d.r = from[d.r];
}

// Destination colour mixed with the source at weight k (8-bit), alpha kept.
inline void MixKeep(TBpp32& d, const TBpp32& s, uint32_t k)
{
    // The weights add up to 255, so a sum is at most 65025 and a result at most 255; k above 255
    // would wrap m. With d = 200, s = 100 and k = 128, m is 127 and the channel becomes
    // div255(25400 + 12800) = 149.
    const uint32_t m = 255 - k;
    d.b = uint8_t(div255(d.b * m + s.b * k));
    d.g = uint8_t(div255(d.g * m + s.g * k));
    d.r = uint8_t(div255(d.r * m + s.r * k));
}

inline void MixKeepGamma(TBpp32& d, const TBpp32& s, uint32_t k, const uint8_t* to, const uint8_t* from)
{
    const uint32_t m = 255 - k;
    // The mix is made on the linear values, and its quotient of at most 255 is the index for the
    // way back.
    d.b = from[div255(to[d.b] * m + to[s.b] * k)];
    d.g = from[div255(to[d.g] * m + to[s.g] * k)];
    d.r = from[div255(to[d.r] * m + to[s.r] * k)];
}

void NormalPlain(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
    // Normal hands over the pixels its vector road left, or the whole row, so nothing here may
    // depend on the position within the row. A count of zero or less runs no pass.
    const uint32_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        TBpp32& d = dst[i];
        // Alpha is kept by this kernel, so a transparent destination would stay transparent
        // whatever colour it took.
        if (s.a == 0 || d.a == 0) continue;
        // The weight would be 255 here. With gamma on, copying also spares the source colour the
        // table round trip.
        if (s.a == 255 && op == 255) {
            d.b = s.b;
            d.g = s.g;
            d.r = s.r;
            continue;
        }
        // The product is rounded down: alpha 128 at opacity 128 gives 64, while alpha 1 at opacity
        // 254 gives 0 and falls to the test below.
        const uint32_t k = div255(s.a * op);
        // No weight: the gamma round trip alone would move dark channels.
        if (k == 0) continue;
        if (gamma)
            MixKeepGamma(d, s, k, to, from);
        else
            MixKeep(d, s, k);
    }
}

void NormalDAPlain(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        TBpp32& d = dst[i];
        if (s.a == 0) continue;
        const uint32_t da = d.a;
        // The colour under a transparent destination carries no weight, so the source colour goes
        // in unmixed and only its alpha is scaled. This case must come before the division, which
        // needs da above 0.
        if (da == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(s.a * op));
            continue;
        }
        if (s.a == 255 && op == 255) {
            d = s;
            continue;
        }
        // t keeps the product unrounded for the colour weights, while k is its rounded form for
        // the share the destination loses.
        const uint32_t t = s.a * op;
        const uint32_t k = div255(t);
        // An opaque destination stays opaque, so the plain mix serves and no division by the new
        // alpha is needed.
        if (da == 255) {
            if (k == 0) continue;
            if (gamma)
                MixKeepGamma(d, s, k, to, from);
            else
                MixKeep(d, s, k);
            continue;
        }
        // Nothing of the source reaches the pixel (opacity 0); the tables alone would move it.
        if (t == 0) continue;
        // w is 255 times the new alpha and u the destination's part of it. With da = 128, alpha
        // 128 and opacity 255: t = 32640, k = 128, u = 16256 and w = 48896. A channel of 200 under
        // a source of 100 becomes 6515200 / 48896 = 133, and the alpha 191.
        const uint32_t w = 255 * da + t - da * k;
        const uint32_t u = da * (255 - k);
        // w = u + t <= 65279 (as in DA8) and the quotients are at most 255: one reciprocal for the three.
        const double rw = 1.0 / double(w);
        // Equal channels have themselves as their mean. Leaving early saves the division and, with
        // gamma, keeps the tables from moving the value.
        auto channel = [&](uint8_t& dc, uint32_t sc) {
            if (dc == sc) return;
            if (gamma)
                dc = from[blend_detail::FloorDivRecip<16>(to[dc] * u + to[sc] * t, rw)];
            else
                dc = uint8_t(blend_detail::FloorDivRecip<16>(dc * u + sc * t, rw));
        };
        channel(d.b, s.b);
        channel(d.g, s.g);
        channel(d.r, s.r);
        // The limit of 65279 is one below 255 x 256, so the alpha cannot pass 255.
        d.a = uint8_t(div255(w));
    }
}

// The blend-mode rows without gamma, one pixel at a time: the keep-alpha formula onto every pixel (Blend),
// or onto opaque pixels with the destination-alpha one onto partly transparent pixels and the source onto
// transparent ones (BlendDA). Transparent source pixels are left.
template <class F> void KeepRow(uint8_t op, TBpp32* dst, const TBpp32* src, int count)
{
    // The row takes the opacity instead of the request because its address also goes to
    // ModeBytesAvx2, which calls it for the last pixels of a row.
    for (int i = 0; i < count; ++i)
        if (src[i].a != 0) F::Keep(dst + i, src + i, op);
}

template <class F> void KeepDARow(uint8_t op, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        TBpp32& d = dst[i];
        // Taking alphas 0 and 255 apart leaves F::DA only destinations of alpha 1 to 254.
        if (d.a == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(uint32_t(s.a) * op));
        } else if (d.a == 255) {
            F::Keep(&d, &s, op);
        } else {
            F::DA(&d, &s, op);
        }
    }
}

// The vector road where the mode has one and the machine can run it; false leaves the row to the caller.
template <class F, bool kDA>
bool ModeBytes(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
#if VESK_SIMD_AVX2
    // The test is made at compile time, so a mode without a byte form never names a ModeBytesAvx2
    // instance, which the AVX2 unit would not provide.
    if constexpr (kByteMode<F>) {
        // The byte forms use no gamma tables, and below eight pixels there is no whole block to
        // work on.
        if (!info->gamma && count >= 8 && NSimdAvx2()) {
            // Unlike the normal kernels' roads, this one finishes the row itself, passing the
            // remainder to the given row function. True therefore means that no pixel is left to
            // do.
            ModeBytesAvx2<F, kDA>(dst, src, count, info->opacity, kDA ? &KeepDARow<F> : &KeepRow<F>);
            return true;
        }
    }
#endif
    // Nothing has been written at this point, so the caller must process the row from its first
    // pixel.
    return false;
}

} // namespace

void CBlt32::Copy(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    // The count is tested before the cast, which would turn a negative one into a huge size.
    // memmove allows the rows to overlap.
    if (count > 0) std::memmove(dst, src, size_t(count) * sizeof(TBpp32));
}

void CBlt32::And(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    // The whole word takes part, alpha included: alphas 0xF0 and 0x3C leave 0x30. The opacity is
    // not used.
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32::FromWord(dst[i].Word() & src[i].Word());
}

void CBlt32::Or(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32::FromWord(dst[i].Word() | src[i].Word());
}

void CBlt32::Normal(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    // The vector road does whole blocks of eight and returns how many pixels that was: of 21 it
    // does 16 and the plain loop the last 5. If it does not run, done stays 0 and the plain loop
    // takes the row.
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = NormalAvx2(dst, src, count, info->opacity);
#endif
    NormalPlain(info, dst + done, src + done, count - done);
}

void CBlt32::NormalDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2())
        done = info->opacity == 255 ? NormalDAAvx2<true>(dst, src, count, 255)
                                    : NormalDAAvx2<false>(dst, src, count, info->opacity);
#endif
    NormalDAPlain(info, dst + done, src + done, count - done);
}

template <class F> void CBlt32::Blend(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    // The row is complete on true; going on would blend it a second time.
    if (ModeBytes<F, false>(info, dst, src, count)) return;
    const uint8_t op = info->opacity;
    if (!info->gamma) {
        KeepRow<F>(op, dst, src, count);
        return;
    }
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        // At zero weight the formula leaves the pixel; so must the tables.
        if (s.a == 0 || div255(uint32_t(s.a) * op) == 0) continue;
        GammaCall(dst[i], s, op, to, from, [](TBpp32* d, const TBpp32* t, uint8_t o) { F::Keep(d, t, o); });
    }
}

template <class F> void CBlt32::BlendDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    if (ModeBytes<F, true>(info, dst, src, count)) return;
    const uint8_t op = info->opacity;
    if (!info->gamma) {
        KeepDARow<F>(op, dst, src, count);
        return;
    }
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(uint32_t(s.a) * op));
        } else if (d.a == 255) {
            // The rounded weight is tested, as in Blend, because a zero weight would still send
            // the pixel through the tables.
            if (div255(uint32_t(s.a) * op) != 0)
                GammaCall(d, s, op, to, from,
                          [](TBpp32* p, const TBpp32* t, uint8_t o) { F::Keep(p, t, o); });
        } else if (op != 0) {
            // Only opacity 0 is excluded here: a product below 255, such as 1 x 254, rounds to
            // weight 0 but still counts in the destination-alpha formula, which works with the
            // unrounded product.
            GammaCall(d, s, op, to, from, [](TBpp32* p, const TBpp32* t, uint8_t o) { F::DA(p, t, o); });
        }
    }
}

#define VESK_BLT32_DEFINE(Name, TFormula)                                                                    \
    void CBlt32::Name(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt32::Name##DA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }
// The same mode list declares the kernels, defines them here and fills the table below, so the
// three stay in step. These definitions are also what instantiates the two templates for 32-bit
// destinations.
VESK_BLT32_BLEND_MODES(VESK_BLT32_DEFINE)
#undef VESK_BLT32_DEFINE

void CBlt32::SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const uint32_t e = div255(src[i].a * op);
        TBpp32& d = dst[i];
        // The subtraction is unsigned, so it is clamped first: e = 128 takes an alpha of 200 to 72
        // and one of 100 to 0.
        d.a = uint8_t(e > d.a ? 0 : d.a - e);
    }
}

void CBlt32::SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        // An opaque source takes nothing off, while a transparent one takes the full opacity.
        if (src[i].a == 255) continue;
        const uint32_t e = div255((255u - src[i].a) * op);
        TBpp32& d = dst[i];
        d.a = uint8_t(e > d.a ? 0 : d.a - e);
    }
}

void CBlt32::SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const uint32_t e = div255(src[i].a * op);
        TBpp32& d = dst[i];
        // The loss is in proportion to the alpha present: e = 128 takes 200 to 200 - div255(25600)
        // = 100. It never exceeds d.a, so no clamp is needed.
        d.a = uint8_t(d.a - div255(e * d.a));
    }
}

void CBlt32::Key(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint8_t op = info->opacity;
    const uint32_t key = info->key.Word();
    // Whole words are compared, so a pixel with the key's colour but another alpha is still drawn.
    for (int i = 0; i < count; ++i)
        if (src[i].Word() != key) PixelSet(dst + i, src + i, op);
}

void CBlt32::A_Color(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const TBpp32 c = info->color;
    // The source serves as a mask: its colour is ignored and its alpha is passed where Key passes
    // the opacity. The request's opacity takes no part.
    for (int i = 0; i < count; ++i)
        if (src[i].a != 0) PixelSetDA(dst + i, &c, src[i].a);
}

// The blend-mode kernels and their destination-alpha twins, one table entry each.
#define VESK_MODE_ENTRIES(Name, F) {kBlt##Name, &CBlt32::Name}, {kBlt##Name##DA, &CBlt32::Name##DA},
// The table is built at compile time, so it is ready before any static initialiser could ask for a
// kernel. Each mode entry ends in its own comma, which lets the single entries follow directly.
constinit const TBltTable<TBpp32, TBpp32> NBltTable32To32 = NBltMakeTable<TBpp32, TBpp32>(
    &CBlt32::Copy, {VESK_BLEND_MODES(VESK_MODE_ENTRIES){kBltCopy, &CBlt32::Copy},
                    {kBltAnd, &CBlt32::And},
                    {kBltOr, &CBlt32::Or},
                    {kBltNormal, &CBlt32::Normal},
                    {kBltNormalDA, &CBlt32::NormalDA},
                    {kBltSubAlpha, &CBlt32::SubAlpha},
                    {kBltSubAlpha_I, &CBlt32::SubAlpha_I},
                    {kBltSubAlpha2, &CBlt32::SubAlpha2},
                    {kBltKey, &CBlt32::Key},
                    {kBltA_Color, &CBlt32::A_Color}});
#undef VESK_MODE_ENTRIES

TBltFunc<TBpp32, TBpp32> CBlt32::GetFunc32(const TInfo32* info)
{
    // A null request has no type to look up and gets the fallback, Copy.
    return info ? NBltSelect(NBltTable32To32, info->type) : NBltTable32To32.fallback;
}

} // namespace vesk
