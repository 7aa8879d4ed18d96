// Holds a document's working flag for the life of a canvas-wide or layer-wide operation, so that the
// flag is cleared however the operation ends.
#pragma once

#include "engine/document/engine.h"

namespace vesk {

class CWorkingScope
{
public:
    explicit CWorkingScope(CDovidEngine& e) : engine(e) { engine.SetWorking(true); }
    ~CWorkingScope() { engine.SetWorking(false); }
    CWorkingScope(const CWorkingScope&) = delete;
    CWorkingScope& operator=(const CWorkingScope&) = delete;

private:
    CDovidEngine& engine;
};

} // namespace vesk
