// Palettes and gradients from outside: the first byte chooses the reader (0 swatch file, 1 XML palette,
// 2 gradient list, 3 single gradient file) of the rest, written to a private folder that is emptied after
// every input. Every input must read or be refused without a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/resource/grad_list_file.h"
#include "formats/resource/palette_file.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const std::string folder = [] {
        const std::string f = vesk::fuzz::ScratchPath("fuzz_swatch", "files");
        std::filesystem::create_directories(f);
        return f;
    }();
    const std::string path = folder + "/in";
    vesk::fuzz::WriteScratch(path, size > 1 ? data + 1 : data, size > 1 ? size - 1 : 0);
    const vesk::nstring file = vesk::utf8_to_nstring(path);
    std::vector<vesk::CDovidPalette> palette;
    std::vector<vesk::CGradMapMaker> gradients;
    switch (data[0] & 3) {
    case 0:
        vesk::OpenACO(file, palette);
        break;
    case 1:
        vesk::OpenPalette(file, palette);
        break;
    case 2:
        vesk::CDovidFileGrad::OpenList(file, gradients);
        break;
    default:
        vesk::CDovidFileGrad::ImportQVG(file, gradients, int(size % 3));
        break;
    }
    // The list reader keeps copies of files it cannot read.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(e.path());
    return 0;
}
