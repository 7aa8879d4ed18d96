// Bit and byte packing: the shared table of bit masks and bit counts, operations on runs of bits, a
// growable bit/byte stream and a growable zero-terminated byte buffer.
//
// Bit k of a run is bit k % 8 of byte k / 8, counted from the least significant bit; multi-bit values are
// stored least significant bit first.
#pragma once

#include "vesk/core/base.h"

#include <cstddef>
#include <cstdint>

namespace vesk {

// 308 entries in consecutive groups. The groups lie back to back on purpose: the low masks are read with
// indices 0 ... 8, index 8 being the first high mask (255, the mask of all 8 bits).
struct CBitFlags
{
    static constexpr int kBit = 0;         // 1 << i
    static constexpr int kLowMask = 8;     // (1 << i) - 1
    static constexpr int kHighMask = 16;   // (0xFF << i) & 0xFF
    static constexpr int kLowMaskInc = 24; // (2 << i) - 1
    static constexpr int kCount8 = 32;     // set bits of the byte i
    static constexpr int kCount4 = 288;    // set bits of the nibble i
    static constexpr int kCount2 = 304;    // set bits of i in 0 ... 3
    static constexpr int kSize = 308;

    int32_t v[kSize];

    constexpr CBitFlags() : v()
    {
        for (int i = 0; i < 8; ++i) {
            v[kBit + i] = 1 << i;
            v[kLowMask + i] = (1 << i) - 1;
            v[kHighMask + i] = (0xFF << i) & 0xFF;
            v[kLowMaskInc + i] = (2 << i) - 1;
        }
        for (int i = 0; i < 256; ++i) {
            int n = 0;
            for (int b = 0; b < 8; ++b)
                n += (i >> b) & 1;
            v[kCount8 + i] = n;
            if (i < 16) v[kCount4 + i] = n;
            if (i < 4) v[kCount2 + i] = n;
        }
    }
};

// The one table, constant-initialised, so it is complete before any code runs.
extern const CBitFlags _bf;
inline const int32_t* BitFlags()
{
    return _bf.v;
}

// Raster operation of the bit runs. Other values leave the target unchanged.
using TRop = int;
constexpr TRop kRopCopy = 0;  // target bits take the source bits
constexpr TRop kRopAnd = 1;   // target bits where the source is 0 are cleared
constexpr TRop kRopOr = 2;    // target bits where the source is 1 are set
constexpr TRop kRopErase = 3; // target bits where the source is 1 are cleared
constexpr TRop kRopXor = 4;

// Operations on runs of bits. Bit numbers are >= 0; only the bits of the run are touched; the caller keeps
// the runs inside its arrays. Source and target runs must not overlap.
class CBitOp
{
public:
    static bool Get(const uint8_t* bytes, int64_t k) { return (bytes[k >> 3] >> (k & 7)) & 1; }
    static void Put(uint8_t* bytes, int64_t k, bool value)
    {
        uint8_t& b = bytes[k >> 3];
        b = uint8_t((b & ~(1u << (k & 7))) | (unsigned(value) << (k & 7)));
    }
    // Reverses the bit order of one byte in place (for formats that keep the most significant bit first).
    static void UpsideDown8(uint8_t& byte);
    static void UpsideDown8(uint8_t* byte) { UpsideDown8(*byte); }

    // count <= 0 does nothing.
    static void Copy(const uint8_t* source, int64_t sourceBit, int64_t count, uint8_t* target,
                     int64_t targetBit, TRop rop);
    static void Fill(uint8_t* target, int64_t bit, int64_t count, bool value, TRop rop);
    // Single-byte steps: up to 8 bits from one source byte (count is cut to 8 - sourceBit), written into
    // one target byte or, when targetBit + count exceeds 8, into it and the next. Bit numbers 0 ... 7.
    static void CopyBase(const uint8_t* source, int sourceBit, int count, uint8_t* target, int targetBit,
                         TRop rop);
    static void FillBase(uint8_t* target, int bit, int count, bool value, TRop rop);

