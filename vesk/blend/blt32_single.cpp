// Kernels of 32-bit colour sources onto single-channel pixels: ink amounts, alpha masks, bucket region maps
// and one-bit images.
#include "vesk/blend/blt32.h"

#include "vesk/color/color_convert.h"

namespace vesk {

namespace {

// The ink value of a pixel: its darkness (255 - luma) scaled by its alpha.
inline uint32_t Ink(const TBpp32& s)
{
    // Black at alpha 128 gives 255 * 128 / 255 = 128; alpha 0 gives no ink whatever the colour.
    return div255((255u - ARGB2Y(s)) * s.a);
}

inline uint32_t AbsDiff(uint32_t a, uint32_t b)
{
    // The larger value goes first because an unsigned difference would wrap below zero.
    return a > b ? a - b : b - a;
}

// A pixel laid onto opaque white with the keep-alpha normal formula at full opacity.
inline uint32_t OnWhite(uint32_t c, uint32_t a)
{
    // Black at alpha 100 becomes 155, and alpha 0 gives 255 for every colour, so hidden colour
    // values don't count.
    return div255(255 * (255 - a) + c * a);
}

inline bool IsDark(const TBpp32& s)
{
    // 384 is 3 * 128, so the plain channel mean decides: grey 127 sums to 381 and is dark, grey
    // 128 is not. Alpha is left to the callers.
    return unsigned(s.r) + s.g + s.b < 384;
}

inline uint8_t* Bytes(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

} // namespace

void CBlt32::Copy(const TInfo16*, TBpp16* dst, const TBpp32* src, int count)
{
    // The factor 257 stretches 0..255 onto the full 16-bit range: 255 becomes 65535, 128 becomes
    // 32896.
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(257 * Ink(src[i]));
}

void CBlt32::Copy(const TInfo8*, TBpp8* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(Ink(src[i]));
}

void CBlt32::CopyA(const TInfo8*, TBpp8* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i].a;
}

void CBlt32::Normal(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t a = div255(src[i].a * op);
        const uint32_t v = 255u - ARGB2Y(src[i]);
        // The weights a and 255 - a sum to 255, so the result stays within a byte; v = 0 at a =
        // 128 takes a stored 255 down to 127.
        dst[i] = TBpp8(div255(v * a + dst[i] * (255 - a)));
    }
}

void CBlt32::Sub(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t a = div255(src[i].a * op);
        const uint32_t e = div255((255u - ARGB2Y(src[i])) * a);
        // Compared before subtracting, since the unsigned difference would wrap instead of
        // stopping at 0.
        dst[i] = TBpp8(dst[i] > e ? dst[i] - e : 0);
    }
}

void CBlt32::Bucket(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const TBpp32 ref = info->ref;
    const int tolerance = info->tolerance;
    const uint32_t refB = OnWhite(ref.b, ref.a), refG = OnWhite(ref.g, ref.a), refR = OnWhite(ref.r, ref.a);
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        // Exact matches must be settled first, because a tolerance below 2 rejects all other
        // pixels in the next test.
        if (s == ref) {
            dst[i] = 0;
            continue;
        }
        // Alpha is compared on its own, as white looks the same on white at every alpha.
        if (tolerance < 2 || int(AbsDiff(ref.a, s.a)) > tolerance) {
            dst[i] = 255;
            continue;
        }
        const uint32_t sum = AbsDiff(OnWhite(s.b, s.a), refB) + AbsDiff(OnWhite(s.g, s.a), refG) +
                             AbsDiff(OnWhite(s.r, s.a), refR);
        // The summed difference is held against three times the tolerance, so one channel may
        // exceed it if the others make up: tolerance 10 accepts a sum of 30 and rejects 31. The
        // 64-bit product can't overflow for large tolerances.
        dst[i] = int64_t(sum) > 3 * int64_t(tolerance) ? 255 : 0;
    }
}

void CBlt32::Normal(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp32* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        if (src[i].a < 128) continue;
        // Widened before adding, so that dstX + i can't overflow int. Pixels run from the low bit
        // up: x = 10 is mask 4 in byte 1.
        const int64_t x = int64_t(dstX) + i;
        const uint8_t bit = uint8_t(1u << (x & 7));
        if (IsDark(src[i]))
            bits[x >> 3] |= bit;
        else
            bits[x >> 3] &= uint8_t(~bit);
    }
}

void CBlt32::Sub(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp32* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        // Light pixels are skipped, not written, so this kernel only ever clears bits.
        if (src[i].a < 128 || !IsDark(src[i])) continue;
        const int64_t x = int64_t(dstX) + i;
        bits[x >> 3] &= uint8_t(~(1u << (x & 7)));
    }
}

// The pair tables.

constinit const TBltTable<TBpp32, TBpp16> NBltTable32To16 =
    NBltMakeTable<TBpp32, TBpp16>(&CBlt32::Copy, {{kBltCopy, &CBlt32::Copy}});

// The destination has no alpha of its own, so kBltNormalDA shares the Normal kernel.
constinit const TBltTable<TBpp32, TBpp8> NBltTable32To8 =
    NBltMakeTable<TBpp32, TBpp8>(&CBlt32::Copy, {
                                                    {kBltCopy, &CBlt32::Copy},
                                                    {kBltNormal, &CBlt32::Normal},
                                                    {kBltSub, &CBlt32::Sub},
                                                    {kBltNormalDA, &CBlt32::Normal},
                                                    {kBltBucket, &CBlt32::Bucket},
                                                    {kBltCopyA, &CBlt32::CopyA},
                                                });

constinit const TBltTable<TBpp32, TBpp1> NBltTable32To1 =
    NBltMakeTable<TBpp32, TBpp1>(&CBlt32::Normal, {{kBltNormal, &CBlt32::Normal}, {kBltSub, &CBlt32::Sub}});

TBltFunc<TBpp32, TBpp16> CBlt32::GetFunc16(const TInfo16* info)
{
    // A null request is accepted here.
    return info ? NBltSelect(NBltTable32To16, info->type) : NBltTable32To16.fallback;
}

TBltFunc<TBpp32, TBpp8> CBlt32::GetFunc8(const TInfo8* info)
{
    return info ? NBltSelect(NBltTable32To8, info->type) : NBltTable32To8.fallback;
}

TBltFunc<TBpp32, TBpp1> CBlt32::GetFunc1(const TInfo1* info)
{
    return info ? NBltSelect(NBltTable32To1, info->type) : NBltTable32To1.fallback;
}

} // namespace vesk
