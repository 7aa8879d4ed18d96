/*
 * Reads the free memory and the address-space limit from the system and keeps a running account of
 * what one open takes from the smaller of the two.
 */
#include "engine/base/open_memory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

// The value of one "Name: N kB" line of a /proc file, in bytes; false when the line is missing.
bool ProcKilobytes(const char* path, const char* name, uint64_t* bytes)
{
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char line[256];
    const size_t length = std::strlen(name);
    bool found = false;
    while (std::fgets(line, sizeof line, file)) {
        // The colon check keeps a name from matching a longer one that begins with it.
        if (std::strncmp(line, name, length) != 0 || line[length] != ':') continue;
        unsigned long long kb = 0;
        found = std::sscanf(line + length + 1, "%llu", &kb) == 1;
        if (found) *bytes = uint64_t(kb) * 1024;
        break;
    }
    std::fclose(file);
    return found;
}

} // namespace

uint64_t NAddressSpaceRoomBytes()
{
    rlimit limit{};
    uint64_t size = 0;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        !ProcKilobytes("/proc/self/status", "VmSize", &size))
        return UINT64_MAX;
    const uint64_t cap = uint64_t(limit.rlim_cur);
    // A process already past its limit has no room; subtracting would wrap to a huge number.
    return cap > size ? cap - size : 0;
}

uint64_t NAvailableMemoryBytes()
{
    uint64_t available = UINT64_MAX;
    uint64_t free = 0;
    if (ProcKilobytes("/proc/meminfo", "MemAvailable", &free)) available = free;
    const uint64_t left = NAddressSpaceRoomBytes();
    if (left < available) available = left;
    return available;
}

COpenBudget::COpenBudget() : available(NAvailableMemoryBytes())
{
    // 1 GiB free leaves 960 MiB to spend; 64 MiB or less leaves nothing.
    available = available > kReserveBytes ? available - kReserveBytes : 0;
}

bool COpenBudget::Take(uint64_t bytes)
{
    // A sum that wraps is pinned to the maximum instead of looking small.
    const uint64_t want = used + bytes < used ? UINT64_MAX : used + bytes;
    if (want > available) {
        // A refusal raises needed but leaves used alone, so a smaller request may still succeed.
        if (want > needed) needed = want;
        refused = true;
        return false;
    }
    used = want;
    if (used > needed) needed = used;
    return true;
}

} // namespace vesk
