// The folders the file dialogs open in, kept in the main configuration file, and the menu bar switch.
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>

#include "app/glue/qt_image.h"
#include "app/shell/main_window.h"

namespace {

// The folder getters and setters below work in pairs on one key each under "main/", and these two
// helpers hold the desktop fallback and the null check for all of them.
QString Folder(QSettings* settings, const char* key)
{
    const QString stored = settings ? settings->value(QString::fromLatin1(key)).toString() : QString();
    // An absent key, an empty stored value and null settings all arrive as an empty string; the
    // desktop path returned then is not written back.
    return stored.isEmpty() ? vesk::GetQtDesktopPath() : stored;
}

void SetFolder(QSettings* settings, const char* key, const QString& folder)
{
    // Storing an empty folder makes the next read fall back to the desktop path.
    if (settings) settings->setValue(QString::fromLatin1(key), folder);
}

} // namespace

QString MainWindow::getSaveFolder()
{
    return Folder(m_settings, "main/saveFolder");
}

void MainWindow::setSaveFolder(const QString& folder)
{
    SetFolder(m_settings, "main/saveFolder", folder);
}

QString MainWindow::getOpenFolder()
{
    return Folder(m_settings, "main/openFolder");
}

void MainWindow::setOpenFolder(const QString& folder)
{
    SetFolder(m_settings, "main/openFolder", folder);
}

QString MainWindow::getOpenLayerFolder()
{
    return Folder(m_settings, "main/openLayerFolder");
}

void MainWindow::setOpenLayerFolder(const QString& folder)
{
    SetFolder(m_settings, "main/openLayerFolder", folder);
}

QString MainWindow::getBsEditorFolder()
{
    return Folder(m_settings, "main/bsEditorFolder");
}

void MainWindow::setBsEditorFolder(const QString& folder)
{
    SetFolder(m_settings, "main/bsEditorFolder", folder);
}

void MainWindow::setSavePath(const QString& filePath)
{
    // Keeps the directory only: "/a/b/c.png" stores "/a/b", and a relative path is first resolved
    // against the current directory.
    setSaveFolder(QFileInfo(filePath).absolutePath());
}

void MainWindow::setMenuEnabled(bool enabled)
{
    // Switches the bar as a widget; the enabled flags of the single actions stay as they are.
    menuBar()->setEnabled(enabled);
}
