/*
 * Builds the process's Qt-side object and the folders it works in. The first AQ call runs the
 * constructor, which sets the application names, puts engine defaults into the shared manager,
 * then asks Qt for the data location and passes it on to UseDataFolder. The names have to be set
 * before the location is queried, because Qt derives that path from them. The static path helpers
 * work without the object but change the process-wide names.
 */
#include "app/glue/vormel_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt_internal.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/brush/brush_info.h"
#include "formats/autosave/auto_save.h"
#include "vesk/core/string_convert.h"

namespace vesk {

VormelQt* gVormelQt = nullptr;

namespace {

struct TPlatformFolderEntry
{
    TPlatformFolder folder;
    bool standard; // the path is the location's writable folder followed by path
    // Read only when standard is true; in the fixed entries it just fills the field.
    QStandardPaths::StandardLocation location;
    const char* path;
};

// Every platform location used by the glue. The display has no profile folder here.
constexpr TPlatformFolderEntry kPlatformFolders[] = {
    {PlatformAppData, true, QStandardPaths::AppDataLocation, ""},
    {PlatformSystemProfiles, false, QStandardPaths::GenericDataLocation, "/usr/share/color/icc"},
    {PlatformUserProfiles, true, QStandardPaths::GenericDataLocation, "/icc"},
    {PlatformDisplayProfiles, false, QStandardPaths::GenericDataLocation, ""},
};

// The auto-save and scratch folders hold copies of the user's drawings: private to the user.
void MakePrivateFolder(const QString& path)
{
    PrepareAutoSaveFolder(utf8_to_nstring(QDir::cleanPath(path).toStdString()));
}

} // namespace

QString NPlatformFolder(TPlatformFolder folder)
{
    for (const TPlatformFolderEntry& e : kPlatformFolders) {
        if (e.folder != folder) continue;
        if (!e.standard) return QString::fromUtf8(e.path);
        const QString base = QStandardPaths::writableLocation(e.location);
        // Without this test an empty location would turn the user profile folder into /icc at the
        // file system root.
        if (base.isEmpty()) return QString();
        return base + QString::fromUtf8(e.path);
    }
    return QString();
}

VormelQt::VormelQt()
{
    SetDomainAppName();

    // Engine defaults of the Qt build: the brush outline shows its size, the views track dirty areas, and
    // the current brush is a unified brush.
    VormelManager* am = AM();
    am->System()->brushSizeShown = 1;
    CDovid::SetUpdateDirty(true);
    if (CBrushInfo* info = am->Control()->Brush().Info()) info->SetUnified();

    UseDataFolder(QDir(AppLocalPath(QString::fromUtf8(kProductName))).absolutePath());
}

void VormelQt::UseDataFolder(const QString& base)
{
    QDir().mkpath(base);
    dataFolder = base + "/";
    settingsFolder = base + "/";

    // Has no trailing slash, unlike its neighbours: base /a/b gives /a/b/icc_profile here but
    // /a/b/tmp/ for tmpFolder. Code that joins file names has to allow for both.
    iccFolder = dataFolder + QString::fromUtf8(kIccFolderName);
    QDir().mkpath(iccFolder);

    const QString tmp = dataFolder + "tmp";
    MakePrivateFolder(tmp);
    tmpFolder = tmp + "/";

    const QString debug = dataFolder + "debug";
    QDir().mkpath(debug);
    debugFolder = debug + "/";

    autosaveFolder = dataFolder + "autosave/";
    MakePrivateFolder(autosaveFolder);

    autosaveBackupFolder = dataFolder + "autosave_backup/";
    QDir().mkpath(autosaveBackupFolder);
}

void VormelQt::SetDomainAppName()
{
    QCoreApplication::setOrganizationName(QString::fromUtf8(kProductName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(kOrganisationDomain));
    QCoreApplication::setApplicationName(QString::fromUtf8(kProductName));
}

QString VormelQt::AppLocalPath(const QString& appName)
{
    // Renames the application for the whole process, even when the caller only wants a path, as
    // RoundingPolicyPathV3 does.
    QCoreApplication::setOrganizationName(QString::fromUtf8(kProductName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(kOrganisationDomain));
    QCoreApplication::setApplicationName(appName);
    return NPlatformFolder(PlatformAppData);
}

QString VormelQt::AppLocalPathV3(const QString& appName)
{
    return AppLocalPath(appName);
}

QString VormelQt::AppLocalFilePathV3(const QString& appName, const char* suffix)
{
    // Joined as plain text, so suffix has to bring its own leading slash.
    return AppLocalPath(appName) + QString::fromUtf8(suffix);
}

QString VormelQt::RoundingPolicyPathV3(const QString& appName)
{
    return AppLocalFilePathV3(appName, "/rounding_policy.dat");
}

QString VormelQt::dovidUpdateString(int mask)
{
    QString s;
// Tests for overlap, so a flag made of several bits is named as soon as one of them is set. Mask 0
// gives an empty string.
#define VESK_GLUE_FLAG_NAME(name, bit)                                                                       \
    if ((uint32_t(mask) & uint32_t(bit)) != 0) s += QStringLiteral(#name ", ");
    VESK_DOVID_UPDATE_FLAGS(VESK_GLUE_FLAG_NAME)
#undef VESK_GLUE_FLAG_NAME
    return s;
}

VormelQt* AQ()
{
    static std::once_flag once;
    // gVormelQt is assigned after the constructor returns, so code the constructor runs must not
    // call AQ: it would wait on the same once_flag.
    std::call_once(once, [] { gVormelQt = new VormelQt(); });
    return gVormelQt;
}

VormelQt* GetVormelQt()
{
    return AQ();
}

bool NMoveFileIntoFolder(const QString& path, const QString& folder)
{
    // QDir takes an empty name as the current directory, so that is refused first; mkpath also
    // succeeds for a folder that already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    if (QFileInfo::exists(target)) QFile::remove(target);
    return QFile::rename(path, target);
}

} // namespace vesk
