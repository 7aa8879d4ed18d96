/*
 * Keeps five brush folder paths behind one mutex and finds the installed data folder. The public
 * setters and getters pass through Set and Get, which take the lock and hand strings over by copy.
 * The data folder is searched for on first use, near the executable and then in the system data
 * folders, and the answer is kept for the rest of the run.
 */
#include "engine/base/data_folder.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

// The values index the array in Folders(), so kFolderCount must stay last.
enum TFolder { kScript, kBitmap, kBitmapSecure, kTexture, kTextureSecure, kFolderCount };

// Function-local so that a setter called during another unit's static start-up finds them built.
std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}

nstring* Folders()
{
    static nstring folders[kFolderCount];
    return folders;
}

void Set(TFolder f, const nstring& path)
{
    nstring copy = path; // allocate outside the lock
    std::lock_guard<std::mutex> lock(FolderMutex());
    // After the swap, copy holds the old path; it was declared before the lock, so it is freed
    // after the mutex is released.
    Folders()[f].swap(copy);
}

nstring Get(TFolder f)
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    return Folders()[f];
}

} // namespace

void CDovidFolder::SetBrushScript(const nstring& path)
{
    Set(kScript, path);
}
nstring CDovidFolder::GetBrushScript()
{
    return Get(kScript);
}
void CDovidFolder::SetBrushBitmap(const nstring& path)
{
    Set(kBitmap, path);
}
nstring CDovidFolder::GetBrushBitmap()
{
    return Get(kBitmap);
}
void CDovidFolder::SetBrushBitmapSecure(const nstring& path)
{
    Set(kBitmapSecure, path);
}
nstring CDovidFolder::GetBrushBitmapSecure()
{
    return Get(kBitmapSecure);
}
void CDovidFolder::SetBrushTexture(const nstring& path)
{
    Set(kTexture, path);
}
nstring CDovidFolder::GetBrushTexture()
{
    return Get(kTexture);
}
void CDovidFolder::SetBrushTextureSecure(const nstring& path)
{
    Set(kTextureSecure, path);
}
nstring CDovidFolder::GetBrushTextureSecure()
{
    return Get(kTextureSecure);
}

std::string NProgramDataFolderFrom(const std::string& binaryFolder, const std::string& dataDirs)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code form of is_directory does not throw, so a folder that cannot be examined
    // counts as absent.
    const auto holds = [&](const fs::path& share) { return fs::is_directory(share / "kestvormel", error); };
    if (!binaryFolder.empty()) {
        fs::path dir = fs::path(binaryFolder).lexically_normal();
        // From /opt/app/bin the climb tries /opt/app/share, /opt/share and /share; reaching the
        // root ends it early.
        for (int up = 0; up < 3 && dir.has_parent_path() && dir != dir.root_path(); ++up) {
            dir = dir.parent_path();
            if (holds(dir / "share")) return (dir / "share" / "kestvormel").string() + "/";
        }
    }
    std::istringstream dirs(dataDirs.empty() ? std::string("/usr/local/share:/usr/share") : dataDirs);
    for (std::string dir; std::getline(dirs, dir, ':');)
        // Relative entries are not meant for this search.
        if (!dir.empty() && dir[0] == '/' && holds(dir)) return (fs::path(dir) / "kestvormel").string() + "/";
    return std::string();
}

nstring NProgramDataFolder()
{
    static const nstring folder = [] {
        char buffer[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the returned length; on
        // failure it is empty and just the data folders are searched.
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        const std::string binary = n > 0 ? std::string(buffer, size_t(n)) : std::string();
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        const std::string binaryFolder = std::filesystem::path(binary).parent_path().string();
        return utf8_to_nstring(NProgramDataFolderFrom(binaryFolder, dataDirs ? dataDirs : ""));
    }();
    return folder;
}

} // namespace vesk
