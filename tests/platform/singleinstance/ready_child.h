// Another process forked from the test: it does its setup, says through a pipe that it is ready, and then
// lives until a signal ends it.
#pragma once

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

// Forks a child that runs setup and then waits to be ended; a setup that returns false ends the child
// (exit status 2) before it is ready. The child's process id once it is ready, else -1: a child that did not
// get ready is killed and reaped.
inline pid_t ForkReadyChild(const std::function<bool()>& setup)
{
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (!setup()) ::_exit(2);
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (child > 0 && !started) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return started ? child : -1;
}

} // namespace kv::test
