/*
 * Mirrors a fixed list of files and folders from one settings folder into another.
 * NCopySettingsSet walks the list and sends each item to a file copy, a folder copy or a removal;
 * every file copy ends in NCopyFileSafely. A failure is carried along in a result flag while the
 * remaining items still run. NWriteSettingsVersion writes its mark separately, through the same
 * kind of save file.
 */
#include "app/settings/settings_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/settings/user_data_names.h"
#include "engine/base/program_version.h"

namespace {

bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath resolves links and ".." but is empty for a missing path; without the first
    // test two missing folders would count as the same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool RemoveFileItem(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink is asked too. A path
    // that is already gone counts as success.
    if (!info.exists() && !info.isSymLink()) return true;
    // A real folder where a file belongs is left alone and reported as failure; a link to a folder
    // is removed as a link.
    if (info.isDir() && !info.isSymLink()) return false;
    return QFile::remove(path);
}

// The tree under source into target, file by file; an existing file of the same name is replaced.
bool CopyTree(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target)) return false;
    // In the loop the copy stands left of &&, so it still runs after an earlier entry has failed.
    bool ok = true;
    const QDir dir(source);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            ok = CopyTree(entry.filePath(), to) && ok;
        else if (entry.isFile())
            ok = NCopyFileSafely(entry.filePath(), to) && ok;
    }
    return ok;
}

bool CopyFolderItem(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    bool ok = true;
    if (from.isDir() && !from.isSymLink()) ok = CopyTree(source, target);
    // What the source does not hold goes from the destination's top level; its sub-folders stay.
    const QDir dir(target);
    // With no folder at the target there is nothing to prune, as when the source folder is missing
    // too.
    if (!QFileInfo(target).isDir()) return ok;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        if (!entry.isFile() || entry.isSymLink()) continue;
        const QFileInfo kept(source + QLatin1Char('/') + entry.fileName());
        // Keeps just the files CopyTree would have copied. If the source holds a.png and the
        // target a.png and b.png, b.png is removed; a hidden a.png in the source keeps nothing.
        if (kept.isFile() && !kept.isSymLink() && !kept.isHidden()) continue;
        ok = QFile::remove(entry.filePath()) && ok;
    }
    return ok;
}

} // namespace

bool NCopyFileSafely(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(target);
    // The temporary must not fall back to writing the target in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) return false; // the save file's destructor drops the temporary
        if (n == 0) break;
        if (out.write(buffer, n) != n) return false;
    }
    // Until commit succeeds the target keeps its old content; each earlier return leaves it so.
    return out.commit();
}

bool NCopySettingsSet(const QString& destination, const QString& source,
                      const std::function<void(const QString& item)>& afterItem)
{
    if (SameFolder(destination, source)) return true;
    bool ok = QDir().mkpath(destination);
    for (const VormelFile::TSettingsItem& item : VormelFile::SettingsSet()) {
        const QString from = source + item.name;
        const QString to = destination + item.name;
        if (item.folder) {
            ok = CopyFolderItem(from, to) && ok;
        } else if (QFileInfo(from).isFile()) {
            ok = NCopyFileSafely(from, to) && ok;
        } else {
            ok = RemoveFileItem(to) && ok;
        }
        // Called for failed items as well, so a caller counting calls reaches the full number of
        // items.
        if (afterItem) afterItem(item.name);
    }
    return ok;
}

bool NWriteSettingsVersion(const QString& folder)
{
    QSaveFile out(folder + QStringLiteral("_version.txt"));
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray version(vesk::kProgramVersion);
    // A short write returns before commit, so an existing mark stays whole.
    if (out.write(version) != version.size()) return false;
    return out.commit();
}
