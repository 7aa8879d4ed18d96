/*
 * Replaces the global operator new and delete with malloc and free, and lets a per-thread
 * threshold fail one large request; the array and nothrow forms go through the plain operator new,
 * so its check covers them too.
 */
#include "tests/app/dialogs/alloc_refusal.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t t_failFrom = 0;
}

namespace vesk::test {

void RefuseAllocationFrom(std::size_t bytes)
{
    t_failFrom = bytes;
}

bool RefusalPending()
{
    return t_failFrom != 0;
}

} // namespace vesk::test

void* operator new(std::size_t n)
{
    if (t_failFrom && n >= t_failFrom) {
        // Disarmed before the throw, so allocations made while the exception is handled succeed.
        t_failFrom = 0;
        throw std::bad_alloc();
    }
    for (;;) {
        // malloc(0) may return null, which would pass for exhausted memory.
        if (void* p = std::malloc(n ? n : 1)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
void* operator new[](std::size_t n)
{
    return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return ::operator new(n, std::nothrow);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
