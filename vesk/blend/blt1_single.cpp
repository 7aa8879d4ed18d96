// Kernels of one-bit sources onto single-channel rows: values at full scale or 0, and raster operations
// with other one-bit rows.
#include "vesk/blend/blt1.h"

#include "vesk/blend/blt1_internal.h"
#include "vesk/core/bits.h"

namespace vesk {

using namespace blt1_internal;

// Onto single-channel values.

void CBlt1::Copy(const TInfo16*, TBpp16* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    // dstX is added here once, so the walk's i indexes the destination directly; srcX stays a bit
    // position, since a one-bit pixel has no address of its own.
    TBpp16* d = dstRow + dstX;
    // Clear bits are written too, so nothing of the old row survives in the run. Source bits count
    // from the lowest: with srcX 10, pixel 0 reads bit 2 of byte 1.
    ForBits(srcRow, srcX, count, [&](int i, bool set) { d[i] = set ? 65535 : 0; });
}

void CBlt1::Copy(const TInfo8*, TBpp8* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    TBpp8* d = dstRow + dstX;
    ForBits(srcRow, srcX, count, [&](int i, bool set) { d[i] = set ? 255 : 0; });
}

void CBlt1::Or(const TInfo8*, TBpp8* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    TBpp8* d = dstRow + dstX;
    // A bitwise or with 255 gives 255 and with 0 changes nothing, so only set bits need a write.
    // With srcX 6 and count 4, the walk takes two bits of the first byte, then two of the next.
    ForSetBits(srcRow, srcX, count, [&](int i) { d[i] = 255; });
}

// Onto one-bit rows.

void CBlt1::Copy(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    // The source goes first here, the reverse of this kernel's own parameter order. Both positions
    // are passed on as bit offsets from the row starts.
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopCopy);
}

void CBlt1::And(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopAnd);
}

void CBlt1::Or(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopOr);
}

void CBlt1::Xor(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopXor);
}

void CBlt1::Sub(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopErase);
}

// On one-bit rows this mode gives the same result as Or.
void CBlt1::Above(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    CBitOp::Copy(Bytes(srcRow), srcX, count, Bytes(dstRow), dstX, kRopOr);
}

// The pair tables.

constinit const TBltTable<TBpp1, TBpp16> NBltTable1To16 =
    NBltMakeTable<TBpp1, TBpp16>(&CBlt1::Copy, {{kBltCopy, &CBlt1::Copy}});

constinit const TBltTable<TBpp1, TBpp8> NBltTable1To8 =
    NBltMakeTable<TBpp1, TBpp8>(&CBlt1::Copy, {{kBltCopy, &CBlt1::Copy}, {kBltOr, &CBlt1::Or}});

// The table's element types pick the one-bit overload of each kernel name. Constant initialization
// makes the table usable from other static initializers.
constinit const TBltTable<TBpp1, TBpp1> NBltTable1To1 =
    NBltMakeTable<TBpp1, TBpp1>(&CBlt1::Copy, {
                                                  {kBltCopy, &CBlt1::Copy},
                                                  {kBltAnd, &CBlt1::And},
                                                  {kBltOr, &CBlt1::Or},
                                                  {kBltXor, &CBlt1::Xor},
                                                  {kBltSub, &CBlt1::Sub},
                                                  {kBltAbove, &CBlt1::Above},
                                              });

TBltFunc<TBpp1, TBpp16> CBlt1::GetFunc16(const TInfo16* info)
{
    // Null info is tested before its type is read and yields the fallback kernel.
    return info ? NBltSelect(NBltTable1To16, info->type) : NBltTable1To16.fallback;
}

TBltFunc<TBpp1, TBpp8> CBlt1::GetFunc8(const TInfo8* info)
{
    return info ? NBltSelect(NBltTable1To8, info->type) : NBltTable1To8.fallback;
}

// The info only steers the selection: the kernels of this table ignore the one they are passed.
TBltFunc<TBpp1, TBpp1> CBlt1::GetFunc1(const TInfo1* info)
{
    return info ? NBltSelect(NBltTable1To1, info->type) : NBltTable1To1.fallback;
}

} // namespace vesk
