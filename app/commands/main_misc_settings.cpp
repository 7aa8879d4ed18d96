// The settings backup and restore of the Help menu.
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "app/commands/main_misc.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"

namespace {

// Null until SetSettingsImportDialog is called; OnHelpImportSettings does nothing while it is.
QString (*gChooseBackup)(QWidget* parent) = nullptr;

} // namespace

void MainMisc::SetSettingsImportDialog(QString (*choose)(QWidget* parent))
{
    gChooseBackup = choose;
}

QString MainMisc::SettingsBackupStamp(const QDateTime& when)
{
    // 5 March 2024 at 14:07 gives "20240305_1407". Names sort by time, and two exports within the
    // same minute share a folder.
    return when.toString(QStringLiteral("yyyyMMdd_hhmm"));
}

void MainMisc::OnHelpExportSettings()
{
    CMainServices* main = MainServices();
    if (!main) return;
    QWidget* parent = main->asWidget();
    if (Prompts().ask(parent, Trans_StrMain(314), QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The settings are saved before the copy is taken, so the backup holds the present state and
    // not that of the last save.
    main->saveSettingsAll();
    const QString target = main->settingsBackupFolder() + QLatin1Char('/') +
                           SettingsBackupStamp(QDateTime::currentDateTime()) + QLatin1Char('/');
    // A backup that missed an item is said as such, with its folder, and is never offered as made.
    if (!main->copySettings(target, vesk::AQ()->dataFolder, false)) {
        Prompts().warn(parent,
                       Trans_StrMain(1221) + QStringLiteral("\n\n") + QDir::toNativeSeparators(target));
        return;
    }
    if (Prompts().ask(parent, Trans_StrMain(313) + QStringLiteral("\n\n") + target,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

void MainMisc::OnHelpImportSettings()
{
    CMainServices* main = MainServices();
    if (!main || !gChooseBackup) return;
    QWidget* parent = main->asWidget();
    const QString name = gChooseBackup(parent);
    // An empty name means that no backup was picked. The choice comes before the confirmation, so
    // cancelling either one leaves the settings untouched.
    if (name.isEmpty()) return;
    if (Prompts().ask(parent, Trans_StrMain(315), QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The chooser returns just a folder name, which is looked up under the same backup folder that
    // the export writes to.
    const QString source = main->settingsBackupFolder() + QLatin1Char('/') + name + QLatin1Char('/');
    if (!main->copySettings(vesk::AQ()->dataFolder, source, true))
        Prompts().warn(parent, Trans_StrMain(1220));
}
