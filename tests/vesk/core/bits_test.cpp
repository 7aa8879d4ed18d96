/*
 * Checks bit-level helpers, a growing bit stream and a growing byte string. Bit copies and fills
 * are compared with a slow model that moves one bit at a time, over reproducible pseudo-random
 * bytes. The stream has one position, bytePos * 8 + bitPos, shared by reads and writes, so a test
 * must rewind with SeekSet before it reads back what it wrote. A failed growth marks both buffer
 * types, but the stream then refuses further writes while the string still takes what fits.
 */
#include "vesk/core/bits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace vesk;

namespace {

// Bits count from the low end of each byte: k = 9 is bit 1 of byte 1. The whole model rests on
// this order.
bool RefGet(const uint8_t* b, int k)
{
    return (b[k / 8] >> (k % 8)) & 1;
}

// Rewrites one bit and keeps the other seven of its byte, so a comparison of whole buffers also
// shows stray writes.
void RefPut(uint8_t* b, int k, bool v)
{
    if (v)
        b[k / 8] = uint8_t(b[k / 8] | (1 << (k % 8)));
    else
        b[k / 8] = uint8_t(b[k / 8] & ~(1 << (k % 8)));
}

// Combines one target bit t with one source bit s. Operation 3 clears the target where the source
// is set, and an unknown operation returns t, which means the target must stay as it was.
bool RefRop(bool t, bool s, TRop rop)
{
    switch (rop) {
    case 0:
        return s;
    case 1:
        return t && s;
    case 2:
        return t || s;
    case 3:
        return t && !s;
    case 4:
        return t != s;
    default:
        return t;
    }
}

// A linear congruential generator whose unsigned arithmetic wraps by definition, so the same size
// and seed give the same bytes on any platform. The byte comes from bits 16 ... 23 because the low
// bits of such a generator repeat after short periods.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return v;
}

} // namespace

TEST(CBitFlags, Table)
{
    const int32_t* f = BitFlags();
    // Row by row for index i: the single bit i, the lowest i bits, the bits from i up to 7, and
    // the lowest i + 1 bits. The second row stops at 127, the mask of 7 bits; the 255 that opens
    // the third row serves as its mask of 8, so these two rows must stay neighbours.
    const int32_t groups[4][8] = {{1, 2, 4, 8, 16, 32, 64, 128},
                                  {0, 1, 3, 7, 15, 31, 63, 127},
                                  {255, 254, 252, 248, 240, 224, 192, 128},
                                  {1, 3, 7, 15, 31, 63, 127, 255}};
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(f[g * 8 + i], groups[g][i]) << g << ", " << i;
    // Low mask of 8 bits read one past its group.
    EXPECT_EQ(f[CBitFlags::kLowMask + 8], 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(f[CBitFlags::kCount8 + i], __builtin_popcount(unsigned(i))) << i;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(f[CBitFlags::kCount4 + i], __builtin_popcount(unsigned(i))) << i;
    const int32_t pairs[4] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f[CBitFlags::kCount2 + i], pairs[i]);
    // The table has 32 mask entries and then 256 + 16 + 4 bit counts, 308 in all.
    EXPECT_EQ(CBitFlags::kCount2 + 4, 308);
    EXPECT_EQ(f, &_bf.v[0]);
}

