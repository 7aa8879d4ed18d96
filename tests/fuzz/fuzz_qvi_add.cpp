// Opening a native document pair as layers added to an open document of one layer (qvi_fuzz_pair.h): ids
// shifted past the document's own, layers fitted to its canvas. The seeds are those of fuzz_qvi_open.
#include "tests/fuzz/qvi_fuzz_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vesk::CDovidEngineParam param;
    static vesk::fuzz::CFuzzDocument engine(param, false);
    static vesk::CDovidLayer* base = nullptr;
    // Each input starts from the same document: the layers the last one added are deleted, which costs far
    // less than emptying the document and making its layer anew. Should the layer itself have gone, the
    // document is made anew.
    if (engine.LayerCount() != 1 || engine.LayerAt(0) != base) {
        for (int i = engine.LayerCount() - 1; i >= 0; --i)
            if (engine.LayerAt(i) != base) engine.DeleteLayerAt(i);
        if (engine.LayerCount() != 1) {
            engine.Initialize(64, 64, vesk::kLayer32Bpp);
            base = engine.LayerAt(0);
        }
        engine.SetActive(0);
    }
    vesk::CQVIOpenInfo info;
    info.addLayers = true;
    vesk::fuzz::OpenQVIPair("fuzz_qvi_add", engine, info, data, size);
    return 0;
}
