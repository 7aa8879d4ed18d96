#include "app/glue/glue_startup.h"

#include <mutex>

#include "app/glue/vormel_clipboard.h"
#include "app/strings/engine_texts.h"
#include "engine/command/clipboard.h"
#include "formats/autosave/formats_startup.h"

namespace vesk {

void NInstallApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NInstallFormats(); // the engine's list first, then the formats'
        kv::strings::NInstallStringSource();
        // The system clipboard through the toolkit; without an application its puts fail.
        SetClipboardBackend(NQtClipboard());
    });
}

} // namespace vesk
