#include "tests/support/alloc_refusal.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t t_failFrom = 0;
thread_local long t_countdown = -1;
thread_local std::size_t t_failExactly = 0;
} // namespace

namespace vesk::test {

void RefuseAllocationFrom(std::size_t bytes)
{
    t_failFrom = bytes;
}

void RefuseAllocationOfSize(std::size_t bytes)
{
    t_failExactly = bytes;
}

void RefuseAllocationAfter(long count)
{
    t_countdown = count < 0 ? -1 : count;
}

bool RefusalPending()
{
    return t_failFrom != 0 || t_countdown >= 0 || t_failExactly != 0;
}

} // namespace vesk::test

void* operator new(std::size_t n)
{
    if (t_countdown >= 0 && t_countdown-- == 0) throw std::bad_alloc();
    if (t_failExactly && n == t_failExactly) {
        t_failExactly = 0;
        throw std::bad_alloc();
    }
    if (t_failFrom && n >= t_failFrom) {
        t_failFrom = 0;
        throw std::bad_alloc();
    }
    for (;;) {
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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
