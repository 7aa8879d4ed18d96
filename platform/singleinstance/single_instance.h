// One running program per user and display: the desktop starts a process for every file it opens (most
// file browsers do, one per file), and each must end up in the program that already runs there. Where the
// window system has no such road of its own, this is it.
//
// A start elects itself with a lock in the user's private runtime folder, keyed by the display: the one that
// holds the lock is the primary and answers on a local socket beside it; every other start of the same user
// and display connects, hands its files over (none: a bare start, which asks for a raise), waits for the
// primary's receipt and ends. The lock makes the election free of races: of two programs started at the
// same instant exactly one becomes the primary, and the lock goes with the process however it ends, so a
// crashed primary never blocks the next start. The folder is 0700 and each side checks the other's user id
// on the socket, so only the same user can hand files to the program.
//
// Threads: Start and Stop on one thread; the requests are delivered on a thread of the server's own.
// Nothing here depends on Qt.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kv {

// The key of the display a start shows its windows on, for file names: "x11-<n>" for a local X display
// (":0", ":0.0" and "unix:0" are one display), "x11-<host>-<n>" for another host's, "wayland-<name>" for a
// Wayland display. platform is the window-system plug-in's name ("xcb", "wayland", …); empty when none of
// these: an offscreen or framebuffer run shares no display with anyone.
std::string NDisplayKey(const std::string& platform, const std::string& x11Display,
                        const std::string& waylandDisplay);

class CSingleInstance
{
public:
    enum class TRole {
        Primary,    // this start holds the election and answers the others (after Serve)
        HandedOver, // the running program took this start's files; this start ends
        Alone,      // no hand-over (no private folder, the primary refused or did not answer): run alone
    };
    // Paths of one request, as the starting program named them; none for a bare start.
    using TSink = std::function<void(const std::vector<std::string>& paths)>;

    // The most a request may carry; a start with more runs alone rather than losing files.
    static constexpr size_t kMaxRequestBytes = 1 << 20;
    static constexpr size_t kMaxPaths = 4096;

    CSingleInstance() = default;
    ~CSingleInstance() { Stop(); }
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Elects this start for key in folder (the private runtime folder), or hands paths (absolute) to the
    // primary, waiting up to waitMs for a primary to answer and for its receipt.
    TRole Start(const std::string& folder, const std::string& key, const std::vector<std::string>& paths,
                int waitMs = 10000);
    // Primary: answers requests from now on; sink gets each accepted one after its sender has its receipt.
    void Serve(TSink sink);
    // Stops answering, removes the socket and the lock file and lets the election go; a start after this
    // becomes primary.
    void Stop();

    // Why the last Start ran alone, for the log.
    const std::string& Reason() const { return mReason; }
    const std::string& SocketPath() const { return mSocketPath; }
    // The process that took the files of the last Start that handed over.
    int PrimaryPid() const { return mPrimaryPid; }

private:
    void ServeLoop();
    void Answer(int connection);

    std::string mSocketPath;
    std::string mLockPath;
    std::string mReason;
    int mPrimaryPid = 0;
    int mLockFd = -1;
    int mListenFd = -1;
    int mWakeFds[2] = {-1, -1};
    int mSocketSlot = -1; // slots of the socket and the lock in the signal end's table
    int mLockSlot = -1;
    TSink mSink;
    std::thread mServer;
};

} // namespace kv
