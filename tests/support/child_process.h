// Programs that tests run to check what the application wrote (a PDF rasteriser, an image converter, a
// certificate maker), and the test program itself started again as a child that a test kills or watches.
//
// They are started with posix_spawn, not QProcess: QProcess clones a child that shares the test's memory
// until its exec, and the thread checker's runtime handles that clone as a fork, rewriting in the child its
// records of the parent's threads — the parent's own records, since the memory is shared. The test process
// then no longer sees its locks and reports races everywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::test {

struct TChildResult
{
    bool started = false;
    bool finished = false; // ended by itself within the time given
    int exitCode = -1;     // the exit status when it exited normally, else -1
    QByteArray out;
    QByteArray err;
};

// The environment of this process with the NAME=value entries of changes in place of its own of the names.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> env;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& c : changes)
            replaced = replaced || nameOf(c) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// Starts program (looked up on the PATH) with the arguments and the environment changes; its outputs go to
// outFd and errFd, or are thrown away where those are -1. -1 when it could not be started.
inline pid_t SpawnChild(const QString& program, const QStringList& arguments,
                        const std::vector<std::string>& envChanges, int outFd, int errFd)
{
    std::vector<std::string> words{program.toStdString()};
    for (const QString& a : arguments)
        words.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(envChanges);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[2] = {outFd, errFd};
    for (int target = 1; target <= 2; ++target) {
        if (fds[target - 1] >= 0)
            posix_spawn_file_actions_adddup2(&actions, fds[target - 1], target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits for the child's end; its exit status when it exited by itself, else -1.
inline int ReapChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs program (looked up on the PATH) with the arguments and the environment changes until it ends or
// timeoutMs pass (then it is killed), collecting what it writes to its two outputs.
inline TChildResult RunChild(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
                             const std::vector<std::string>& envChanges = {})
{
    TChildResult result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    const pid_t pid = SpawnChild(program, arguments, envChanges, outPipe[1], errPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    result.started = true;

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, qsizetype(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (timedOut) ::kill(pid, SIGKILL);
    result.exitCode = ReapChild(pid);
    result.finished = !timedOut;
    return result;
}

// A child that runs beside the test, its outputs thrown away, until it ends, is killed or the object goes
// (then it is killed).
class CBackgroundChild
{
public:
    CBackgroundChild() = default;
    CBackgroundChild(const CBackgroundChild&) = delete;
    CBackgroundChild& operator=(const CBackgroundChild&) = delete;
    ~CBackgroundChild()
    {
        if (Running()) ::kill(pid_, SIGKILL);
        Reap();
    }

    bool Start(const QString& program, const QStringList& arguments,
               const std::vector<std::string>& envChanges)
    {
        pid_ = SpawnChild(program, arguments, envChanges, -1, -1);
        return pid_ > 0;
    }
    pid_t Pid() const { return pid_; }
    // Whether it still runs (an ended child is reaped here).
    bool Running()
    {
        if (pid_ <= 0 || reaped_) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        reaped_ = true;
        return false;
    }
    void Kill()
    {
        if (Running()) ::kill(pid_, SIGKILL);
        Reap();
    }

private:
    void Reap()
    {
        if (pid_ > 0 && !reaped_) ReapChild(pid_);
        reaped_ = true;
    }
    pid_t pid_ = -1;
    bool reaped_ = false;
};

} // namespace vesk::test
