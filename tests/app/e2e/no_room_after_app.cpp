// Preloaded into the program by a start-up test (LD_PRELOAD), this leaves the program no more address
// space from the moment its application object exists: the limit on the address space (which the test sets
// first) falls to what the process has mapped then, as when the toolkit's start has used up the room a limit
// left. What the program holds back and gives up after that is all the room there is. Nothing in the
// program knows of it.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

using TApplication = void (*)(void*, int&, char**, int);

void NoMoreRoom()
{
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm) return;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    rlimit limit{};
    if (!read || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
    limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
    (void)::setrlimit(RLIMIT_AS, &limit);
}

} // namespace

extern "C" {

// QApplication::QApplication(int&, char**, int) as the program's application class calls it: the
// application object is made as ever, then the room is gone.
__attribute__((visibility("default"))) void ApplicationMade(void* self, int& argc, char** argv,
                                                            int flags) __asm__("_ZN12QApplicationC2ERiPPci");
void ApplicationMade(void* self, int& argc, char** argv, int flags)
{
    static const auto next = reinterpret_cast<TApplication>(dlsym(RTLD_NEXT, "_ZN12QApplicationC2ERiPPci"));
    next(self, argc, argv, flags);
    NoMoreRoom();
}
}
