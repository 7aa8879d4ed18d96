// Scratch files of the fuzz targets whose readers work on files: every input is written out once, into
// memory-backed /dev/shm where there is one, since a disk-backed folder costs more than the reading itself.
#pragma once

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::fuzz {

// A path private to this process and target: <folder>/<target>_<pid>_<what>.
inline std::string ScratchPath(const char* target, const char* what)
{
    static const std::string folder = [] {
        struct stat st;
        if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
            return std::string("/dev/shm");
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp");
    }();
    return folder + "/" + target + "_" + std::to_string(::getpid()) + "_" + what;
}

} // namespace vesk::fuzz
