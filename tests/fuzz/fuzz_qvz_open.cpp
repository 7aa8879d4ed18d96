// Whole documents come from untrusted QVZ files (qvz_fuzz_document.h): the document's settings, a folder
// holding a 32-bit layer with a mask, and 8-bit, 16-bit and text layers. The vector objects, the material
// overlays, effects and pen strokes, and the feed of the pyramids from the decoded tiles each have a target
// of their own.
#include "tests/fuzz/qvz_fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;
    static const CQVZTarget target("fuzz_qvz_open",
                                   {{kQVZFolder | kQVZRaster32 | kQVZMask, 140, 130},
                                    {kQVZRaster8, 140, 130},
                                    {kQVZRaster16, 140, 130},
                                    {kQVZText, 140, 130}},
                                   false);
    return target.Run(data, size);
}
