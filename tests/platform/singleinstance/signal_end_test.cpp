#include "platform/singleinstance/signal_end.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/singleinstance/single_instance.h"
#include "tests/platform/singleinstance/ready_child.h"
#include "tests/platform/singleinstance/temp_folder.h"

using namespace kv;

namespace {

using test::CTempFolder;
using test::Exists;
using test::ForkReadyChild;

bool MakeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// Runs setup in a forked child that then waits to be ended; sends it ignored (when not 0), then signal, and
// returns how it ended (its wait status), or -1 when it did not get ready.
int EndChild(const std::function<bool()>& setup, int ignored, int signal)
{
    const pid_t child = ForkReadyChild(setup);
    if (child < 0) return -1;
    // Both pending at once, the lower number comes first: an ignored one that ended the child would be the
    // signal it died of.
    if (ignored != 0) ::kill(child, ignored);
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

// A primary that serves (its server thread may be the one the signal lands on), a file named after the
// process and the folder that holds it: the signal takes them all, and the process still ends as killed by
// that signal.
TEST(KvSignalEnd, EachEndSignalRemovesWhatTheProcessOwnsAndEndsByIt)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        const CTempFolder scratch;
        const std::string runtime = scratch.path + "/runtime";
        const std::string temp = scratch.path + "/temp";
        const std::string pager = temp + "/pager.1";
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        const int status = EndChild(
            [&] {
                NRemoveOwnedFilesOnSignalEnd();
                auto* instance = new CSingleInstance;
                if (instance->Start(runtime, "x11-9", {}) != CSingleInstance::TRole::Primary) return false;
                instance->Serve([](const std::vector<std::string>&) {});
                NOwnUntilSignalEnd(temp, TOwnedKind::Folder);
                return ::mkdir(temp.c_str(), 0700) == 0 && MakeFile(pager) &&
                       NOwnUntilSignalEnd(pager, TOwnedKind::File) >= 0;
            },
            0, sig);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        for (const std::string& left : {runtime + "/x11-9.socket", runtime + "/x11-9.lock", pager, temp})
            EXPECT_FALSE(Exists(left)) << left;
        EXPECT_TRUE(Exists(runtime));
    }
}

// What is no longer the process's stays: a lock file another start made after this one's went, the files
// of a primary that stopped (a later one's now), a folder that still holds a file. A signal its parent had
// it ignore stays ignored.
TEST(KvSignalEnd, WhatIsNoLongerTheProcessesStays)
{
    const CTempFolder scratch;
    const std::string runtime = scratch.path + "/runtime";
    const std::string lock = scratch.path + "/other.lock";
    const std::string folder = scratch.path + "/folder";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const int status = EndChild(
        [&] {
            ::signal(SIGHUP, SIG_IGN);
            NRemoveOwnedFilesOnSignalEnd();
            {
                CSingleInstance stopped;
                if (stopped.Start(runtime, "x11-9", {}) != CSingleInstance::TRole::Primary) return false;
            }
            if (!MakeFile(runtime + "/x11-9.socket") || !MakeFile(runtime + "/x11-9.lock")) return false;
            const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (held < 0 || NOwnUntilSignalEnd(lock, TOwnedKind::HeldLock, held) < 0) return false;
            if (::unlink(lock.c_str()) != 0 || !MakeFile(lock)) return false;
            NOwnUntilSignalEnd(folder, TOwnedKind::Folder);
            return ::mkdir(folder.c_str(), 0700) == 0 && MakeFile(folder + "/someone_elses");
        },
        SIGHUP, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << "an ignored SIGHUP ended it";
    for (const std::string& kept : {runtime + "/x11-9.socket", runtime + "/x11-9.lock", lock, folder})
        EXPECT_TRUE(Exists(kept)) << kept;
}

// A child forked from the program (one that checks what the system allows, say) inherits the handler and
// the table; a signal that ends the child leaves the program's files to the program.
TEST(KvSignalEnd, AForkedChildLeavesTheProgramsFiles)
{
    const CTempFolder scratch;
    const std::string owned = scratch.path + "/owned";
    const int status = EndChild(
        [&] {
            NRemoveOwnedFilesOnSignalEnd();
            if (!MakeFile(owned) || NOwnUntilSignalEnd(owned, TOwnedKind::File) < 0) return false;
            const pid_t child = ::fork();
            if (child == 0) {
                ::raise(SIGTERM);
                ::_exit(0);
            }
            int childStatus = 0;
            return child > 0 && ::waitpid(child, &childStatus, 0) == child && WIFSIGNALED(childStatus) &&
                   WTERMSIG(childStatus) == SIGTERM && Exists(owned);
        },
        0, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << " (-1: the forked child took the file)";
    EXPECT_FALSE(Exists(owned));
}
