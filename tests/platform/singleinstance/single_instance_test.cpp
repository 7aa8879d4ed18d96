/*
 * Checks with real processes that at most one live program per display key serves as primary, and
 * that markers, id claims and lock files outlive a killed holder without blocking the next one.
 * Holders are forked children: one that is killed runs no destructor, so its files stay while the
 * kernel drops its locks, which is the state a crash leaves. The starts race through forks
 * released by a pipe, the primary's callback fills lists under a mutex, and results cross process
 * borders as exit codes and a file. Each test works in a temporary folder of its own, so keys and
 * ids may repeat between tests.
 */
#include "platform/singleinstance/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/singleinstance/live_lock.h"
#include "tests/platform/singleinstance/ready_child.h"
#include "tests/platform/singleinstance/temp_folder.h"

using namespace kv;

namespace {

using test::CTempFolder;
using test::Exists;
using test::ForkReadyChild;

// Another process that does work (takes its locks), says so, and lives until it is killed: the kernel then
// drops its locks, as it does for a program that crashes.
class CHolder
{
public:
    // Returns once work has finished in the child, since the ready byte is written after it, so a
    // test may rely on the locks being taken. Work has no way to report failure except by ending
    // the child, which leaves pid at -1.
    explicit CHolder(const std::function<void()>& work)
        : pid(ForkReadyChild([&] {
              work();
              return true;
          }))
    {
    }
    ~CHolder() { Kill(); }
    // Waits for the child as well as signalling it: once waitpid returns the process is gone and
    // its descriptors are closed, so the next line of a test can expect its locks to be free.
    void Kill()
    {
        // Keeps -1 away from kill, where it would mean every process that may be signalled. It
        // also makes the destructor harmless after an explicit Kill.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
};

TEST(KvLiveMarker, ALiveHoldIsNoCrashAndTheLastHolderRemovesIt)
{
    const CTempFolder scratch;
    const std::string& folder = scratch.path;
    const std::string path = folder + "/_Abort.dat";
    {
        // Ends the first marker's life before the other process takes the same path, so the second
        // half starts with no file and no holder.
        CLiveMarker first;
        const CLiveMarker::TTake t = first.Take(path, true);
        EXPECT_TRUE(t.held && !t.existed && !t.LeftBehind());
        first.Release(true);
        EXPECT_FALSE(Exists(path));
    }
    // The marker is allocated and not deleted, so no destructor releases it in the child; the hold
    // lasts until the process is killed.
    CHolder other([&] { (new CLiveMarker)->Take(path, true); });
    ASSERT_GT(other.pid, 0);
    CLiveMarker mine;
    const CLiveMarker::TTake t = mine.Take(path, true);
    // With true as the second argument two processes hold the marker together. The file existed,
    // but a live holder stands behind it, so it does not count as left behind.
    EXPECT_TRUE(t.existed && t.liveHolder && t.held);
    EXPECT_FALSE(t.LeftBehind()) << "a starting process's marker taken for a failed start";
    mine.Release(true);
    EXPECT_TRUE(Exists(path)) << "removed while another start still stands behind it";

    other.Kill();
    CLiveMarker next;
    const CLiveMarker::TTake after = next.Take(path, true);
    EXPECT_TRUE(after.LeftBehind()) << "the marker of a killed start is not found as left behind";
    next.Release(true);
    EXPECT_FALSE(Exists(path));
}

TEST(KvLiveMarker, AnExclusiveHoldKeepsOthersOut)
{
    const CTempFolder scratch;
    const std::string path = scratch.path + "/resume_trial.dat";
    CHolder other([&] { (new CLiveMarker)->Take(path, false); });
    CLiveMarker mine;
    CLiveMarker::TTake t = mine.Take(path, false);
    // With false the live holder shuts this take out. The file is still not left behind, as its
    // holder is alive.
    EXPECT_TRUE(t.liveHolder && !t.held && !t.LeftBehind());
    other.Kill();
    // The same object can try again after a refused take. The file is still there but nobody holds
    // it, so the hold succeeds and reports a crash.
    t = mine.Take(path, false);
    EXPECT_TRUE(t.held && t.LeftBehind());
}

TEST(KvLiveIdClaim, AnIdBelongsToOneLiveClaimAtATime)
{
    const CTempFolder scratch;
    const std::string& folder = scratch.path;
    CHolder other([&] { new CLiveIdClaim(folder, 7); });
    // The temporary claim lives only to the end of this statement, so it cannot disturb the checks
    // that follow.
    EXPECT_FALSE(CLiveIdClaim(folder, 7).Held()) << "another live process's id claimed";

    // The trailing slash is deliberate: the claim must meet the one made below on the folder
    // without it, or one id could be held twice through two spellings.
    CLiveIdClaim eight(folder + "/", 8);
    ASSERT_TRUE(eight.Held());
    EXPECT_FALSE(CLiveIdClaim(folder, 8).Held()) << "one id claimed twice in one process";
    CLiveIdClaim moved = std::move(eight);
    EXPECT_TRUE(moved.Held());
    // A moved-from claim must report nothing held, as the hold now belongs to the new object,
    // whose Release alone frees the id.
    EXPECT_FALSE(eight.Held());
    moved.Release();
    EXPECT_TRUE(CLiveIdClaim(folder, 8).Held());

    other.Kill();
    EXPECT_TRUE(CLiveIdClaim(folder, 7).Held()) << "the id of a killed process stays taken";
}

TEST(KvSingleInstance, DisplayKeys)
{
    const struct
    {
        // The key drops the screen, so :0 and :0.1 both give x11-0, and drops a unix host but
        // keeps another: localhost:10.0 gives x11-localhost-10. Wayland without a name falls back
        // to wayland-0 whatever the X11 value, and a slash or space in a name becomes an
        // underscore. An empty key means no display could be told.
        const char *platform, *x11, *wayland, *key;
    } cases[] = {
        {"xcb", ":0", "", "x11-0"},
        {"xcb", ":0.1", "", "x11-0"},
        {"xcb", "unix:12.0", "", "x11-12"},
        {"xcb", "localhost:10.0", "", "x11-localhost-10"},
        {"xcb", "", "", ""},
        {"xcb", ":abc", "", ""},
        {"wayland", "", "wayland-1", "wayland-1"},
        {"wayland", ":0", "", "wayland-0"},
        {"wayland-egl", "", "/run/x y", "wayland-_run_x_y"},
        {"offscreen", ":0", "wayland-0", ""},
        {"minimal", ":0", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NDisplayKey(c.platform, c.x11, c.wayland), c.key)
            << c.platform << " " << c.x11 << c.wayland;
}

// Starts of one user at the same instant: one primary, every other hands its file to it.
TEST(KvSingleInstance, StartsAtOnceEndAsOneThatGetsEveryFile)
{
    const CTempFolder scratch;
    const std::string& folder = scratch.path;
    const std::string received = folder + "/received";
    constexpr int kStarts = 6;
    // Used as a starting gun: nothing is ever written, and the children block in read until the
    // last write end is closed.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> starts;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // End of file, a result of 0, is the go signal. It comes only when no write end is
            // left, which is why the child closed its own copy first; otherwise it would wait for
            // itself.
            if (::read(gate[0], &c, 1) != 0) ::_exit(20);
            CSingleInstance instance;
            const auto role = instance.Start(folder, "x11-5", {"/files/" + std::to_string(i) + " a.qvp"});
            if (role == CSingleInstance::TRole::HandedOver) ::_exit(11);
            if (role != CSingleInstance::TRole::Primary) ::_exit(12);
            std::mutex m;
            std::vector<std::string> paths;
            // The callback can run on the server's thread while the loop below looks at paths, so
            // both take the mutex.
            instance.Serve([&](const std::vector<std::string>& got) {
                std::lock_guard<std::mutex> lock(m);
                paths.insert(paths.end(), got.begin(), got.end());
            });
            // Gives up after 200 waits of 50 ms, about ten seconds; a missing path then shows up
            // as a difference in the parent's comparison instead of a hang.
            for (int wait = 0; wait < 200; ++wait) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (paths.size() >= size_t(kStarts - 1)) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // Must come before paths is read without the mutex. It is called explicitly because
            // _exit skips the destructor, and the parent expects the socket and lock files to be
            // gone.
            instance.Stop();
            std::ofstream out(received);
            for (const std::string& p : paths)
                out << p << "\n";
            // _exit does not run the stream's destructor, so without this close buffered lines
            // could be lost.
            out.close();
            ::_exit(10);
        }
        starts.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // every start goes at once
    // Exit codes tell the outcomes apart: 10 served as primary, 11 handed over, 12 took neither
    // role, 20 found the gate broken; -1 stands for a child that did not exit normally.
    std::multiset<int> codes;
    pid_t primary = -1;
    for (pid_t pid : starts) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        codes.insert(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 10) primary = pid;
    }
    EXPECT_EQ(codes.count(10), 1u);
    EXPECT_EQ(codes.count(11), size_t(kStarts - 1));
    ASSERT_NE(primary, -1);
    std::ifstream in(received);
    std::set<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.insert(line);
    const int primaryIndex = int(std::find(starts.begin(), starts.end(), primary) - starts.begin());
    // The primary's own file is not sent to itself, so it is left out: if start 2 won, files 0, 1,
    // 3, 4 and 5 are wanted. The space in each name shows that paths are not split at blanks.
    std::set<std::string> want;
    for (int i = 0; i < kStarts; ++i)
        if (i != primaryIndex) want.insert("/files/" + std::to_string(i) + " a.qvp");
    EXPECT_EQ(got, want);
    EXPECT_FALSE(Exists(folder + "/x11-5.socket")) << "the stopped primary left its socket";
    EXPECT_FALSE(Exists(folder + "/x11-5.lock")) << "the stopped primary left its lock";
}

// A raw client: sends bytes, closes its side, returns what came back.
std::string Ask(const std::string& socketPath, const std::string& bytes)
{
    // An empty answer covers a failed connection as well as a refused request, so callers
    // comparing with "" learn only that nothing was sent back.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t done = 0;
        while (done < bytes.size()) {
            // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer
            // that already closed into an error return; SIGPIPE would end the whole test program.
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Closing the sending side marks the end of the request, while the receiving side stays
        // open to collect the answer until the peer closes.
        char buffer[64];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, size_t(n));
    }
    ::close(fd);
    return answer;
}

