// The thumbnail readers of the Qt-free library, as the thumbnail provider runs them on a document pair: the
// input is a 4-byte little-endian description length L, L bytes of description and the companion's bytes.
// Any input must give a clean refusal or a thumbnail of 1 ... 256 pixels a side, the same from the reader
// of the description file and from the one of the description in memory, without a crash, a read past the
// end or an allocation the files do not back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/native/qvi_info_thumb.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/file.h"

namespace {

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string xmlPath = vesk::fuzz::ScratchPath("fuzz_qvi_thumb", "doc.qvi");
    static const std::string binPath = vesk::fuzz::ScratchPath("fuzz_qvi_thumb", "doc.qvibin");
    if (size < 4) return 0;
    uint32_t declared = 0;
    std::memcpy(&declared, data, 4);
    const size_t xmlSize = std::min<size_t>(declared, size - 4);
    const uint8_t* xml = data + 4;
    const uint8_t* bin = xml + xmlSize;
    const size_t binSize = size - 4 - xmlSize;
    if (!Write(xmlPath, xml, xmlSize) || !Write(binPath, bin, binSize)) return 0;

    vesk::CImage32 fromFile, fromMemory;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const bool file =
        vesk::qvithumb::OpenQVIThumb(&fromFile, xmlPath, binPath, 0, int64_t(binSize), &w1, &h1);
    std::vector<char> text(xml, xml + xmlSize);
    text.push_back(0);
    const bool memory = vesk::qvithumb::OpenQVIThumbFast(&fromMemory, text, binPath, 0, &w2, &h2);
    for (const vesk::CImage32* t : {file ? &fromFile : nullptr, memory ? &fromMemory : nullptr}) {
        if (t == nullptr) continue;
        if (t->Width() < 1 || t->Width() > vesk::qvithumb::kMaxThumbSide || t->Height() < 1 ||
            t->Height() > vesk::qvithumb::kMaxThumbSide)
            __builtin_trap();
    }
    // The file reader refuses what the reader in memory refuses; both read the same thumbnail. (The file
    // reader alone also refuses an empty description file and one with a zero inside it.)
    if (file && !memory) __builtin_trap();
    if (file && (fromFile.Width() != fromMemory.Width() || fromFile.Height() != fromMemory.Height() ||
                 w1 != w2 || h1 != h2))
        __builtin_trap();
    return 0;
}
