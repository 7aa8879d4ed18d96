/*
 * Reports a broken invariant on stderr, flushing first because abort need not flush streams, and
 * never returns.
 */
#include "vesk/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::assert_detail {

void Stop(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace vesk::assert_detail
