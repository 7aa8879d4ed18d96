// The CRC-32 that zlib and PNG use, in the finished form and as a raw running value.
#pragma once

#include <cstdint>

namespace vesk {

// CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320).
class CCRC32
{
public:
    CCRC32();
    void make_crc_table();
    // Continues a CRC without pre- or post-inversion; length <= 0 returns crc.
    uint32_t update_crc(uint32_t crc, const void* data, int64_t length);
    // The finished CRC-32 of the bytes; 0 for length <= 0.
    uint32_t get_crc(const void* data, int64_t length);

private:
    uint32_t crc_table[256];
    int32_t crc_table_computed = 0;
};

} // namespace vesk
