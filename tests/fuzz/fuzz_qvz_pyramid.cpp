// QVZ documents opened into a document that keeps its layers' pyramids, as the program's documents do
// (qvz_fuzz_document.h): the loader feeds each 8- and 32-bit layer's pyramid from the tiles as they are
// decoded, and refreshes the others', the mask's and an effect's once their pixels are in.
#include "tests/fuzz/qvz_fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;
    static const CQVZTarget target("fuzz_qvz_pyramid",
                                   {{kQVZRaster32 | kQVZMask, 140, 130},
                                    {kQVZRaster8, 140, 130},
                                    {kQVZRaster16, 140, 130},
                                    {kQVZText, 140, 130},
                                    {kQVZRaster32 | kQVZEffect, 136, 40}},
                                   true);
    return target.Run(data, size);
}
