// Opening a native document pair as layers added to an open document of one layer (qvi_fuzz_pair.h): ids
// shifted past the document's own, layers fitted to its canvas. The seeds are those of fuzz_qvi_open.
#include "tests/fuzz/qvi_fuzz_pair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vesk::CDovidEngineParam param;
    static vesk::fuzz::CFuzzDocument engine(param, false);
    static vesk::CDovidLayer* base = nullptr;
    // Each input starts from the same document of one layer, made once: should an input have taken the
    // layer itself, the document is made anew.
    if (engine.LayerCount() != 1 || engine.LayerAt(0) != base) {
        engine.Initialize(64, 64, vesk::kLayer32Bpp);
        base = engine.LayerAt(0);
    }
    vesk::CQVIOpenInfo info;
    info.addLayers = true;
    vesk::fuzz::OpenQVIPair("fuzz_qvi_add", engine, info, data, size);
    // The layers the input added go before it ends, so that it frees what it made (fuzz_document.h).
    for (int i = engine.LayerCount() - 1; i >= 0; --i)
        if (engine.LayerAt(i) != base) engine.DeleteLayerAt(i);
    engine.SetActive(0);
    engine.UpdateCopy();
    engine.UpdateCopyLM();
    return 0;
}
