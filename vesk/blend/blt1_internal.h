// The bit walks shared by the kernel units of one-bit sources (blt1_colour.cpp, blt1_single.cpp).
#pragma once

#include "vesk/core/pixel.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace vesk::blt1_internal {

inline const uint8_t* Bytes(const TBpp1* row)
{
    return reinterpret_cast<const uint8_t*>(row);
}

inline uint8_t* Bytes(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

// Calls fn(i) for every run pixel i whose source bit is set, in increasing order; a source byte without
// set bits in the run costs one test.
template <class Fn> inline void ForSetBits(const TBpp1* row, int srcX, int count, Fn fn)
{
    const uint8_t* bytes = Bytes(row);
    int64_t bit = srcX;
    for (int i = 0; i < count;) {
        const int shift = int(bit & 7);
        const int n = std::min(8 - shift, count - i);
        unsigned bits = (unsigned(bytes[bit >> 3]) >> shift) & ((1u << n) - 1);
        while (bits) {
            fn(i + std::countr_zero(bits));
            bits &= bits - 1;
        }
        i += n;
        bit += n;
    }
}

// Calls fn(i, set) for every run pixel in increasing order.
template <class Fn> inline void ForBits(const TBpp1* row, int srcX, int count, Fn fn)
{
    const uint8_t* bytes = Bytes(row);
    for (int i = 0; i < count; ++i) {
        const int64_t bit = int64_t(srcX) + i;
        fn(i, ((bytes[bit >> 3] >> (bit & 7)) & 1) != 0);
    }
}

} // namespace vesk::blt1_internal
