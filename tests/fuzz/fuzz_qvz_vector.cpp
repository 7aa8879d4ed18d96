// A QVZ document's vector layer (qvz_fuzz_document.h): its image, text, stroke and polygon, and 3D objects
// are read, their pixels loaded and the layer drawn from them.
#include "tests/fuzz/qvz_fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesk::fuzz;
    static const CQVZTarget target("fuzz_qvz_vector",
                                   {{kQVZVectorImage, 136, 40},
                                    {kQVZVectorText, 136, 40},
                                    {kQVZVectorShapes, 136, 40},
                                    {kQVZVector3D, 136, 40}},
                                   false);
    return target.Run(data, size);
}
