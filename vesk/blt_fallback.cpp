// Interim kernel tables: each pair answers every identifier with its fallback kernel until the kernel
// unit of its source type defines the pair's table with all its kernels.
//
// The definitions are weak so that a kernel unit's table overrides them without a duplicate symbol.
// When a kernel unit defines a pair's table, that pair's section below (kernel and table) is deleted, so
// that the table is reached only through the kernel unit and the linker always pulls that unit in.
#include "vesk/blt_info.h"

#include "vesk/bits.h"
#include "vesk/color_convert.h"
#include "vesk/image8.h"

#include <cstring>

namespace vesk {

namespace {

inline const uint8_t* Bits(const TBpp1* row)
{
    return reinterpret_cast<const uint8_t*>(row);
}
inline uint8_t* Bits(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

} // namespace

#define VESK_INTERIM_TABLE(S, D, NAME, FALLBACK)                                                             \
    [[gnu::weak]] extern constinit const TBltTable<S, D> NAME = NBltMakeTable<S, D>(&FALLBACK, {});

// 1-bit sources: covered pixels take the request colour.

namespace {
void NormalDA1To64(const CBltInfo<TBpp64>* info, TBpp64* dst, int dstX, const TBpp1* src, int srcX, int count)
{
    const TBpp64 c = info->color;
    const uint16_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (CBitOp::Get(Bits(src), int64_t(srcX) + i)) PixelSetDA(dst + dstX + i, &c, op);
}
} // namespace
VESK_INTERIM_TABLE(TBpp1, TBpp64, NBltTable1To64, NormalDA1To64)

namespace {
void Copy1To32(const CBltInfo<TBpp32>* info, TBpp32* dst, int dstX, const TBpp1* src, int srcX, int count)
{
    const TBpp32 c = info->color;
    for (int i = 0; i < count; ++i)
        dst[dstX + i] = CBitOp::Get(Bits(src), int64_t(srcX) + i) ? c : TBpp32();
}
} // namespace
VESK_INTERIM_TABLE(TBpp1, TBpp32, NBltTable1To32, Copy1To32)

namespace {
void Copy1To16(const CBltInfo<TBpp16>*, TBpp16* dst, int dstX, const TBpp1* src, int srcX, int count)
{
    for (int i = 0; i < count; ++i)
        dst[dstX + i] = CBitOp::Get(Bits(src), int64_t(srcX) + i) ? 65535 : 0;
}
} // namespace
VESK_INTERIM_TABLE(TBpp1, TBpp16, NBltTable1To16, Copy1To16)

namespace {
void Copy1To8(const CBltInfo<TBpp8>*, TBpp8* dst, int dstX, const TBpp1* src, int srcX, int count)
{
    for (int i = 0; i < count; ++i)
        dst[dstX + i] = CBitOp::Get(Bits(src), int64_t(srcX) + i) ? 255 : 0;
}
} // namespace
VESK_INTERIM_TABLE(TBpp1, TBpp8, NBltTable1To8, Copy1To8)

namespace {
void Copy1To1(const CBltInfo<TBpp1>*, TBpp1* dst, int dstX, const TBpp1* src, int srcX, int count)
{
    CBitOp::Copy(Bits(src), srcX, count, Bits(dst), dstX, kRopCopy);
}
} // namespace
VESK_INTERIM_TABLE(TBpp1, TBpp1, NBltTable1To1, Copy1To1)

// 8-bit sources: coverage of the request colour, or a value onto single-channel rows.

namespace {
// The over operator with the coverage shaped by mask, falloff and opacity.
void NormalDA8To64(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp8* src, int count)
{
    constexpr uint64_t M = 65535;
    const TBpp64 c = info->color;
    const uint64_t op = info->opacity;
    const uint64_t ac = c.a;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    for (int i = 0; i < count; ++i) {
        if (src[i] == 0) continue;
        uint32_t v = src[i] * 257u;
        if (info->maskFirst) v = NBltMask16(info, i, v);
        if (info->falloff) v = NBltFalloff(info->falloff, info->x + i, info->y, v);
        if (op != M) v = uint32_t(div65535_64(v * op));
        if (!info->maskFirst) v = NBltMask16(info, i, v);
        TBpp64& d = dst[i];
        const uint64_t a = d.a;
        if (a == 0) {
            d = TBpp64(c.b, c.g, c.r, uint16_t(v));
            continue;
        }
        if (v == M) {
            d = c;
            continue;
        }
        const uint64_t wa = div65535_64(v * ac);
        // With no weight the tables would only move the pixel.
        const bool gamma = info->gamma && wa != 0;
        if (a == M) {
            auto channel = [&](uint16_t& dc, uint64_t s) {
                dc = gamma ? uint16_t(from[div65535_64(to[dc] * (M - wa) + to[s] * wa)])
                           : uint16_t(div65535_64(dc * (M - wa) + s * wa));
            };
            channel(d.b, c.b);
            channel(d.g, c.g);
            channel(d.r, c.r);
            continue;
        }
        const uint64_t a1 = div65535_64(a * M);
        const uint64_t n = div65535_64(a * M + v * ac - a1 * wa);
        if (n == 0) continue;
        const uint64_t dw = div65535_64((M - wa) * a1);
        auto channel = [&](uint16_t& dc, uint16_t s) {
            if (dc == s) return;
            dc = gamma ? uint16_t(from[((to[dc] * dw + to[s] * wa) / n) & 0xFFFF])
                       : uint16_t((dc * dw + s * wa) / n);
        };
        channel(d.b, c.b);
        channel(d.g, c.g);
        channel(d.r, c.r);
        d.a = uint16_t(n);
    }
}
} // namespace
VESK_INTERIM_TABLE(TBpp8, TBpp64, NBltTable8To64, NormalDA8To64)

namespace {
// Colour onto existing pixels, destination alpha kept.
void Normal8To32(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 c = info->color;
    const uint32_t op = info->opacity;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        uint32_t k = src[i];
        if (k == 0) continue;
        k = NBltMask8(info, i, k);
        if (op != 255) k = div255(k * op);
        TBpp32& d = dst[i];
        if (k == 255) {
            d.b = c.b;
            d.g = c.g;
            d.r = c.r;
            continue;
        }
        const uint32_t w = div255(k * c.a);
        const bool gamma = info->gamma && w != 0;
        auto channel = [&](uint8_t& dc, uint32_t s) {
            dc = gamma ? from[div255(to[dc] * (255 - w) + to[s] * w)]
                       : uint8_t(div255(dc * (255 - w) + s * w));
        };
        channel(d.b, c.b);
        channel(d.g, c.g);
        channel(d.r, c.r);
    }
}
} // namespace
VESK_INTERIM_TABLE(TBpp8, TBpp32, NBltTable8To32, Normal8To32)

namespace {
// 255 becomes full scale; other values are shifted, not widened by 257.
void Copy8To16(const CBltInfo<TBpp16>*, TBpp16* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] == 255 ? 65535 : TBpp16(src[i] << 8);
}
} // namespace
VESK_INTERIM_TABLE(TBpp8, TBpp16, NBltTable8To16, Copy8To16)

