// Single-file documents come from anywhere (downloads, the file browser's thumbnails): any bytes must give
// a clean refusal or a header, description and thumbnail inside the file, without a crash, a read past
// the end or an allocation the file does not back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/native/qvi_info_thumb.h"
#include "formats/native/qvp_header.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_qvp_file", "doc.qvp");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    vesk::TQVIPack header{};
    const bool parsed = vesk::qvpthumb::ParseQVIPack(data, int64_t(size), int64_t(size), header);

    std::vector<char> text;
    int64_t offset = -1, end = -1;
    const bool prepared = vesk::qvpthumb::OpenQVPPrepareMem(path, text, &offset, &end);
    if (prepared != parsed) __builtin_trap();
    if (prepared) {
        // The description and the container lie inside the file.
        if (offset < vesk::kQVIPackSize || offset > end || end > int64_t(size)) __builtin_trap();
        if (text.size() != size_t(offset - vesk::kQVIPackSize) + 1 || text.back() != 0) __builtin_trap();
    }
    vesk::CImage32 thumb;
    int w = 0, h = 0;
    if (vesk::qvpthumb::OpenQVPThumb(&thumb, path, &w, &h)) {
        if (!prepared || thumb.Width() < 1 || thumb.Width() > vesk::qvithumb::kMaxThumbSide ||
            thumb.Height() < 1 || thumb.Height() > vesk::qvithumb::kMaxThumbSide)
            __builtin_trap();
    }
    return 0;
}
