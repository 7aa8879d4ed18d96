// Vector layers come from files of unknown origin: the "S" elements of a description (with their text
// blocks and 3D scenes) and the companion entries of their pixels. The input is split into the elements
// (a little-endian u32 length first) and a companion after them. Every input must be read, in full or in
// part, without a crash, a hang or an allocation beyond what the input and the canvas limit justify; what
// was read whole must write back and read again with the same objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tinyxml.h>
#include <unistd.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "formats/native/qvi_description.h"
#include "formats/native/qvi_vector.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/packer.h"
#include "vesk/core/string_convert.h"

// After our headers: Qt's keyword macros would rewrite their member names.
#include <QtGui/QGuiApplication>

namespace {

int Objects(vesk::CDovidLayer* layer)
{
    return layer->Vector().List().Count();
}

} // namespace

// The font configuration library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text objects are drawn with the platform's fonts, which need a GUI application.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const size_t xmlSize =
        size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    if (xmlSize > size - 4) return 0;
    const std::string elements(reinterpret_cast<const char*>(data + 4), xmlSize);
    // Building a document's tool state costs far more than reading a layer, so one document serves every
    // input, emptied before each reading.
    static vesk::CDovidEngineParam param;
    static vesk::CDovidEngine engine(param);
    // Text in points is drawn at the document's resolution; a low one keeps each input's drawing short
    // under the sanitizers without leaving any reading path out.
    auto fresh = [] {
        engine.Initialize(64, 64, vesk::kLayer32Bpp);
        engine.SetDpi(72);
    };
    // The elements as a standalone vector document of their own (read only when its root is "VL").
    TiXmlDocument standalone;
    if (vesk::ParseQVIXml(elements.data(), elements.size(), standalone)) {
        fresh();
        if (vesk::CDovidLayer* layer = engine.AddLayerVector(false, false))
            vesk::CDovidFileQVIVector::Open(layer, standalone, nullptr, nullptr);
    }

    TiXmlDocument xml;
    const std::string text = "<Layer>" + elements + "</Layer>";
    if (!vesk::ParseQVIXml(text.data(), text.size(), xml)) return 0;
    static const std::string bin = vesk::fuzz::ScratchPath("fuzz_qvi_vector", "layer.qvibin");
    vesk::fuzz::WriteScratch(bin, data + 4 + xmlSize, size - 4 - xmlSize);
    vesk::CPackerDecode container;
    const bool usable = container.Open(vesk::utf8_to_nstring(bin));

    fresh();
    vesk::CDovidLayer* layer = engine.AddLayerVector(false, false);
    if (layer == nullptr) return 0;
    std::vector<std::string> warnings;
    const bool whole = vesk::CDovidFileQVIVector::Open(
        layer, xml.RootElement(), usable ? &container : nullptr, "p", nullptr, nullptr, &warnings);
    if (!whole && warnings.empty()) __builtin_trap();
    layer->OnUpdate();
    if (!whole) return 0;

    // What was read whole writes back and reads again, without pixels, to the same number of objects.
    TiXmlElement saved("Layer");
    vesk::CDovidFileQVIVector::Save(layer, saved, true, nullptr, "p");
    vesk::CDovidLayer* again = engine.AddLayerVector(false, false);
    if (again == nullptr) return 0;
    if (!vesk::CDovidFileQVIVector::Open(again, &saved, nullptr, "p", nullptr, nullptr) ||
        Objects(again) != Objects(layer))
        __builtin_trap();
    return 0;
}
