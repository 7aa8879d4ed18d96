// The sixteen palette files of the palette panel and its ACO exchange. A missing file of group 0 means
// the built-in colours; an emptied group 0 is therefore kept as a file without entries, while the other
// groups go back to having no file.
#include <QFile>
#include <QSettings>

#include <memory>

#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/glue/list_files.h"
#include "app/glue/qt_image.h"
#include "app/shell/main_window.h"
#include "formats/resource/palette_file.h"

void MainWindow::openSettingsColorPalette()
{
    if (!m_palette) return;
    for (int i = 0; i < WidgetPaletteList::kGroups; ++i)
        openSettingsColorPalette(PalettePath(i), i);
    m_palette->list->OnResize();
    m_palette->syncPalette();
}

void MainWindow::openSettingsColorPalette(const QString& path, int n)
{
    if (!m_palette || n < 0 || n >= WidgetPaletteList::kGroups) return;
    std::vector<vesk::CDovidPalette>& group = m_palette->list->palettes[size_t(n)];
    group.clear();
    if (!QFile::exists(path)) {
        if (n == 0) MainMisc::AddPresetColor(group);
        return;
    }
    std::unique_ptr<QSettings> file(vesk::NewSettings(path));
    group = NReadPaletteFile(*file);
}

void MainWindow::saveSettingsColorPalette()
{
    if (!m_palette) return;
    for (int i = 0; i < WidgetPaletteList::kGroups; ++i) {
        const QString path = PalettePath(i);
        if (i > 0 && m_palette->list->palettes[size_t(i)].empty()) {
            if (QFile::exists(path)) QFile::remove(path);
        } else {
            saveSettingsColorPalette(path, i);
        }
    }
}

bool MainWindow::saveSettingsColorPalette(const QString& path, int n)
{
    if (!m_palette || n < 0 || n >= WidgetPaletteList::kGroups) return false;
    // A list without entries is written as an empty file: a missing file of group 0 means the built-in
    // colours.
    return reportSettingsWrite(NWritePaletteFile(path, m_palette->list->palettes[size_t(n)]), path);
}

bool MainWindow::importSettingsACO(const QString& path, int n, vesk::TAcoRead* found)
{
    if (found) *found = vesk::TAcoRead();
    if (!m_palette || n < 0 || n >= WidgetPaletteList::kGroups) return false;
    // Read aside: a file that cannot be read leaves the palette as it was, and so does one of which no
    // colour could be read (all colour-book references, or cut short before its first whole colour): the
    // painter's group is never emptied by colours that could not be read.
    std::vector<vesk::CDovidPalette> read;
    vesk::TAcoRead what;
    if (!vesk::OpenACO(path.toStdWString(), read, &what)) return false;
    if (found) *found = what;
    if (read.empty() && (what.unread > 0 || what.Cut())) return false;
    m_palette->list->palettes[size_t(n)] = std::move(read);
    return true;
}

bool MainWindow::exportSettingsACO(const QString& path, int n)
{
    if (!m_palette || n < 0 || n >= WidgetPaletteList::kGroups) return false;
    return vesk::SaveACO(path.toStdWString(), m_palette->list->palettes[size_t(n)]);
}
