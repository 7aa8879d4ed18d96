// The list files the main window loads at start-up and saves at close beside the main configuration
// file: the brush sizes, the colour history and the brush and eraser lists (the palettes have their own
// unit), and the settings-set copy that backups, restores and the carry-over of older settings run.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <memory>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/commands/picture_image.h"
#include "app/docks/colour_history.h"
#include "app/glue/list_files.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_settings_import.h"
#include "app/settings/settings_copy.h"
#include "app/settings/user_data_names.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/picture_reader.h"
#include "engine/base/image_open.h"
#include "vesk/core/wait_cursor.h"

namespace {

QString HistoryPath()
{
    return vesk::AQ()->dataFolder + QStringLiteral("ColorHistory.ini");
}

QString BrushSizePath()
{
    return vesk::AQ()->dataFolder + VormelFile::BrushSize();
}

QString ChooseSettingsBackup(QWidget* parent)
{
    CMainServices* main = MainServices();
    if (!main) return QString();
    DialogSettingsImport dialog(parent, main->settingsBackupFolder());
    return dialog.exec() == QDialog::Accepted ? dialog.getFolder() : QString();
}

} // namespace

void MainWindow::installSettingsCommands()
{
    MainMisc::SetSettingsImportDialog(&ChooseSettingsBackup);
    // The docks, panels and brush lists read outside pictures through File > Open's reader.
    NSetPictureReader(&MainMisc::ReadPicture);
    NSetPictureRowsReader(&MainMisc::ReadPictureRows);
    // So do the engine's brush tips and textures and its patterns (CDovid::OpenImage), wherever they load.
    vesk::NSetPictureOpener(&NReadPictureImage);
}

QString MainWindow::settingsBackupFolder()
{
    QString folder = m_paths.folderBackupSettings;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

void MainWindow::openSettingsBrushSize()
{
    std::vector<double>& sizes = WidgetBrushSize::SizeList();
    std::unique_ptr<QSettings> file(vesk::NewSettings(BrushSizePath()));
    sizes = NReadBrushSizes(*file);
    if (sizes.empty()) sizes = WidgetBrushSize::DefaultBrushSizeList();
}

void MainWindow::saveSettingsBrushSize()
{
    reportSettingsWrite(NWriteBrushSizes(BrushSizePath(), WidgetBrushSize::SizeList()), BrushSizePath());
}

void MainWindow::openSettingsColorHistory()
{
    if (!m_colorHistory) return;
    std::unique_ptr<QSettings> file(vesk::NewSettings(HistoryPath()));
    m_colorHistory->list->entries = NReadColourHistory(*file, WidgetColorHistoryList::kMaxEntries);
    m_colorHistory->updateControl();
}

void MainWindow::saveSettingsColorHistory()
{
    if (!m_colorHistory) return;
    reportSettingsWrite(NWriteColourHistory(HistoryPath(), m_colorHistory->list->entries), HistoryPath());
}

bool MainWindow::saveSettingsBrush()
{
    if (!m_brushWidget || !m_brushWidget->List()) return false;
    // Both lists go to their temporaries and replace the list files only when both were written, so a
    // failure leaves the lists of the last good save.
    WidgetBrushList* list = m_brushWidget->List();
    if (list->SaveLists()) return true;
    using F = WidgetBrushList::TSaveFailure;
    const QString text = list->lastSaveFailure == F::BrushRename ? QStringLiteral("Failed to copy brush list")
                         : list->lastSaveFailure == F::EraserRename
                             ? QStringLiteral("Failed to copy eraser list")
                             : QStringLiteral("Failed to save brush list");
    QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
    return false;
}

bool MainWindow::copySettings(const QString& destination, const QString& source, bool reload)
{
    const vesk::CWaitCursorScope wait;
    const QString lastPalette = VormelFile::Palette(VormelFile::kPaletteSlots - 1);
    auto after = [&](const QString& item) {
        if (!reload) return;
        if (item == VormelFile::FolderBrushPath()) {
            if (m_brushWidget && m_brushWidget->List()) {
                m_brushWidget->List()->LoadLists();
                m_brushWidget->List()->OnResize();
            }
            openSettingsBrushSize();
            if (m_brushSize) m_brushSize->OnResize();
        } else if (item == VormelFile::Grad()) {
            openSettingsGrad();
        } else if (item == lastPalette) {
            openSettingsColorPalette();
        } else if (item == VormelFile::Shortcut()) {
            openSettingsShortcut();
        }
    };
    bool ok = NCopySettingsSet(destination, source, after);
    if (!reload) ok = NWriteSettingsVersion(destination) && ok;
    return ok;
}

void MainWindow::copyOldSettings()
{
    const QString destination = vesk::AQ()->dataFolder;
    QString source = vesk::AQ()->settingsFolder;
    if (QFile::exists(source + QStringLiteral("use_kv_config.dat")))
        source = vesk::VormelQt::AppLocalPath(QStringLiteral("Kestvormel")) + QLatin1Char('/');
    copySettings(destination, source, true);
}

void MainWindow::copyOldSettingsDialog()
{
    if (QMessageBox::information(this, QString(), Trans_StrMain(312), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes)
        copyOldSettings();
}
