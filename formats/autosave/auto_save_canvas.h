// What a canvas does with its document's auto-save: attaching the document to an auto-save file (a new one,
// a copy of the QVZ document being opened, or the file an earlier run left), closing it when the document
// goes, and copying it out as a QVZ document. Each acts on the document's auto-save state, which keeps the
// path of the side file naming the document; the canvas controller forwards its members to these.
//
// Threads: the UI thread, as every auto-save operation.
#pragma once

#include <cstdint>

#include "formats/autosave/auto_save.h"
#include "vesk/core/base.h"
#include "vesk/core/progress.h"

namespace vesk {

class CDovidEngine;
class CDovidUndo;
class CFontList;
class PXVSaveInfo;
struct PXVOpenInfo;

// The two files of a document's auto-save in the auto-save folder, both named by the document's creation
// stamp written in decimal as an unsigned 32-bit number
// (its low 32 bits).
struct TAutoSaveFileNames
{
    nstring autoSavePath; // the page store: stamp + "_auto_save.qvz"
    nstring pathFile;     // the side file: stamp + "_auto_save_path.txt"
};
// A separator is put between folder and name when the folder does not end in one.
TAutoSaveFileNames AutoSaveFileNames(const nstring& folder, uint64_t creationStamp);

// A new document: the side file's path is kept, then the whole document goes into a new auto-save file. When
// that fails the side file goes too (the callers write it only for an attached auto-save).
bool SetupAutoSaveFromEngine(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                             const nstring& pathFile, const nstring& autoSavePath, PXVSaveInfo* saveInfo);

// Opening the QVZ document at sourcePath: the side file's path is kept and the side file is written with
// sourcePath first; false, with nothing attached, when it cannot be written. Then the document is opened
// through a copy that becomes the auto-save file. When that fails the side file is removed again (it would
// name an auto-save file that does not exist).
bool SetupAutoSaveFromPXV(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                          const nstring& pathFile, const nstring& autoSavePath, const nstring& sourcePath,
                          CFontList* fontList, PXVOpenInfo* openInfo, TProgressCallback progress = nullptr);

// Crash recovery: the side file's path is kept, then the auto-save file an earlier run left is reopened and
// saving goes on into it. Nothing is deleted when it fails.
bool ResumeAutoSave(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                    const nstring& pathFile, const nstring& autoSavePath, CFontList* fontList,
                    PXVOpenInfo* openInfo, TProgressCallback progress = nullptr);

// The document is going: the auto-save file is closed without a further commit (it keeps its last committed
// state for the backup folder or the bin) and the side file is removed. The state counts as detached.
void CloseAutoSaveAsFinalize(DovidPXVAutoSave& autoSave);

// Brings the auto-save file up to date and copies it to destPath. Once the copy is in place the file holds
// something worth keeping (discard on close cleared) and the side file names destPath; the result is
// whether the side file could be written. The exceptions of CopyAs pass on (an empty destPath among them).
bool SaveQvzAs(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo, const nstring& destPath);

} // namespace vesk
