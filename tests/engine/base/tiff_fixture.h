// Small TIFF files built by the tests: little-endian baseline files of 1-bit, 8-bit or RGB pixels in one
// or several strips, with switches that break one thing at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk_test {

// Channel c of pixel (x, y) (byte x of the row for 1-bit files).
inline uint8_t Sample(int x, int y, int c)
{
    // The sum wraps at 256: x 3, y 2, c 1 gives 385, stored as 129. Neighbouring pixels, rows and
    // channels differ, so a swapped channel or shifted row shows up.
    return uint8_t(x * 37 + y * 101 + c * 59 + 13);
}

// The defaults describe a valid 4 x 3 RGB file. An override of -1 means "use the real value".
// Width, height, count and offset overrides change what the directory claims, while the buffer and
// the pixels still follow w, h and strips.
struct TTiffLayout
{
    int w = 4, h = 3;
    int depth = 24; // 24, 8 or 1
    int strips = 1;
    bool shortOffsets = false;
    int photometric = -1; // -1: 2 for RGB, 0 otherwise
    uint16_t compression = 1;
    uint32_t xres = 350, xresDen = 1, yres = 350, yresDen = 1;
    // Breakers.
    bool bigEndianHeader = false;
    uint32_t ifdOffset = 8;
    uint16_t version = 42;
    bool omitStripOffsets = false;
    int bitsOverride = -1;
    int64_t widthOverride = -1, heightOverride = -1;
    int64_t offsetCountOverride = -1;
    int64_t lastOffsetOverride = -1;
};

