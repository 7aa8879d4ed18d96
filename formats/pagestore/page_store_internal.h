// Little-endian fields of the page store's pages.
#pragma once

#include <cstdint>

namespace pagestore {

inline int64_t LoadI64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return int64_t(v);
}

inline void StoreI64(uint8_t* p, int64_t value)
{
    uint64_t v = uint64_t(value);
    for (int i = 0; i < 8; ++i, v >>= 8)
        p[i] = uint8_t(v);
}

constexpr int64_t kCounterOffset = 4;
constexpr int64_t kFirstPEIdOffset = 12;
constexpr int64_t kFirstPEFidxOffset = 20;

// "pxv" and a readable version byte (0 or 1).
inline bool ReadableHeader(const uint8_t* master)
{
    return master[0] == 'p' && master[1] == 'x' && master[2] == 'v' && master[3] < 2;
}

// The slot whose counter counts: the larger, slot 1 on a tie.
inline int LatestSlot(const uint8_t* master0, const uint8_t* master1)
{
    return LoadI64(master1 + kCounterOffset) >= LoadI64(master0 + kCounterOffset) ? 1 : 0;
}

} // namespace pagestore
