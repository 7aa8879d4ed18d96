#include "platform/singleinstance/single_instance.h"

#include "platform/singleinstance/signal_end.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

namespace {

// A request: this word, then every path followed by a zero byte; the sender then closes its side. The
// receipt is the two bytes "OK".
constexpr char kMagic[] = "KVOPEN1";
constexpr size_t kMagicSize = sizeof(kMagic); // with its zero byte
constexpr char kReceipt[] = "OK";
// How long the primary waits for the whole of one request.
constexpr int kRequestMs = 5000;

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left > 0 ? int(left) : 0;
}

std::string Sanitised(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        out += plain ? c : '_';
    }
    if (out.size() > 64) {
        // Long names keep their start and a digest of the whole, so that two long names stay apart.
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 40) + "-" + digest;
    }
    return out;
}

// The process on the other end of fd when it runs as this user; 0 when it does not or cannot be told.
pid_t PeerOfThisUser(int fd)
{
    struct ucred peer
    {
    };
    socklen_t size = sizeof peer;
    const bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
                      peer.uid == ::geteuid();
    return ours && peer.pid > 0 ? peer.pid : 0;
}

bool PeerIsThisUser(int fd)
{
    return PeerOfThisUser(fd) != 0;
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads until the other side closes, the limit is passed (false) or the deadline comes (false).
bool ReadAll(int fd, std::string& bytes, size_t limit, TClock::time_point deadline)
{
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (bytes.size() + size_t(n) > limit) return false;
        bytes.append(buffer, size_t(n));
    }
}

// Whether fd is the file at path now, not one removed or replaced since it was opened.
bool IsFileAt(int fd, const std::string& path)
{
    struct stat opened, there;
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &there) == 0 && opened.st_dev == there.st_dev &&
           opened.st_ino == there.st_ino;
}

bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

enum class THandOver { Done, NotListening, Refused };

THandOver HandOver(const std::string& socketPath, const std::string& request, TClock::time_point deadline,
                   std::string& reason, pid_t& primary)
{
    sockaddr_un address;
    if (!SocketAddress(socketPath, address)) return THandOver::Refused;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return THandOver::NotListening;
    THandOver result = THandOver::NotListening;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        primary = PeerOfThisUser(fd);
        if (primary == 0) {
            reason = "the program answering on " + socketPath + " runs as another user";
            result = THandOver::Refused;
        } else if (SendAll(fd, request) && ::shutdown(fd, SHUT_WR) == 0) {
            std::string receipt;
            if (ReadAll(fd, receipt, 16, deadline) && receipt == kReceipt) result = THandOver::Done;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::string NDisplayKey(const std::string& platform, const std::string& x11Display,
                        const std::string& waylandDisplay)
{
    if (platform == "xcb") {
        const size_t colon = x11Display.rfind(':');
        if (colon == std::string::npos) return {};
        const std::string host = x11Display.substr(0, colon);
        std::string number = x11Display.substr(colon + 1);
        number = number.substr(0, number.find('.'));
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
        if (host.empty() || host == "unix") return "x11-" + number;
        return "x11-" + Sanitised(host) + "-" + number;
    }
    if (platform.rfind("wayland", 0) == 0) {
        const std::string name = waylandDisplay.empty() ? std::string("wayland-0") : waylandDisplay;
        return name.rfind("wayland-", 0) == 0 ? Sanitised(name) : "wayland-" + Sanitised(name);
    }
    return {};
}

CSingleInstance::TRole CSingleInstance::Start(const std::string& folder, const std::string& key,
                                              const std::vector<std::string>& paths, int waitMs)
{
    Stop();
    mReason.clear();
    mPrimaryPid = 0;
    if (folder.empty() || key.empty()) {
        mReason = folder.empty() ? "no private runtime folder" : "no shared display";
        return TRole::Alone;
    }
    std::string request(kMagic, kMagicSize);
    for (const std::string& path : paths)
        request += path + '\0';
    if (paths.size() > kMaxPaths || request.size() > kMaxRequestBytes) {
        mReason = "too many files to hand over";
        return TRole::Alone;
    }
    mSocketPath = folder + "/" + key + ".socket";
    sockaddr_un address;
    if (!SocketAddress(mSocketPath, address)) {
        mReason = "the socket path is too long: " + mSocketPath;
        return TRole::Alone;
    }
    const std::string lockPath = folder + "/" + key + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        mReason = "cannot open the lock in " + folder + ": " + std::strerror(errno);
        return TRole::Alone;
    }
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            if (!IsFileAt(lockFd, lockPath)) {
                // A primary that ended removed the file this start had opened: the election is on the file
                // there now.
                ::close(lockFd);
                lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (lockFd < 0) {
                    mReason = "cannot open the lock in " + folder + ": " + std::strerror(errno);
                    return TRole::Alone;
                }
                continue;
            }
            // Elected: a socket left there is a dead primary's, since the lock was free.
            ::unlink(mSocketPath.c_str());
            const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (listenFd >= 0 &&
                ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listenFd, 16) == 0) {
                mLockFd = lockFd;
                mLockPath = lockPath;
                mListenFd = listenFd;
                // A program ended by a signal takes them with it too; the socket goes before the lock.
                mSocketSlot = NOwnUntilSignalEnd(mSocketPath, TOwnedKind::File);
                mLockSlot = NOwnUntilSignalEnd(mLockPath, TOwnedKind::HeldLock, mLockFd);
                return TRole::Primary;
            }
            mReason = std::string("cannot listen on ") + mSocketPath + ": " + std::strerror(errno);
            if (listenFd >= 0) ::close(listenFd);
            ::close(lockFd);
            return TRole::Alone;
        }
        // The primary runs; between its election and its listening the socket may not answer yet.
        const THandOver result = HandOver(mSocketPath, request, deadline, mReason, mPrimaryPid);
        if (result != THandOver::NotListening || MsLeft(deadline) == 0) {
            ::close(lockFd);
            if (result == THandOver::Done) return TRole::HandedOver;
            if (mReason.empty()) mReason = "the running program did not answer";
            return TRole::Alone;
        }
        ::usleep(20000);
    }
}

