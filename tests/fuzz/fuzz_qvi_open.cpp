// Opening a native document pair as a new document (qvi_fuzz_pair.h). The layers added to an open document
// have a target of their own (fuzz_qvi_add), and so has the feed of the layers' pyramids from the decoded
// tiles (fuzz_qvi_pyramid). The seeds are documents of one or two layers each that together hold every
// layer kind of the writer's pair: an input costs the reading of a layer or two, not of five.
#include "tests/fuzz/qvi_fuzz_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One document for the whole run, not made anew for each input: making an engine costs far more than
    // an open. The layers the input made go before it ends.
    vesk::fuzz::CFuzzDocument& engine = vesk::fuzz::RunDocument(false);
    vesk::CQVIOpenInfo info;
    vesk::fuzz::OpenQVIPair("fuzz_qvi_open", engine, info, data, size);
    vesk::fuzz::FreeLayers(engine);
    return 0;
}
