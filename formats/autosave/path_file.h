// The side file that lies beside a document's auto-save file: the path of the document the user knows, as
// UTF-8 text without terminator or byte-order mark. Crash recovery reads it back to name what it restores.
//
// Writes go to a temporary beside the side file that is forced to storage and renamed over it, so a failed
// write leaves the previous side file as it was.
#pragma once

#include <atomic>

#include "vesk/core/base.h"

namespace vesk {

class DovidPXVPathFile
{
public:
    // The text the side file holds; "Untitled" when the file cannot be opened or read.
    static nstring LoadPathFrom(const nstring& sideFilePath);
    // Replaces the side file with text. False when it cannot be written; the old side file then stays.
    static bool SavePathTo(const nstring& sideFilePath, const nstring& text);

    // Deletes the side file when the path is set and the file exists.
    void RemovePathFile();

    const nstring& Path() const { return path; }
    void SetPath(const nstring& sideFilePath) { path = sideFilePath; }

    // Tests only: the step of the safe save (CSafeSave::TStep) that SavePathTo makes fail; 0 for none.
    static std::atomic<int> failStepForTests;

private:
    nstring path;
};

// Records the document's path in its side file (empty for a document without a path yet): true when the
// side file was written.
bool WritePXVPathFile(const nstring& sideFilePath, const nstring& documentPath);

} // namespace vesk
