// The full paths of every per-user file and folder the main window uses, made once at start-up from the
// data folder (which ends with "/") and kept for the whole run, so that no other code composes them. Also
// the start of the start-up log: the abort marker left by a start that never reached its delayed start
// turns the log on for this start, and every start leaves a fresh marker.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <vector>

#include "platform/singleinstance/live_lock.h"

struct TDataFolderPaths
{
    QString fileConfig;
    QString fileConfigOld; // "Config.ini" of the older-settings folder
    QString fileBrushIni;
    QString fileBrushGroup;
    QString fileEraserIni;
    QString fileEraserGroup;
    QString fileBrushSize;
    QString fileBrushNew;
    QString fileEraserNew;
    QString fileBrushNewTmp;
    QString fileEraserNewTmp;
    QString fileInitialize;
    QString fileLanguage;
    QString fileColorHistory;
    QString fileNewHistory;
    QString fileShortcut;
    QString fileGrad;
    QString fileAbort;
    QString fileStartupLog;

    // Each ends with "/" once Init has run.
    QString folderBrushBitmap;
    QString folderBrushPath;
    QString folderBrushScript;
    QString folderBrushTexture;
    QString folderNewTemplate;
    QString folderTimelapse;
    QString folderDebug; // made by the Qt glue, not here
    QString folderRef;
    QString folderBackupSettings;
    QString folderFilterKaf;

    // The files, then the folders (without their "/" yet), in their fixed order.
    void SetPaths(const QString& base, const QString& oldBase);
    // The nine folders this start makes, with their missing parents: all but the debug folder. A folder
    // that cannot be made is not reported; whoever writes into it reports its own failure.
    void MakeFolders() const;
    void AppendSlashes();
    // The engine loads brush tips, scripts and textures from these.
    void TellEngine() const;

    std::vector<const QString*> Files() const;
    std::vector<const QString*> Folders() const;
};

// What the first lines of the start-up log need to know.
struct TStartupLogInfo
{
    QString version;
    int threads = 0;
    QString date; // "Startup Log: " + this
};

// The abort-marker check and the start-up log header: when the marker of a failed start is there, opens
// the start-up log, writes its header and, in phase "HelpConfig", runs openDataFolder; then, in phase
// "CreateAbort", leaves a fresh marker ("CreateAbort Failed" when it cannot). True when the marker was found.
// The marker is held by a lock while a start runs (hold keeps it until the delayed start lets it go; without
// hold it is let go at once): one that a live start holds (another instance starting on the same folder)
// is that start's, not a failed one, and is shared by this start.
// A start's hold on the start marker. A start that an exception cuts short is refused by the program's
// entry point, which says why it ended: it leaves no marker for the next start to take for a crash. The
// marker goes when the exception tears the window down, or at Release(true) for a window left standing.
class CStartMarker
{
public:
    CStartMarker() = default;
    ~CStartMarker() { mLive.Release(std::uncaught_exceptions() > 0); }
    CStartMarker(const CStartMarker&) = delete;
    CStartMarker& operator=(const CStartMarker&) = delete;

    kv::CLiveMarker* Live() { return &mLive; }
    void Release(bool remove) { mLive.Release(remove); }

private:
    kv::CLiveMarker mLive;
};

bool NBeginStartupLog(const TDataFolderPaths& paths, const TStartupLogInfo& info,
                      const std::function<void()>& openDataFolder, kv::CLiveMarker* hold = nullptr);

// The whole data-folder step of the start-up: the paths, then beginLog (the start of the start-up log, which
// needs the paths and must precede everything the log records), phase "Mkpath", the trailing "/" and the
// engine's folders.
void NInitDataFolder(TDataFolderPaths& paths, const QString& base, const QString& oldBase,
                     const std::function<void()>& beginLog);
