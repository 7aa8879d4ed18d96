// Preloaded into the program by a start-up test (LD_PRELOAD), this makes the system give no more threads
// from the moment the main window's menu bar is made: every pthread_create after it fails as it fails when
// an address-space limit leaves no room for another stack (EAGAIN). Nothing in the program knows of it.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> gNoMoreThreads{false};

using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using TMenuBar = void (*)(void*, void*);

} // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                          void* (*start)(void*), void* arg)
{
    static const auto next = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (gNoMoreThreads.load()) return EAGAIN;
    return next(thread, attr, start, arg);
}

// QMenuBar::QMenuBar(QWidget*), as the program calls it: the threads run out here, then the menu bar is
// made as ever.
__attribute__((visibility("default"))) void MenuBarMade(void* self,
                                                        void* parent) __asm__("_ZN8QMenuBarC1EP7QWidget");
void MenuBarMade(void* self, void* parent)
{
    static const auto next = reinterpret_cast<TMenuBar>(dlsym(RTLD_NEXT, "_ZN8QMenuBarC1EP7QWidget"));
    gNoMoreThreads.store(true);
    next(self, parent);
}
}
