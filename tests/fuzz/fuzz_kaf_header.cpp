// The installed-filter list reads the title, version and thumbnail of every package in the filter folder
// without compiling it: any bytes saved as a package must give a header and a thumbnail or empty ones,
// never an exception, a crash, a hang or an allocation that the archive's sizes alone ask for.
#include "app/kfl/kaf_header.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_kaf_header", "package.kaf");
    if (!vesk::fuzz::WriteScratch(path, data, size)) return 0;
    const std::wstring wide = std::filesystem::path(path).wstring();
    const KAFHeader header = ReadKAFHeader(wide);
    if (header.title.size() > kKAFHeaderTextCap || header.version.size() > kKAFHeaderTextCap)
        __builtin_trap();
    if (ReadKAFThumbnail(wide).size() > kKAFThumbnailCap) __builtin_trap();
    return 0;
}
