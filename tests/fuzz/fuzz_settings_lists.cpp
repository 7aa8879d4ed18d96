// The list files of the data folder (palettes, colour history, brush sizes) are INI text that users edit
// and copy between machines: any bytes must be read without a crash or a hang, within the readers' bounds.
#include "app/glue/list_files.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("List.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QSettings settings(path, QSettings::IniFormat);
    for (const vesk::CDovidPalette& e : NReadPaletteFile(settings))
        if (e.color.a != 0xFF) __builtin_trap();
    if (NReadColourHistory(settings, 256).size() > 256) __builtin_trap();
    const std::vector<double> sizes = NReadBrushSizes(settings);
    if (sizes.size() > kMaxBrushSizeEntries) __builtin_trap();
    for (double s : sizes)
        if (!std::isfinite(s)) __builtin_trap();
    return 0;
}