TEST(CBitOp, GetPutAndByteHelpers)
{
    // Setting bit 3 twice must leave it set, which a toggle would not do. Bit 9 is bit 1 of the
    // second byte, so 0xFF becomes 0xFD.
    uint8_t b[2] = {0, 0xFF};
    CBitOp::Put(b, 3, true);
    CBitOp::Put(b, 3, true);
    CBitOp::Put(b, 9, false);
    EXPECT_EQ(b[0], 0x08);
    EXPECT_EQ(b[1], 0xFD);
    EXPECT_TRUE(CBitOp::Get(b, 3));
    EXPECT_FALSE(CBitOp::Get(b, 9));
    EXPECT_TRUE(CBitOp::Get(b, 15));

    const struct
    {
        uint8_t in, out;
    } flips[] = {{0x01, 0x80}, {0x0F, 0xF0}, {0x00, 0x00}, {0xFF, 0xFF}, {0x12, 0x48}, {0xA0, 0x05}};
    // Runs the reference overload and then the pointer overload on the same byte; mirroring twice
    // must give the input back.
    for (const auto& f : flips) {
        uint8_t v = f.in;
        CBitOp::UpsideDown8(v);
        EXPECT_EQ(v, f.out) << int(f.in);
        CBitOp::UpsideDown8(&v);
        EXPECT_EQ(v, f.in);
    }
    for (int i = 0; i < 256; ++i) {
        uint8_t v = uint8_t(i);
        CBitOp::UpsideDown8(v);
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ((v >> k) & 1, (i >> (7 - k)) & 1) << i;
    }

    // Counts 0 and 32 are the edge cases: a rotation built from two plain shifts would shift a
    // 32-bit value by 32, which C++ leaves undefined. Both must return the input.
    const struct
    {
        uint32_t in;
        int n;
        uint32_t right, left;
    } rot32[] = {{0x12345678, 0, 0x12345678, 0x12345678},
                 {0x12345678, 4, 0x81234567, 0x23456781},
                 {0x00000001, 1, 0x80000000, 0x00000002},
                 {0x80000000, 31, 0x00000001, 0x40000000},
                 {0xDEADBEEF, 32, 0xDEADBEEF, 0xDEADBEEF}};
    for (const auto& r : rot32) {
        uint32_t a = r.in, b2 = r.in;
        CBitOp::RotateRight32(a, r.n);
        CBitOp::RotateLeft32(b2, r.n);
        EXPECT_EQ(a, r.right) << r.n;
        EXPECT_EQ(b2, r.left) << r.n;
    }
    uint64_t w = 0x0123456789ABCDEFull;
    CBitOp::RotateRight64(w, 8);
    EXPECT_EQ(w, 0xEF0123456789ABCDull);
    CBitOp::RotateLeft64(w, 8);
    EXPECT_EQ(w, 0x0123456789ABCDEFull);
    CBitOp::RotateLeft64(w, 0);
    EXPECT_EQ(w, 0x0123456789ABCDEFull);
    // Left by 63 equals right by 1: the low 1 bit of ...EF moves to the top, giving 0x80... in
    // front.
    CBitOp::RotateLeft64(w, 63);
    EXPECT_EQ(w, 0x8091A2B3C4D5E6F7ull);
}

// Every offset, count and raster operation (5 stands for an unknown one) against single-bit steps.
TEST(CBitOp, CopyAndFillEqualPerBitReference)
{
    // Twelve bytes are 96 bits, while the furthest copy ends at bit 15 + 48 = 63 and the furthest
    // fill at 23 + 56 = 79. The untouched tail is compared too and reveals writes past the end.
    const std::vector<uint8_t> src = Pattern(12, 7);
    const std::vector<uint8_t> dst0 = Pattern(12, 99);
    for (int rop = 0; rop <= 5; ++rop)
        for (int sb = 0; sb < 16; ++sb)
            for (int tb = 0; tb < 16; ++tb)
                for (int count = -1; count <= 48; ++count) {
                    // For counts -1 and 0 the model loop does not run, so the call must leave the
                    // bytes unchanged.
                    std::vector<uint8_t> got = dst0, want = dst0;
                    CBitOp::Copy(src.data(), sb, count, got.data(), tb, rop);
                    for (int i = 0; i < count; ++i)
                        RefPut(want.data(), tb + i,
                               RefRop(RefGet(want.data(), tb + i), RefGet(src.data(), sb + i), rop));
                    ASSERT_EQ(got, want)
                        << "copy rop " << rop << " from " << sb << " to " << tb << " count " << count;
                }
    for (int rop = 0; rop <= 5; ++rop)
        for (int value = 0; value < 2; ++value)
            for (int tb = 0; tb < 24; ++tb)
                for (int count = -1; count <= 56; ++count) {
                    std::vector<uint8_t> got = dst0, want = dst0;
                    CBitOp::Fill(got.data(), tb, count, value != 0, rop);
                    // A fill is modelled as a copy whose source bit is constant.
                    for (int i = 0; i < count; ++i)
                        RefPut(want.data(), tb + i, RefRop(RefGet(want.data(), tb + i), value != 0, rop));
                    ASSERT_EQ(got, want)
                        << "fill rop " << rop << " value " << value << " at " << tb << " count " << count;
                }
}

