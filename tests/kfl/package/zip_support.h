// A small zip writer for the package suites and the fuzz seeds: stored or deflated entries, with header
// fields that can be set to lie about the data, a directory comment, bytes before and after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfl_test {

struct TZipItem
{
    std::string name;
    std::vector<uint8_t> content;
    bool deflate = true;
    // Written instead of the true values when not negative.
    int32_t method = -1;
    int64_t crc = -1;
    int64_t compressedSize = -1;
    int64_t uncompressedSize = -1;
    int32_t localExtraLength = -1; // the local header's extra length field; no extra bytes follow
};

struct TZipLayout
{
    std::vector<TZipItem> items;
    std::string comment;
    std::vector<uint8_t> trailer; // after the End of Central Directory record
    int64_t directorySize = -1;   // written instead of the true size when not negative
    int64_t directoryOffset = -1;
};

std::vector<uint8_t> NWriteZip(const TZipLayout& layout);
std::vector<uint8_t> NBytes(const std::string& text);
// Raw deflate data of the bytes.
std::vector<uint8_t> NDeflate(const std::vector<uint8_t>& bytes);

} // namespace kfl_test