TEST(KvSingleInstance, ThePrimaryTakesOnlyWholeRequestsOfItsOwnUser)
{
    const CTempFolder scratch;
    const std::string& folder = scratch.path;
    CSingleInstance primary;
    ASSERT_EQ(primary.Start(folder, "x11-3", {}), CSingleInstance::TRole::Primary);
    std::mutex m;
    std::vector<std::vector<std::string>> requests;
    primary.Serve([&](const std::vector<std::string>& paths) {
        std::lock_guard<std::mutex> lock(m);
        requests.push_back(paths);
    });
    const std::string socket = primary.SocketPath();
    // The length is given because the eighth byte is a NUL, at which a plain C string would stop
    // after seven.
    const std::string magic("KVOPEN1\0", 8);
    EXPECT_EQ(Ask(socket, "hello"), "");
    EXPECT_EQ(Ask(socket, magic + "/no/terminator"), "");
    EXPECT_EQ(Ask(socket, magic + "/a" + std::string(1, '\0') + std::string(1, '\0')), "") << "an empty path";
    // The path alone fills the limit, so with 8 bytes of magic and the terminator the request is 9
    // bytes over it.
    EXPECT_EQ(Ask(socket, magic + std::string(CSingleInstance::kMaxRequestBytes, 'x') + '\0'), "");
    // Only root can switch to another user, so other runs skip this part.
    if (::geteuid() == 0) {
        // Another user reaching the socket (here through a folder opened for the purpose) is refused.
        ::chmod(folder.c_str(), 0755);
        ::chmod(socket.c_str(), 0777);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group goes first: once setuid has given up root, setgid would no longer be
            // allowed. A failure exits with 2, which fails the check below rather than passing as
            // a refusal.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(Ask(socket, magic + "/from/another/user" + '\0') == "OK" ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's request was taken";
        ::chmod(folder.c_str(), 0700);
    }

    CSingleInstance second, bare;
    EXPECT_EQ(second.Start(folder, "x11-3", {"/x/b.png", "/x/c d.qvp"}), CSingleInstance::TRole::HandedOver);
    // A start without files still hands over, and arrives as a request with an empty list.
    EXPECT_EQ(bare.Start(folder, "x11-3", {}), CSingleInstance::TRole::HandedOver);
    CSingleInstance otherDisplay;
    EXPECT_EQ(otherDisplay.Start(folder, "x11-4", {}), CSingleInstance::TRole::Primary);
    // Polls for up to two seconds, so the check does not depend on the callback having run by the
    // time Start returned.
    for (int wait = 0; wait < 100; ++wait) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (requests.size() >= 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        // Exact equality also proves that none of the malformed requests above reached the
        // callback.
        EXPECT_EQ(requests, (std::vector<std::vector<std::string>>{{"/x/b.png", "/x/c d.qvp"}, {}}));
    }
    primary.Stop();
    EXPECT_FALSE(Exists(folder + "/x11-3.lock")) << "the stopped primary left its lock";
    CSingleInstance next;
    EXPECT_EQ(next.Start(folder, "x11-3", {}), CSingleInstance::TRole::Primary);
    // Only the file a primary holds goes: one that replaced it (removed by hand while it ran) stays.
    ASSERT_EQ(::unlink((folder + "/x11-3.lock").c_str()), 0);
    std::ofstream(folder + "/x11-3.lock") << "";
    next.Stop();
    EXPECT_TRUE(Exists(folder + "/x11-3.lock"));
}

