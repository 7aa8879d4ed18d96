/*
 * Works out the paths of the data folder, creates its sub-folders and opens the startup log when
 * the last start left its marker behind. NInitDataFolder fixes the order: base folder, paths, log,
 * sub-folders, trailing slashes, engine. Each step needs what the ones before it set up, and all
 * of them share the one TDataFolderPaths object.
 */
#include "app/shell/data_folder.h"

#include <QDir>
#include <QFile>

#include "engine/base/data_folder.h"
#include "engine/base/dovid_log.h"
#include "vesk/core/file.h"

namespace {

vesk::nstring Native(const QString& path)
{
    return path.toStdWString();
}

} // namespace

// Names are joined by plain concatenation, so both bases must end with "/": "/data/" gives
// "/data/Config.ini", while "/data" would give "/dataConfig.ini". Folder paths come out without a
// trailing slash, and calling this again drops the slashes AppendSlashes added.
void TDataFolderPaths::SetPaths(const QString& base, const QString& oldBase)
{
    fileConfig = base + QStringLiteral("Config.ini");
    // The one path taken from oldBase; everything else lies under base.
    fileConfigOld = oldBase + QStringLiteral("Config.ini");
    fileBrushIni = base + QStringLiteral("Brush.ini");
    fileBrushGroup = base + QStringLiteral("BrushGroup.ini");
    fileEraserIni = base + QStringLiteral("Eraser.ini");
    fileEraserGroup = base + QStringLiteral("EraserGroup.ini");
    fileBrushSize = base + QStringLiteral("BrushSize.ini");
    fileBrushNew = base + QStringLiteral("BrushNew.xml");
    fileEraserNew = base + QStringLiteral("EraserNew.xml");
    fileBrushNewTmp = base + QStringLiteral("BrushNewTmp.xml");
    fileEraserNewTmp = base + QStringLiteral("EraserNewTmp.xml");
    fileInitialize = base + QStringLiteral("Initialize.ini");
    fileLanguage = base + QStringLiteral("Language.ini");
    fileColorHistory = base + QStringLiteral("ColorHistory.ini");
    fileNewHistory = base + QStringLiteral("NewHistory.ini");
    fileShortcut = base + QStringLiteral("Shortcut.ini");
    fileGrad = base + QStringLiteral("grad.xml");
    fileAbort = base + QStringLiteral("_Abort.dat");
    fileStartupLog = base + QStringLiteral("StartupLog.txt");

    folderBrushBitmap = base + QStringLiteral("brush_bitmap");
    folderBrushPath = base + QStringLiteral("brush_path");
    folderBrushScript = base + QStringLiteral("brush_script");
    folderBrushTexture = base + QStringLiteral("brush_texture");
    folderNewTemplate = base + QStringLiteral("new_template");
    folderTimelapse = base + QStringLiteral("timelapse");
    folderDebug = base + QStringLiteral("debug");
    folderRef = base + QStringLiteral("ref");
    folderBackupSettings = base + QStringLiteral("_backup_settings");
    folderFilterKaf = base + QStringLiteral("filter_kaf");
}

void TDataFolderPaths::MakeFolders() const
{
    // folderDebug is not in this list, although it gets its path and slash like the others. mkpath
    // also succeeds on a folder that exists, so this can run at every start.
    for (const QString* folder :
         {&folderBrushBitmap, &folderBrushPath, &folderBrushScript, &folderBrushTexture, &folderNewTemplate,
          &folderTimelapse, &folderRef, &folderBackupSettings, &folderFilterKaf})
        QDir().mkpath(*folder);
}

void TDataFolderPaths::AppendSlashes()
{
    for (QString* folder :
         {&folderBrushBitmap, &folderBrushPath, &folderBrushScript, &folderBrushTexture, &folderNewTemplate,
          &folderTimelapse, &folderDebug, &folderRef, &folderBackupSettings, &folderFilterKaf})
        if (!folder->endsWith(QLatin1Char('/'))) *folder += QLatin1Char('/');
}

// Hands over the folder strings as they stand at the call, so it belongs after AppendSlashes.
void TDataFolderPaths::TellEngine() const
{
    vesk::CDovidFolder::SetBrushBitmap(Native(folderBrushBitmap));
    vesk::CDovidFolder::SetBrushScript(Native(folderBrushScript));
    vesk::CDovidFolder::SetBrushTexture(Native(folderBrushTexture));
}

