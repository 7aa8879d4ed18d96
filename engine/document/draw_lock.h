// Holding a document's drawing lock for a scope, for code that may run with or without a document.
#pragma once

#include "engine/document/engine.h"

#include <mutex>

namespace vesk {

// The drawing lock of e held for the caller's scope; an empty lock when there is no document.
inline std::unique_lock<CDrawMutex> LockDrawing(const CDovidEngine* e)
{
    return e ? std::unique_lock<CDrawMutex>(e->DrawLock()) : std::unique_lock<CDrawMutex>();
}

} // namespace vesk
