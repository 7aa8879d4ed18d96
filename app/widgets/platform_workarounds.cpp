/*
 * Keeps a table of shortcuts looked up by key and modifiers, and prepares paths for Qt's file
 * dialogs. A dialog whose requested folder is gone starts in the nearest existing folder above it,
 * and a name chosen for saving without an extension gets one from the filter. The table is shared
 * by registering, finding and clearing without a lock, so those calls belong on one thread.
 */
#include "app/widgets/platform_workarounds.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QRegularExpression>

#include "platform/macshim/macshim.h"

namespace {

using TKeyPair = QPair<int, int>;

QMap<TKeyPair, QAction*>& ShortcutTable()
{
    static QMap<TKeyPair, QAction*> table;
    return table;
}

bool DispatchedByMainWindow(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Insert ||
           key == Qt::Key_Delete;
}

} // namespace

void workaroundRegisterShortcut(QAction* action, const QKeySequence& sequence)
{
    // An empty sequence or one of several chords has no single key and modifier pair to be found
    // under.
    if (sequence.count() != 1) return;
    const QKeyCombination combination = sequence[0];
    const int key = int(combination.key());
    if (!DispatchedByMainWindow(key)) return;
    // A later action with the same pair replaces the earlier one. The table does not own actions,
    // so clear it before they are deleted.
    ShortcutTable().insert(TKeyPair(key, int(combination.keyboardModifiers())), action);
}

QAction* workaroundFindShortcut(int key, int modifiers)
{
    return ShortcutTable().value(TKeyPair(key, modifiers), nullptr);
}

void workaroundClearShortcut()
{
    ShortcutTable().clear();
}

QUrl workaroundMimeDataUrl(const QUrl& url)
{
    QUrl result(url);
    if (!url.isLocalFile()) return result;
    const QString path = url.path(QUrl::FullyDecoded);
    // Composes the name, so "e" followed by a combining accent becomes one character. Decoded mode
    // keeps a literal "%" in a file name from being read as an escape.
    result.setPath(path.normalized(QString::NormalizationForm_C), QUrl::DecodedMode);
    return result;
}

QString NExistingFolder(const QString& path)
{
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        // With only "/art" present, "/art/gone/x" climbs through "/art/gone" to "/art". The root
        // is its own parent, which ends the loop.
        const QString up = QFileInfo(folder).path();
        folder = up == folder ? QString() : up;
    }
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString NDialogStart(const QString& name)
{
    if (name.isEmpty()) return name;
    const QFileInfo info(name);
    // The closing slash matters to the save dialog: without it "/art.v2" would lose ".v2" as an
    // extension.
    if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath()) + QLatin1Char('/');
    if (info.exists() || info.dir().exists()) return name;
    // "/art/gone/cat.png" becomes "/art/cat.png" when "/art" is the nearest folder left.
    return NExistingFolder(info.path()) + QLatin1Char('/') + info.fileName();
}

namespace {

// An open dialog is given a folder, or a file to pick out: anything else names a folder that is gone.
QString OpenStart(const QString& dir)
{
    if (dir.isEmpty() || QFileInfo(dir).isFile()) return dir;
    return NExistingFolder(dir) + QLatin1Char('/');
}

} // namespace

QString workaroundGetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, OpenStart(dir), filter);
}

QStringList workaroundGetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, OpenStart(dir), filter);
}

QString NFilterFirstExtension(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;)]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString workaroundGetSaveFileName(QWidget* parent, const QString& caption, const QString& name,
                                  const QString& filter)
{
    // Only a dot of the file name itself starts an extension, not one of a folder on the way; a folder is
    // offered as the folder to start in, never as a name.
    const QString start = NDialogStart(name);
    const qsizetype dot = start.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = start.lastIndexOf(QLatin1Char('/'));
    // "/art/cat.png" is offered as "/art/cat", while "/art.v2/cat" stays whole because its dot
    // comes before the last slash.
    const QString offered = dot > slash ? start.left(dot) : start;
    QString selectedFilter;
    QString chosen = QFileDialog::getSaveFileName(parent, caption, offered, filter, &selectedFilter);
    if (chosen.isEmpty()) return chosen;
    // The dialog of this platform adds no extension itself; the document's writer is picked by it.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        const QString ext = NFilterFirstExtension(selectedFilter.isEmpty() ? filter : selectedFilter);
        if (!ext.isEmpty()) {
            // "cat." also has an empty suffix, and must become "cat.png", not "cat..png".
            if (!chosen.endsWith(QLatin1Char('.'))) chosen += QLatin1Char('.');
            chosen += ext;
        }
    }
    return chosen;
}

void workaroundSetResizableWidget(void* nativeView)
{
    vesk::NSetNativeWindowResizable(nativeView);
}
