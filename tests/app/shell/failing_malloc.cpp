// Preloaded into a child process of a test (LD_PRELOAD), this makes the C heap refuse every allocation of
// one size (malloc and aligned), named by KV_FAILING_MALLOC_SIZE, once the child arms it; all others go to
// the allocator that comes next (the C library's, or a sanitizer's). A test so makes one allocation of the
// program fail, as a machine out of memory would, without anything in the program that only a test sets.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

using TMalloc = void* (*)(size_t);
using TAligned = int (*)(void**, size_t, size_t);

bool gArmed = false;
size_t gSize = 0;

} // namespace

extern "C" {

// Called by the child (found with dlsym) when the allocations to refuse are near.
__attribute__((visibility("default"))) void kv_failing_malloc_arm()
{
    const char* size = std::getenv("KV_FAILING_MALLOC_SIZE");
    gSize = size ? size_t(std::strtoull(size, nullptr, 10)) : 0;
    gArmed = gSize > 0;
}

// The C library's own entry, for the calls made while the next allocator is being looked up.
void* __libc_malloc(size_t n);

__attribute__((visibility("default"))) void* malloc(size_t n)
{
    static TMalloc next = nullptr;
    static bool resolving = false;
    if (!next) {
        if (resolving) return __libc_malloc(n);
        resolving = true;
        next = reinterpret_cast<TMalloc>(dlsym(RTLD_NEXT, "malloc"));
        resolving = false;
    }
    if (gArmed && n == gSize) {
        errno = ENOMEM;
        return nullptr;
    }
    return next(n);
}

// The aligned blocks the image memory's segments come from.
__attribute__((visibility("default"))) int posix_memalign(void** out, size_t align, size_t n)
{
    static TAligned next = nullptr;
    if (!next) next = reinterpret_cast<TAligned>(dlsym(RTLD_NEXT, "posix_memalign"));
    if (gArmed && n == gSize) return ENOMEM;
    return next(out, align, n);
}
}