    static void RotateRight32(uint32_t& word, int n);
    static void RotateLeft32(uint32_t& word, int n);
    static void RotateRight64(uint64_t& word, int n);
    static void RotateLeft64(uint64_t& word, int n);
};

// A growable stream written and read at bit or byte granularity. Writers hand data and bytePos to a file
// after a final WriteAlignDWORD. A failed growth sets failed for good; that write and all later writes and
// forward seeks return false. Reads are checked against capacity only: the reader's format tells how far it
// may read. Bit writes change only their own bits; the rest of a partly written byte is undefined until it
// is written or filled by an alignment call.
class CBitBuffer
{
public:
    int32_t initialStep;
    int32_t growStep;
    int32_t capacity = 0;
    bool failed = false;
    int32_t bytePos = 0;
    int32_t bitPos = 0;      // 0 ... 7
    uint8_t* data = nullptr; // C allocator
    bool doubling;

    CBitBuffer(int32_t initialStep, bool doubling);
    ~CBitBuffer();
    CBitBuffer(const CBitBuffer&) = delete;
    CBitBuffer& operator=(const CBitBuffer&) = delete;

    // Releases the block; positions and capacity become 0, the growth step starts again; failed stays.
    void Free();

    bool SeekSet();
    // Forward moves grow the block so the new position lies inside it; backward moves stop at the start.
    bool SeekByte(int64_t n);
    bool SeekBit(int64_t n);
    // To the next byte boundary, then (unit > 1) to the next multiple of unit bytes.
    bool SeekAlign(int unit);
    // Makes room for n bytes at the position.
    bool Touch(int64_t n);

    bool WriteBit(uint32_t value, int count); // the count (1 ... 32) low bits, lowest first
    bool WriteBufferBit(const void* source, int64_t count);
    bool WriteBYTE(uint8_t value);
    bool WriteWORD(uint16_t value);
    bool WriteDWORD(uint32_t value);
    bool WriteBufferByte(const void* source, int64_t size); // size <= 0 writes nothing
    bool WriteAlignBYTE(bool fill);
    bool WriteAlignWORD(bool fill);
    bool WriteAlignDWORD(bool fill);

    // Reads return 0 (or false) and leave the position when the bytes lie outside the block.
    uint32_t ReadBit(int count); // 1 ... 32 bits, the first read becoming the lowest
    int32_t ReadBitS(int count); // the same, sign-extended from bit count - 1
    bool ReadBufferBit(void* target, int64_t count);
    uint8_t ReadBYTE();
    uint16_t ReadWORD();
    uint32_t ReadDWORD();
    bool ReadBufferByte(void* target, int64_t size);

private:
    int64_t BitPosition() const { return int64_t(bytePos) * 8 + bitPos; }
    void SetBitPosition(int64_t bits);
    bool Reserve(int64_t needed, int64_t added);
    bool Readable(int64_t bits) const;
};

// A growable byte buffer that is always zero-terminated: every byte from length to the end of the block is
// zero. A growth that fails writes nothing, makes that append return false and sets Failed() for good, so
// writers may check once after a whole structure.
class CStringMerge
{
public:
    CStringMerge();
    ~CStringMerge();
    CStringMerge(const CStringMerge&) = delete;
    CStringMerge& operator=(const CStringMerge&) = delete;

    // Frees the block and starts again as constructed (failed cleared).
    void Clear();
    bool Add(const void* data, unsigned long size);
    bool Add(const char* text);
    bool AddBYTE(uint8_t value);
    bool AddWORD(uint16_t value);
    bool AddDWORD(uint32_t value);
    bool AddWORD(uint16_t value, bool swap); // swap: most significant byte first
    bool AddDWORD(uint32_t value, bool swap);
    bool AddCRLF();
    // unit 2 or 4 only: zero bytes until the length is a multiple of unit.
    bool Align(int unit);
    // Doubles the block without appending.
    bool Extend();

    uint32_t Length() const { return length; }
    uint32_t Capacity() const { return capacity; }
    bool Failed() const { return failed; }
    char* Buffer() { return buffer ? buffer : empty_; }
    const char* c_str() const { return buffer ? buffer : ""; }

private:
    bool Grow(uint64_t extra);

    char* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    bool failed = false;
    char empty_[1] = {0};
};

// A zero-terminated copy of a native string (8-bit in the Qt-free build).
class CStringBuffer
{
public:
    explicit CStringBuffer(const nstring& text);
    ~CStringBuffer();
    CStringBuffer(const CStringBuffer&) = delete;
    CStringBuffer& operator=(const CStringBuffer&) = delete;
    // An empty text when the copy could not be allocated.
    const nchar* Buffer() const;

private:
    nchar* text_ = nullptr;
};

} // namespace vesk