TEST(CBitOp, SingleByteSteps)
{
    const uint8_t src = 0xB6; // 1011 0110
    for (int sb = 0; sb < 8; ++sb)
        for (int tb = 0; tb < 8; ++tb)
            for (int count = 0; count <= 9; ++count) {
                uint8_t got[2] = {0x5A, 0xC3}, want[2] = {0x5A, 0xC3};
                CBitOp::CopyBase(&src, sb, count, got, tb, kRopCopy);
                // A single-byte step stops at the end of its source byte: from bit 5 a count of 9
                // moves 3 bits. The target may still cross into the next byte, so two target bytes
                // are compared.
                const int n = count < 8 - sb ? count : 8 - sb;
                for (int i = 0; i < n; ++i)
                    RefPut(want, tb + i, RefGet(&src, sb + i));
                ASSERT_EQ(got[0], want[0]) << sb << " " << tb << " " << count;
                ASSERT_EQ(got[1], want[1]) << sb << " " << tb << " " << count;
            }
    uint8_t t[2] = {0, 0};
    // Starting at bit 6, eight bits fill bits 6 and 7 of the first byte (0xC0) and bits 0 ... 5 of
    // the second (0x3F).
    CBitOp::FillBase(t, 6, 12, true, kRopOr); // cut to 8 bits
    EXPECT_EQ(t[0], 0xC0);
    EXPECT_EQ(t[1], 0x3F);
}

TEST(CBitOp, XorTwiceRestores)
{
    const std::vector<uint8_t> src = Pattern(4, 3);
    std::vector<uint8_t> dst = Pattern(4, 4);
    const std::vector<uint8_t> before = dst;
    CBitOp::Copy(src.data(), 5, 13, dst.data(), 2, kRopXor);
    // Without this check a copy that did nothing would pass the final comparison.
    EXPECT_NE(dst, before);
    CBitOp::Copy(src.data(), 5, 13, dst.data(), 2, kRopXor);
    EXPECT_EQ(dst, before);
}

TEST(CBitBuffer, WorkedExamples)
{
    for (bool fill : {false, true}) {
        CBitBuffer b(16, false);
        ASSERT_TRUE(b.WriteBit(5, 3));
        // Three bits 101 are followed by five padding bits; ones give 0xF8 + 0x05 = 0xFD.
        ASSERT_TRUE(b.WriteAlignBYTE(fill));
        EXPECT_EQ(b.bytePos, 1);
        EXPECT_EQ(b.bitPos, 0);
        EXPECT_EQ(b.data[0], fill ? 0xFD : 0x05);
    }
    {
        // Three bits and a DWORD need 35 bits, more than the 4 bytes given at construction, so the
        // write has to grow the block while it is off a byte boundary.
        CBitBuffer b(4, false);
        ASSERT_TRUE(b.WriteBit(0, 3));
        ASSERT_TRUE(b.WriteDWORD(0xCAFEBABE));
        ASSERT_TRUE(b.SeekSet());
        ASSERT_TRUE(b.SeekBit(3));
        EXPECT_EQ(b.ReadDWORD(), 0xCAFEBABEu);
        EXPECT_EQ(int64_t(b.bytePos) * 8 + b.bitPos, 35);
    }
    {
        CBitBuffer b(4, false);
        // The first bit written is the lowest, so 0, 1, 1, 1 reads as 1110: 14 unsigned, -2
        // signed. The shorter reads see 110 and 10, and their top bit is again the sign, so they
        // also give -2.
        for (uint32_t bit : {0u, 1u, 1u, 1u})
            ASSERT_TRUE(b.WriteBit(bit, 1));
        b.SeekSet();
        EXPECT_EQ(b.ReadBitS(4), -2);
        b.SeekSet();
        EXPECT_EQ(b.ReadBit(4), 0xEu);
        b.SeekSet();
        EXPECT_EQ(b.ReadBitS(3), -2);
        b.SeekSet();
        EXPECT_EQ(b.ReadBitS(2), -2);
    }
    {
        CBitBuffer b(16, false);
        b.WriteBufferByte("abcdefgh", 8);
        b.SeekSet();
        // Reading 3 bytes from bit 2 ends at bit 26, which is byte 3, bit 2: whole-byte reads keep
        // the bit offset.
        b.SeekBit(2);
        uint8_t out[3];
        ASSERT_TRUE(b.ReadBufferByte(out, 3));
        EXPECT_EQ(b.bytePos, 3);
        EXPECT_EQ(b.bitPos, 2);
    }
}

