// What the benchmark dialog's runs share: the multithreading switch put back by scope, and the
// multi-thread / single-thread pair.
#pragma once

#include <cstdint>

#include "app/dialogs/developer/dialog_bench.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/runtime/task.h"

// The multithreading switch as it was at construction, put back at the end of the scope whatever happens.
class CBenchMultiThreadScope
{
public:
    CBenchMultiThreadScope() : was(vesk::NMultiThread()) {}
    ~CBenchMultiThreadScope() { vesk::NSetMultiThread(was); }
    CBenchMultiThreadScope(const CBenchMultiThreadScope&) = delete;
    CBenchMultiThreadScope& operator=(const CBenchMultiThreadScope&) = delete;

private:
    bool was;
};

// The pair: the wait cursor; multithreading on, pass(true); off, pass(false); the speed-up line from the
// two milliseconds the passes return; the cursor and the switch as they were.
template <class TPass> void NBenchPair(DialogBench* dialog, TPass&& pass)
{
    CBenchMultiThreadScope keep;
    vesk::CWaitCursorScope wait;
    vesk::NSetMultiThread(true);
    const uint64_t mt = pass(true);
    vesk::NSetMultiThread(false);
    const uint64_t st = pass(false);
    dialog->addImprovement(st, mt);
}
