// Brush sets of other programs from outside: the section walk, the sample, pattern and descriptor tables,
// and the settings record of every brush of the descriptor. Every input must be read or refused without a
// crash, a hang or an allocation beyond the reader's bounds.
#include <cstddef>
#include <cstdint>

#include "formats/resource/abr_import.h"
#include "formats/resource/abr_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::ABRFile file;
    if (!vesk::ABRReadFile(data, size, file)) return 0;
    if (const vesk::ABRValue* list = file.root.Find("Brsh"))
        for (const vesk::ABRValue& b : list->list) {
            vesk::ABRBrushSettings s;
            vesk::ABRReadBrush(b, s);
        }
    return 0;
}
