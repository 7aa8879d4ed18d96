// A save that never destroys the previous file: the new content goes to a uniquely named temporary beside
// the target, created exclusively; Commit forces it to storage, renames it over the target and forces the
// folder. Any failure, and a save that is never committed, removes the temporary and leaves the target as
// it was. The temporary keeps the mode of the file it replaces (a new file gets the umask's). A target that
// is a symbolic link stays one: the save replaces the file it names.
//
// Temporaries carry the id of the process that made them, so that what a killed save left can be told from
// what a running one is writing: NSweepTemporaries removes those whose process is gone.
#pragma once

#include "vesk/core/base.h"

namespace vesk {

class CSafeSave
{
public:
    // Steps a test can make fail, to check that every failure leaves the old file.
    enum TStep : int {
        kStepNone = 0,
        kStepWrite = 1, // the caller's write (reported through Commit's ok argument)
        kStepSync = 2,
        kStepRename = 3,
    };

    CSafeSave() = default;
    ~CSafeSave()
    {
        Abort();
        Settle();
    }
    CSafeSave(const CSafeSave&) = delete;
    CSafeSave& operator=(const CSafeSave&) = delete;

    // Creates the empty temporary beside target. False when the folder refuses it.
    bool Begin(const nstring& target);
    // The temporary, for the caller's writer to open by path and fill.
    const nstring& Temp() const { return temp; }
    // written: whether the caller's write and close succeeded. True when the target now holds the new
    // content; false, with the temporary gone and the target untouched, otherwise.
    bool Commit(bool written);
    void Abort();

    // Commit in two halves, for saves of several files that must all land or none: Sync forces the
    // temporary to storage (false, with the temporary gone, when written is false or the sync fails);
    // Rename then puts it over the target. With keepOld the old target stays reachable until Settle, so
    // that Undo can put it back when a later file of the same save fails.
    bool Sync(bool written);
    bool Rename(bool keepOld = false);
    // After Rename with keepOld: Undo restores the old target (or removes the new one when there was
    // none); Settle forgets the old one for good. The destructor settles.
    bool Undo();
    void Settle();

    // The step that fails on purpose (tests only).
    TStep failAt = kStepNone;

private:
    nstring target;
    nstring temp;
    // Set by Rename with keepOld: a second name of the replaced target, and whether there was one.
    nstring old;
    bool renamed = false;
    bool hadOld = false;
};

// Removes from folder the temporaries of saves and opens (of this library's naming: safe-save temporaries,
// the single-file document's pair, copies, the video writer's) whose process no longer runs; never one of
// this process or of a live one, never a link or another user's file. Returns how many went.
int NSweepTemporaries(const nstring& folder);
// The sweep of the private temporary folder, for the start-up list.
void NSweepStartupTemporaries();

} // namespace vesk