// A mixed stream written after every starting bit offset reads back unchanged, bit for bit.
TEST(CBitBuffer, RoundTripAtEveryBitOffset)
{
    const std::vector<uint8_t> blob = Pattern(37, 11);
    for (int offset = 0; offset < 16; ++offset)
        for (bool doubling : {false, true}) {
            // A start size of 3 bytes makes the stream grow while it is being written, with a
            // fixed and with a doubling step.
            CBitBuffer b(3, doubling);
            ASSERT_TRUE(b.SeekBit(offset));
            ASSERT_TRUE(b.WriteBit(1, 1));
            ASSERT_TRUE(b.WriteBit(0x12345, 17));
            ASSERT_TRUE(b.WriteBit(0xFFFFFFFF, 32));
            ASSERT_TRUE(b.WriteBYTE(0xA5));
            ASSERT_TRUE(b.WriteWORD(0xBEEF));
            ASSERT_TRUE(b.WriteDWORD(0x01020304));
            ASSERT_TRUE(b.WriteBufferByte(blob.data(), int64_t(blob.size())));
            ASSERT_TRUE(b.WriteBufferBit(blob.data(), 13));
            // The low 6 bits of -5 are 111011 = 59; the signed read takes the top bit as the sign,
            // 59 - 64 = -5.
            ASSERT_TRUE(b.WriteBit(uint32_t(-5), 6));
            const int64_t end = int64_t(b.bytePos) * 8 + b.bitPos;
            EXPECT_EQ(end, offset + 1 + 17 + 32 + 8 + 16 + 32 + 37 * 8 + 13 + 6);
            EXPECT_FALSE(b.failed);

            b.SeekSet();
            // SeekBit moves relative to the current position, so it reaches the starting offset
            // only after the rewind.
            ASSERT_TRUE(b.SeekBit(offset));
            EXPECT_EQ(b.ReadBit(1), 1u);
            EXPECT_EQ(b.ReadBit(17), 0x12345u);
            EXPECT_EQ(b.ReadBit(32), 0xFFFFFFFFu);
            EXPECT_EQ(b.ReadBYTE(), 0xA5);
            EXPECT_EQ(b.ReadWORD(), 0xBEEF);
            EXPECT_EQ(b.ReadDWORD(), 0x01020304u);
            std::vector<uint8_t> back(blob.size());
            ASSERT_TRUE(b.ReadBufferByte(back.data(), int64_t(back.size())));
            EXPECT_EQ(back, blob);
            uint8_t bits[2] = {0, 0};
            ASSERT_TRUE(b.ReadBufferBit(bits, 13));
            EXPECT_EQ(bits[0], blob[0]);
            // Thirteen bits are one whole byte and the low 5 bits of the next, hence the mask
            // 0x1F.
            EXPECT_EQ(bits[1], blob[1] & 0x1F);
            EXPECT_EQ(b.ReadBitS(6), -5);
            EXPECT_EQ(int64_t(b.bytePos) * 8 + b.bitPos, end) << offset;
        }
}

TEST(CBitBuffer, StreamBitsAreLsbFirst)
{
    // The first byte fills from the bottom: 1, then 0, then 11, then 1010 gives 1010 1101 = 0xAD.
    // The nine ones take the next byte and the lowest bit of the third.
    CBitBuffer b(8, false);
    b.WriteBit(1, 1);
    b.WriteBit(0, 1);
    b.WriteBit(0x3, 2);
    b.WriteBit(0xA, 4);
    b.WriteBit(0x1FF, 9);
    EXPECT_EQ(b.data[0], 0xAD);
    EXPECT_EQ(b.data[1], 0xFF);
    EXPECT_EQ(b.data[2] & 1, 1);
    // A bit write leaves the other bits of its bytes alone.
    b.SeekSet();
    b.SeekBit(4);
    // Clears bits 4 and 5 of 0xAD, of which bit 5 was set: 0xAD - 0x20 = 0x8D.
    b.WriteBit(0, 2);
    EXPECT_EQ(b.data[0], 0x8D);
    EXPECT_EQ(b.data[1], 0xFF);
}

