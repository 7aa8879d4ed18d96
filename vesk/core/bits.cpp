/*
 * Copies and fills runs of bits at arbitrary offsets, and builds a growable bit stream on those
 * copies; a separate byte buffer and a string copy manage their own blocks. A long run is split
 * into a head, whole bytes and a tail: PlaceBits handles the partial ends and byte loops or memory
 * calls the middle. The stream joins its byte and bit position into one bit number, reserves room,
 * copies, and only then moves the position, so a refused write leaves the position alone. Both
 * growing classes may move their block, which makes pointers taken earlier stale.
 */
#include "vesk/core/bits.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vesk/core/assert.h"

namespace vesk {

// constinit makes the build fail if the table cannot be computed at compile time, so static
// constructors elsewhere can rely on it.
constinit const CBitFlags _bf;

namespace {

// Applies rop to the bits of mask in t; bits holds the source bits already placed under mask.
inline uint8_t ApplyRop(uint8_t t, uint8_t bits, uint8_t mask, TRop rop)
{
    switch (rop) {
    case kRopCopy:
        return uint8_t((t & ~mask) | bits);
    case kRopAnd:
        // Clears just the places under mask where the source is 0. With t = 0x0F, mask = 0x06 and
        // bits = 0x02 the cleared bit is 0x04, giving 0x0B.
        return uint8_t(t & ~(mask & ~bits));
    case kRopOr:
        // This case and the two below need no mask: bits is 0 outside it, and a 0 source bit
        // leaves the target bit as it was.
        return uint8_t(t | bits);
    case kRopErase:
        return uint8_t(t & ~bits);
    case kRopXor:
        return uint8_t(t ^ bits);
    default:
        return t;
    }
}

// Places count (1 ... 8) bits, already in the low bits of bits, at target bit t (0 ... 7), spilling into
// the next byte only when the run crosses it.
inline void PlaceBits(uint8_t* target, int t, int count, unsigned bits, TRop rop)
{
    // The mask can reach 15 bits, hence the wider type. With count 5 and t = 6 it is 0x7C0: 0xC0
    // for the first byte (two bits) and 0x07 for the second (three bits).
    const unsigned mask = ((1u << count) - 1) << t;
    bits = (bits << t) & mask;
    target[0] = ApplyRop(target[0], uint8_t(bits), uint8_t(mask), rop);
    // The test keeps a run that ends in the last byte of an array from reading or writing the byte
    // after it.
    if (t + count > 8) target[1] = ApplyRop(target[1], uint8_t(bits >> 8), uint8_t(mask >> 8), rop);
}

// One whole target byte combined with v.
template <TRop R> inline uint8_t Full(uint8_t t, uint8_t v)
{
    // Chosen at compile time, so the loops over whole bytes carry no switch.
    if constexpr (R == kRopCopy)
        return v;
    else if constexpr (R == kRopAnd)
        return uint8_t(t & v);
    else if constexpr (R == kRopOr)
        return uint8_t(t | v);
    else if constexpr (R == kRopErase)
        return uint8_t(t & ~v);
    else
        return uint8_t(t ^ v);
}

// n >= 1 whole source bytes onto target bit d. With d > 0 the run covers the low part of t[0], whole
// bytes t[1] ... t[n - 1] and the high part of t[n]; the whole bytes are combined in one plain loop.
template <TRop R> void CopyBytesT(const uint8_t* __restrict s, int64_t n, uint8_t* __restrict t, int d)
{
    // The aligned case must stay apart: the shifted path below also reads and writes t[n], which
    // lies past an aligned run.
    if (d == 0) {
        for (int64_t i = 0; i < n; ++i)
            t[i] = Full<R>(t[i], s[i]);
        return;
    }
    // With d = 3 the low five bits of s[0] land in bits 3 to 7 of t[0]; its top three become the
    // low bits of t[1], followed by the low five of s[1].
    t[0] = ApplyRop(t[0], uint8_t(s[0] << d), uint8_t(0xFF << d), R);
    for (int64_t j = 1; j < n; ++j)
        t[j] = Full<R>(t[j], uint8_t((s[j - 1] >> (8 - d)) | (s[j] << d)));
    t[n] = ApplyRop(t[n], uint8_t(s[n - 1] >> (8 - d)), uint8_t(0xFF >> (8 - d)), R);
}

void CopyBytes(const uint8_t* s, int64_t n, uint8_t* t, int d, TRop rop)
{
    // Needed for the shifted path, which with n = 0 would read s[-1] and change target bits
    // outside the run.
    if (n <= 0) return;
    switch (rop) {
    case kRopCopy:
        if (d == 0)
            std::memcpy(t, s, size_t(n));
        else
            CopyBytesT<kRopCopy>(s, n, t, d);
        return;
    case kRopAnd:
        CopyBytesT<kRopAnd>(s, n, t, d);
        return;
    case kRopOr:
        CopyBytesT<kRopOr>(s, n, t, d);
        return;
    case kRopErase:
        CopyBytesT<kRopErase>(s, n, t, d);
        return;
    case kRopXor:
        CopyBytesT<kRopXor>(s, n, t, d);
        return;
    default:
        return;
    }
}

} // namespace

// Swaps nibbles, then pairs, then neighbouring bits. 0x12 becomes 0x21, then 0x84, then 0x48.
void CBitOp::UpsideDown8(uint8_t& byte)
{
    unsigned b = byte;
    b = ((b & 0xF0) >> 4) | ((b & 0x0F) << 4);
    b = ((b & 0xCC) >> 2) | ((b & 0x33) << 2);
    b = ((b & 0xAA) >> 1) | ((b & 0x55) << 1);
    byte = uint8_t(b);
}

void CBitOp::CopyBase(const uint8_t* source, int sourceBit, int count, uint8_t* target, int targetBit,
                      TRop rop)
{
    if (!VESK_CHECK(sourceBit >= 0 && sourceBit < 8 && targetBit >= 0 && targetBit < 8)) return;
    if (count > 8 - sourceBit) count = 8 - sourceBit;
    if (count <= 0) return;
    PlaceBits(target, targetBit, count, unsigned(source[0]) >> sourceBit, rop);
}

void CBitOp::FillBase(uint8_t* target, int bit, int count, bool value, TRop rop)
{
    if (!VESK_CHECK(bit >= 0 && bit < 8)) return;
    if (count > 8) count = 8;
    if (count <= 0) return;
    PlaceBits(target, bit, count, value ? 0xFFu : 0u, rop);
}

void CBitOp::Copy(const uint8_t* source, int64_t sourceBit, int64_t count, uint8_t* target, int64_t targetBit,
                  TRop rop)
{
    if (!VESK_CHECK(sourceBit >= 0 && targetBit >= 0)) return;
    if (count <= 0) return;
    source += sourceBit >> 3;
    target += targetBit >> 3;
    const int s = int(sourceBit & 7);
    const int t = int(targetBit & 7);
    // A run that ends inside the first source byte finishes here, so the count left after the head
    // step below cannot be negative.
    if (count < 8 - s) {
        PlaceBits(target, t, int(count), unsigned(source[0]) >> s, rop);
        return;
    }
    // First step up to the end of the source byte; from then on the source is byte aligned.
    PlaceBits(target, t, 8 - s, unsigned(source[0]) >> s, rop);
    count -= 8 - s;
    ++source;
    // The head ends at target bit t + 8 - s, which is in the next byte exactly when t >= s; d is
    // the bit within that byte. With s = 3, t = 6 and count 20, five bits go to bits 6 to 10, d is
    // 3, then one whole byte and seven remaining bits follow.
    if (t >= s) ++target;
    const int d = (t - s) & 7;
    const int64_t whole = count >> 3;
    CopyBytes(source, whole, target, d, rop);
    source += whole;
    target += whole;
    const int rest = int(count & 7);
    // The source is read here only if bits remain, so a run ending on a byte boundary does not
    // touch the byte beyond.
    if (rest) PlaceBits(target, d, rest, source[0], rop);
}

void CBitOp::Fill(uint8_t* target, int64_t bit, int64_t count, bool value, TRop rop)
{
    if (!VESK_CHECK(bit >= 0)) return;
    if (count <= 0) return;
    target += bit >> 3;
    const int t = int(bit & 7);
    const unsigned v = value ? 0xFFu : 0u;
    if (count < 8 - t) {
        PlaceBits(target, t, int(count), v, rop);
        return;
    }
    // The head always ends on a target byte boundary, since a fill has no source offset to keep.
    // The whole bytes can then be set directly.
    PlaceBits(target, t, 8 - t, v, rop);
    count -= 8 - t;
    ++target;
    const int64_t whole = count >> 3;
    const uint8_t full = uint8_t(v);
    // With a constant source many cases change nothing: and with ones, or with zeros, erase with
    // zeros and xor with zeros skip the whole bytes.
    switch (rop) {
    case kRopCopy:
        std::memset(target, full, size_t(whole));
        break;
    case kRopAnd:
        if (!value) std::memset(target, 0, size_t(whole));
        break;
    case kRopOr:
        if (value) std::memset(target, 0xFF, size_t(whole));
        break;
    case kRopErase:
        if (value) std::memset(target, 0, size_t(whole));
        break;
    case kRopXor:
        if (value)
            for (int64_t i = 0; i < whole; ++i)
                target[i] = uint8_t(~target[i]);
        break;
    default:
        break;
    }
    target += whole;
    const int rest = int(count & 7);
    if (rest) PlaceBits(target, 0, rest, v, rop);
}

// Masking makes any n valid: 36 acts as 4, and -1 acts as 31, a left rotation by one. A remainder
// of 0 is skipped because the opposite shift would be by 32, which is undefined in C++.
void CBitOp::RotateRight32(uint32_t& word, int n)
{
    const unsigned r = unsigned(n) & 31;
    if (r) word = (word >> r) | (word << (32 - r));
}

void CBitOp::RotateLeft32(uint32_t& word, int n)
{
    const unsigned r = unsigned(n) & 31;
    if (r) word = (word << r) | (word >> (32 - r));
}

void CBitOp::RotateRight64(uint64_t& word, int n)
{
    const unsigned r = unsigned(n) & 63;
    if (r) word = (word >> r) | (word << (64 - r));
}

void CBitOp::RotateLeft64(uint64_t& word, int n)
{
    const unsigned r = unsigned(n) & 63;
    if (r) word = (word << r) | (word >> (64 - r));
}

// Allocates nothing; the first operation that needs room does, through realloc on the null
// pointer.
CBitBuffer::CBitBuffer(int32_t initialStep_, bool doubling_)
    : initialStep(initialStep_), growStep(initialStep_), doubling(doubling_)
{
}

CBitBuffer::~CBitBuffer()
{
    Free();
}

void CBitBuffer::Free()
{
    std::free(data);
    data = nullptr;
    capacity = 0;
    bytePos = 0;
    bitPos = 0;
    growStep = initialStep;
}

void CBitBuffer::SetBitPosition(int64_t bits)
{
    if (bits < 0) bits = 0;
    bytePos = int32_t(bits >> 3);
    bitPos = int32_t(bits & 7);
}

// needed: the total size in bytes the operation requires; added: the bytes the operation itself adds.
bool CBitBuffer::Reserve(int64_t needed, int64_t added)
{
    // Tested before the capacity, so after one failed growth even a write that would fit is
    // refused and the stream gets no gap.
    if (failed) return false;
    if (needed <= capacity) return true;
    if (needed > INT32_MAX) {
        failed = true;
        return false;
    }
    // A step of 0 or less becomes 1; otherwise the doubling loop would not end and the division
    // below could be by zero.
    int64_t step = growStep > 0 ? growStep : 1;
    if (doubling) {
        // Doubles until the step alone covers the total size and keeps it for later growth. From
        // an empty block with step 64, needing 100 bytes gives a step and capacity of 128; needing
        // 200 next gives step 256 and capacity 384.
        while (step < needed)
            step *= 2;
        growStep = int32_t(step < INT32_MAX ? step : INT32_MAX);
    }
    // Raises a fixed step to a multiple larger than the added bytes: step 16 with 40 added becomes
    // 48.
    if (added >= step) step *= added / step + 1;
    // Guards the rule above for positions reached by other means than writing.
    if (capacity + step < needed) step = needed - capacity;
    int64_t newCapacity = capacity + step;
    // Capping cannot cut below needed, which was already checked against the same limit.
    if (newCapacity > INT32_MAX) newCapacity = INT32_MAX;
    // The result is kept apart from data, so when realloc fails the old block is still owned and
    // readable.
    auto* p = static_cast<uint8_t*>(std::realloc(data, size_t(newCapacity)));
    if (!p) {
        failed = true;
        return false;
    }
    data = p;
    capacity = int32_t(newCapacity);
    return true;
}

bool CBitBuffer::Readable(int64_t bits) const
{
    return data && bits >= 0 && BitPosition() + bits <= int64_t(capacity) * 8;
}

bool CBitBuffer::SeekSet()
{
    bytePos = 0;
    bitPos = 0;
    return true;
}

bool CBitBuffer::SeekByte(int64_t n)
{
    if (n < 0) {
        // The cut-off keeps n * 8 from overflowing. A position is below 2^35 bits, so moves this
        // far back end at the start anyway.
        SetBitPosition(n < -(int64_t(1) << 40) ? 0 : BitPosition() + n * 8);
        return true;
    }
    if (!Reserve(int64_t(bytePos) + n + (bitPos ? 1 : 0), n)) return false;
    bytePos = int32_t(bytePos + n);
    return true;
}

bool CBitBuffer::SeekBit(int64_t n)
{
    if (n < 0) {
        SetBitPosition(n < -(int64_t(1) << 40) ? 0 : BitPosition() + n);
        return true;
    }
    // One extra byte covers the carry from the bit offsets, the other the byte holding the new
    // position. From bit 7 of byte 0, 15 bits forward lands in byte 2, needing three bytes.
    if (!Reserve(int64_t(bytePos) + n / 8 + 2, n / 8 + 2)) return false;
    SetBitPosition(BitPosition() + n);
    return true;
}

// From byte 5, bit 3 with unit 4, five bits lead to byte 6 and two bytes more to byte 8.
bool CBitBuffer::SeekAlign(int unit)
{
    if (unit <= 0) return true;
    if (bitPos && !SeekBit(8 - bitPos)) return false;
    if (unit > 1 && bytePos % unit) return SeekByte(unit - bytePos % unit);
    return true;
}

// Leaves the position alone. Fetch data again afterwards, since growth may move the block.
bool CBitBuffer::Touch(int64_t n)
{
    if (n < 0) n = 0;
    return Reserve(int64_t(bytePos) + n + (bitPos ? 1 : 0), n);
}

// The source must not lie in this stream's own block, because Reserve may move it before the copy.
// With bitPos 5 and count 12, two bytes plus one for the offset are reserved.
bool CBitBuffer::WriteBufferBit(const void* source, int64_t count)
{
    if (count <= 0) return true;
    const int64_t bytes = (count + 7) / 8;
    if (!Reserve(int64_t(bytePos) + bytes + (bitPos ? 1 : 0), bytes)) return false;
    CBitOp::Copy(static_cast<const uint8_t*>(source), 0, count, data, BitPosition(), kRopCopy);
    SetBitPosition(BitPosition() + count);
    return true;
}

bool CBitBuffer::WriteBit(uint32_t value, int count)
{
    if (count <= 0) return true;
    // Refuses without setting failed, so this case shows only in the return value.
    if (count > 32) return false;
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return WriteBufferBit(bytes, count);
}

bool CBitBuffer::WriteBufferByte(const void* source, int64_t size)
{
    if (size <= 0) return true;
    // Off a byte boundary each byte straddles two, so the bit path takes over; memcpy serves only
    // the aligned case.
    if (bitPos) return WriteBufferBit(source, size * 8);
    if (!Reserve(int64_t(bytePos) + size, size)) return false;
    std::memcpy(data + bytePos, source, size_t(size));
    bytePos = int32_t(bytePos + size);
    return true;
}

bool CBitBuffer::WriteBYTE(uint8_t value)
{
    return WriteBufferByte(&value, 1);
}

bool CBitBuffer::WriteWORD(uint16_t value)
{
    // Splitting by shifts fixes the order whatever the machine's own: 0x1234 is stored as 0x34,
    // 0x12.
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    return WriteBufferByte(b, 2);
}

bool CBitBuffer::WriteDWORD(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteBufferByte(b, 4);
}

bool CBitBuffer::WriteAlignBYTE(bool fill)
{
    if (!bitPos) return true;
    return WriteBit(fill ? 0xFFu : 0u, 8 - bitPos);
}

bool CBitBuffer::WriteAlignWORD(bool fill)
{
    // The byte step comes first because bytePos counts as aligned only once bitPos is 0; after it
    // at most one byte is missing.
    if (!WriteAlignBYTE(fill)) return false;
    if (bytePos % 2) return WriteBYTE(fill ? 0xFF : 0x00);
    return true;
}

bool CBitBuffer::WriteAlignDWORD(bool fill)
{
    if (!WriteAlignBYTE(fill)) return false;
    static const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    // At byte 5 three filler bytes are written; more are never needed, so the four-byte arrays
    // suffice.
    if (bytePos % 4) return WriteBufferByte(fill ? ones : zeros, 4 - bytePos % 4);
    return true;
}

bool CBitBuffer::ReadBufferBit(void* target, int64_t count)
{
    // Unlike the writers, an empty read counts as failure.
    if (count <= 0 || !Readable(count)) return false;
    CBitOp::Copy(data, BitPosition(), count, static_cast<uint8_t*>(target), 0, kRopCopy);
    SetBitPosition(BitPosition() + count);
    return true;
}

uint32_t CBitBuffer::ReadBit(int count)
{
    if (count <= 0 || count > 32) return 0;
    // Zeroed because the copy changes only count bits; the rest must read as 0 in the result.
    uint8_t b[4] = {0, 0, 0, 0};
    if (!ReadBufferBit(b, count)) return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t CBitBuffer::ReadBitS(int count)
{
    if (count <= 0 || count > 32) return 0;
    const uint32_t v = ReadBit(count);
    if (count == 32) return int32_t(v);
    const uint32_t sign = 1u << (count - 1);
    // Flipping the sign bit and subtracting it extends the sign. For count 4, 0xF becomes 7 - 8 =
    // -1 and 5 becomes 13 - 8 = 5; a refused read stays 0.
    return int32_t((v ^ sign) - sign);
}

bool CBitBuffer::ReadBufferByte(void* target, int64_t size)
{
    if (size <= 0 || !Readable(size * 8)) return false;
    if (bitPos) return ReadBufferBit(target, size * 8);
    std::memcpy(target, data + bytePos, size_t(size));
    bytePos = int32_t(bytePos + size);
    return true;
}

uint8_t CBitBuffer::ReadBYTE()
{
    uint8_t b = 0;
    return ReadBufferByte(&b, 1) ? b : 0;
}

// A result of 0 may be stored data or a refused read; only an unchanged position tells them apart.
uint16_t CBitBuffer::ReadWORD()
{
    uint8_t b[2];
    if (!ReadBufferByte(b, 2)) return 0;
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t CBitBuffer::ReadDWORD()
{
    uint8_t b[4];
    if (!ReadBufferByte(b, 4)) return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

CStringMerge::CStringMerge()
{
    // calloc supplies the terminator, so the empty buffer is already a valid text.
    buffer = static_cast<char*>(std::calloc(16, 1));
    if (buffer)
        capacity = 16;
    else
        failed = true;
}

CStringMerge::~CStringMerge()
{
    std::free(buffer);
}

void CStringMerge::Clear()
{
    std::free(buffer);
    buffer = nullptr;
    capacity = 0;
    length = 0;
    failed = false;
    buffer = static_cast<char*>(std::calloc(16, 1));
    if (buffer)
        capacity = 16;
    else
        failed = true;
}

// Doubles until extra more bytes and the terminator fit; the new part is zeroed so the content stays
// terminated. On failure nothing changes but the failed flag.
bool CStringMerge::Grow(uint64_t extra)
{
    // The failed flag is not consulted, so a later append that fits may succeed while the flag
    // stays set. With length 10, 30 more bytes need 41, and a capacity of 16 grows to 64.
    const uint64_t needed = uint64_t(length) + extra + 1;
    if (needed <= capacity) return true;
    uint64_t cap = capacity ? capacity : 16;
    while (cap < needed)
        cap *= 2;
    // Limits the block to 2^31 bytes, which keeps the capacity within its 32-bit field.
    if (cap > (uint64_t(1) << 31)) {
        failed = true;
        return false;
    }
    auto* p = static_cast<char*>(std::realloc(buffer, size_t(cap)));
    if (!p) {
        failed = true;
        return false;
    }
    std::memset(p + capacity, 0, size_t(cap - capacity));
    buffer = p;
    capacity = uint32_t(cap);
    return true;
}

// The data must not point into this buffer, since Grow may move it. Size 0 returns before data is
// used.
bool CStringMerge::Add(const void* data, unsigned long size)
{
    if (size == 0) return true;
    if (!Grow(size)) return false;
    std::memcpy(buffer + length, data, size);
    length += uint32_t(size);
    return true;
}

bool CStringMerge::Add(const char* text)
{
    // Null adds nothing and counts as success.
    return text ? Add(text, std::strlen(text)) : true;
}

bool CStringMerge::AddBYTE(uint8_t value)
{
    return Add(&value, 1);
}
bool CStringMerge::AddWORD(uint16_t value)
{
    return AddWORD(value, false);
}
bool CStringMerge::AddDWORD(uint32_t value)
{
    return AddDWORD(value, false);
}

bool CStringMerge::AddWORD(uint16_t value, bool swap)
{
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    // Reversed copy for swap: 0x1234 is then appended as 0x12, 0x34.
    const uint8_t s[2] = {b[1], b[0]};
    return Add(swap ? s : b, 2);
}

bool CStringMerge::AddDWORD(uint32_t value, bool swap)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    const uint8_t s[4] = {b[3], b[2], b[1], b[0]};
    return Add(swap ? s : b, 4);
}

bool CStringMerge::AddCRLF()
{
    return Add("\r\n", 2);
}

bool CStringMerge::Align(int unit)
{
    if (unit != 2 && unit != 4) return true;
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    const uint32_t r = length % uint32_t(unit);
    // The padding counts towards the length: at length 6 with unit 4, two zero bytes make it 8.
    return r ? Add(zeros, uint32_t(unit) - r) : true;
}

bool CStringMerge::Extend()
{
    // A block of 2^31 bytes cannot double again; the attempt sets failed and keeps the content.
    const uint64_t cap = capacity ? uint64_t(capacity) * 2 : 16;
    if (cap > (uint64_t(1) << 31)) {
        failed = true;
        return false;
    }
    auto* p = static_cast<char*>(std::realloc(buffer, size_t(cap)));
    if (!p) {
        failed = true;
        return false;
    }
    std::memset(p + capacity, 0, size_t(cap - capacity));
    buffer = p;
    capacity = uint32_t(cap);
    return true;
}

CStringBuffer::CStringBuffer(const nstring& text)
{
    text_ = static_cast<nchar*>(std::malloc((text.size() + 1) * sizeof(nchar)));
    // The extra character copies the terminator too. Characters after an embedded zero are copied
    // as well, though a reader stopping at zero will not see them.
    if (text_) std::memcpy(text_, text.c_str(), (text.size() + 1) * sizeof(nchar));
}

CStringBuffer::~CStringBuffer()
{
    std::free(text_);
}

const nchar* CStringBuffer::Buffer() const
{
    static const nchar empty[1] = {0};
    return text_ ? text_ : empty;
}

} // namespace vesk
