// A process that leaves while future continuations run on the pools must end cleanly: the pools stop
// taking work, join their workers and only then does static destruction begin. The child program is
// tests/vesk/runtime/pool_exit_child.cpp; under ThreadSanitizer any race at the exit fails it too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child's exit status, -signal when a signal ended it, or -1000 when it did not end within a minute.
int RunChild(const char* mode)
{
    const std::string path = KV_POOL_EXIT_CHILD;
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -2000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -3000;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -4000;
}

} // namespace

TEST(ThreadPoolExit, LeavingWithContinuationsInFlightEndsCleanly)
{
    for (int round = 0; round < 4; ++round)
        for (const char* mode : {"exit", "return"})
            EXPECT_EQ(RunChild(mode), 0) << mode << ", round " << round;
}
