/*
 * Holds one host pointer that the setter replaces without deleting.
 */
#include "app/widgets/bench_host.h"

namespace {
CBenchHost* gBenchHost = nullptr;
}

CBenchHost* NBenchHost()
{
    return gBenchHost;
}

void NSetBenchHost(CBenchHost* host)
{
    gBenchHost = host;
}
