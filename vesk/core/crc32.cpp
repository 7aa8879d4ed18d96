#include "vesk/core/crc32.h"

#include <zlib.h>

#include <cstddef>

namespace vesk {

CCRC32::CCRC32()
{
    make_crc_table();
}

void CCRC32::make_crc_table()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
    crc_table_computed = 1;
}

uint32_t CCRC32::update_crc(uint32_t crc, const void* data, int64_t length)
{
    if (length <= 0) return crc;
    // zlib computes the same reflected CRC with a sliced table, several times faster than the byte loop;
    // it inverts before and after, which the raw continuation form must undo.
    return ~uint32_t(crc32_z(~crc, static_cast<const Bytef*>(data), size_t(length)));
}

uint32_t CCRC32::get_crc(const void* data, int64_t length)
{
    if (length <= 0) return 0;
    return update_crc(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

} // namespace vesk
