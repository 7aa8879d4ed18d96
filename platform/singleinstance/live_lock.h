// Telling a file that a running process owns from one a dead process left behind. The presence of a file
// says nothing about whether its maker still runs; a lock says it exactly, because the kernel drops a
// process's locks when it ends, however it ends. Several processes of one user may share a data folder
// (two displays, or a start that could not hand its files to the running program), so every marker and
// every auto-save that one of them keeps is claimed by a lock it holds for as long as the file is its own.
//
// Threads: any; the claims of one process are kept in one guarded table. Nothing here depends on Qt.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// A marker file that shows that something is under way (a start, a recovery) and, when found after its
// process died, that it never finished. Shared holds let several live processes stand behind one marker:
// it stays until the last of them finishes.
class CLiveMarker
{
public:
    struct TTake
    {
        bool existed = false;    // the file was there before this take
        bool liveHolder = false; // another live process holds it: its work is under way, nothing was left
        bool held = false;       // this process holds it now
        // A marker left by a process that is gone (or one that cannot be opened to ask).
        bool LeftBehind() const { return existed && !liveHolder; }
    };

    CLiveMarker() = default;
    ~CLiveMarker();
    CLiveMarker(const CLiveMarker&) = delete;
    CLiveMarker& operator=(const CLiveMarker&) = delete;

    // Opens or makes the marker and holds it: shared (other processes may hold it beside this one) or
    // exclusive (not held when a live process holds it already). A marker held before is let go first.
    TTake Take(const std::string& path, bool shared);
    // Lets the marker go; with remove, deletes it unless another live process still holds it.
    void Release(bool remove);
    bool Held() const { return mFd >= 0; }

private:
    std::string mPath;
    int mFd = -1;
};

// The ownership of one auto-save id of a folder: while a claim is alive no other claim on the same folder
// and id succeeds, in this process or any other. Move-only; the claim ends with the object.
class CLiveIdClaim
{
public:
    CLiveIdClaim() = default;
    // Tries to claim; Held() tells whether it succeeded. Where the folder allows no lock (a read-only
    // folder), the claim is granted: presence of files is then all that is known.
    CLiveIdClaim(const std::string& folder, uint32_t id);
    ~CLiveIdClaim() { Release(); }
    CLiveIdClaim(CLiveIdClaim&& other) noexcept;
    CLiveIdClaim& operator=(CLiveIdClaim&& other) noexcept;
    CLiveIdClaim(const CLiveIdClaim&) = delete;
    CLiveIdClaim& operator=(const CLiveIdClaim&) = delete;

    bool Held() const { return mHeld; }
    uint32_t Id() const { return mId; }
    void Release();

    // The file of a folder whose byte ranges carry the claims: hidden, and it never matches an auto-save
    // pattern. It stays: removing a lock file while another process may be opening it would let two
    // processes lock two different files.
    static constexpr const char* kLockFileName = ".live_documents.lock";

private:
    std::string mFolder;
    uint32_t mId = 0;
    bool mHeld = false;
    bool mLocked = false; // a byte of the lock file is locked for it (false when the folder allows no lock)
};

// This user's private folder for sockets and locks, made when missing: "kestvormel" inside
// $XDG_RUNTIME_DIR when that is an absolute folder of this user that no one else may enter, otherwise
// "/tmp/kestvormel-<uid>". The folder is checked after it is made: a real folder (no link), owned by
// this user, mode 0700. Empty when no such folder can be had.
std::string NPrivateRuntimeFolder(const std::string& name = "kestvormel");

} // namespace kv
