// Holds a document's working flag for the life of a canvas-wide or layer-wide operation, so that the
// flag is put back however the operation ends. Scopes nest: an operation run inside another (a merge
// converting its upper layer) leaves the flag set for the outer one.
#pragma once

#include "engine/document/engine.h"

namespace vesk {

class CWorkingScope
{
public:
    explicit CWorkingScope(CDovidEngine& e) : engine(e), outer(e.Working()) { engine.SetWorking(true); }
    ~CWorkingScope() { engine.SetWorking(outer); }
    CWorkingScope(const CWorkingScope&) = delete;
    CWorkingScope& operator=(const CWorkingScope&) = delete;

private:
    CDovidEngine& engine;
    bool outer;
};

} // namespace vesk
