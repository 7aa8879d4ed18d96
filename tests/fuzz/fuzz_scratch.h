// Scratch files of the fuzz targets whose readers work on files: every input is written out once, into
// memory-backed /dev/shm where there is one, since a disk-backed folder costs more than the reading itself.
// What a process named there is removed when it exits, so that runs do not fill the shared memory folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::fuzz {

// The scratch paths this process named; whatever is at them is removed at its exit.
inline std::set<std::string>& ScratchPaths()
{
    static std::set<std::string>* paths = [] {
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& p : ScratchPaths())
                std::filesystem::remove_all(p, ignored);
        });
        return new std::set<std::string>;
    }();
    return *paths;
}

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
    std::string path = folder + "/" + target + "_" + std::to_string(::getpid()) + "_" + what;
    ScratchPaths().insert(path);
    return path;
}

// Writes the bytes as the whole file; false when the file cannot be made.
inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

} // namespace vesk::fuzz
