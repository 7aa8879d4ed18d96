#include "app/settings/list_files.h"

#include <QSettings>

#include <cmath>

namespace {

QString EntryKey(size_t n, const char* value)
{
    return QString::number(n) + QLatin1Char('/') + QLatin1String(value);
}

// Red, green and blue of entry n over those of the entry before (rgb), eight bits each.
vesk::TBpp32 ReadRGB(const QSettings& settings, size_t n, uint32_t rgb[3])
{
    const char* names[3] = {"r", "g", "b"};
    for (int c = 0; c < 3; ++c) {
        const QVariant v = settings.value(EntryKey(n, names[c]));
        if (v.isValid()) rgb[c] = uint32_t(v.toInt()) & 0xFF;
    }
    return vesk::TBpp32::FromWord(0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
}

void WriteRGB(QSettings& settings, size_t n, vesk::TBpp32 c)
{
    settings.setValue(EntryKey(n, "r"), QVariant::fromValue<uchar>(c.r));
    settings.setValue(EntryKey(n, "g"), QVariant::fromValue<uchar>(c.g));
    settings.setValue(EntryKey(n, "b"), QVariant::fromValue<uchar>(c.b));
}

} // namespace

std::vector<vesk::CDovidPalette> NReadColourHistory(const QSettings& settings, size_t maxEntries)
{
    std::vector<vesk::CDovidPalette> entries;
    uint32_t rgb[3] = {0, 0, 0};
    for (size_t n = 0; n < maxEntries; ++n) {
        if (!settings.contains(EntryKey(n, "r"))) break;
        entries.emplace_back(ReadRGB(settings, n, rgb), std::wstring(L"NONAME"));
    }
    return entries;
}

void NWriteColourHistory(QSettings& settings, const std::vector<vesk::CDovidPalette>& entries)
{
    settings.clear();
    for (size_t n = 0; n < entries.size(); ++n)
        WriteRGB(settings, n, entries[n].color);
}

std::vector<double> NReadBrushSizes(const QSettings& settings)
{
    std::vector<double> sizes;
    for (size_t n = 0; n < kMaxBrushSizeEntries; ++n) {
        const QVariant v = settings.value(EntryKey(n, "size"));
        if (!v.isValid()) break;
        bool ok = false;
        const double size = v.toDouble(&ok);
        if (!ok || !std::isfinite(size)) break;
        sizes.push_back(size);
    }
    return sizes;
}

void NWriteBrushSizes(QSettings& settings, const std::vector<double>& sizes)
{
    settings.clear();
    for (size_t n = 0; n < sizes.size(); ++n)
        settings.setValue(EntryKey(n, "size"), QVariant(sizes[n]));
}

std::vector<vesk::CDovidPalette> NReadPaletteFile(const QSettings& settings)
{
    std::vector<vesk::CDovidPalette> entries;
    for (size_t n = 0; n < kMaxPaletteFileEntries; ++n) {
        const QVariant name = settings.value(EntryKey(n, "name"));
        if (!name.isValid()) break;
        uint32_t rgb[3] = {0, 0, 0};
        const vesk::TBpp32 colour = ReadRGB(settings, n, rgb);
        entries.emplace_back(colour, name.toString().toStdWString());
    }
    return entries;
}

void NWritePaletteFile(QSettings& settings, const std::vector<vesk::CDovidPalette>& entries)
{
    settings.clear();
    for (size_t n = 0; n < entries.size(); ++n) {
        settings.setValue(EntryKey(n, "name"), QString::fromStdWString(entries[n].name));
        WriteRGB(settings, n, entries[n].color);
    }
}

std::vector<vesk::CBrushListGroup> NReadBrushGroups(const QSettings& settings)
{
    std::vector<vesk::CBrushListGroup> groups;
    for (size_t n = 0; n < kMaxBrushGroupEntries; ++n) {
        const QVariant name = settings.value(EntryKey(n, "name"));
        if (!name.isValid()) break;
        const QVariant expand = settings.value(EntryKey(n, "expand"));
        groups.emplace_back(expand.isValid() ? expand.toBool() : true, name.toString().toStdWString());
    }
    return groups;
}
