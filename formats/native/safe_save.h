// A save that never destroys the previous file: the new content goes to a uniquely named temporary beside
// the target, created exclusively; Commit forces it to storage, renames it over the target and forces the
// folder. Any failure, and a save that is never committed, removes the temporary and leaves the target as
// it was.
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
    ~CSafeSave() { Abort(); }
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

    // The step that fails on purpose (tests only).
    TStep failAt = kStepNone;

private:
    nstring target;
    nstring temp;
};

} // namespace vesk