// How many descriptors of this process are open on path.
int OpenCount(const std::string& path)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        // A descriptor that closes in the meantime gives an empty link, which does not match. One
        // whose file was unlinked does not match either, as the kernel adds a suffix to the name.
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
    }
    return count;
}

// A primary removes its lock file as it stops. A start that had opened that file while the primary ran and
// gets its lock once the primary is gone must not count itself elected on a file no longer there: beside
// it, a later start would elect itself on the new file too.
TEST(KvSingleInstance, AStartWhoseLockFileWentElectsItselfOnTheFileThereNow)
{
    const CTempFolder scratch;
    const std::string lock = scratch.path + "/x11-6.lock";
    // A primary between its election and its listening: the start keeps trying.
    const int first = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(first, 0);
    // flock belongs to the open file, not the process, so the thread below, opening the same path
    // itself, is kept out just as another process would be.
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    CSingleInstance waiting;
    CSingleInstance::TRole role = CSingleInstance::TRole::Alone;
    std::thread start([&] { role = waiting.Start(scratch.path, "x11-6", {}, 120000); });
    // The start has the file open beside us.
    while (OpenCount(lock) < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The primary stops (its file goes) and another elects itself on a new file; both let go.
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    // O_EXCL makes sure this is a new file, and not one the waiting start has already put at the
    // path.
    const int second = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(second, 0);
    // Taken before the first lock is let go, so the waiting start can win the lock of the unlinked
    // file while the file now at the path belongs to somebody else.
    ASSERT_EQ(::flock(second, LOCK_EX), 0);
    ::close(first);
    ::close(second);
    // role is written by the thread, so it may be read only after the join.
    start.join();
    ASSERT_EQ(role, CSingleInstance::TRole::Primary) << waiting.Reason();
    // Opens without O_CREAT, so it reaches the file that is at the path now. A refused
    // non-blocking lock shows that the elected start holds this very file.
    const int probe = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0)
        << "the elected start holds a file that is no longer there";
    ::close(probe);
    waiting.Stop();
}

