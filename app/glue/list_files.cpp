#include "app/glue/list_files.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <functional>

#include "formats/native/safe_save.h"
#include "vesk/core/string_convert.h"

namespace {

// One list file's values by "group/key", read from the file's text with the INI format's escapes, quotes and
// continued lines, but without Qt's decoding of stored variants: Qt sizes that decoding by counts in the
// payload (gigabytes for a few crafted bytes), and the lists only ever store numbers and text. Reading the
// text ourselves also reads what is on disk now: Qt keeps a parsed file while its size and time stamp stay.
class CListValues
{
public:
    // False (and no values) when the file stores a variant of a type the lists never store, or one cut
    // short: such a file is refused whole, as a missing one.
    bool Read(const QString& path);
    QVariant Value(const QString& key) const { return m_values.value(key); }
    bool Contains(const QString& key) const { return m_values.contains(key); }

private:
    bool ReadLine(const QByteArray& line, QString& group);
    QHash<QString, QVariant> m_values;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The elements of an INI value: escapes resolved, quotes dropped, split at commas outside quotes.
QStringList UnescapedElements(const QByteArray& raw, bool* isList)
{
    QStringList elements;
    QString current;
    QByteArray pending; // plain bytes, decoded as UTF-8 together
    auto flush = [&]() {
        current += QString::fromUtf8(pending);
        pending.clear();
    };
    static const char named[] = "abfnrtv\"?'\\";
    static const char values[] = "\a\b\f\n\r\t\v\"?'\\";
    bool quoted = false;
    *isList = false;
    qsizetype i = 0;
    const qsizetype n = raw.size();
    while (i < n && IsBlank(raw[i]))
        ++i;
    while (i < n) {
        const char c = raw[i++];
        if (c == '\\') {
            if (i >= n) break;
            flush();
            const char e = raw[i++];
            if (const char* p = std::strchr(named, e); p && e) {
                current += QLatin1Char(values[p - named]);
            } else if (e == 'x' || (e >= '0' && e <= '7')) {
                const int base = e == 'x' ? 16 : 8;
                uint32_t v = e == 'x' ? 0 : uint32_t(e - '0');
                for (; i < n; ++i) {
                    const char d = raw[i];
                    int digit = -1;
                    if (d >= '0' && d <= '9') digit = d - '0';
                    if (base == 16 && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
                    if (base == 16 && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
                    if (digit < 0 || digit >= base) break;
                    v = (v * uint32_t(base) + uint32_t(digit)) & 0xFFFF;
                }
                current += QChar(char16_t(v));
            } else if (e == '\n' || e == '\r') {
                // A value continued on the next line.
                if (i < n && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) ++i;
                while (i < n && IsBlank(raw[i]))
                    ++i;
            }
            // Any other escaped character is dropped, as the format's own reader drops it.
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            flush();
            elements.append(current);
            current.clear();
            *isList = true;
            while (i < n && IsBlank(raw[i]))
                ++i;
        } else {
            pending += c;
        }
    }
    flush();
    elements.append(current);
    return elements;
}

// A stored scalar variant: the payload's four-byte type (the numbering of the stream version the INI
// format writes) and its big-endian value. False for any other type and for a payload cut short.
bool ScalarVariant(const QByteArray& payload, QVariant& out)
{
    auto bytes = [&payload](qsizetype at, int count, uint64_t& v) {
        if (payload.size() < at + count) return false;
        v = 0;
        for (int k = 0; k < count; ++k)
            v = v << 8 | uint8_t(payload[at + k]);
        return true;
    };
    uint64_t type = 0, v = 0;
    if (!bytes(0, 4, type)) return false;
    switch (type) {
    case 1: // bool
        if (!bytes(4, 1, v)) return false;
        out = QVariant(v != 0);
        return true;
    case 2: // int
        if (!bytes(4, 4, v)) return false;
        out = QVariant(int32_t(uint32_t(v)));
        return true;
    case 3: // unsigned int
        if (!bytes(4, 4, v)) return false;
        out = QVariant(uint32_t(v));
        return true;
    case 4:   // 64-bit integer
    case 129: // long, stored in 64 bits
        if (!bytes(4, 8, v)) return false;
        out = QVariant(qlonglong(v));
        return true;
    case 5:   // unsigned 64-bit integer
    case 132: // unsigned long, stored in 64 bits
        if (!bytes(4, 8, v)) return false;
        out = QVariant(qulonglong(v));
        return true;
    case 6: { // double
        if (!bytes(4, 8, v)) return false;
        double d = 0;
        std::memcpy(&d, &v, sizeof d);
        out = QVariant(d);
        return true;
    }
    case 130: // short
        if (!bytes(4, 2, v)) return false;
        out = QVariant::fromValue<short>(int16_t(uint16_t(v)));
        return true;
    case 131: // char
        if (!bytes(4, 1, v)) return false;
        out = QVariant::fromValue<char>(char(v));
        return true;
    case 133: // unsigned short
        if (!bytes(4, 2, v)) return false;
        out = QVariant::fromValue<ushort>(ushort(v));
        return true;
    case 134: // unsigned 8-bit
        if (!bytes(4, 1, v)) return false;
        out = QVariant::fromValue<uchar>(uchar(v));
        return true;
    case 135: { // float, 32 bits in this stream version
        if (!bytes(4, 4, v)) return false;
        const uint32_t word = uint32_t(v);
        float f = 0;
        std::memcpy(&f, &word, sizeof f);
        out = QVariant(f);
        return true;
    }
    default:
        return false;
    }
}

// One element as the INI format reads it back: "@@" starts text beginning with "@", "@Variant(...)" a
// stored variant (scalars only, false otherwise), other tagged forms are values the lists never hold.
bool ElementValue(const QString& s, QVariant& out)
{
    out = QVariant(s);
    if (!s.startsWith(QLatin1Char('@'))) return true;
    if (s.startsWith(QLatin1String("@@"))) {
        out = QVariant(s.mid(1));
        return true;
    }
    if (!s.endsWith(QLatin1Char(')'))) return true;
    if (s.startsWith(QLatin1String("@Variant("))) return ScalarVariant(s.mid(9).toLatin1(), out);
    if (s.startsWith(QLatin1String("@String("))) {
        out = QVariant(s.mid(8).chopped(1));
        return true;
    }
    if (s.startsWith(QLatin1String("@ByteArray("))) {
        out = QVariant(s.mid(11).chopped(1).toLatin1());
        return true;
    }
    if (s.startsWith(QLatin1String("@DateTime("))) return false;
    out = QVariant();
    return true;
}

bool CListValues::ReadLine(const QByteArray& line, QString& group)
{
    qsizetype i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size() || line[i] == ';' || line[i] == '#') return true;
    if (line[i] == '[') {
        const qsizetype close = line.indexOf(']', i);
        group = QString::fromUtf8(line.mid(i + 1, (close < 0 ? line.size() : close) - i - 1)).trimmed();
        if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) group.clear();
        return true;
    }
    const qsizetype equals = line.indexOf('=', i);
    if (equals < 0) return true;
    const QString key = QString::fromUtf8(line.mid(i, equals - i)).trimmed();
    QByteArray raw = line.mid(equals + 1);
    while (!raw.isEmpty() && (IsBlank(raw.back()) || raw.back() == '\r'))
        raw.chop(1);
    bool isList = false;
    const QStringList elements = UnescapedElements(raw, &isList);
    QVariant value;
    if (isList) {
        QVariantList list;
        for (const QString& e : elements) {
            QVariant v;
            if (!ElementValue(e, v)) return false;
            list.append(v);
        }
        value = QVariant(list);
    } else if (!ElementValue(elements.front(), value)) {
        return false;
    }
    m_values.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key, value);
    return true;
}

bool CListValues::Read(const QString& path)
{
    m_values.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return true; // nothing to read: the walk finds no entry
    const QByteArray text = file.readAll();
    QString group;
    QByteArray line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            // An escaped character stays in the line, an escaped line end continues it.
            line += c;
            line += text[++i];
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (!ReadLine(line, group)) {
                m_values.clear();
                return false;
            }
            line.clear();
            continue;
        }
        line += c;
    }
    if (!ReadLine(line, group)) {
        m_values.clear();
        return false;
    }
    return true;
}

