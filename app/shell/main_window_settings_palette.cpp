// The sixteen palette files: INI lists with one group per entry ("0/name", "0/r", "0/g", "0/b", ...), the
// channels as plain decimal numbers; alpha is not stored.
#include <QFile>
#include <QSettings>

#include <memory>

#include "app/colour/palette_widget.h"
#include "app/glue/qt_image.h"
#include "app/shell/main_window.h"

void MainWindow::saveSettingsColorPalette()
{
    if (!m_palette) return;
    for (int i = 0; i < WidgetPaletteList::kGroups; ++i) {
        const QString path = PalettePath(i);
        if (m_palette->list->palettes[size_t(i)].empty()) {
            if (QFile::exists(path)) QFile::remove(path);
        } else {
            saveSettingsColorPalette(path, i);
        }
    }
}

bool MainWindow::saveSettingsColorPalette(const QString& path, int n)
{
    if (!m_palette || n < 0 || n >= WidgetPaletteList::kGroups) return false;
    std::unique_ptr<QSettings> file(vesk::NewSettings(path));
    file->clear();
    const std::vector<vesk::CDovidPalette>& group = m_palette->list->palettes[size_t(n)];
    for (size_t k = 0; k < group.size(); ++k) {
        const QString key = QString::number(k) + QLatin1Char('/');
        const uint32_t w = group[k].color.Word();
        file->setValue(key + QStringLiteral("name"), QString::fromStdWString(group[k].name));
        file->setValue(key + QStringLiteral("r"), int((w >> 16) & 0xFF));
        file->setValue(key + QStringLiteral("g"), int((w >> 8) & 0xFF));
        file->setValue(key + QStringLiteral("b"), int(w & 0xFF));
    }
    file->sync();
    return file->status() == QSettings::NoError;
}
