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

#undef VESK_INTERIM_TABLE

} // namespace vesk
