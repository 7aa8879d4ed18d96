// The sixteen palette files: INI lists with one group per entry ("0/name", "0/r", "0/g", "0/b", ...), the
// channels as plain decimal numbers; alpha is not stored.
#include <QFile>
#include <QSettings>

#include <memory>

#include "app/colour/palette_widget.h"
#include "app/glue/qt_image.h"
#include "app/shell/main_window.h"

namespace {

// A palette file is outside input: its entries are read up to this many.
constexpr size_t kMaxPaletteEntries = 65536;

} // namespace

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
    if (!QFile::exists(path)) return;
    std::unique_ptr<QSettings> file(vesk::NewSettings(path));
    for (size_t k = 0; k < kMaxPaletteEntries; ++k) {
        const QString key = QString::number(k) + QLatin1Char('/');
        const QVariant name = file->value(key + QStringLiteral("name"));
        if (!name.isValid()) break;
        uint32_t channels[3] = {0, 0, 0};
        const char* names[3] = {"r", "g", "b"};
        for (int c = 0; c < 3; ++c) {
            const QVariant v = file->value(key + QLatin1String(names[c]));
            if (v.isValid()) channels[c] = uint32_t(v.toInt()) & 0xFF;
        }
        group.emplace_back(
            vesk::TBpp32::FromWord(0xFF000000u | channels[0] << 16 | channels[1] << 8 | channels[2]),
            name.toString().toStdWString());
    }
}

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
