/*
 * Checks CCRC32 against known checksums and against zlib, with empty and negative lengths
 * included. update_crc works on the raw register, so a caller of it supplies the start value
 * 0xFFFFFFFF and the final inversion that get_crc applies itself.
 */
#include "vesk/core/crc32.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace vesk;

TEST(CCRC32, MatchesPublishedCrc)
{
    CCRC32 crc;
    EXPECT_EQ(crc.get_crc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc.get_crc("IEND", 4), 0xAE426082u); // the checksum of every PNG's closing chunk
    EXPECT_EQ(crc.get_crc("x", 0), 0u);
    EXPECT_EQ(crc.get_crc("x", -3), 0u);
    EXPECT_EQ(crc.update_crc(0x1234, "x", 0), 0x1234u);

    std::vector<uint8_t> data(1000);
    // Unsigned arithmetic wraps, so the generator is well defined and yields the same bytes on
    // every run.
    uint32_t s = 1;
    for (auto& b : data)
        b = uint8_t((s = s * 1103515245 + 12345) >> 16);
    for (int len : {1, 2, 3, 7, 64, 255, 1000})
        EXPECT_EQ(crc.get_crc(data.data(), len), uint32_t(crc32(0, data.data(), uInt(len)))) << len;
    // Chained updates equal one pass.
    const uint32_t part = crc.update_crc(0xFFFFFFFF, data.data(), 400);
    EXPECT_EQ(crc.update_crc(part, data.data() + 400, 600) ^ 0xFFFFFFFF, crc.get_crc(data.data(), 1000));
}
