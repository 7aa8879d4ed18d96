// What the refused-memory tests need to know about the process they run in.
#pragma once

#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace vesk::test {

// The sanitizers reserve terabytes of shadow address space at start-up, so a cap on the address space
// refuses everything there: tests that cap it are built only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_ADDRESS_SPACE_CAPPABLE 0
#else
#define KV_ADDRESS_SPACE_CAPPABLE 1
#endif

// The process's virtual memory in bytes, as the kernel counts it against RLIMIT_AS.
inline uint64_t AddressSpace()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
}

// The machine's memory with its swap, in bytes: more than any process on it can be given.
inline uint64_t MachineMemory()
{
    uint64_t total = 0;
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1 ||
                std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1)
                total += uint64_t(kb) * 1024;
        }
        std::fclose(f);
    }
    return total;
}

} // namespace vesk::test