void CSingleInstance::Serve(TSink sink)
{
    if (mListenFd < 0 || mServer.joinable()) return;
    if (::pipe2(mWakeFds, O_CLOEXEC) != 0) return;
    mSink = std::move(sink);
    mServer = std::thread([this] { ServeLoop(); });
}

void CSingleInstance::ServeLoop()
{
    for (;;) {
        pollfd p[2] = {{mListenFd, POLLIN, 0}, {mWakeFds[0], POLLIN, 0}};
        const int ready = ::poll(p, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p[1].revents & (POLLIN | POLLHUP))) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int connection = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) Answer(connection);
    }
}

void CSingleInstance::Answer(int connection)
{
    // The folder is ours alone; the peer check holds even where a socket was reached some other way.
    std::string bytes;
    const bool whole =
        PeerIsThisUser(connection) &&
        ReadAll(connection, bytes, kMaxRequestBytes, TClock::now() + std::chrono::milliseconds(kRequestMs));
    std::vector<std::string> paths;
    bool valid = whole && bytes.size() >= kMagicSize &&
                 bytes.compare(0, kMagicSize, kMagic, kMagicSize) == 0 && bytes.back() == '\0';
    for (size_t at = kMagicSize; valid && at < bytes.size();) {
        const size_t end = bytes.find('\0', at);
        if (end == at || paths.size() == kMaxPaths)
            valid = false;
        else
            paths.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (valid) valid = SendAll(connection, kReceipt);
    ::close(connection);
    if (valid && mSink) mSink(paths);
}

void CSingleInstance::Stop()
{
    if (mServer.joinable()) {
        const char wake = 1;
        while (::write(mWakeFds[1], &wake, 1) < 0 && errno == EINTR) {
        }
        mServer.join();
    }
    for (int& fd : mWakeFds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    // Out of the signal's table before they go: a later primary's files of the same names are not ours.
    NDisown(mSocketSlot);
    NDisown(mLockSlot);
    mSocketSlot = mLockSlot = -1;
    if (mListenFd >= 0) {
        // The socket goes while the lock is still held: the next primary finds the place clear.
        ::close(mListenFd);
        mListenFd = -1;
        ::unlink(mSocketPath.c_str());
    }
    if (mLockFd >= 0) {
        // The lock file goes while it is still held, and only when it is the one held: a start that opened
        // it before finds, once it holds it, that it is no longer there, and elects itself on a new one.
        if (IsFileAt(mLockFd, mLockPath)) ::unlink(mLockPath.c_str());
        ::close(mLockFd);
        mLockFd = -1;
    }
}

} // namespace kv