// Stores the low byte first. The caller must have sized the buffer, as nothing here grows it.
inline void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> MakeTiff(const TTiffLayout& s)
{
    // One-bit rows are padded to whole bytes, so 13 pixels take 2.
    const int rowBytes = s.depth == 1 ? (s.w + 7) / 8 : s.depth == 8 ? s.w : s.w * 3;
    // Rounds up, so the last strip may be shorter: 7 rows in 3 strips give 3, 3 and 1.
    const int rps = (s.h + s.strips - 1) / s.strips;
    const int offsetSize = s.shortOffsets ? 2 : 4;
    // A TIFF entry has four bytes for its value. One LONG or two SHORT offsets fit there, and more
    // go to a table that the entry points at.
    const bool offsetsInline = s.strips * offsetSize <= 4;

    struct TEntry
    {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const int entries = 12 - (s.omitStripOffsets ? 1 : 0);
    // A two-byte count, 12 bytes per entry and a four-byte link to the next directory: 150 bytes
    // for 12 entries.
    const size_t ifdBytes = 2 + size_t(entries) * 12 + 4;
    size_t at = s.ifdOffset + ifdBytes;
    const size_t bitsAt = at;
    at += 8;
    const size_t xresAt = at;
    at += 8;
    const size_t yresAt = at;
    at += 8;
    const size_t offsetsAt = at;
    if (!offsetsInline) at += size_t(s.strips) * size_t(offsetSize);
    // Strips last first, three junk bytes before each.
    std::vector<uint32_t> stripAt(size_t(s.strips));
    for (int k = s.strips - 1; k >= 0; --k) {
        at += 3;
        stripAt[size_t(k)] = uint32_t(at);
        // Rounding up can use up the rows early. With 5 rows in 4 strips the last strip would get
        // -1, hence the max with 0 below.
        const int rows = std::min(rps, s.h - k * rps);
        at += size_t(std::max(rows, 0)) * size_t(rowBytes);
    }
    // Bytes not written later keep 0xA5, so a read from a gap does not look like zeroed data.
    std::vector<uint8_t> f(at, 0xA5);

    f[0] = 'I';
    f[1] = 'I';
    Put16(f, 2, s.version);
    Put32(f, 4, s.ifdOffset);
    // Rewrites the eight header bytes alone; the directory stays little-endian. Version and offset
    // get one byte each, so they must be below 256.
    if (s.bigEndianHeader) {
        f[0] = f[1] = 'M';
        f[2] = 0;
        f[3] = uint8_t(s.version);
        f[4] = f[5] = f[6] = 0;
        f[7] = uint8_t(s.ifdOffset);
    }

    std::vector<uint32_t> offsets = stripAt;
    // Changes the copy that goes into the directory. The pixels are still written through stripAt,
    // inside the buffer.
    if (s.lastOffsetOverride >= 0) offsets.back() = uint32_t(s.lastOffsetOverride);
    uint32_t offsetValue = 0;
    if (offsetsInline) {
        // Two SHORT offsets share the value field, the first in the low half. A LONG offset is
        // alone here, so its shift is 0.
        for (size_t k = 0; k < offsets.size(); ++k)
            offsetValue |= offsets[k] << (16 * k * (s.shortOffsets ? 1 : 0));
    } else {
        offsetValue = uint32_t(offsetsAt);
        for (size_t k = 0; k < offsets.size(); ++k) {
            if (s.shortOffsets)
                Put16(f, offsetsAt + k * 2, offsets[k]);
            else
                Put32(f, offsetsAt + k * 4, offsets[k]);
        }
    }
    const uint32_t samples = s.depth == 24 ? 3 : 1;
    const uint32_t bits =
        s.bitsOverride >= 0 ? uint32_t(s.bitsOverride) : uint32_t(s.depth == 24 ? 8 : s.depth);
    // Three SHORT values need six bytes, too many for the entry, so RGB files keep them at bitsAt.
    if (s.depth == 24)
        for (int i = 0; i < 3; ++i)
            Put16(f, bitsAt + size_t(i) * 2, bits);
    Put32(f, xresAt, s.xres);
    Put32(f, xresAt + 4, s.xresDen);
    Put32(f, yresAt, s.yres);
    Put32(f, yresAt + 4, s.yresDen);

    const uint32_t width = s.widthOverride >= 0 ? uint32_t(s.widthOverride) : uint32_t(s.w);
    const uint32_t height = s.heightOverride >= 0 ? uint32_t(s.heightOverride) : uint32_t(s.h);
    const uint32_t count = s.offsetCountOverride >= 0 ? uint32_t(s.offsetCountOverride) : uint32_t(s.strips);
    const int photometric = s.photometric >= 0 ? s.photometric : s.depth == 24 ? 2 : 0;
    // Entries stand in ascending tag order, as TIFF requires. The erase below relies on tag 273
    // being at index 5, and the entry count above must match the length of this list.
    std::vector<TEntry> list = {
        {256, 4, 1, width},
        {257, 4, 1, height},
        {258, 3, samples, s.depth == 24 ? uint32_t(bitsAt) : bits},
        {259, 3, 1, s.compression},
        {262, 3, 1, uint32_t(photometric)},
        {273, uint16_t(s.shortOffsets ? 3 : 4), count, offsetValue},
        {277, 3, 1, samples},
        {278, 4, 1, uint32_t(rps)},
        {279, 4, 1, 0}, // StripByteCounts: not read
        {282, 5, 1, uint32_t(xresAt)},
        {283, 5, 1, uint32_t(yresAt)},
        {296, 3, 1, 2},
    };
    if (s.omitStripOffsets) list.erase(list.begin() + 5);
    size_t p = s.ifdOffset;
    Put16(f, p, uint32_t(list.size()));
    p += 2;
    for (const TEntry& e : list) {
        Put16(f, p, e.tag);
        Put16(f, p + 2, e.type);
        Put32(f, p + 4, e.count);
        Put32(f, p + 8, e.value);
        p += 12;
    }
    Put32(f, p, 0);

    for (int y = 0; y < s.h; ++y) {
        // Finds the strip first, then the row inside it: with 3 rows per strip, row 5 is row 2 of
        // strip 1.
        const size_t row = stripAt[size_t(y / rps)] + size_t(y % rps) * size_t(rowBytes);
        // x counts bytes, not pixels. In RGB rows x / 3 is the pixel and x % 3 the channel, red
        // first.
        for (int x = 0; x < rowBytes; ++x) {
            if (s.depth == 24)
                f[row + size_t(x)] = Sample(x / 3, y, x % 3);
            else
                f[row + size_t(x)] = Sample(x, y, 0);
        }
    }
    return f;
}

} // namespace vesk_test
