// The one process-wide object on the Qt side: the application's names, the per-user data folder and its
// sub-folders, and the user choices that several windows read and write directly (transform interpolation
// and anchor, JPEG and WebP quality, title and display options). Created by the first AQ call, never
// destroyed.
//
// Threads: the UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "app/strings/web_host.h"

class QAction;
class QEvent;
class QMdiSubWindow;
class QMenu;
class QSettings;
class QWidget;

namespace vesk {

class CVormelHost;

// The product name: the Qt organisation and application name and the name of the data folder.
inline constexpr char kProductName[] = "Kestvormel";
// The Qt organisation domain: the product's web host, written once with the string tables.
inline constexpr const char* kOrganisationDomain = kv::strings::kProductWebHost;
// The user ICC profile folder below the data folder.
inline constexpr char kIccFolderName[] = "icc_profile";

class VormelQt
{
public:
    static constexpr int kMruCount = 8;

    VormelQt();
    VormelQt(const VormelQt&) = delete;
    VormelQt& operator=(const VormelQt&) = delete;

    // Sets the folder fields below base (the data folder, absolute, without a trailing separator) and makes
    // the folders: the constructor's set-up from the platform's data location. A test program that gives
    // each test a data folder of its own points the glue at it with this.
    void UseDataFolder(const QString& base);

    // The main window's side, set once at start-up; null until then (no canvases, no status bar).
    void SetHost(CVormelHost* h) { host = h; }
    CVormelHost* Host() const { return host; }

    // Names and folders; usable before the object exists.
    static void SetDomainAppName();
    // Sets the names with the given application name (which stays set) and returns the platform's first
    // per-user application-data location, without a trailing separator.
    static QString AppLocalPath(const QString& appName);
    static QString AppLocalPathV3(const QString& appName);
    static QString AppLocalFilePathV3(const QString& appName, const char* suffix);
    // The one-byte rounding-policy file, directly in the data folder.
    static QString RoundingPolicyPathV3(const QString& appName);

    // The names of the refresh flags set in mask, each followed by ", ", in rising bit order.
    static QString dovidUpdateString(int mask);

    // The open canvases: the canvas widgets of the document area in creation order; a canvas's number
    // among those that show its document (1 first, 1 without canvases); the first sub-window whose
    // document's file name is the path exactly (case-sensitive), null when there is none. Nothing is
    // activated.
    QList<QWidget*> getCanvasList() const;
    int refNumber(QWidget* canvas) const;
    QMdiSubWindow* checkAlreadyOpen(const QString& path) const;
    bool hasOpenChild() const;
    // Rebuilds the canvas window's title (set only when it changed) and the canvas's undo-memory text.
    void updateWindowTitle(QWidget* canvas);
    // Rebuilds statusText from the active canvas (empty without one), or sets it to the text; either marks
    // statusChanged when the text differs.
    void updateStatusTitle();
    void updateStatusTitle(const QString& text);
    // Shows a changed statusText in the status bar, not while a brush stroke of the active canvas runs.
    void applyStatusTitle();
    // The frame-rate text of a frame time in ms: empty for 0, "120+" up to 8 ms, else 1000 / ms.
    void setFpsMs(uint64_t ms);

    // Recent files and folders, newest first, at most kMruCount each, no two equal (case-sensitive).
    // AddMRU takes a file path after a successful open or save: the file and its folder move to the front.
    void AddMRU(QString path);
    void AddMRU_File(const QString& path);
    void AddMRU_Folder(const QString& path);
    // "mru/file<i>" and "mru/folder<i>"; reading appends what is stored, skipping missing indices.
    void SaveMRU(QSettings& settings) const;
    void ReadMRU(QSettings& settings);

    // Installed colour profiles: the display profile, then every ICC file of the profile folders into the
    // shared profile list. Run once at start-up.
    void InitColorProfiles();
    // Sets the display profile path from the display-profile folder; where there is none, or it holds no
    // profile, the path stays as it was.
    static void SetDisplayProfileMac();
    // The system's, the user's shared and the program's own profile folder, in this order.
    void EnumColorProfiles();
    // The files named *.icc or *.icm (any letter case) of the folder and its sub-folders.
    void EnumColorProfiles(const QString& folder);

    // The main window's key hook, called with every event it receives before its own handling: keeps the
    // library key table in step with the keyboard, clears it when the application's activation changes
    // and drops auto-repeated keys. swallow: the event counts as handled; refreshMenus: the main window
    // refreshes the enabled state of its menus. Both start false.
    void onMainWindowEvent(bool& refreshMenus, bool& swallow, QEvent* event);
    // Watches the application's key releases, so that a key let go while a dialog or another window had
    // the keyboard leaves the key table (and the status bar's key marks) too. Once per process; needs the
    // application object.
    void watchKeyReleases();
    // The text without its last access-key mark "(&X)" (exactly one character inside); anything else is
    // returned unchanged.
    static QString removeMenuShortcut(const QString& text);
    // removeMenuShortcut, then without the last "...": the name of an action.
    static QString r4s(const QString& text);
    // The mark taken out of a menu's title or an action's text, set back only when it changed.
    static void rMenu(QMenu* menu);
    static void rAction(QAction* action);

    // Transforms of the active canvas's active layer: kind 0 rotate-zoom, 1 mesh, 2 free. TransformMenu
    // ends a running transform (whatever the kind) or begins one of the kind when the canvas allows it.
    void TransformMenu(int kind);
    // Begins the transform and shows its panel; false without an active canvas.
    bool BeginTransform(int kind);
    // Commits a running transform: applied when it changed anything (true), else cancelled (false).
    bool ApplyTransform();
    void CancelTransform();

    QString dataFolder;     // absolute, ends in "/"
    QString settingsFolder; // the same text
    QString iccFolder;      // no trailing "/"
    QString autosaveFolder;
    QString autosaveBackupFolder;
    QString tmpFolder;
    QString debugFolder;
    QString fpsText;
    int transformFilter = 2;
    int meshFilter = 2;
    int transformAnchor = 0; // 0: the transform turns about the centre
    int jpegQuality = 95;
    int webpQuality = 90;
    bool closing = false;
    bool fullPath = false;
    bool useMonitorProfile = true;
    bool referenceSync = true;
    QString statusText;
    bool statusChanged = false;
    QStringList mruFiles;
    QAction* mruFileActions[kMruCount] = {};
    QStringList mruFolders;
    QAction* mruFolderActions[kMruCount] = {};

private:
    CVormelHost* host = nullptr;
};

// Null until the first AQ or GetVormelQt call.
extern VormelQt* gVormelQt;
// The process's object, made on the first call.
VormelQt* AQ();
VormelQt* GetVormelQt();

// Moves the file into the folder under its own name, replacing a file of that name there (the folder is
// made when missing); false when it could not be moved.
bool NMoveFileIntoFolder(const QString& path, const QString& folder);

} // namespace vesk
