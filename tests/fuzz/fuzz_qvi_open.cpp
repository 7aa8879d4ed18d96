// Opening a native document pair reads two untrusted files into a live document. The input is split into
// a description and a companion (a little-endian u32 length of the description first, the companion
// after it), written to a private folder and opened as a new document and, on the same input, as layers
// added to an open one: every input must open or be refused without a crash, a hang or an allocation
// beyond what the input and the canvas limit justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/document/engine.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "vesk/core/string_convert.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/kv_fuzz_qvi_open_XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const size_t xmlSize =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    if (xmlSize > size - 4) return 0;
    const std::string xml = Folder() + "/doc.qvi";
    const std::string bin = Folder() + "/doc.qvibin";
    Write(xml, data + 4, xmlSize);
    Write(bin, data + 4 + xmlSize, size - 4 - xmlSize);

    for (int mode = 0; mode < 2; ++mode) {
        vesk::CDovidEngineParam param;
        vesk::CDovidEngine engine(param);
        engine.Initialize(64, 64, vesk::kLayer32Bpp);
        vesk::CQVIOpenInfo info;
        info.addLayers = mode == 1;
        const bool opened = vesk::CDovidFileQVI::Open(&engine, vesk::utf8_to_nstring(xml), &info);
        // Every outcome leaves a usable document with at least one layer.
        if (engine.LayerCount() < 1 || (!opened && info.error.empty())) __builtin_trap();
    }
    return 0;
}
