#include "app/glue/glue_startup.h"

#include <mutex>

#include "app/strings/engine_texts.h"
#include "formats/autosave/formats_startup.h"

namespace vesk {

void NInstallApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NInstallFormats(); // the engine's list first, then the formats'
        kv::strings::NInstallStringSource();
    });
}

} // namespace vesk
