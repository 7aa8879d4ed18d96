// A fresh folder of the test's own under the system's temporary folder (or under the given one), removed
// with all it holds when the test ends, failed or not.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vesk_test {

class TTempDir
{
public:
    explicit TTempDir(const std::string& prefix,
                      const std::filesystem::path& in = std::filesystem::temp_directory_path())
    {
        std::string t = (in / (prefix + "_XXXXXX")).string();
        path_ = ::mkdtemp(t.data());
    }
    ~TTempDir() { std::filesystem::remove_all(path_); }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // Names in the folder, to see that no temporary was left behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

} // namespace vesk_test
