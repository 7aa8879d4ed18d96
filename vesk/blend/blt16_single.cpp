// Kernels of 16-bit sources onto single-channel pixels: densities, masks and grey images combined with
// 16-bit, 8-bit and one-bit rows.
#include "vesk/blend/blt16.h"

#include "vesk/image/image8.h"

namespace vesk {

using blt16_detail::ShapeCoverage;

namespace {

constexpr uint32_t kFull16 = 65535;
constexpr uint32_t kHalf16 = 32768;

inline uint8_t* Bytes(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

inline void SetBit(uint8_t* bits, int64_t x)
{
    bits[x >> 3] |= uint8_t(1u << (x & 7));
}

inline void ClearBit(uint8_t* bits, int64_t x)
{
    bits[x >> 3] &= uint8_t(~(1u << (x & 7)));
}

} // namespace

// Onto 16-bit values.

void CBlt16::Copy(const TInfo16*, TBpp16* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i];
}

void CBlt16::Or(const TInfo16*, TBpp16* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(dst[i] | src[i]);
}

void CBlt16::Normal(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count)
{
    const uint64_t c = info->color;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint64_t v = src[i];
        if (v == 0) continue;
        if (op != kFull16)
            v = div65535_64(v * op);
        else if (v == kFull16) {
            dst[i] = TBpp16(c);
            continue;
        }
        dst[i] = TBpp16(div65535_64(v * c + (kFull16 - v) * dst[i]));
    }
}

void CBlt16::Sub(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count)
{
    const uint64_t op = info->opacity;
    if (op == kFull16) {
        for (int i = 0; i < count; ++i)
            dst[i] = TBpp16(dst[i] > src[i] ? dst[i] - src[i] : 0);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t e = uint32_t(div65535_64(src[i] * op));
        dst[i] = TBpp16(e < dst[i] ? dst[i] - e : 0);
    }
}

void CBlt16::Sub2(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i) {
        uint64_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, uint32_t(v));
        dst[i] = TBpp16(dst[i] - div65535_64(v * dst[i]));
    }
}

// The stencil: the value keeps the share the coverage covers, the inverted coverage (scaled by the
// opacity) taking off its part of it, so the value outside the coverage is removed.
void CBlt16::Sub_I(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint64_t e = kFull16 - src[i];
        if (e == 0) continue;
        if (op != kFull16) e = div65535_64(e * op);
        dst[i] = TBpp16(dst[i] - div65535_64(e * dst[i]));
    }
}

// Onto 8-bit values.

void CBlt16::Copy(const TInfo8*, TBpp8* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(src[i] >> 8);
}

void CBlt16::Normal(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count)
{
    const uint32_t c = info->color;
    for (int i = 0; i < count; ++i) {
        uint32_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, v);
        if (v == kFull16) {
            dst[i] = TBpp8(c);
            continue;
        }
        const uint32_t w = v >> 8;
        dst[i] = TBpp8(div255(w * c + (255 - w) * dst[i]));
    }
}

void CBlt16::Sub(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        if (v == 0) continue;
        const uint32_t w = ShapeCoverage(info, i, v) >> 8;
        dst[i] = TBpp8(w > dst[i] ? 0 : dst[i] - w);
    }
}

void CBlt16::Sub2(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        if (v == 0) continue;
        const uint32_t w = ShapeCoverage(info, i, v) >> 8;
        dst[i] = TBpp8(dst[i] - div255(w * dst[i]));
    }
}

void CBlt16::Sub_I(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint32_t e = 255 - (uint32_t(src[i]) >> 8);
        if (e == 0) continue;
        if (op != 255) e = div255(e * op);
        dst[i] = TBpp8(dst[i] - div255(e * dst[i]));
    }
}

// Onto one-bit rows.

void CBlt16::Or(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        if (v != 0 && ShapeCoverage(info, i, v) >= kHalf16) SetBit(bits, int64_t(dstX) + i);
    }
}

void CBlt16::Sub(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        if (v != 0 && ShapeCoverage(info, i, v) >= kHalf16) ClearBit(bits, int64_t(dstX) + i);
    }
}

void CBlt16::Sub_I(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp16* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i)
        if (src[i] < kHalf16) ClearBit(bits, int64_t(dstX) + i);
}

void CBlt16::Dot(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count)
{
    Or(info, dstRow, dstX, src, count);
}

void CBlt16::DotErase(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count)
{
    Sub(info, dstRow, dstX, src, count);
}

constinit const TBltTable<TBpp16, TBpp16> NBltTable16To16 =
    NBltMakeTable<TBpp16, TBpp16>(&CBlt16::Copy, {
                                                     {kBltCopy, &CBlt16::Copy},
                                                     {kBltOr, &CBlt16::Or},
                                                     {kBltNormal, &CBlt16::Normal},
                                                     {kBltNormalDA, &CBlt16::Normal},
                                                     {kBltSub, &CBlt16::Sub},
                                                     {kBltSubAlpha, &CBlt16::Sub},
                                                     {kBltSubAlpha2, &CBlt16::Sub2},
                                                     {kBltSub_I, &CBlt16::Sub_I},
                                                     {kBltSub2, &CBlt16::Sub2},
                                                 });

constinit const TBltTable<TBpp16, TBpp8> NBltTable16To8 =
    NBltMakeTable<TBpp16, TBpp8>(&CBlt16::Copy, {
                                                    {kBltCopy, &CBlt16::Copy},
                                                    {kBltNormal, &CBlt16::Normal},
                                                    {kBltNormalDA, &CBlt16::Normal},
                                                    {kBltSub, &CBlt16::Sub},
                                                    {kBltSubAlpha, &CBlt16::Sub},
                                                    {kBltSubAlpha2, &CBlt16::Sub2},
                                                    {kBltSub_I, &CBlt16::Sub_I},
                                                    {kBltSub2, &CBlt16::Sub2},
                                                });

constinit const TBltTable<TBpp16, TBpp1> NBltTable16To1 =
    NBltMakeTable<TBpp16, TBpp1>(&CBlt16::Or, {
                                                  {kBltOr, &CBlt16::Or},
                                                  {kBltSub, &CBlt16::Sub},
                                                  {kBltSubAlpha, &CBlt16::Sub},
                                                  {kBltSub_I, &CBlt16::Sub_I},
                                                  {kBltDot, &CBlt16::Dot},
                                                  {kBltDotErase, &CBlt16::DotErase},
                                              });

TBltFunc<TBpp16, TBpp16> CBlt16::GetFunc16(const TInfo16* info)
{
    return info ? NBltSelect(NBltTable16To16, info->type) : NBltTable16To16.fallback;
}

TBltFunc<TBpp16, TBpp8> CBlt16::GetFunc8(const TInfo8* info)
{
    return info ? NBltSelect(NBltTable16To8, info->type) : NBltTable16To8.fallback;
}

TBltFunc<TBpp16, TBpp1> CBlt16::GetFunc1(const TInfo1* info)
{
    return info ? NBltSelect(NBltTable16To1, info->type) : NBltTable16To1.fallback;
}

} // namespace vesk
