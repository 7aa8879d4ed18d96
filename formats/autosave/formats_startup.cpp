/*
 * Runs NInstallEngine first and then the document-format installers in the order of
 * VESK_FORMATS_STARTUP, which the macro turns into one call each.
 */
#include "formats/autosave/formats_startup.h"

#include "engine/command/engine_startup.h"
#include "formats/codec/bitmap_file.h"
#include "formats/codec/psd_open.h"
#include "formats/native/brush_texture.h"
#include "formats/native/safe_save.h"
#include "formats/oplog/oplog.h"
#include "formats/pagestore/schema.h"

namespace vesk {

void NInstallFormats()
{
    NInstallEngine();
#define VESK_INSTALL(name) name();
    VESK_FORMATS_STARTUP(VESK_INSTALL)
#undef VESK_INSTALL
}

} // namespace vesk
