#include "engine/base/icc_profile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// A compressed profile larger than this cannot be a well-formed deflate stream of an accepted profile
// (deflate never grows data by more than a few bytes per stored block), so it is refused unread.
constexpr int64_t kIccCompressedMax = int64_t(kIccProfileMax) + (int64_t(1) << 20);

uint32_t BE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t BE16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Inflates a whole zlib stream into out, at most kIccProfileMax bytes; false for a damaged, unfinished or
// oversized stream.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    uint8_t buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t produced = sizeof(buffer) - z.avail_out;
        if (out.size() + produced > kIccProfileMax) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), buffer, buffer + produced);
        // No progress with input left means a stream that can never end.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

bool CIccMemoryInput::ReadAt(int64_t offset, void* buffer, int64_t n)
{
    if (offset < 0 || n < 0 || uint64_t(offset) > size || uint64_t(n) > size - uint64_t(offset)) return false;
    if (n > 0) std::memcpy(buffer, data + offset, size_t(n));
    return true;
}

bool CIccFileInput::Open(const nstring& path)
{
    if (!file.OpenRead(path) || !file.File()) return false;
    FILE* f = file.File();
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    size = int64_t(ftello(f));
    return size >= 0;
}

bool CIccFileInput::ReadAt(int64_t offset, void* buffer, int64_t n)
{
    if (offset < 0 || n < 0 || offset > size || n > size - offset) return false;
    FILE* f = file.File();
    if (!f || fseeko(f, off_t(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size_t(n), f) == size_t(n);
}

TPngIcc NFindPngIcc(CIccInput& in, std::vector<uint8_t>& profile)
{
    profile.clear();
    const int64_t size = in.Size();
    if (size <= 0) return kPngIccNone;
    int64_t pos = 8;
    while (pos < size) {
        uint8_t head[8];
        if (!in.ReadAt(pos, head, 8)) return kPngIccNone;
        pos += 8;
        const int64_t length = BE32(head);
        // The chunk and its CRC must lie inside the file.
        if (length > size - pos) return kPngIccNone;
        if (length != 0 && std::memcmp(head + 4, "iCCP", 4) == 0) {
            if (length > kIccCompressedMax) return kPngIccCorrupt;
            std::vector<uint8_t> chunk(static_cast<size_t>(length));
            if (!in.ReadAt(pos, chunk.data(), length)) return kPngIccNone;
            // Name of 1-79 bytes, its NUL, the method byte, then at least one byte of stream.
            const size_t scan = std::min<size_t>(chunk.size(), 80);
            const auto* nul = static_cast<const uint8_t*>(std::memchr(chunk.data(), 0, scan));
            if (!nul || nul == chunk.data()) return kPngIccUnusable;
            const size_t method = size_t(nul - chunk.data()) + 1;
            if (method + 1 >= chunk.size() || chunk[method] != 0) return kPngIccUnusable;
            if (!Inflate(chunk.data() + method + 1, chunk.size() - method - 1, profile))
                return kPngIccCorrupt;
            return kPngIccProfile;
        }
        pos += length + 4; // the data and the CRC, which is not checked
    }
    return kPngIccNone;
}

bool NFindJpegIcc(CIccInput& in, std::vector<uint8_t>& profile)
{
    static const uint8_t kIdentifier[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    profile.clear();
    const int64_t size = in.Size();
    uint8_t b[4];
    if (size <= 0 || !in.ReadAt(0, b, 2) || BE16(b) != 0xFFD8) return false;
    int64_t pos = 2;
    for (;;) {
        if (!in.ReadAt(pos, b, 4)) break;
        const uint16_t marker = BE16(b);
        if (marker < 0xFF00 || marker == 0xFFD9 || marker == 0xFFDA) break;
        const int64_t length = BE16(b + 2);
        pos += 4;
        // The length counts its own two bytes; the segment must lie inside the file.
        if (length < 2 || length - 2 > size - pos) break;
        const int64_t body = length - 2;
        if (marker == 0xFFE2 && length >= 16) {
            uint8_t header[14];
            if (!in.ReadAt(pos, header, 14)) break;
            if (std::memcmp(header, kIdentifier, 12) == 0) {
                const int64_t n = length - 16;
                if (profile.size() + size_t(n) > kIccProfileMax) break;
                const size_t at = profile.size();
                profile.resize(at + size_t(n));
                if (n > 0 && !in.ReadAt(pos + 14, profile.data() + at, n)) {
                    profile.resize(at);
                    break;
                }
            }
        }
        pos += body;
    }
    return !profile.empty();
}

} // namespace vesk
