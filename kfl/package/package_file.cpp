#include "kfl/package/package_file.h"

#include <algorithm>

#include "vesk/core/string_convert.h"

uint64_t CFSeekFileImpl::ReadAt(uint64_t offset, void* buffer, uint64_t length)
{
    if (!stream.SeekSet()) throw cppunzip::UnZipError("Fail to fseek.");
    if (offset > size || !stream.Seek(int64_t(offset))) throw cppunzip::UnZipError("Fail to fseek(2).");
    const uint64_t n = std::min(size - offset, length);
    if (n == 0 || !stream.Read(buffer, int64_t(n))) throw cppunzip::UnZipError("Fail to fread.");
    return n;
}

namespace kfl_pal {

namespace {

// The path as the native string: itself where that is wide, else UTF-8 (the base library's wide
// conversions are empty without Qt). Invalid code points become U+FFFD.
vesk::nstring NativePath(const std::wstring& path)
{
#if VESK_QT
    return path;
#else
    std::string out;
    for (wchar_t wc : path) {
        uint32_t c = uint32_t(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        vesk::AppendUtf8(out, c);
    }
    return out;
#endif
}

} // namespace

std::unique_ptr<cppunzip::File> GetZipFile(const std::wstring& path)
{
    const vesk::nstring native = NativePath(path);
    auto file = std::make_unique<CFSeekFileImpl>();
    if (!file->stream.OpenRead(native)) throw cppunzip::UnZipError("Fail to open.");
    const int64_t size = vesk::GetFileSize(native);
    file->size = size > 0 ? uint64_t(size) : 0;
    return file;
}

} // namespace kfl_pal
