#include "platform/singleinstance/live_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Held around every look at a marker and every change of it: finding the file, making it and locking it
// are three steps, and a second process must never see the file between the making and the locking (it
// would take a starting process's marker for a dead one's). The lock sits on the folder itself, so no file
// of ours is needed for it; where the folder cannot be locked, the steps run unguarded.
class CFolderGuard
{
public:
    explicit CFolderGuard(const std::string& folder)
        : mFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (mFd >= 0)
            while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~CFolderGuard()
    {
        if (mFd >= 0) ::close(mFd);
    }
    CFolderGuard(const CFolderGuard&) = delete;
    CFolderGuard& operator=(const CFolderGuard&) = delete;

private:
    int mFd;
};

bool SameFile(int fd, const std::string& path)
{
    struct stat open
    {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The claims of this process, per folder: one open lock file whose byte at offset id is locked for each
// claimed id. One description serves every claim, so the claims of this process never conflict with each
// other in the kernel; the id set keeps them unique here.
struct TFolderClaims
{
    int fd = -1;
    std::set<uint32_t> ids;
};

std::mutex gClaimsMutex;
std::map<std::string, TFolderClaims> gClaims;

// One folder, one key, however the caller spells it.
std::string FolderKey(std::string folder)
{
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool LockByte(int fd, uint32_t id, short type, int& error)
{
    struct flock range
    {
    };
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(id);
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return true;
    error = errno;
    return false;
}

} // namespace

CLiveMarker::~CLiveMarker()
{
    Release(false);
}

CLiveMarker::TTake CLiveMarker::Take(const std::string& path, bool shared)
{
    Release(false);
    TTake take;
    CFolderGuard guard(FolderOf(path));
    struct stat st
    {
    };
    take.existed = ::lstat(path.c_str(), &st) == 0;
    // No links: a marker is a plain file of our own folder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return take;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: whatever was there was left by a process that is gone.
        if (shared) ::flock(fd, LOCK_SH | LOCK_NB);
    } else if (errno == EWOULDBLOCK) {
        take.liveHolder = true;
        // Under the guard the others hold it shared only (an exclusive hold is a marker of its own kind).
        if (!shared || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            return take;
        }
    }
    // Any other failure means the file system keeps no locks: the marker is held as a plain file.
    mFd = fd;
    mPath = path;
    take.held = true;
    return take;
}

void CLiveMarker::Release(bool remove)
{
    if (mFd < 0) return;
    if (remove) {
        CFolderGuard guard(FolderOf(mPath));
        // Exclusive only when no other live process stands behind the marker any more.
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0 && SameFile(mFd, mPath)) ::unlink(mPath.c_str());
    }
    ::close(mFd);
    mFd = -1;
    mPath.clear();
}

CLiveIdClaim::CLiveIdClaim(const std::string& folder, uint32_t id) : mFolder(FolderKey(folder)), mId(id)
{
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    TFolderClaims& claims = gClaims[mFolder];
    if (claims.ids.count(id)) return;
    if (claims.fd < 0)
        claims.fd =
            ::open((mFolder + "/" + kLockFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claims.fd >= 0) {
        int error = 0;
        if (LockByte(claims.fd, id, F_WRLCK, error)) {
            mLocked = true;
        } else if (error == EAGAIN || error == EACCES) {
            // Another live process owns the id.
            if (claims.ids.empty()) {
                ::close(claims.fd);
                gClaims.erase(mFolder);
            }
            return;
        }
    }
    claims.ids.insert(id);
    mHeld = true;
}

CLiveIdClaim::CLiveIdClaim(CLiveIdClaim&& other) noexcept
    : mFolder(std::move(other.mFolder)), mId(other.mId), mHeld(other.mHeld), mLocked(other.mLocked)
{
    other.mHeld = other.mLocked = false;
}

CLiveIdClaim& CLiveIdClaim::operator=(CLiveIdClaim&& other) noexcept
{
    if (this != &other) {
        Release();
        mFolder = std::move(other.mFolder);
        mId = other.mId;
        mHeld = other.mHeld;
        mLocked = other.mLocked;
        other.mHeld = other.mLocked = false;
    }
    return *this;
}

void CLiveIdClaim::Release()
{
    if (!mHeld) return;
    mHeld = false;
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    const auto found = gClaims.find(mFolder);
    if (found == gClaims.end()) return;
    TFolderClaims& claims = found->second;
    int error = 0;
    if (mLocked && claims.fd >= 0) LockByte(claims.fd, mId, F_UNLCK, error);
    mLocked = false;
    claims.ids.erase(mId);
    if (claims.ids.empty()) {
        if (claims.fd >= 0) ::close(claims.fd);
        gClaims.erase(found);
    }
}

std::string NPrivateRuntimeFolder(const std::string& name)
{
    const uid_t uid = ::geteuid();
    const auto Private = [uid](const std::string& folder) {
        struct stat st
        {
        };
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & 077) == 0;
    };
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && Private(runtime))
        folder = std::string(runtime) + "/" + name;
    else
        folder = "/tmp/" + name + "-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Made by someone else, a link, or open to others: not a place for our sockets.
    return Private(folder) ? folder : std::string();
}

} // namespace kv
