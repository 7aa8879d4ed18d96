// The driver of the documents' incremental auto-save: from the main window's ants tick it gives the active
// document about 100 ms of writing while the user pauses and shows the progress in the status bar; at
// start-up it reopens the documents a crashed run left in the auto-save folder, moves auto-save files that
// belong to no document into the backup folder and keeps that folder to a bounded number of files.
//
// The decisions (which slices to run, which left-over files to reopen, which backups to delete) are free
// functions over an injectable clock, key state and folder; QtAutoSave applies them to the real canvas.
//
// Threads: the UI thread only.
#pragma once

#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/singleinstance/live_lock.h"

class WidgetCanvas;

// What one tick's run of slices did.
struct TAutoSaveRun
{
    bool worked = false;    // layers were written or the pass was committed
    bool completed = false; // the pass was committed
    bool failed = false;    // a slice threw; the document's auto-save has disabled itself
    std::string error;      // the text of that exception
};

// Calls process (a slice, giving DovidPXVAutoSave::TSlice) until the tick's budget is spent: a pass start
// is followed at once and costs nothing; layer slices go on while their total is at most 99 ms; a commit,
// "nothing to do" or a runtime error ends the run. clock gives milliseconds.
TAutoSaveRun NRunAutoSaveSlices(const std::function<int()>& process, const std::function<uint64_t()>& clock);

// The reasons a tick leaves the document alone, tested in this order; keyDown asks whether a Qt key is held.
struct TAutoSavePause
{
    bool buttonHeld = false;
    std::function<bool(uint64_t key)> keyDown;
    bool transforming = false;
    bool filterPreview = false;
    bool engineWorking = false;
};
bool NAutoSaveMustWait(const TAutoSavePause& pause);

// The status-bar text after a run: progress while a pass goes on, the pass's size once it is committed.
QString NAutoSaveStatus(bool completed, int64_t passWriteMs, int64_t sincePassStartMs, uint64_t passBytes);

// A stream-statistics debug line ("label(n) id, id, "); empty for no ids.
QString NAutoSaveStreamLine(const QString& label, const std::vector<int64_t>& ids);

// The document id a file name of the auto-save folder begins with (the name without suffix); false when it
// is no number, 0, or outside 32 bits. Ids are 32-bit stamps; a negative one is the same stamp wrapped.
bool NAutoSaveIdFromName(const QString& base, uint32_t& id);

// Reopens one left-over document (document path, auto-save file, path file, id); true when it is open. The
// claim on the id is the resumer's to keep for the reopened document; left alone, it ends with the entry.
using TAutoSaveResumer =
    std::function<bool(const std::wstring& documentPath, const std::wstring& qvzPath,
                       const std::wstring& pathFile, uint32_t id, kv::CLiveIdClaim& claim)>;

// The result of a recovery pass.
struct TAutoSaveResume
{
    bool previousFailed = false; // the marker of an unfinished recovery was found: nothing was reopened
    int reopened = 0;
};

// Recovery over the auto-save folder: every path file that names a usable auto-save file is handed to
// resume; the path files of the others are deleted (their auto-save files stay for the next sweep). A
// marker file guards the pass, so a crash while reopening leads the next start to skip recovery; a
// recovery under way in another live process is left to it. Entries whose auto-save file inUse names (an
// open document writes it) and entries whose id a live process claims (another running instance's
// documents) are left alone.
TAutoSaveResume NResumeAutoSaves(const QDir& folder, const TAutoSaveResumer& resume,
                                 const std::function<bool(const QString& qvzPath)>& inUse = {});

// The id of the document whose tab was active, kept in the auto-save folder so that recovery makes it the
// active one again; 0 when none is kept or the record is not an id.
bool NWriteActiveDocumentId(const QDir& folder, uint32_t id);
uint32_t NReadActiveDocumentId(const QDir& folder);

class QtAutoSave
{
public:
    // The number of auto-save files the backup folder keeps; -1 keeps all.
    static constexpr int BACKUP_MAX = 30;

    QtAutoSave() = default;

    // The tick: one step for the active canvas unless the user is busy with it.
    void autoSave();
    // One step for the document of canvas.
    void autoSave(WidgetCanvas* canvas);

    // Start-up: reopens the documents left in the auto-save folder and tells the user.
    void resumeAutoSaveCanvas(const QDir& autoSaveFolder);
    // Start-up: auto-save files without a path file go to the backup folder, which is then pruned; those of
    // ids a live process claims stay.
    void sweepNonLinkAutosave(const QDir& autoSaveFolder, const QDir& backupFolder);

    // Moves the file into the backup folder under its name, replacing a file there.
    static void moveToBackupDir(const std::wstring& path, const QDir& backupFolder);
    // Deletes the oldest auto-save files of the backup folder beyond BACKUP_MAX (names that are no stamp
    // count as oldest).
    static void removeOldQvzTillLimit(const QDir& backupFolder, int limit = BACKUP_MAX);

    void setStreamStatistics(bool on) { mStreamStats = on; }
    bool streamStatistics() const { return mStreamStats; }

    // The opener of a left-over document, installed by the main window's start-up: it makes the canvas and
    // shows it as the active document window, or gives null.
    using TCanvasResumer = WidgetCanvas* (*)(const std::wstring& documentPath, const std::wstring& qvzPath,
                                             const std::wstring& pathFile);
    static void setCanvasResumer(TCanvasResumer resumer);

private:
    // Keeps the active document's id for recovery when it differs from the one kept last.
    void noteActive(WidgetCanvas* canvas);

    bool mStreamStats = false;
    uint32_t mActiveNoted = 0;
};
