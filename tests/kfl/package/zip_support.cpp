/*
 * Builds zip archives in memory, so that tests can produce sound packages as well as ones whose
 * headers lie. For each item a local header, name and data go to one buffer and the matching
 * directory record to another; the two are then joined and closed by the end record. Overrides in
 * the layout change only the numbers written, never the bytes they describe.
 */
#include "tests/kfl/package/zip_support.h"

#include <stdexcept>
#include <zlib.h>

namespace kfl_test {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// A given value of zero or more wins, and a negative one selects the actual value: -1 with 1500
// bytes of data writes 1500, while 0 writes 0.
template <class T> uint32_t Field(T given, uint64_t actual)
{
    return given >= 0 ? uint32_t(given) : uint32_t(actual);
}

} // namespace

std::vector<uint8_t> NBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> NDeflate(const std::vector<uint8_t>& bytes)
{
    z_stream s{};
    // Negative window bits give a raw deflate stream without the zlib header and checksum, as zip
    // entries require.
    if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the worst case, so a single call with Z_FINISH can complete the stream.
    std::vector<uint8_t> out(deflateBound(&s, uLong(bytes.size())) + 16);
    s.next_in = const_cast<Bytef*>(bytes.data());
    s.avail_in = uInt(bytes.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int r = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    // Checked after deflateEnd, so the stream is released on failure too.
    if (r != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::vector<uint8_t> NWriteZip(const TZipLayout& layout)
{
    std::vector<uint8_t> out, directory;
    for (const TZipItem& item : layout.items) {
        const std::vector<uint8_t> data = item.deflate ? NDeflate(item.content) : item.content;
        const uint32_t method = Field(item.method, item.deflate ? 8 : 0);
        // Taken over the uncompressed content, also for deflated items.
        const uint32_t crc = Field(item.crc, crc32(0, item.content.data(), uInt(item.content.size())));
        const uint32_t compressed = Field(item.compressedSize, data.size());
        const uint32_t uncompressed = Field(item.uncompressedSize, item.content.size());
        // Must be noted before the header is appended; the directory record points back to it.
        const uint32_t local = uint32_t(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, method);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, compressed);
        Put32(out, uncompressed);
        Put16(out, uint32_t(item.name.size()));
        // Claims extra bytes without writing them, so a false length shifts where a reader looks
        // for the data.
        Put16(out, Field(item.localExtraLength, 0));
        PutText(out, item.name);
        out.insert(out.end(), data.begin(), data.end());

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, compressed);
        Put32(directory, uncompressed);
        Put16(directory, uint32_t(item.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, local);
        PutText(directory, item.name);
    }
    const uint32_t offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(layout.items.size()));
    Put16(out, uint32_t(layout.items.size()));
    Put32(out, Field(layout.directorySize, directory.size()));
    Put32(out, Field(layout.directoryOffset, offset));
    Put16(out, uint32_t(layout.comment.size()));
    PutText(out, layout.comment);
    // Follows the comment and is not counted in its length.
    out.insert(out.end(), layout.trailer.begin(), layout.trailer.end());
    return out;
}

} // namespace kfl_test
