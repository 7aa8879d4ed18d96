// A private folder of a test under /tmp, removed with what is in it when the test ends (also what a killed
// child left there). A forked child that exits never unwinds the test's frame, so it leaves the folder
// alone.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <sys/stat.h>

namespace kv::test {

struct CTempFolder
{
    CTempFolder()
    {
        char name[] = "/tmp/kv-single-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::string path;
};

// Whether anything (a file, a folder, a socket, a dangling link) is at path.
inline bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace kv::test
