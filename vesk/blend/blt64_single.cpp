// Kernels of 64-bit colour sources onto single-channel pixels: densities into 16-bit and 8-bit rows.
#include "vesk/blend/blt64.h"

#include "vesk/blend/blt64_internal.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image8.h"

namespace vesk {

using namespace blt64_internal;

namespace {

// 65535 minus the luma, scaled by the alpha below full: dark opaque pixels are dense.
inline uint32_t Density(const TBpp64& s)
{
    // ARGB2Y gives the luma without regard to alpha, so alpha has to be applied separately below.
    const uint32_t v = kFull16 - ARGB2Y(s);
    return s.a == kFull16 ? v : uint32_t(div65535_64(uint64_t(v) * s.a));
}

} // namespace

// Overwrites each destination pixel and reads neither opacity nor mask, so a fully transparent
// source pixel writes 0 rather than leaving the old value.
void CBlt64::Copy(const TInfo16*, TBpp16* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(Density(src[i]));
}

void CBlt64::NormalDA(const TInfo16* info, TBpp16* dst, const TBpp64* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        // Alpha enters through the weight k alone, which is why the next line takes the bare
        // inverted luma; Density would count alpha twice. At full opacity, alpha 32768 gives k =
        // 32768, so v = 65535 over 0 yields 32768.
        const uint64_t k = s.a == kFull16 ? o : div65535_64(o * s.a);
        const uint64_t v = kFull16 - ARGB2Y(s);
        dst[i] = TBpp16(div65535_64(v * k + (kFull16 - k) * dst[i]));
    }
}

void CBlt64::Copy(const TInfo8*, TBpp8* dst, const TBpp64* src, int count)
{
    // The shift truncates: 65535 becomes 255 and anything below 256 becomes 0.
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(Density(src[i]) >> 8);
}

void CBlt64::Normal(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        // Coverage drops to 8 bits before the mix, so a value below 256 becomes 0 and the
        // destination stays as it was.
        const uint32_t c = Coverage8(info, i, s.a, op) >> 8;
        const uint32_t v = (kFull16 - ARGB2Y(s)) >> 8;
        dst[i] = TBpp8(div255(v * c + (255 - c) * dst[i]));
    }
}

void CBlt64::Sub(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count)
{
    const uint32_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t v = Density(src[i]);
        // Alpha is already inside the density, so only opacity is left to apply. At opacity 255, v
        // = 32768 gives k = 128, and a destination of 200 falls to 72.
        const uint32_t k = o == 255 ? v >> 8 : div255(o * v) >> 8;
        dst[i] = SubClamp(dst[i], k);
    }
}

void CBlt64::Sub_I(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count)
{
    const uint32_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t v = Density(src[i]);
        const uint32_t k = o == 255 ? v >> 8 : div255(o * v) >> 8;
        // The inverse of Sub: at full opacity a density of 65535 subtracts nothing, while white or
        // transparent source pixels have density 0 and subtract 255.
        dst[i] = SubClamp(dst[i], 255 - k);
    }
}

// The pair tables.

constinit const TBltTable<TBpp64, TBpp16> NBltTable64To16 = NBltMakeTable<TBpp64, TBpp16>(
    &CBlt64::Copy, {{kBltCopy, &CBlt64::Copy}, {kBltNormalDA, &CBlt64::NormalDA}});

// Constant initialization makes the table usable even by other static initializers.
constinit const TBltTable<TBpp64, TBpp8> NBltTable64To8 =
    NBltMakeTable<TBpp64, TBpp8>(&CBlt64::Copy, {
                                                    {kBltCopy, &CBlt64::Copy},
                                                    {kBltNormal, &CBlt64::Normal},
                                                    {kBltSub, &CBlt64::Sub},
                                                    {kBltSub_I, &CBlt64::Sub_I},
                                                });

// A null info yields Copy, which ignores its info argument and can therefore be called with that
// same null.
TBltFunc<TBpp64, TBpp16> CBlt64::GetFunc16(const TInfo16* info)
{
    return info ? NBltSelect(NBltTable64To16, info->type) : NBltTable64To16.fallback;
}

TBltFunc<TBpp64, TBpp8> CBlt64::GetFunc8(const TInfo8* info)
{
    return info ? NBltSelect(NBltTable64To8, info->type) : NBltTable64To8.fallback;
}

} // namespace vesk
