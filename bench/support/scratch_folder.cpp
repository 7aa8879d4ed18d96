#include "bench/support/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace vesk_bench {

namespace {

struct TScratchRegistry
{
    std::mutex lock;
    std::vector<std::string> folders;
    ~TScratchRegistry() { RemoveAll(); }
    void RemoveAll()
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& f : folders) {
            std::error_code ec;
            std::filesystem::remove_all(f, ec);
        }
        folders.clear();
    }
};

// Made on first use, so that it outlives every static set-up that asked it for a folder; it goes at the
// program's end (return from main or exit()), after them.
TScratchRegistry& Registry()
{
    static TScratchRegistry registry;
    return registry;
}

} // namespace

std::string NScratchFolder(const std::string& prefix, const std::string& base)
{
    std::string root = base;
    if (root.empty()) {
        std::error_code ec;
        root = std::filesystem::temp_directory_path(ec).string();
        if (ec || root.empty()) root = "/tmp";
    }
    std::string path = root + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(path.data())) return {};
    TScratchRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.folders.push_back(path);
    return path;
}

void NRemoveScratchFolders()
{
    Registry().RemoveAll();
}

} // namespace vesk_bench
