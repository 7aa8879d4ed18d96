// Brush files from outside: a container read and its brush, script and images installed into private
// folders, which are emptied after every input. Every input must import or be refused without a crash, a
// hang, a write outside those folders or an allocation beyond what the entries justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/data_folder.h"
#include "formats/resource/brush_xml.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string f = vesk::fuzz::ScratchPath("fuzz_qvb", "folders");
        for (const char* sub : {"/tips", "/textures", "/scripts"})
            std::filesystem::create_directories(f + sub);
        vesk::CDovidFolder::SetBrushScript(vesk::utf8_to_nstring(f + "/scripts/"));
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    const std::string path = folder + "/in.qvb";
    vesk::fuzz::WriteScratch(path, data, size);
    vesk::CBrushInfo brush;
    vesk::CDovidFileQVB::Import(vesk::utf8_to_nstring(path), brush, vesk::utf8_to_nstring(folder + "/tips/"),
                                vesk::utf8_to_nstring(folder + "/textures/"));
    for (const char* sub : {"/tips", "/textures", "/scripts"})
        for (const auto& e : std::filesystem::directory_iterator(folder + sub))
            std::filesystem::remove_all(e.path());
    return 0;
}
