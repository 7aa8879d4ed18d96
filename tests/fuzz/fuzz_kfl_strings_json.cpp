// The translated texts of a filter package come from an archive of unknown origin: any bytes must give a
// map or a UserError, never a crash, a stack overflow or another kind of exception.
#include "kfl/ir/errors.h"
#include "kfl/ir/strings_json.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const kfl::ResStringMap map = kfl::JsonToResStringMap(text);
        for (const auto& [language, texts] : map)
            if (language < 0 || language >= vesk::NLANG_COUNT) __builtin_trap();
    } catch (const kfl_internal::UserError&) {
    }
    return 0;
}
