#include "platform/singleinstance/signal_end.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr int kSlots = 32;

// A slot is claimed through taken, filled, and published by its path; the handler reads a slot only
// through a path it finds set, and never frees or writes anything.
struct TSlot
{
    std::atomic<bool> taken{false};
    std::atomic<int> kind{0};
    std::atomic<int> fd{-1};
    std::atomic<const char*> path{nullptr};
};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

TSlot g_slots[kSlots];
// The process that asked: a child forked from it (and not yet replaced by another program) inherits the
// handler and the table, but the files are not its own.
std::atomic<pid_t> g_owner{0};

// The paths the table points at are never freed: a handler on another thread may be reading one that
// was disowned a moment ago. A path owned again reuses its copy, so the copies are as many as the
// distinct paths of the run.
const char* KeptCopy(const std::string& path)
{
    static std::mutex* mutex = new std::mutex;
    static std::vector<const char*>* kept = new std::vector<const char*>;
    std::lock_guard<std::mutex> lock(*mutex);
    for (const char* p : *kept)
        if (path == p) return p;
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    kept->push_back(copy);
    return copy;
}

bool HoldsFileAt(int fd, const char* path)
{
    struct stat held, there;
    return ::fstat(fd, &held) == 0 && ::lstat(path, &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

// Files first (the socket before the lock, so that the next start, once the lock is gone, finds the
// place clear and nothing of it is removed afterwards), then the folders that may hold them.
void RemoveOwned()
{
    for (const TOwnedKind pass : {TOwnedKind::File, TOwnedKind::HeldLock, TOwnedKind::Folder}) {
        for (TSlot& slot : g_slots) {
            const char* path = slot.path.load(std::memory_order_acquire);
            if (path == nullptr || slot.kind.load(std::memory_order_relaxed) != int(pass)) continue;
            switch (pass) {
            case TOwnedKind::File:
                ::unlink(path);
                break;
            case TOwnedKind::HeldLock:
                if (HoldsFileAt(slot.fd.load(std::memory_order_relaxed), path)) ::unlink(path);
                break;
            case TOwnedKind::Folder:
                ::rmdir(path);
                break;
            }
        }
    }
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnEndSignal(int signal)
{
    if (::getpid() == g_owner.load()) RemoveOwned();
    struct sigaction plain;
    std::memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    // Blocked while this handler runs, the signal is delivered again as it returns, now with its default
    // action: the process ends as killed by it, which is what its parent waits to see.
    ::raise(signal);
}

} // namespace

int NOwnUntilSignalEnd(const std::string& path, TOwnedKind kind, int lockFd)
{
    if (path.empty()) return -1;
    const char* copy = KeptCopy(path);
    for (int i = 0; i < kSlots; ++i) {
        TSlot& slot = g_slots[i];
        bool expected = false;
        if (!slot.taken.compare_exchange_strong(expected, true)) continue;
        slot.kind.store(int(kind), std::memory_order_relaxed);
        slot.fd.store(lockFd, std::memory_order_relaxed);
        slot.path.store(copy, std::memory_order_release);
        return i;
    }
    return -1;
}

void NDisown(int slot)
{
    if (slot < 0 || slot >= kSlots) return;
    g_slots[slot].path.store(nullptr, std::memory_order_release);
    g_slots[slot].taken.store(false);
}

void NRemoveOwnedFilesOnSignalEnd()
{
    g_owner.store(::getpid());
    for (const int signal : kEndSignals) {
        struct sigaction now;
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        if (now.sa_handler == OnEndSignal) continue;
        struct sigaction handler;
        std::memset(&handler, 0, sizeof handler);
        handler.sa_handler = OnEndSignal;
        sigemptyset(&handler.sa_mask);
        // Any of the others that comes meanwhile waits: the removal runs once.
        for (const int other : kEndSignals)
            sigaddset(&handler.sa_mask, other);
        handler.sa_flags = SA_RESTART;
        ::sigaction(signal, &handler, nullptr);
    }
}

} // namespace kv
