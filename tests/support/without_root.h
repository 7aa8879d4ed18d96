// Failure paths that come from file permissions, run where those permissions hold. Root reads and writes
// whatever the mode bits say, and the tests run as root in CI: a folder made read-only there takes the file
// all the same, and the failure under test never happens. As root, the body runs in a forked child that has
// given up root for the unprivileged "nobody" ids, so the kernel refuses it as it refuses every other user;
// as anyone else it runs in place. The body makes its own folders under TMPDIR, which in the child is a
// fresh folder of its own (it cannot enter root's private ones, a private TMPDIR included); its failures are
// printed from the child and fail the calling test.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {

// A folder every user may enter, to make a test's shared folders in: the caller's temporary folder where
// each folder on its way lets others through, else the system's (a per-user temporary folder is private).
inline std::string FolderOthersCanEnter()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = tmp && *tmp ? tmp : P_tmpdir;
    std::filesystem::path at;
    for (const std::filesystem::path& part : base) {
        at /= part;
        struct stat st
        {
        };
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
            return P_tmpdir;
    }
    return base.string();
}

inline void RunWithoutRoot(const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    std::string folder = FolderOthersCanEnter() + "/kv-unprivileged-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << "cannot make the unprivileged run's temporary folder";
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNoGroup), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ASSERT_GE(pid, 0) << "cannot fork the unprivileged run";
    if (pid == 0) {
        ::setenv("TMPDIR", folder.c_str(), 1);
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
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged run ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 3) << "the unprivileged run could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed (its failures are printed above)";
}

} // namespace vesk::test
