// Whole filter scripts come from the editor and from downloaded packages: any bytes must compile to a
// program or end in one of the compiler's own errors, never a crash, a hang or a read past the text.
#include "kfl/back/finish.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        kfl::CompileScript(std::string(reinterpret_cast<const char*>(data), size), {},
                           std::make_unique<kfl_parser::NullLoader>());
    } catch (const kfl_internal::Error&) {
    }
    return 0;
}
