#include "formats/native/safe_save.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// The umask of the process without changing it (umask() sets as it reads, which races with other threads
// creating files); the common 022 when the kernel does not tell.
mode_t CurrentUmask()
{
    FILE* f = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (f == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = mode_t(value & 0777);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

// Gives the temporary the mode (and, where permitted, the owner) of the file it replaces, or the mode a
// new file gets under the umask: mkstemp makes it 0600 whatever the target was.
void TakeTargetMode(const std::string& temp, const std::string& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)::chown(temp.c_str(), st.st_uid, st.st_gid);
        (void)::chmod(temp.c_str(), st.st_mode & 07777);
        return;
    }
    (void)::chmod(temp.c_str(), 0666 & ~CurrentUmask());
}

// The process id written into a temporary's name after prefix, followed by end; 0 when there is none.
pid_t PidAfter(const std::string& name, size_t at, char end)
{
    pid_t pid = 0;
    size_t i = at;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i - at < 10; ++i)
        pid = pid * 10 + (name[i] - '0');
    return i > at && i < name.size() && name[i] == end ? pid : 0;
}

// The owner of a temporary named by this library: ".<name>.saving-<pid>-..." and the video writer's
// ".kv_mp4_<pid>_..." beside a target, and "<prefix><pid>_..." in the private temporary folder; 0 for any
// other name.
pid_t TemporaryOwner(const std::string& name)
{
    static const char* const prefixes[] = {"_qvidesk_qvi_tmp_", "_qvidesk_qvibin_tmp_", "_libvesk_copy_tmp_",
                                           "kv_mp4_"};
    // The hidden safe-save temporary of one of these is also theirs (and older ones carry no id of their
    // own after ".saving-").
    const size_t at = name.size() > 1 && name[0] == '.' ? 1 : 0;
    for (const char* prefix : prefixes)
        if (name.compare(at, std::strlen(prefix), prefix) == 0)
            return PidAfter(name, at + std::strlen(prefix), '_');
    if (at == 0) return 0;
    const size_t saving = name.rfind(".saving-");
    return saving == std::string::npos ? 0 : PidAfter(name, saving + 8, '-');
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a symbolic link names, followed link by link (a link to a file not yet there names the file to
// make). A save goes into that file: renaming the new content over the link itself would leave the file
// the user opened as it was and turn the link into a copy, and the temporary must sit beside the file it
// replaces, on its file system. False for a loop or a chain too long to follow.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || size_t(n) >= to.size()) return false;
        to.resize(size_t(n));
        path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
    }
    return false;
}

bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

bool CSafeSave::Begin(const nstring& path)
{
    Abort();
    std::string utf8 = nstring_to_utf8(path);
    if (!FollowLinks(utf8)) return false;
    target = utf8_to_nstring(utf8);
    const size_t slash = utf8.find_last_of('/');
    const std::string name = slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : utf8.substr(0, slash + 1);
    // What saves killed before left in this folder goes first, and so does what they left in the private
    // temporary folder, where a single-file save keeps its entries until they are joined: a program that
    // runs for days never starts up again to sweep it.
    NSweepTemporaries(utf8_to_nstring(folder.empty() ? std::string(".") : folder));
    const nstring privateFolder = NTempPath();
    if (nstring_to_utf8(privateFolder) != folder) NSweepTemporaries(privateFolder);
    // Hidden, unique and created with O_EXCL by mkstemp, so no link is followed and no other save meets it.
    // The process id tells a later sweep whose it is.
    std::string pattern =
        folder + "." + name.substr(0, 64) + ".saving-" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    temp = utf8_to_nstring(pattern);
    return true;
}

bool CSafeSave::Commit(bool written)
{
    if (!Sync(written) || !Rename()) return false;
    Settle();
    return true;
}

bool CSafeSave::Sync(bool written)
{
    if (temp.empty()) return false;
    bool ok = written && failAt != kStepWrite;
    ok = ok && failAt != kStepSync && SyncPath(nstring_to_utf8(temp), O_RDONLY);
    if (!ok) Abort();
    return ok;
}

bool CSafeSave::Rename(bool keepOld)
{
    if (temp.empty()) return false;
    const std::string from = nstring_to_utf8(temp);
    const std::string to = nstring_to_utf8(target);
    Settle();
    if (keepOld && ::access(to.c_str(), F_OK) == 0) {
        // A second hard link keeps the old content alive past the rename; its name is made unique the
        // same way as the temporary's.
        std::string pattern = from + ".old-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            Abort();
            return false;
        }
        ::close(fd);
        ::unlink(pattern.c_str());
        if (::link(to.c_str(), pattern.c_str()) != 0) {
            Abort();
            return false;
        }
        old = utf8_to_nstring(pattern);
        hadOld = true;
    }
    TakeTargetMode(from, to);
    if (failAt == kStepRename || ::rename(from.c_str(), to.c_str()) != 0) {
        Abort();
        Settle();
        return false;
    }
    temp.clear();
    renamed = keepOld;
    SyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY);
    return true;
}

bool CSafeSave::Undo()
{
    if (!renamed) return false;
    const std::string to = nstring_to_utf8(target);
    bool ok = true;
    if (hadOld)
        ok = ::rename(nstring_to_utf8(old).c_str(), to.c_str()) == 0;
    else
        ok = ::unlink(to.c_str()) == 0;
    if (ok) {
        old.clear();
        hadOld = renamed = false;
        SyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY);
    }
    return ok;
}

void CSafeSave::Settle()
{
    if (!old.empty()) ::unlink(nstring_to_utf8(old).c_str());
    old.clear();
    hadOld = renamed = false;
}

void CSafeSave::Abort()
{
    if (temp.empty()) return;
    ::unlink(nstring_to_utf8(temp).c_str());
    temp.clear();
}

int NSweepTemporaries(const nstring& folder)
{
    const std::string path = nstring_to_utf8(folder);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return 0;
    const int fd = ::dirfd(dir);
    const pid_t self = ::getpid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name);
        // Only a process that is gone: a live one (ours above all) may be writing it right now, and a
        // process of another user answers EPERM, which counts as alive.
        if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void NSweepStartupTemporaries()
{
    NSweepTemporaries(NTempPath());
}

} // namespace vesk