TEST(CBitBuffer, AlignmentAndSeeks)
{
    CBitBuffer b(2, false);
    b.WriteBYTE(1);
    ASSERT_TRUE(b.WriteAlignWORD(true));
    EXPECT_EQ(b.bytePos, 2);
    EXPECT_EQ(b.data[1], 0xFF);
    // A position that is already aligned must not advance by another word.
    ASSERT_TRUE(b.WriteAlignWORD(true));
    EXPECT_EQ(b.bytePos, 2);
    // From byte 2, bit 3, the alignment has to pad the rest of that byte and the whole of byte 3.
    b.WriteBit(1, 3);
    ASSERT_TRUE(b.WriteAlignDWORD(false));
    EXPECT_EQ(b.bytePos, 4);
    EXPECT_EQ(b.bitPos, 0);
    EXPECT_EQ(b.data[2], 0x01);
    EXPECT_EQ(b.data[3], 0x00);
    ASSERT_TRUE(b.WriteAlignDWORD(false));
    EXPECT_EQ(b.bytePos, 4);
    b.WriteBYTE(9);
    ASSERT_TRUE(b.WriteAlignDWORD(true));
    EXPECT_EQ(b.bytePos, 8);
    EXPECT_EQ(std::memcmp(b.data + 5, "\xFF\xFF\xFF", 3), 0);

    b.SeekSet();
    b.SeekBit(1);
    ASSERT_TRUE(b.SeekAlign(4));
    EXPECT_EQ(b.bytePos, 4);
    ASSERT_TRUE(b.SeekAlign(4));
    EXPECT_EQ(b.bytePos, 4);
    b.SeekBit(3);
    // Alignment 1 still rounds a partly used byte up, from byte 4, bit 3 to byte 5. Alignment 0
    // below changes nothing.
    ASSERT_TRUE(b.SeekAlign(1));
    EXPECT_EQ(b.bytePos, 5);
    EXPECT_EQ(b.bitPos, 0);
    b.SeekBit(3);
    ASSERT_TRUE(b.SeekAlign(0));
    EXPECT_EQ(b.bitPos, 3);

    // Backward moves never fail and stop at the start.
    ASSERT_TRUE(b.SeekBit(-11));
    // Byte 5, bit 3 is bit 43, and 43 - 11 = 32 is the first bit of byte 4.
    EXPECT_EQ(b.bytePos, 4);
    EXPECT_EQ(b.bitPos, 0);
    ASSERT_TRUE(b.SeekByte(-100));
    EXPECT_EQ(b.bytePos, 0);
    EXPECT_EQ(b.bitPos, 0);
    // An extreme distance must stop at the start as well and not wrap around to a forward move.
    ASSERT_TRUE(b.SeekBit(INT64_MIN / 2));
    EXPECT_EQ(b.bytePos, 0);

    // Forward seeks make the new position part of the block.
    ASSERT_TRUE(b.SeekByte(100));
    EXPECT_GE(b.capacity, 100);
    // Touch counts from the current position, so 50 bytes from byte 100 need 150.
    ASSERT_TRUE(b.Touch(50));
    EXPECT_GE(b.capacity, 150);
}

TEST(CBitBuffer, GrowthSteps)
{
    CBitBuffer fixed(16, false);
    fixed.WriteBYTE(1);
    EXPECT_EQ(fixed.capacity, 16);
    std::vector<uint8_t> big(40, 7);
    fixed.WriteBufferByte(big.data(), 40); // 41 needed, 40 added: step 16 * 3
    EXPECT_EQ(fixed.capacity, 64);
    EXPECT_EQ(fixed.growStep, 16);

    CBitBuffer doubling(16, true);
    // The step goes 16, 32, 64 until it covers the 40 bytes and keeps that value; Free sets it
    // back to 16.
    doubling.WriteBufferByte(big.data(), 40); // step doubles to 64
    EXPECT_EQ(doubling.capacity, 64);
    EXPECT_EQ(doubling.growStep, 64);
    doubling.Free();
    EXPECT_EQ(doubling.capacity, 0);
    EXPECT_EQ(doubling.growStep, 16);
    EXPECT_EQ(doubling.data, nullptr);

    // A zero step still grows.
    CBitBuffer zero(0, false);
    ASSERT_TRUE(zero.WriteDWORD(5));
    EXPECT_GE(zero.capacity, 4);
}

