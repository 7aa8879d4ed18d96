// Every benchmark program runs under the image-memory policy that the program's start-up sets, so that
// allocation and page-fault costs are those the program has. It is set before any other static object of
// the program is made, as main sets it before anything else.
#include "vesk/memory/image_memory.h"

namespace {

struct TProgramMemory
{
    TProgramMemory() { vesk::NInitImageMemory(); }
};

[[gnu::init_priority(101)]] const TProgramMemory g_programMemory;

} // namespace
