#include "formats/native/safe_save.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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
    target = path;
    const std::string utf8 = nstring_to_utf8(path);
    const size_t slash = utf8.find_last_of('/');
    const std::string name = slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
    // Hidden, unique and created with O_EXCL by mkstemp, so no link is followed and no other save meets it.
    std::string pattern = (slash == std::string::npos ? std::string() : utf8.substr(0, slash + 1)) + "." +
                          name.substr(0, 64) + ".saving-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    temp = utf8_to_nstring(pattern);
    return true;
}

bool CSafeSave::Commit(bool written)
{
    if (temp.empty()) return false;
    const std::string from = nstring_to_utf8(temp);
    const std::string to = nstring_to_utf8(target);
    bool ok = written && failAt != kStepWrite;
    ok = ok && failAt != kStepSync && SyncPath(from, O_RDONLY);
    ok = ok && failAt != kStepRename && ::rename(from.c_str(), to.c_str()) == 0;
    if (!ok) {
        Abort();
        return false;
    }
    temp.clear();
    SyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY);
    return true;
}

void CSafeSave::Abort()
{
    if (temp.empty()) return;
    ::unlink(nstring_to_utf8(temp).c_str());
    temp.clear();
}

} // namespace vesk