TEST(CBitBuffer, FailureIsStickyAndReadsAreBounded)
{
    CBitBuffer b(16, false);
    ASSERT_TRUE(b.WriteDWORD(0x11223344));
    b.SeekSet();
    ASSERT_TRUE(b.SeekByte(14));
    EXPECT_EQ(b.ReadDWORD(), 0u); // bytes 14 ... 17 are not in the 16-byte block
    EXPECT_EQ(b.bytePos, 14);
    (void)b.ReadWORD();
    // The refused DWORD left the position at 14, so a WORD still fits exactly and ends at 16.
    EXPECT_EQ(b.bytePos, 16);
    EXPECT_EQ(b.ReadBYTE(), 0);
    EXPECT_EQ(b.ReadBit(1), 0u);
    EXPECT_EQ(b.ReadBit(0), 0u);
    EXPECT_EQ(b.ReadBit(33), 0u);
    uint8_t t[4];
    EXPECT_FALSE(b.ReadBufferByte(t, 1));
    // At the end even a read of zero bytes reports false, whereas empty writes, checked below,
    // succeed.
    EXPECT_FALSE(b.ReadBufferByte(t, 0));
    EXPECT_FALSE(b.ReadBufferBit(t, 1));
    EXPECT_EQ(b.bytePos, 16);

    CBitBuffer empty(16, false);
    EXPECT_EQ(empty.ReadDWORD(), 0u);
    EXPECT_TRUE(empty.WriteBufferByte(nullptr, 0));
    EXPECT_TRUE(empty.WriteBit(1, 0));
    EXPECT_FALSE(empty.WriteBit(1, 33));

    // Growing past what the block can address fails for good, and earlier content stays readable.
    EXPECT_FALSE(b.SeekByte(INT32_MAX));
    EXPECT_TRUE(b.failed);
    EXPECT_FALSE(b.WriteBYTE(1));
    EXPECT_FALSE(b.SeekBit(1));
    EXPECT_FALSE(b.Touch(1));
    // Rewinding and reading still work after the failure; it is writes, forward seeks and Touch
    // that are refused. Free keeps the flag.
    b.SeekSet();
    EXPECT_EQ(b.ReadDWORD(), 0x11223344u);
    b.Free();
    EXPECT_TRUE(b.failed);
    EXPECT_FALSE(b.WriteBYTE(1));
}

TEST(CStringMerge, GrowthKeepsTheTextTerminated)
{
    CStringMerge m;
    EXPECT_EQ(m.Capacity(), 16u);
    EXPECT_EQ(m.Length(), 0u);
    EXPECT_STREQ(m.c_str(), "");
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(m.AddBYTE(uint8_t('a' + i)));
    EXPECT_EQ(m.Capacity(), 16u);
    // Fifteen characters and the terminator fill 16 bytes, so the sixteenth character forces the
    // doubling.
    ASSERT_TRUE(m.AddBYTE('p'));
    EXPECT_EQ(m.Capacity(), 32u);
    EXPECT_STREQ(m.c_str(), "abcdefghijklmnop");
    // Everything behind the text must be zero, also after growth, which is what keeps the text
    // terminated.
    for (uint32_t i = m.Length(); i < m.Capacity(); ++i)
        EXPECT_EQ(m.Buffer()[i], 0);
    ASSERT_TRUE(m.Extend());
    EXPECT_EQ(m.Capacity(), 64u);
    EXPECT_EQ(m.Length(), 16u);
    for (uint32_t i = m.Length(); i < m.Capacity(); ++i)
        EXPECT_EQ(m.Buffer()[i], 0);

    m.Clear();
    EXPECT_EQ(m.Capacity(), 16u);
    EXPECT_EQ(m.Length(), 0u);
    ASSERT_TRUE(m.Add("ab"));
    EXPECT_EQ(m.Length(), 2u);
    EXPECT_STREQ(m.c_str(), "ab");
    const std::vector<uint8_t> big(100, 'x');
    // 2 + 100 characters and the terminator need 103 bytes, so the capacity doubles from 16 up to
    // 128.
    ASSERT_TRUE(m.Add(big.data(), big.size()));
    EXPECT_EQ(m.Length(), 102u);
    EXPECT_EQ(m.Capacity(), 128u);
    EXPECT_EQ(m.Buffer()[102], 0);
}

