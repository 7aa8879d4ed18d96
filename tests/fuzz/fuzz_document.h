// The live document the whole-document targets open their inputs into, one for the whole run: making an
// engine (its parameters' screen tables above all) costs far more than an open.
#pragma once

#include "engine/document/engine.h"
#include "vesk/runtime/task.h"

namespace vesk::fuzz {

// Without pyramids and thumbnails unless the target fuzzes them: they are display work on pixels the reader
// has already taken in, and under the fuzzer's instrumentation each open would spend many times longer on
// them than on reading.
//
// The engine's pools get two workers, set before their first task: an input's few tasks then mostly go to
// a worker still awake from the last one instead of waking one of a pool per core each time, which on a
// busy machine costs more than the task; two still run the chains of two layers side by side.
class CFuzzDocument : public CDovidEngine
{
public:
    CFuzzDocument(CDovidEngineParam& param, bool pyramids) : CDovidEngine(param)
    {
        updateMipmap = pyramids;
        NSetMaxThread(2);
    }
};

// The document a target opens every input into, made with a 64 x 64 layer on the first call (which alone
// decides whether it keeps pyramids): an accepted file replaces its content, a refused one leaves the
// previous content, as it would for a user.
//
// Targets empty it (FreeLayers) before each input ends: an input that left more blocks allocated than it
// freed (a document of more layers, or of another depth, than the one before) is run a second time by the
// fuzzer to look for a leak, which cost every such input twice. Emptied, each input frees what it made and
// a leak still shows as one.
inline CFuzzDocument& RunDocument(bool pyramids)
{
    static CDovidEngineParam param;
    static CFuzzDocument engine(param, pyramids);
    static const bool started = (engine.Initialize(64, 64, kLayer32Bpp), true);
    (void)started;
    return engine;
}

// Deletes every layer and empties the composites' copies of them.
inline void FreeLayers(CDovidEngine& engine)
{
    engine.LayerTable().DeleteAll();
    engine.UpdateCopy();
    engine.UpdateCopyLM();
}

} // namespace vesk::fuzz
