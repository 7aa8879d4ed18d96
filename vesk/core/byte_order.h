#pragma once
// Little-endian words in byte buffers, the order every binary record of our files uses, written and read
// byte by byte so that neither alignment nor the machine's own order matters.
#include <cstdint>

namespace vesk {

inline void NPutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t NGetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace vesk
