// What the installed-filter list shows of a package without compiling it: the title and version
// annotations of its script, resolved through its "strings.json" where they name a text, and the bytes of
// its thumbnail.
//
// Packages are untrusted: an entry is read only when its directory size is within its cap, and neither
// function lets anything out but memory exhaustion; every failure gives empty results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cppunzip {
class Archive;
}

// Both UTF-8, empty when unknown.
struct KAFHeader
{
    std::string title;
    std::string version;
};

// Largest script or "strings.json" read for a header, and largest thumbnail.
constexpr uint64_t kKAFHeaderTextCap = uint64_t(16) << 20;
constexpr uint64_t kKAFThumbnailCap = uint64_t(8) << 20;

KAFHeader ReadKAFHeader(const std::wstring& path);
std::vector<uint8_t> ReadKAFThumbnail(const std::wstring& path);

namespace kfl_header {

// The first directory entry whose name ends in the suffix, the suffix not occurring earlier in the name;
// -1 without one.
int64_t FindEntryBySuffix(const cppunzip::Archive& archive, const std::string& suffix);

// The same readers over an opened archive, for callers holding the bytes.
KAFHeader ReadHeader(cppunzip::Archive& archive);
std::vector<uint8_t> ReadThumbnail(cppunzip::Archive& archive);

} // namespace kfl_header