QString EntryKey(size_t n, const char* value)
{
    return QString::number(n) + QLatin1Char('/') + QLatin1String(value);
}

// Red, green and blue of entry n over those of the entry before (rgb), eight bits each.
vesk::TBpp32 ReadRGB(const CListValues& settings, size_t n, uint32_t rgb[3])
{
    const char* names[3] = {"r", "g", "b"};
    for (int c = 0; c < 3; ++c) {
        const QVariant v = settings.Value(EntryKey(n, names[c]));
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

void (*g_replaceHook)() = nullptr;

// Writes the file from nothing: Qt's INI writer fills the safe save's fresh temporary beside the list, so
// that no old list is parsed, and the temporary replaces the list only when whole. Everything the writer
// and the save make carries this process's id in its name: what a killed save left goes at the next save
// into the folder, and a live program's save is never touched.
bool WriteListFile(const QString& path, const std::function<void(QSettings&)>& fill)
{
    vesk::CSafeSave save;
    // The native path form is wide in the program and UTF-8 where the unit is built without the engine's Qt.
    if (!save.Begin(vesk::utf8_to_nstring(path.toStdString()))) return false;
    {
        QSettings settings(QString::fromStdString(vesk::nstring_to_utf8(save.Temp())), QSettings::IniFormat);
        fill(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) return false;
    }
    if (g_replaceHook) g_replaceHook();
    return save.Commit(true);
}

} // namespace

std::vector<vesk::CDovidPalette> NReadColourHistory(const QSettings& settings, size_t maxEntries)
{
    std::vector<vesk::CDovidPalette> entries;
    CListValues values;
    if (!values.Read(settings.fileName())) return entries;
    uint32_t rgb[3] = {0, 0, 0};
    for (size_t n = 0; n < maxEntries; ++n) {
        if (!values.Contains(EntryKey(n, "r"))) break;
        entries.emplace_back(ReadRGB(values, n, rgb), std::wstring(L"NONAME"));
    }
    return entries;
}

bool NWriteColourHistory(const QString& path, const std::vector<vesk::CDovidPalette>& entries)
{
    return WriteListFile(path, [&](QSettings& settings) {
        for (size_t n = 0; n < entries.size(); ++n)
            WriteRGB(settings, n, entries[n].color);
    });
}

std::vector<double> NReadBrushSizes(const QSettings& settings)
{
    std::vector<double> sizes;
    CListValues values;
    if (!values.Read(settings.fileName())) return sizes;
    for (size_t n = 0; n < kMaxBrushSizeEntries; ++n) {
        const QVariant v = values.Value(EntryKey(n, "size"));
        if (!v.isValid()) break;
        bool ok = false;
        const double size = v.toDouble(&ok);
        if (!ok || !std::isfinite(size)) break;
        sizes.push_back(size);
    }
    return sizes;
}

bool NWriteBrushSizes(const QString& path, const std::vector<double>& sizes)
{
    return WriteListFile(path, [&](QSettings& settings) {
        for (size_t n = 0; n < sizes.size(); ++n)
            settings.setValue(EntryKey(n, "size"), QVariant(sizes[n]));
    });
}

std::vector<vesk::CDovidPalette> NReadPaletteFile(const QSettings& settings)
{
    std::vector<vesk::CDovidPalette> entries;
    CListValues values;
    if (!values.Read(settings.fileName())) return entries;
    for (size_t n = 0; n < kMaxPaletteFileEntries; ++n) {
        const QVariant name = values.Value(EntryKey(n, "name"));
        if (!name.isValid()) break;
        uint32_t rgb[3] = {0, 0, 0};
        const vesk::TBpp32 colour = ReadRGB(values, n, rgb);
        entries.emplace_back(colour, name.toString().toStdWString());
    }
    return entries;
}

bool NWritePaletteFile(const QString& path, const std::vector<vesk::CDovidPalette>& entries)
{
    return WriteListFile(path, [&](QSettings& settings) {
        for (size_t n = 0; n < entries.size(); ++n) {
            settings.setValue(EntryKey(n, "name"), QString::fromStdWString(entries[n].name));
            WriteRGB(settings, n, entries[n].color);
        }
    });
}

std::vector<vesk::CBrushListGroup> NReadBrushGroups(const QSettings& settings)
{
    std::vector<vesk::CBrushListGroup> groups;
    CListValues values;
    if (!values.Read(settings.fileName())) return groups;
    for (size_t n = 0; n < kMaxBrushGroupEntries; ++n) {
        const QVariant name = values.Value(EntryKey(n, "name"));
        if (!name.isValid()) break;
        const QVariant expand = values.Value(EntryKey(n, "expand"));
        groups.emplace_back(expand.isValid() ? expand.toBool() : true, name.toString().toStdWString());
    }
    return groups;
}

void NSetListFileReplaceHook(void (*hook)())
{
    g_replaceHook = hook;
}
