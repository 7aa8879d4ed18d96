/*
 * Keeps a document's auto-save file and the side file that names the document in step, by ordering
 * the calls on DovidPXVAutoSave and its PathFile. The setup and resume functions set the side
 * file's path before they attach, so that a later SaveQvzAs or CloseAutoSaveAsFinalize finds the
 * right file through the same object. AutoSaveFileNames supplies the two names from one stamp.
 */
#include "formats/autosave/auto_save_canvas.h"

#include <string>

#include "formats/autosave/path_file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

TAutoSaveFileNames AutoSaveFileNames(const nstring& folder, uint64_t creationStamp)
{
    // The stamp's low 32 bits, unsigned, as the canvas names its auto-save folder entries.
    const nstring stamp = to_nstring(std::to_string(uint32_t(creationStamp)));
    nstring base = folder;
    // An empty folder gets no separator, so the names stay relative.
    if (!base.empty() && base.back() != nchar('/')) base += nchar('/');
    // A stamp of 4294967301 leaves 5 in its low 32 bits, so folder "a" gives "a/5_auto_save.qvz".
    base += stamp;
    return {base + to_nstring("_auto_save.qvz"), base + to_nstring("_auto_save_path.txt")};
}

bool SetupAutoSaveFromEngine(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                             const nstring& pathFile, const nstring& autoSavePath, PXVSaveInfo* saveInfo)
{
    autoSave.PathFile().SetPath(pathFile);
    if (autoSave.SetupFromEngineAndAttach(engine, undo, autoSavePath, saveInfo)) return true;
    // A side file names an auto-save to recover: without one it would name nothing, and stay.
    autoSave.PathFile().RemovePathFile();
    return false;
}

bool SetupAutoSaveFromPXV(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                          const nstring& pathFile, const nstring& autoSavePath, const nstring& sourcePath,
                          CFontList* fontList, PXVOpenInfo* openInfo, TProgressCallback progress)
{
    autoSave.PathFile().SetPath(pathFile);
    // Nothing has been attached yet, so this return leaves only the path set in autoSave.
    if (!DovidPXVPathFile::SavePathTo(pathFile, sourcePath)) return false;
    if (autoSave.SetupFromPXVAndAttach(engine, undo, autoSavePath, sourcePath, fontList, openInfo, progress))
        return true;
    autoSave.PathFile().RemovePathFile();
    return false;
}

bool ResumeAutoSave(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo,
                    const nstring& pathFile, const nstring& autoSavePath, CFontList* fontList,
                    PXVOpenInfo* openInfo, TProgressCallback progress)
{
    autoSave.PathFile().SetPath(pathFile);
    return autoSave.ResumeAndAttach(engine, undo, autoSavePath, fontList, openInfo, progress);
}

void CloseAutoSaveAsFinalize(DovidPXVAutoSave& autoSave)
{
    autoSave.CloseStore();
    autoSave.PathFile().RemovePathFile();
}

bool SaveQvzAs(DovidPXVAutoSave& autoSave, CDovidEngine* engine, CDovidUndo* undo, const nstring& destPath)
{
    if (!autoSave.CopyAs(engine, undo, destPath)) return false;
    // Cleared before the side file is written, so the auto-save file is kept even when that write
    // fails.
    autoSave.SetDiscardOnClose(false);
    return WritePXVPathFile(autoSave.PathFile().Path(), destPath);
}

} // namespace vesk
