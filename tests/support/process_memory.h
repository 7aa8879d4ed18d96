// What the memory and time bounds of the open tests read of their own process, and the room the sanitizers'
// builds need beside the plain build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <malloc.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace vesk::test {

// A field of /proc/self/status in KiB (VmRSS, VmHWM …); -1 when it cannot be read.
inline int64_t StatusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return -1;
    char line[256];
    long long kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            if (std::sscanf(line + n + 1, "%lld", &kib) != 1) kib = -1;
            break;
        }
    std::fclose(f);
    return kib;
}

// Gives what the process has freed back to the system. AddressSanitizer keeps freed blocks mapped in its
// quarantine and unmaps them later, as new frees push them out: emptied too, so that what was freed before a
// measure or a room starts cannot shrink the one or widen the other.
inline void GiveBackFreedMemory()
{
    malloc_trim(0);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

// Sets the address-space limit this far above what the process holds now, for the scope: an open that
// would take more is refused by its budget (or by the allocator) long before the machine is full. What was
// freed goes back first.
struct TAddressSpaceAbove
{
    rlimit old{};
    explicit TAddressSpaceAbove(uint64_t bytes)
    {
        GiveBackFreedMemory();
        getrlimit(RLIMIT_AS, &old);
        rlimit now = old;
        now.rlim_cur = rlim_t(uint64_t(StatusKiB("VmSize")) * 1024 + bytes);
        setrlimit(RLIMIT_AS, &now);
    }
    ~TAddressSpaceAbove() { setrlimit(RLIMIT_AS, &old); }
    TAddressSpaceAbove(const TAddressSpaceAbove&) = delete;
    TAddressSpaceAbove& operator=(const TAddressSpaceAbove&) = delete;
};

// Sets the process's peak mark (VmHWM) back to what is resident now; false when the kernel refused. Each
// test runs in its own process, so no other test's peak counts.
inline bool ResetPeakMemory()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "we");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// A step's time allowance in this build: the test's own factors for ThreadSanitizer, AddressSanitizer and
// the plain build (a loaded machine slows that one too).
constexpr double SanitizerSlowdown(double thread, double address, double plain)
{
#if defined(__SANITIZE_THREAD__)
    (void)address;
    (void)plain;
    return thread;
#elif defined(__SANITIZE_ADDRESS__)
    (void)thread;
    (void)plain;
    return address;
#else
    (void)thread;
    (void)address;
    return plain;
#endif
}

// ThreadSanitizer's shadow memory is resident beside what it shadows, and AddressSanitizer's red zones and
// quarantine keep freed blocks resident for a while: the factor on a peak of memory. The plain build keeps
// the bounds exact.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t kShadowFactor = 5;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int64_t kShadowFactor = 2;
#else
constexpr int64_t kShadowFactor = 1;
#endif

} // namespace vesk::test
