// The list files the main window loads at start-up and saves at close beside the main configuration
// file: the colour history and the brush and eraser lists (the palettes have their own unit).
#include <QMessageBox>
#include <QSettings>

#include <memory>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/docks/colour_history.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/list_files.h"
#include "app/shell/main_window.h"

namespace {

QString HistoryPath()
{
    return vesk::AQ()->dataFolder + QStringLiteral("ColorHistory.ini");
}

} // namespace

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
    std::unique_ptr<QSettings> file(vesk::NewSettings(HistoryPath()));
    NWriteColourHistory(*file, m_colorHistory->list->entries);
    syncSettings(file.get());
}

bool MainWindow::saveSettingsBrush()
{
    if (!m_brushWidget || !m_brushWidget->List()) return false;
    // Both lists go to their temporaries and replace the list files only when both were written, so a
    // failure leaves the lists of the last good save.
    if (m_brushWidget->List()->SaveLists()) return true;
    QMessageBox::warning(this, QString(), QStringLiteral("Failed to save brush list"), QMessageBox::Ok);
    return false;
}