namespace {
void Copy8To8(const CBltInfo<TBpp8>*, TBpp8* dst, const TBpp8* src, int count)
{
    if (count > 0) std::memmove(dst, src, size_t(count));
}
} // namespace
VESK_INTERIM_TABLE(TBpp8, TBpp8, NBltTable8To8, Copy8To8)

namespace {
void Or8To1(const CBltInfo<TBpp1>*, TBpp1* dst, int dstX, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) CBitOp::Put(Bits(dst), int64_t(dstX) + i, true);
}
} // namespace
VESK_INTERIM_TABLE(TBpp8, TBpp1, NBltTable8To1, Or8To1)

// 16-bit sources.

namespace {
void Copy16To64(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp16* src, int count)
{
    const TBpp64 c = info->color;
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp64(c.b, c.g, c.r, src[i]);
}
} // namespace
VESK_INTERIM_TABLE(TBpp16, TBpp64, NBltTable16To64, Copy16To64)

namespace {
void Copy16To32(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp16* src, int count)
{
    const TBpp32 c = info->color;
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32(c.b, c.g, c.r, uint8_t(src[i] >> 8));
}
} // namespace
VESK_INTERIM_TABLE(TBpp16, TBpp32, NBltTable16To32, Copy16To32)

namespace {
void Copy16To16(const CBltInfo<TBpp16>*, TBpp16* dst, const TBpp16* src, int count)
{
    if (count > 0) std::memmove(dst, src, size_t(count) * sizeof(TBpp16));
}
} // namespace
VESK_INTERIM_TABLE(TBpp16, TBpp16, NBltTable16To16, Copy16To16)

