// Thin wrappers that every caller uses instead of the Qt calls they wrap: the keys whose bindings the main
// window dispatches itself, dropped URLs, the open and save dialogs, and floating dock windows.
//
// Threads: the UI thread.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QUrl>

class QAction;
class QWidget;

// Records action for a sequence of exactly one key combination whose key is Tab, Backspace, Return,
// Insert or Delete, replacing an earlier entry for the same key and modifiers; anything else is ignored.
// The table does not own the actions.
void workaroundRegisterShortcut(QAction* action, const QKeySequence& sequence);
// The action recorded for exactly that key and those modifiers, or null.
QAction* workaroundFindShortcut(int key, int modifiers);
void workaroundClearShortcut();

// A dropped URL as the application reads it: a local file's path normalised to composed Unicode (so that
// decomposed names from the file system compare equal to typed ones); any other URL unchanged.
QUrl workaroundMimeDataUrl(const QUrl& url);

// The folder itself when it exists, else its nearest existing parent, else the home folder; absolute.
QString NExistingFolder(const QString& path);
// Where a file dialog given name starts: an existing folder as a folder ("/" ended, so the file name field
// stays empty), an existing file or a name in an existing folder as given, and a name in a folder that is
// gone in that folder's nearest existing parent. Empty stays empty.
QString NDialogStart(const QString& name);

// The open dialogs start in dir, or in its nearest existing parent when it is gone; a file is picked out.
QString workaroundGetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter);
QStringList workaroundGetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter);
// The save dialog is offered name without its extension (cut at the last "."). A chosen name without an
// extension gets the first extension of the selected filter. Empty when cancelled.
QString workaroundGetSaveFileName(QWidget* parent, const QString& caption, const QString& name,
                                  const QString& filter);
// The first extension ("png") of a filter such as "PNG (*.png *.PNG)"; empty for "*" or none.
QString NFilterFirstExtension(const QString& filter);

// Gives a floating dock window a resizable frame where the platform does not.
void workaroundSetResizableWidget(void* nativeView);
