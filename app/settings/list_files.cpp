#include "app/settings/list_files.h"

#include <QSettings>

std::vector<vesk::CDovidPalette> NReadColourHistory(const QSettings& settings, size_t maxEntries)
{
    std::vector<vesk::CDovidPalette> entries;
    uint32_t rgb[3] = {0, 0, 0};
    const char* names[3] = {"r", "g", "b"};
    for (size_t n = 0; n < maxEntries; ++n) {
        const QString key = QString::number(n) + QLatin1Char('/');
        if (!settings.contains(key + QLatin1String("r"))) break;
        for (int c = 0; c < 3; ++c) {
            const QVariant v = settings.value(key + QLatin1String(names[c]));
            if (v.isValid()) rgb[c] = uint32_t(v.toInt()) & 0xFF;
        }
        entries.emplace_back(vesk::TBpp32::FromWord(0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]),
                             std::wstring(L"NONAME"));
    }
    return entries;
}

void NWriteColourHistory(QSettings& settings, const std::vector<vesk::CDovidPalette>& entries)
{
    settings.clear();
    for (size_t n = 0; n < entries.size(); ++n) {
        const QString key = QString::number(n) + QLatin1Char('/');
        const vesk::TBpp32 c = entries[n].color;
        settings.setValue(key + QLatin1String("r"), QVariant::fromValue<uchar>(c.r));
        settings.setValue(key + QLatin1String("g"), QVariant::fromValue<uchar>(c.g));
        settings.setValue(key + QLatin1String("b"), QVariant::fromValue<uchar>(c.b));
    }
}
