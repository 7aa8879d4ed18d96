// A progress callback watched through passes that report but cannot stop (the table filters, the box
// blur): every report reaches the caller's callback, and the first refusal is remembered, from then on
// refused again, so that a command can drop its working copy once the pass has returned. The passes must
// report on the thread that made the watch; watches nest (the inner one is current until it ends).
#pragma once

#include "vesk/core/progress.h"

namespace vesk {

class CProgressWatch
{
public:
    explicit CProgressWatch(TProgressCallback caller)
        : outerCaller(tCaller), outerRefused(tRefused), hasCaller(caller != nullptr)
    {
        tCaller = caller;
        tRefused = false;
    }
    ~CProgressWatch()
    {
        tCaller = outerCaller;
        tRefused = outerRefused;
    }
    CProgressWatch(const CProgressWatch&) = delete;
    CProgressWatch& operator=(const CProgressWatch&) = delete;

    // What to hand to the pass: null when the caller gave none.
    TProgressCallback Callback() const { return hasCaller ? &Forward : nullptr; }
    bool Refused() const { return tRefused; }

private:
    static bool Forward(CCallbackInfo info)
    {
        if (!tRefused && tCaller && !tCaller(info)) tRefused = true;
        return !tRefused;
    }

    static constinit inline thread_local TProgressCallback tCaller = nullptr;
    static constinit inline thread_local bool tRefused = false;
    TProgressCallback outerCaller;
    bool outerRefused;
    bool hasCaller;
};

} // namespace vesk
