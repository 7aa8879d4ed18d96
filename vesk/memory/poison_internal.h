// Free memory that the image allocator keeps for reuse, marked for the address sanitizer: a tile used after
// it was freed is still reported although the memory stays with the process. Elsewhere both calls do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ASAN_KEPT_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ASAN_KEPT_MEMORY 1
#endif
#endif
#if defined(VESK_ASAN_KEPT_MEMORY)
#include <sanitizer/asan_interface.h>
#endif

namespace vesk {

inline void NPoisonKeptMemory(void* p, size_t size)
{
#if defined(VESK_ASAN_KEPT_MEMORY)
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

inline void NUnpoisonKeptMemory(void* p, size_t size)
{
#if defined(VESK_ASAN_KEPT_MEMORY)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p;
    (void)size;
#endif
}

} // namespace vesk