TEST(KvSingleInstance, AKilledPrimaryLeavesNothingInTheWay)
{
    const CTempFolder scratch;
    const std::string& folder = scratch.path;
    // If the start is not primary, the child exits before its ready byte and pid stays -1; the
    // check for the socket then stops the test.
    CHolder dead([&] {
        auto* instance = new CSingleInstance;
        if (instance->Start(folder, "x11-9", {}) != CSingleInstance::TRole::Primary) ::_exit(1);
    });
    dead.Kill();
    ASSERT_TRUE(Exists(folder + "/x11-9.socket"));
    CSingleInstance next;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(next.Start(folder, "x11-9", {"/a"}), CSingleInstance::TRole::Primary);
    // Electing itself must not involve waiting for an answer from the dead primary's socket.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(KvPrivateRuntimeFolder, OnlyAFolderOfThisUserAlone)
{
    const CTempFolder scratch;
    const std::string& base = scratch.path;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the variable is changed, as setenv may invalidate the pointer that getenv
    // returned.
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    // A name of this run's own: the fallback below lies in the shared /tmp, where runs side by side meet.
    const std::string name = "kv-test-" + std::to_string(::getpid());
    EXPECT_EQ(NPrivateRuntimeFolder(name), base + "/" + name);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((base + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A runtime folder others may enter is not used; neither is a folder of ours that others may enter.
    ::chmod(base.c_str(), 0755);
    // Carries the user id because /tmp is shared, so users with the same name do not meet in one
    // folder.
    const std::string fallback = "/tmp/" + name + "-" + std::to_string(::geteuid());
    EXPECT_EQ(NPrivateRuntimeFolder(name), fallback);
    ::chmod(base.c_str(), 0700);
    ::chmod((base + "/" + name).c_str(), 0777);
    // The parent folder is private again, so only the folder itself is at fault. The result is
    // empty and not the fallback, even though that one was accepted just before.
    EXPECT_EQ(NPrivateRuntimeFolder(name), "");
    // An unset variable is unset again, not set to an empty string, so later tests see the
    // environment as it was.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ::rmdir(fallback.c_str());
}

} // namespace
