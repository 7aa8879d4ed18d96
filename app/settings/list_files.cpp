#include "app/settings/list_files.h"

#include <QFile>
#include <QSettings>

#include <cmath>
#include <cstring>

namespace {

// The type a stored variant's first four payload bytes name, unescaped as the INI reader does; false for
// payloads our writers never make (quotes, commas, characters past one byte), which the check refuses too.
bool VariantType(const QByteArray& text, qsizetype at, uint32_t* type)
{
    uint32_t id = 0;
    int n = 0;
    auto digits = [&](qsizetype& i, int base) {
        uint32_t v = 0;
        while (i < text.size()) {
            const char c = text[i];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base || v > 0xFFFF) break;
            v = v * uint32_t(base) + uint32_t(d);
            ++i;
        }
        return v;
    };
    for (qsizetype i = at; n < 4;) {
        if (i >= text.size()) return false;
        const char c = text[i++];
        uint32_t byte = uint8_t(c);
        if (c == '\\') {
            if (i >= text.size()) return false;
            const char e = text[i];
            static const char named[] = "abfnrtv";
            static const uint8_t values[] = {7, 8, 12, 10, 13, 9, 11};
            if (const char* p = e ? std::strchr(named, e) : nullptr) {
                byte = values[p - named];
                ++i;
            } else if (e == 'x') {
                ++i;
                byte = digits(i, 16);
            } else if (e >= '0' && e <= '7') {
                byte = digits(i, 8);
            } else if (e == '\\' || e == '\'' || e == '?') {
                byte = uint8_t(e);
                ++i;
            } else {
                return false;
            }
        } else if (c == '"' || c == ',' || c == '\n' || c == '\r' || uint8_t(c) >= 0x80) {
            return false;
        }
        if (byte > 0xFF) return false;
        id = id << 8 | byte;
        ++n;
    }
    *type = id;
    return true;
}

// Qt decodes a stored variant of a container or an image type by the counts in its payload, allocating
// gigabytes for a few crafted bytes; the list files only ever hold numbers and text. True when every
// variant of the file is a fixed-size number (the type ids of the stream version the INI format writes).
bool VariantsBounded(const QSettings& settings)
{
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly)) return true; // nothing to read: the walk finds no entry
    const QByteArray text = file.readAll();
    static const QByteArray kTag("@Variant(");
    for (qsizetype at = text.indexOf(kTag); at >= 0; at = text.indexOf(kTag, at + 1)) {
        if (at > 0 && text[at - 1] == '@') continue; // "@@Variant(" is text that starts with an @
        uint32_t type = 0;
        if (!VariantType(text, at + kTag.size(), &type)) return false;
        const bool scalar = (type >= 1 && type <= 6) || (type >= 129 && type <= 135);
        if (!scalar) return false;
    }
    return true;
}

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
    if (!VariantsBounded(settings)) return entries;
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
    if (!VariantsBounded(settings)) return sizes;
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
    if (!VariantsBounded(settings)) return entries;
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
    if (!VariantsBounded(settings)) return groups;
    for (size_t n = 0; n < kMaxBrushGroupEntries; ++n) {
        const QVariant name = settings.value(EntryKey(n, "name"));
        if (!name.isValid()) break;
        const QVariant expand = settings.value(EntryKey(n, "expand"));
        groups.emplace_back(expand.isValid() ? expand.toBool() : true, name.toString().toStdWString());
    }
    return groups;
}
