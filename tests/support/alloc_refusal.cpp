#include "tests/support/alloc_refusal.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t t_failFrom = 0;
thread_local long t_countdown = -1;
thread_local std::size_t t_failExactly = 0;
thread_local long t_exactSkip = 0;
} // namespace

namespace vesk::test {

void RefuseAllocationFrom(std::size_t bytes)
{
    t_failFrom = bytes;
}

void RefuseAllocationOfSize(std::size_t bytes, long skip)
{
    t_failExactly = bytes;
    t_exactSkip = skip < 0 ? 0 : skip;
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
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

// The thread checker ignores the allocator calls that the libraries named by the called_from_lib entries of
// its suppression file make themselves (tests/tsan.supp: Qt, GLib and the others whose locks it cannot
// see). Its rule looks at the allocator's caller, which these replacements would hide, so they apply it to
// their own caller: an allocation or free that one of those libraries asks for is made with the thread's
// accesses ignored, exactly as the checker's own operators would make it. The libraries are read from the
// same file the checker was given, so the two lists are one.
struct TCodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

struct TIgnoredCode
{
    char text[16384] = {};
    const char* names[64] = {};
    int nameCount = 0;
    TCodeRange ranges[64];
    int count = 0;
};

// The called_from_lib names of the suppression file that TSAN_OPTIONS names (none without one, as the
// checker then ignores nothing either). This runs inside the first allocation, so it reads with plain
// system calls into fixed storage and allocates nothing.
void ReadIgnoredNames(TIgnoredCode& code)
{
    const char* options = std::getenv("TSAN_OPTIONS");
    const char* at = options ? std::strstr(options, "suppressions=") : nullptr;
    if (!at) return;
    at += std::strlen("suppressions=");
    char path[4096];
    std::size_t n = 0;
    while (at[n] && at[n] != ':' && at[n] != ' ' && at[n] != ',' && n + 1 < sizeof path) {
        path[n] = at[n];
        ++n;
    }
    path[n] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t size = 0;
    for (ssize_t got; size + 1 < sizeof code.text &&
                      (got = ::read(fd, code.text + size, sizeof code.text - 1 - size)) > 0;)
        size += std::size_t(got);
    ::close(fd);
    code.text[size] = 0;
    static const char kEntry[] = "called_from_lib:";
    for (char* line = code.text; line && *line && code.nameCount < 64;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = 0;
        if (std::strncmp(line, kEntry, sizeof kEntry - 1) == 0 && line[sizeof kEntry - 1])
            code.names[code.nameCount++] = line + sizeof kEntry - 1;
        line = next;
    }
}

int AddIgnoredLibrary(dl_phdr_info* info, std::size_t, void* data)
{
    auto* code = static_cast<TIgnoredCode*>(data);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    // A plain name matches anywhere in the library's path, as the checker matches it.
    bool ignored = false;
    for (int i = 0; i < code->nameCount && !ignored; ++i)
        ignored = std::strstr(name, code->names[i]) != nullptr;
    if (!ignored) return 0;
    for (int i = 0; i < info->dlpi_phnum && code->count < 64; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        code->ranges[code->count++] = {begin, begin + ph.p_memsz};
    }
    return 0;
}

bool CalledFromIgnoredLibrary(const void* caller)
{
    // The libraries of interest are linked in, so they are all mapped before the first allocation; one that
    // a library loads later is not seen here (the programs that use this file run no such library).
    static TIgnoredCode code;
    static const bool read = [] {
        ReadIgnoredNames(code);
        dl_iterate_phdr(AddIgnoredLibrary, &code);
        return true;
    }();
    (void)read;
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
    if (t_failExactly && n == t_failExactly && t_exactSkip-- == 0) {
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
