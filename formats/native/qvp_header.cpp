/*
 * Checks the 20-byte header against the file's real size, then extracts the description into
 * memory or on into a temporary file. The container's bytes are not read; callers get its start
 * and end as positions in the original file. The file route runs through the memory route, so both
 * accept the same headers. The caller's CQVPTempFile must outlive every use of its path.
 */
#include "formats/native/qvp_header.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "formats/native/qvi_xml.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

constexpr char kMagic[8] = {'q', 'v', 'i', 'p', 'a', 'c', 'k', 0};

uint32_t ReadU32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promotes to signed int, which p[3] << 24
    // could overflow. Bytes 2C 01 00 00 give 300.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool qvpthumb::ParseQVIPack(const uint8_t* bytes, int64_t length, int64_t fileSize, TQVIPack& header)
{
    if (bytes == nullptr || length < kQVIPackSize) return false;
    std::memcpy(header.magic, bytes, 8);
    header.reserved = ReadU32(bytes + 8);
    header.xmlSize = ReadU32(bytes + 12);
    header.binSize = ReadU32(bytes + 16);
    if (std::memcmp(header.magic, kMagic, 8) != 0 || header.reserved != 0) return false;
    if (int64_t(header.xmlSize) > kQVIMaxDescriptionBytes) return false;
    // Summed in 64 bits, so a binSize near 4 GB cannot wrap to a small total. Bytes after the
    // container are accepted, whereas IsValid wants the exact size.
    return kQVIPackSize + int64_t(header.xmlSize) + int64_t(header.binSize) <= fileSize;
}

bool qvpthumb::OpenQVPPrepareMem(const nstring& path, std::vector<char>& xmlText, int64_t* offset,
                                 int64_t* end)
{
    const int64_t size = GetFileSize(path);
    if (size < kQVIPackSize) return false;
    CFileSeek file;
    uint8_t bytes[kQVIPackSize];
    TQVIPack header{};
    if (!file.OpenRead(path) || !file.Read(bytes, kQVIPackSize) ||
        !ParseQVIPack(bytes, kQVIPackSize, size, header))
        return false;
    std::vector<char> text;
    text.resize(size_t(header.xmlSize) + 1);
    if (header.xmlSize > 0 && !file.Read(text.data(), int64_t(header.xmlSize))) return false;
    text[header.xmlSize] = 0;
    // Swapped only after the read succeeds, so a failure leaves the caller's buffer as it was.
    xmlText.swap(text);
    if (offset) *offset = kQVIPackSize + int64_t(header.xmlSize);
    if (end) *end = kQVIPackSize + int64_t(header.xmlSize) + int64_t(header.binSize);
    return true;
}

bool qvpthumb::OpenQVPPrepare(const nstring& path, CQVPTempFile& temp, int64_t* offset, int64_t* end)
{
    std::vector<char> text;
    if (!OpenQVPPrepareMem(path, text, offset, end) || !temp.Create("_qvidesk_qvi_tmp_")) {
        temp.Remove();
        return false;
    }
    CFileSeek out;
    bool ok = out.OpenWrite(temp.Path());
    // The terminating zero stays out of the file; an empty description gives an empty file.
    if (ok && text.size() > 1) ok = out.Write(text.data(), int64_t(text.size() - 1));
    out.Close();
    if (!ok || out.WriteFailed()) {
        temp.Remove();
        return false;
    }
    return true;
}

bool CQVPTempFile::Create(const char* prefix)
{
    // A reused object deletes its earlier file first, since path can track only one.
    Remove();
    // mkstemp opens with O_CREAT | O_EXCL: a unique name that follows no link, so calls may overlap.
    // The process id tells whose leftovers a file is after a crash.
    std::string pattern = nstring_to_utf8(NTempPath()) + prefix + std::to_string(::getpid()) + "_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    path = utf8_to_nstring(pattern);
    return true;
}

void CQVPTempFile::Remove()
{
    if (path.empty()) return;
    ::unlink(nstring_to_utf8(path).c_str());
    path.clear();
}

} // namespace vesk
