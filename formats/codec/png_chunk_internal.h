// What the two PNG writers (the still-image writer and the animation writer) share: big-endian words,
// chunks with their checksums, and the predicting filters of a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace vesk {

inline void NPngPutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// One chunk: length, type, the data (head then body), checksum over type and data.
inline void NPngPutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* head, uint32_t headSize,
                         const uint8_t* body = nullptr, uint32_t bodySize = 0)
{
    NPngPutBe32(out, headSize + bodySize);
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (headSize) out.insert(out.end(), head, head + headSize);
    if (bodySize) out.insert(out.end(), body, body + bodySize);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, uInt(out.size() - typeAt));
    NPngPutBe32(out, uint32_t(crc));
}

// The sub, up, average and Paeth filters of the raw row of n bytes, bpp bytes a pixel, over prev, the raw
// row above (zeros above the first row); a is the byte to the left, b the one above, c the one above left.
// None of the rows may overlap: that, and a bpp the compiler sees, let it filter many bytes at a time.
inline void NPngFilterRow(const uint8_t* __restrict raw, const uint8_t* __restrict prev, size_t n, size_t bpp,
                          uint8_t* __restrict sub, uint8_t* __restrict up, uint8_t* __restrict avg,
                          uint8_t* __restrict paeth)
{
    for (size_t i = 0; i < bpp && i < n; ++i) {
        sub[i] = raw[i];
        up[i] = uint8_t(raw[i] - prev[i]);
        avg[i] = uint8_t(raw[i] - (prev[i] >> 1));
        paeth[i] = uint8_t(raw[i] - prev[i]);
    }
    for (size_t i = bpp; i < n; ++i) {
        const int a = raw[i - bpp], b = prev[i], c = prev[i - bpp];
        sub[i] = uint8_t(raw[i] - a);
        up[i] = uint8_t(raw[i] - b);
        avg[i] = uint8_t(raw[i] - ((a + b) >> 1));
        // Every candidate computed and chosen by selects, so the loop has no branch and vectorises.
        const int16_t p = int16_t(b - c), q = int16_t(a - c);
        const int16_t pa = int16_t(p < 0 ? -p : p), pb = int16_t(q < 0 ? -q : q);
        const int16_t pc = int16_t(p + q < 0 ? -(p + q) : p + q);
        const uint8_t bc = pb <= pc ? uint8_t(b) : uint8_t(c);
        const uint8_t pred = (pa <= pb) & (pa <= pc) ? uint8_t(a) : bc;
        paeth[i] = uint8_t(raw[i] - pred);
    }
}

} // namespace vesk