namespace {
void Copy16To8(const CBltInfo<TBpp8>*, TBpp8* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(src[i] >> 8);
}
} // namespace
VESK_INTERIM_TABLE(TBpp16, TBpp8, NBltTable16To8, Copy16To8)

namespace {
// A coverage at or above the half point sets the bit.
void Or16To1(const CBltInfo<TBpp1>* info, TBpp1* dst, int dstX, const TBpp16* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint32_t v = src[i];
        if (v == 0) continue;
        if (info->maskFirst) v = NBltMask16(info, i, v);
        if (op != 255) v = div255(v * op);
        if (!info->maskFirst) v = NBltMask16(info, i, v);
        if (v >= 32768) CBitOp::Put(Bits(dst), int64_t(dstX) + i, true);
    }
}
} // namespace
VESK_INTERIM_TABLE(TBpp16, TBpp1, NBltTable16To1, Or16To1)

// 32-bit sources.

namespace {
// Widened by a shift, so that opaque white becomes 0xFF00 in every channel.
void Copy32To64(const CBltInfo<TBpp64>*, TBpp64* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        dst[i] = TBpp64(uint16_t(s.b << 8), uint16_t(s.g << 8), uint16_t(s.r << 8), uint16_t(s.a << 8));
    }
}
} // namespace
VESK_INTERIM_TABLE(TBpp32, TBpp64, NBltTable32To64, Copy32To64)

namespace {
void Copy32To32(const CBltInfo<TBpp32>*, TBpp32* dst, const TBpp32* src, int count)
{
    if (count > 0) std::memmove(dst, src, size_t(count) * sizeof(TBpp32));
}
} // namespace
VESK_INTERIM_TABLE(TBpp32, TBpp32, NBltTable32To32, Copy32To32)

namespace {
// The ink amount: darkness times alpha.
inline uint32_t Ink(const TBpp32& s)
{
    return div255((255u - ARGB2Y(s)) * s.a);
}
void Copy32To16(const CBltInfo<TBpp16>*, TBpp16* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(257 * Ink(src[i]));
}
} // namespace
VESK_INTERIM_TABLE(TBpp32, TBpp16, NBltTable32To16, Copy32To16)

namespace {
void Copy32To8(const CBltInfo<TBpp8>*, TBpp8* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(Ink(src[i]));
}
} // namespace
VESK_INTERIM_TABLE(TBpp32, TBpp8, NBltTable32To8, Copy32To8)

namespace {
// Mostly opaque pixels set their bit where dark, clear it where light.
void Normal32To1(const CBltInfo<TBpp1>*, TBpp1* dst, int dstX, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a >= 128) CBitOp::Put(Bits(dst), int64_t(dstX) + i, unsigned(s.r) + s.g + s.b < 384);
    }
}
} // namespace
VESK_INTERIM_TABLE(TBpp32, TBpp1, NBltTable32To1, Normal32To1)

// 64-bit sources.

namespace {
void Copy64To64(const CBltInfo<TBpp64>*, TBpp64* dst, const TBpp64* src, int count)
{
    if (count > 0) std::memmove(dst, src, size_t(count) * sizeof(TBpp64));
}
} // namespace
VESK_INTERIM_TABLE(TBpp64, TBpp64, NBltTable64To64, Copy64To64)

namespace {
void Copy64To32(const CBltInfo<TBpp32>*, TBpp32* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Bpp32(src[i]);
}
} // namespace
VESK_INTERIM_TABLE(TBpp64, TBpp32, NBltTable64To32, Copy64To32)

namespace {
// The density: darkness, scaled by alpha below full.
inline uint64_t Density(const TBpp64& s)
{
    const uint64_t v = 65535u - ARGB2Y(s);
    return s.a == 65535 ? v : div65535_64(v * s.a);
}
void Copy64To16(const CBltInfo<TBpp16>*, TBpp16* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(Density(src[i]));
}
} // namespace
VESK_INTERIM_TABLE(TBpp64, TBpp16, NBltTable64To16, Copy64To16)

namespace {
void Copy64To8(const CBltInfo<TBpp8>*, TBpp8* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(Density(src[i]) >> 8);
}
} // namespace
VESK_INTERIM_TABLE(TBpp64, TBpp8, NBltTable64To8, Copy64To8)

#undef VESK_INTERIM_TABLE

} // namespace vesk
