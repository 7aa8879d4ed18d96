// Failure paths that come from file permissions, run where those permissions hold. Root reads and writes
// whatever the mode bits say, and the tests run as root in CI: a folder made read-only there takes the file
// all the same, and the failure under test never happens. As root, the body runs in a forked child that has
// given up root for the unprivileged "nobody" ids, so the kernel refuses it as it refuses every other user;
// as anyone else it runs in place. The body makes its own folders (the child cannot enter root's private
// ones); its failures are printed from the child and fail the calling test.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

inline void RunWithoutRoot(const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "cannot fork the unprivileged run";
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        constexpr gid_t kNoGroup = 65534;
        // Groups first: once the user id is dropped the child may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0 || ::geteuid() == 0 || ::setuid(0) == 0)
            ::_exit(3);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged run ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 3) << "the unprivileged run could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed (its failures are printed above)";
}

} // namespace vesk::test
