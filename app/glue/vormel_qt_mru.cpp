/*
 * Keeps two lists of recent paths, files and their folders, newest first, and stores them in
 * settings under numbered keys. Adding a path updates both lists; saving writes from index 0 up
 * and reading appends in the same order, so the order survives a restart.
 */
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/glue/vormel_qt.h"

namespace vesk {

namespace {

void AddFront(QStringList& list, const QString& value)
{
    const qsizetype at = list.indexOf(value);
    // A known value only moves to the front, so the length stays the same; a new one may push the
    // oldest off the end.
    if (at >= 0) {
        list.move(at, 0);
        return;
    }
    list.prepend(value);
    while (list.size() > VormelQt::kMruCount)
        list.removeLast();
}

QString Key(const char* prefix, int i)
{
    return QString::fromUtf8(prefix) + QString::number(i);
}

} // namespace

void VormelQt::AddMRU(QString path)
{
    path = QDir::fromNativeSeparators(path);
    AddMRU_File(path);
    AddMRU_Folder(path);
}

void VormelQt::AddMRU_File(const QString& path)
{
    AddFront(mruFiles, path);
}

void VormelQt::AddMRU_Folder(const QString& path)
{
    AddFront(mruFolders, QFileInfo(path).absolutePath());
}

void VormelQt::SaveMRU(QSettings& settings) const
{
    for (int i = 0; i < int(mruFiles.size()); ++i)
        settings.setValue(Key("mru/file", i), mruFiles[i]);
    for (int i = 0; i < int(mruFolders.size()); ++i)
        settings.setValue(Key("mru/folder", i), mruFolders[i]);
}

void VormelQt::ReadMRU(QSettings& settings)
{
    for (int i = 0; i < kMruCount; ++i)
        if (settings.contains(Key("mru/file", i)))
            mruFiles.append(settings.value(Key("mru/file", i)).toString());
    for (int i = 0; i < kMruCount; ++i)
        if (settings.contains(Key("mru/folder", i)))
            mruFolders.append(settings.value(Key("mru/folder", i)).toString());
}

} // namespace vesk
