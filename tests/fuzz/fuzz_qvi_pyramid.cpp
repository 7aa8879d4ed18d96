// Opening a native document pair as a new document that keeps its layers' pyramids, as the program's
// documents do (qvi_fuzz_pair.h): the reader feeds each raster layer's pyramid from the tiles as they are
// decoded and refreshes the layers from it. The seeds are those of fuzz_qvi_open.
#include "tests/fuzz/qvi_fuzz_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::fuzz::CFuzzDocument& engine = vesk::fuzz::RunDocument(true);
    vesk::CQVIOpenInfo info;
    vesk::fuzz::OpenQVIPair("fuzz_qvi_pyramid", engine, info, data, size);
    vesk::fuzz::FreeLayers(engine);
    return 0;
}
