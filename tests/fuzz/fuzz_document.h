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

} // namespace vesk::fuzz
