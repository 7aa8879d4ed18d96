#include "engine/base/data_folder.h"

#include <mutex>

namespace vesk {

namespace {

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

} // namespace vesk
