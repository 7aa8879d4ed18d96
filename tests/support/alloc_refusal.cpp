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

#if defined(__SANITIZE_THREAD__)
#include <link.h>

#include <cstdint>
#include <cstring>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

// The thread checker ignores the allocator calls that Qt and GLib make themselves (called_from_lib in
// tests/tsan.supp): those libraries order their threads with locks it cannot see. Its rule looks at the
// allocator's caller, which these replacements would hide, so they apply it to their own caller: an
// allocation or free that one of those libraries asks for is made with the thread's accesses ignored,
// exactly as the checker's own operators would make it.
struct TCodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

struct TIgnoredCode
{
    TCodeRange ranges[32];
    int count = 0;
};

int AddIgnoredLibrary(dl_phdr_info* info, std::size_t, void* data)
{
    auto* code = static_cast<TIgnoredCode*>(data);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (!std::strstr(name, "libQt6") && !std::strstr(name, "libglib-2.0")) return 0;
    for (int i = 0; i < info->dlpi_phnum && code->count < 32; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        code->ranges[code->count++] = {begin, begin + ph.p_memsz};
    }
    return 0;
}

bool CalledFromIgnoredLibrary(const void* caller)
{
    // The libraries are linked in, so they are all mapped before the first allocation.
    static const TIgnoredCode code = [] {
        TIgnoredCode c;
        dl_iterate_phdr(AddIgnoredLibrary, &c);
        return c;
    }();
    const auto pc = reinterpret_cast<std::uintptr_t>(caller);
    for (int i = 0; i < code.count; ++i)
        if (pc >= code.ranges[i].begin && pc < code.ranges[i].end) return true;
    return false;
}

void* Malloc(std::size_t n, const void* caller)
{
    if (!CalledFromIgnoredLibrary(caller)) return std::malloc(n);
    __tsan_ignore_thread_begin();
    void* p = std::malloc(n);
    __tsan_ignore_thread_end();
    return p;
}

void Free(void* p, const void* caller)
{
    if (!p || !CalledFromIgnoredLibrary(caller)) {
        std::free(p);
        return;
    }
    __tsan_ignore_thread_begin();
    std::free(p);
    __tsan_ignore_thread_end();
}

} // namespace
#else
namespace {
void* Malloc(std::size_t n, const void*)
{
    return std::malloc(n);
}
void Free(void* p, const void*)
{
    std::free(p);
}
} // namespace
#endif

namespace {

void* New(std::size_t n, const void* caller)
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
        if (void* p = Malloc(n ? n : 1, caller)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* NewNoThrow(std::size_t n, const void* caller) noexcept
{
    try {
        return New(n, caller);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t n)
{
    return New(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n)
{
    return New(n, __builtin_return_address(0));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return NewNoThrow(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return NewNoThrow(n, __builtin_return_address(0));
}
void operator delete(void* p) noexcept
{
    Free(p, __builtin_return_address(0));
}
void operator delete[](void* p) noexcept
{
    Free(p, __builtin_return_address(0));
}
void operator delete(void* p, std::size_t) noexcept
{
    Free(p, __builtin_return_address(0));
}
void operator delete[](void* p, std::size_t) noexcept
{
    Free(p, __builtin_return_address(0));
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p, __builtin_return_address(0));
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p, __builtin_return_address(0));
}
