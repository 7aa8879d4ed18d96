// Kills a saver at random moments and checks what it leaves. A forked child saves versions start, start + 1
// ... of a file and reports each save that returned on a pipe; the parent lets it run for a random time,
// kills it with SIGKILL and asks the caller which version the file now opens as. A sound save leaves the
// last reported version or the next one (whose save was cut after its file landed but before its report);
// anything else, a file that does not open included, is a failure. The next child goes on from the
// version found.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

struct TCrashHarnessOptions
{
    int kills = 24;
    // Each child runs for a random time up to this long before it is killed.
    int maxRunMs = 60;
    uint32_t seed = 1;
    // Every n-th child (0: none) is killed only after its first report, so that some saves get through
    // however slowly a loaded machine runs the children.
    int awaitFirstReportEvery = 0;
    // Told each child's process id once it is forked, for checks of what the killed processes left.
    std::function<void(pid_t)> onChild;
};

// save(v) writes version v and answers whether it succeeded; it runs only in children, which end with
// _exit. openVersion() answers the version the file opens as, 0 for the content before the first save,
// or -1 when it does not open. The empty string means every kill left a sound file.
inline std::string RunCrashHarness(const std::function<bool(int)>& save,
                                   const std::function<int()>& openVersion,
                                   const TCrashHarnessOptions& options = {})
{
    std::mt19937 random(options.seed);
    int found = openVersion();
    if (found < 0) return "the file does not open before the first save";
    for (int kill = 0; kill < options.kills; ++kill) {
        int fds[2];
        if (::pipe(fds) != 0) return "no pipe";
        const int start = found + 1;
        const pid_t child = ::fork();
        if (child < 0) return "no fork";
        if (child == 0) {
            ::close(fds[0]);
            for (int v = start;; ++v) {
                if (!save(v)) ::_exit(2);
                const int32_t done = v;
                if (::write(fds[1], &done, sizeof(done)) != sizeof(done)) ::_exit(3);
            }
        }
        ::close(fds[1]);
        if (options.onChild) options.onChild(child);
        int reported = start - 1;
        int32_t v = 0;
        // A child that ends before its first report closes the pipe; the status check below names it.
        if (options.awaitFirstReportEvery > 0 && kill % options.awaitFirstReportEvery == 0 &&
            ::read(fds[0], &v, sizeof(v)) == sizeof(v))
            reported = v;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % uint32_t(options.maxRunMs + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (::read(fds[0], &v, sizeof(v)) == sizeof(v))
            reported = v;
        ::close(fds[0]);
        if (WIFEXITED(status))
            return "the saving child stopped by itself (status " + std::to_string(status) + ")";
        found = openVersion();
        if (found != reported && found != reported + 1)
            return "after kill " + std::to_string(kill) + " the file opens as version " +
                   std::to_string(found) + " while version " + std::to_string(reported) +
                   " was the last reported";
    }
    return "";
}

} // namespace vesk::test