std::vector<const QString*> TDataFolderPaths::Files() const
{
    // These point at the members themselves: they are valid only as long as this object lives, and
    // they show later changes made by SetPaths.
    return {&fileConfig,       &fileConfigOld,  &fileBrushIni, &fileBrushGroup,   &fileEraserIni,
            &fileEraserGroup,  &fileBrushSize,  &fileBrushNew, &fileEraserNew,    &fileBrushNewTmp,
            &fileEraserNewTmp, &fileInitialize, &fileLanguage, &fileColorHistory, &fileNewHistory,
            &fileShortcut,     &fileGrad,       &fileAbort,    &fileStartupLog};
}

std::vector<const QString*> TDataFolderPaths::Folders() const
{
    // Includes folderDebug, which MakeFolders does not create.
    return {&folderBrushBitmap,    &folderBrushPath, &folderBrushScript, &folderBrushTexture,
            &folderNewTemplate,    &folderTimelapse, &folderDebug,       &folderRef,
            &folderBackupSettings, &folderFilterKaf};
}

// Takes the marker first, then logs. The result is true when an earlier start left the marker
// behind; only then is the startup log opened here and openDataFolder called. Needs SetPaths to
// have run, as it uses fileAbort and fileStartupLog.
bool NBeginStartupLog(const TDataFolderPaths& paths, const TStartupLogInfo& info,
                      const std::function<void()>& openDataFolder, kv::CLiveMarker* hold)
{
    kv::CLiveMarker local;
    // With hold the caller's object keeps the marker beyond this call; without it the marker
    // object ends with this function.
    kv::CLiveMarker& marker = hold ? *hold : local;
    // The marker is deleted by the delayed start; finding it, with no live start holding it, means the last
    // start never got that far.
    const kv::CLiveMarker::TTake take = marker.Take(paths.fileAbort.toStdString(), true);
    const bool abortFound = take.LeftBehind();
    // The test order matters: on a start that found no marker, Open is not called and an earlier
    // log file is not touched from here.
    if (abortFound && vesk::CDovidLog::Open(Native(paths.fileStartupLog))) {
        vesk::CDovidLog::Log("Startup Log: " + info.date.toStdString());
        vesk::CDovidLog::Log("");
        vesk::CDovidLog::Log("Version: " + info.version.toStdString());
        vesk::CDovidLog::Log("CPU Threads: " + std::to_string(info.threads));
        vesk::CDovidLog::Log("OS: " + std::to_string(64) + "bit");
        vesk::CDovidLog::Log("");
    }

    vesk::CDovidLog::Begin("HelpConfig");
    if (abortFound) {
        vesk::CDovidLog::Begin("HelpConfig Open");
        // An empty std::function throws when called, so the callback is optional only through this
        // test.
        if (openDataFolder) openDataFolder();
        vesk::CDovidLog::End();
    }
    vesk::CDovidLog::End();
    vesk::CDovidLog::Log("");

    // The marker was made (or joined) above, where making it and finding it are one step.
    vesk::CDovidLog::Begin("CreateAbort");
    // A marker that could not be held is logged and nothing more; the start goes on and the return
    // value does not change.
    if (!take.held) vesk::CDovidLog::Log("CreateAbort Failed");
    vesk::CDovidLog::End();
    vesk::CDovidLog::Log("");
    return abortFound;
}

// Brings paths from bare names to a form ready for use. beginLog is a callback that may be empty;
// it runs at the first moment when the paths it may need are set.
void NInitDataFolder(TDataFolderPaths& paths, const QString& base, const QString& oldBase,
                     const std::function<void()>& beginLog)
{
    // The folder may have gone since it was made; the marker and the log are written straight into it.
    QDir().mkpath(base);
    paths.SetPaths(base, oldBase);
    // Comes before MakeFolders, so that a log opened by the callback already covers the "Mkpath"
    // step.
    if (beginLog) beginLog();
    vesk::CDovidLog::Begin("Mkpath");
    paths.MakeFolders();
    vesk::CDovidLog::End();
    vesk::CDovidLog::Log("");
    // Has to precede TellEngine: with base "/data/" the engine then receives "/data/brush_bitmap/"
    // and not "/data/brush_bitmap".
    paths.AppendSlashes();
    paths.TellEngine();
}
