// Kept apart from the reader, which the fuzz target builds without the engine's image loader.
#include "engine/base/image_open.h"
#include "formats/codec/bitmap_file.h"

namespace vesk {

void NInstallBitmapOpener()
{
    NSetBitmapOpener(&OpenBitmapDIB);
}

} // namespace vesk
