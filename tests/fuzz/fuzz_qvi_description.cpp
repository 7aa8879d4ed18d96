// Native document descriptions come from files of unknown origin: any text must parse, or be refused,
// without a crash, a hang, a stack overflow or an allocation beyond what the text justifies; whatever is
// read must write back and read again.
#include "formats/native/qvi_description.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CQVIDocumentDesc desc;
    std::string error;
    if (!vesk::ParseQVIDescription(reinterpret_cast<const char*>(data), size, desc, &error)) return 0;
    const std::string text = vesk::QVIDescriptionText(desc);
    vesk::CQVIDocumentDesc again;
    // What the writer produces is always read back, with the same layers.
    if (!vesk::ParseQVIDescription(text.data(), text.size(), again, &error)) __builtin_trap();
    if (again.layers.size() != desc.layers.size() || again.snaps.size() != desc.snaps.size())
        __builtin_trap();
    return 0;
}
