// Opening a native document pair reads two untrusted files into a live document. The input is split into
// a description and a companion (a little-endian u32 length of the description first, the companion
// after it), written to scratch files of the process and opened as a new document and, on the same input,
// as layers added to an open one: every input must open or be refused without a crash, a hang or an
// allocation beyond what the input and the canvas limit justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/document/engine.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_open_info.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// The document the inputs open into keeps no pyramids or thumbnails of its layers: those are display work
// on pixels the reader has already taken in, and under the fuzzer's instrumentation each open would spend
// many times longer on them than on reading.
class CFuzzDocument : public vesk::CDovidEngine
{
public:
    explicit CFuzzDocument(vesk::CDovidEngineParam& param) : vesk::CDovidEngine(param)
    {
        updateMipmap = false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const size_t xmlSize =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    if (xmlSize > size - 4) return 0;
    // The pair in memory-backed scratch space: a disk-backed folder costs more than the reading.
    static const std::string xml = vesk::fuzz::ScratchPath("fuzz_qvi_open", "doc.qvi");
    static const std::string bin = vesk::fuzz::ScratchPath("fuzz_qvi_open", "doc.qvibin");
    Write(xml, data + 4, xmlSize);
    Write(bin, data + 4 + xmlSize, size - 4 - xmlSize);

    // One document for the whole run, made anew for each open: making the engine's parameters (their
    // screen tables above all) costs far more than an open.
    static vesk::CDovidEngineParam param;
    static CFuzzDocument engine(param);
    for (int mode = 0; mode < 2; ++mode) {
        engine.Initialize(64, 64, vesk::kLayer32Bpp);
        vesk::CQVIOpenInfo info;
        info.addLayers = mode == 1;
        const bool opened = vesk::CDovidFileQVI::Open(&engine, vesk::utf8_to_nstring(xml), &info);
        // Every outcome leaves a usable document with at least one layer.
        if (engine.LayerCount() < 1 || (!opened && info.error.empty())) __builtin_trap();
    }
    std::remove(xml.c_str());
    std::remove(bin.c_str());
    return 0;
}