TEST(CStringMerge, IntegersAndAlignment)
{
    // 258 is 0x0102: swapped, the high byte comes first, otherwise the low byte. The length is
    // stored because the bytes contain zeros, which would end a string comparison early.
    const struct
    {
        uint32_t value;
        bool dword, swap;
        const char* bytes;
        int n;
    } adds[] = {
        {258, true, true, "\x00\x00\x01\x02", 4},
        {258, true, false, "\x02\x01\x00\x00", 4},
        {0x1234, false, true, "\x12\x34", 2},
        {0x1234, false, false, "\x34\x12", 2},
    };
    for (const auto& a : adds) {
        CStringMerge m;
        if (a.dword)
            m.AddDWORD(a.value, a.swap);
        else
            m.AddWORD(uint16_t(a.value), a.swap);
        ASSERT_EQ(m.Length(), uint32_t(a.n));
        EXPECT_EQ(std::memcmp(m.Buffer(), a.bytes, size_t(a.n)), 0) << a.value << " swap " << a.swap;
    }
    CStringMerge m;
    m.AddDWORD(258);
    m.AddWORD(1);
    EXPECT_EQ(std::memcmp(m.Buffer(), "\x02\x01\x00\x00\x01\x00", 6), 0);
    m.AddBYTE(7);
    m.AddCRLF();
    EXPECT_EQ(m.Length(), 9u);
    EXPECT_EQ(std::memcmp(m.Buffer() + 7, "\r\n", 2), 0);
    // Align pads with zeros up to a multiple of its argument: 9 already is one of 3, then 2 gives
    // 10 and 4 gives 12.
    m.Align(3);
    EXPECT_EQ(m.Length(), 9u);
    m.Align(2);
    EXPECT_EQ(m.Length(), 10u);
    m.Align(4);
    EXPECT_EQ(m.Length(), 12u);
    m.Align(4);
    EXPECT_EQ(m.Length(), 12u);
    EXPECT_EQ(std::memcmp(m.Buffer() + 9, "\0\0\0", 3), 0);
}

TEST(CStringMerge, FailedGrowthWritesNothing)
{
    CStringMerge m;
    m.Add("abc");
    const char byte = 'z';
    // The size alone is past what the block may hold; the source is never read.
    EXPECT_FALSE(m.Add(&byte, 0xFFFFFFFFul));
    EXPECT_TRUE(m.Failed());
    EXPECT_EQ(m.Length(), 3u);
    EXPECT_STREQ(m.c_str(), "abc");
    EXPECT_TRUE(m.AddBYTE('d')); // a later append that fits still works; the flag stays
    EXPECT_TRUE(m.Failed());
    EXPECT_STREQ(m.c_str(), "abcd");
    // Clear resets the failure flag here, unlike Free on the bit stream.
    m.Clear();
    EXPECT_FALSE(m.Failed());
}

TEST(CStringBuffer, CopiesTheNativeText)
{
    nstring s;
    for (char c : std::string("Ebene 1"))
        s.push_back(nchar(c));
    CStringBuffer b(s);
    EXPECT_EQ(nstring(b.Buffer()), s);
    // Changing the source afterwards shows that the buffer holds its own copy.
    s[0] = nchar('X');
    EXPECT_EQ(b.Buffer()[0], nchar('E'));
    // Braces are needed: with parentheses this line would declare a function.
    CStringBuffer e{nstring()};
    EXPECT_EQ(e.Buffer()[0], nchar(0));
}
