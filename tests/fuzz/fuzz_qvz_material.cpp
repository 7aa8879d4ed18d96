// What a QVZ document draws over or from its layers' pixels (qvz_fuzz_document.h): a bitmap material read
// from its rows, a frame, a layer effect, and a pen layer whose strokes are read and drawn.
#include "tests/fuzz/qvz_fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;
    static const CQVZTarget target("fuzz_qvz_material",
                                   {{kQVZRaster32 | kQVZMaterialBitmap, 136, 40},
                                    {kQVZRaster32 | kQVZMaterialFrame, 136, 40},
                                    {kQVZRaster32 | kQVZEffect, 136, 40},
                                    {kQVZPen, 136, 40}},
                                   false);
    return target.Run(data, size);
}
