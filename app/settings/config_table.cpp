/*
 * Moves settings between QSettings and the program through a list of records, and holds a few
 * converters for keys with special forms. On load, a stored value passes through NConfigConvert
 * before the entry's setter sees it, and the key's absent value takes the same path. On save, the
 * getter's value is written in the key's variant type without clamping, so limits take effect at
 * the next load. An invalid QVariant means "no value" in both directions and is passed over.
 */
#include "app/settings/config_table.h"

#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Limits are compared as doubles for every number type. The default limits 0 and -1 are reversed,
// which means no clamping.
template <typename T> T Clamp(const TConfigKey& key, T v)
{
    if (key.lo > key.hi) return v;
    if (double(v) < key.lo) return T(key.lo);
    if (double(v) > key.hi) return T(key.hi);
    return v;
}

} // namespace

// Text that is not a number converts to 0 before the clamp, so with limits 1..10 "abc" gives 1.
QVariant NConfigConvert(const TConfigKey& key, const QVariant& value)
{
    switch (key.type) {
    case TConfigType::Bool:
        return QVariant(value.toBool());
    case TConfigType::Int:
        return QVariant(Clamp(key, value.toInt()));
    case TConfigType::UInt:
        return QVariant(Clamp(key, value.toUInt()));
    case TConfigType::ULong:
        return QVariant::fromValue<qulonglong>(Clamp(key, value.toULongLong()));
    case TConfigType::UChar:
        // The clamp comes before the mask: 300 becomes 255 with limits 0..255, but 300 & 0xFF = 44
        // without limits.
        return QVariant(Clamp(key, value.toInt()) & 0xFF);
    case TConfigType::Double: {
        const double d = value.toDouble();
        // NaN compares false with both limits and would slip through the clamp, so non-finite
        // numbers become 0 first.
        return QVariant(Clamp(key, std::isfinite(d) ? d : 0.0));
    }
    case TConfigType::Text:
        return QVariant(value.toString());
    }
    return {};
}

QVariant NConfigRead(const QSettings& settings, const TConfigKey& key)
{
    const QVariant stored = settings.value(key.name);
    if (!stored.isValid()) return key.absent.isValid() ? NConfigConvert(key, key.absent) : QVariant();
    return NConfigConvert(key, stored);
}

void NConfigWrite(QSettings& settings, const TConfigKey& key, const QVariant& value)
{
    switch (key.type) {
    case TConfigType::Bool:
        settings.setValue(key.name, value.toBool());
        return;
    case TConfigType::Int:
        settings.setValue(key.name, value.toInt());
        return;
    case TConfigType::UInt:
        settings.setValue(key.name, value.toUInt());
        return;
    case TConfigType::ULong:
        // unsigned long, not qulonglong: the two have different INI forms and this one is the stored one.
        settings.setValue(key.name, QVariant::fromValue<ulong>(ulong(value.toULongLong())));
        return;
    case TConfigType::UChar:
        settings.setValue(key.name, QVariant::fromValue<uchar>(uchar(value.toInt() & 0xFF)));
        return;
    case TConfigType::Double:
        settings.setValue(key.name, value.toDouble());
        return;
    case TConfigType::Text:
        settings.setValue(key.name, value.toString());
        return;
    }
}

void NLoadConfig(const QSettings& settings, const std::vector<TConfigEntry>& entries)
{
    for (const TConfigEntry& e : entries) {
        // Also skips the entry's after step.
        if (!e.load) continue;
        if (!e.key.name.isEmpty() && e.set) {
            const QVariant v = NConfigRead(settings, e.key);
            if (v.isValid()) e.set(v);
        }
        // Outside the name test, so an entry without a key name can serve purely as a step at this
        // point of the load.
        if (e.after) e.after();
    }
}

void NSaveConfig(QSettings& settings, const std::vector<TConfigEntry>& entries)
{
    for (const TConfigEntry& e : entries)
        if (e.save && e.get && !e.key.name.isEmpty()) {
            const QVariant v = e.get();
            if (v.isValid()) NConfigWrite(settings, e.key, v);
        }
}

void NSaveConfig(QSettings& settings, const std::vector<TConfigEntry>& entries, const QStringList& order)
{
    for (const QString& name : order) {
        // The first entry with the name wins.
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const TConfigEntry& e) { return e.key.name == name; });
        if (it == entries.end() || !it->save || !it->get) continue;
        const QVariant v = it->get();
        if (v.isValid()) NConfigWrite(settings, it->key, v);
    }
}

int NGridUnitFromStored(int code)
{
    // Exchanges 2 and 3 and keeps the rest, so the same table works in both directions: code 2
    // gives unit 3, and unit 3 gives code 2. Here a bad code gives -1 for the caller to notice,
    // while a bad unit is stored as 0.
    constexpr int kUnit[] = {0, 1, 3, 2, 4};
    return code >= 0 && code < 5 ? kUnit[code] : -1;
}

int NGridUnitToStored(int unit)
{
    constexpr int kCode[] = {0, 1, 3, 2, 4};
    return unit >= 0 && unit < 5 ? kCode[unit] : 0;
}

int NMoveUnitFromText(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // "25000" gives 10000 and "0" gives 1; a number too large for an int fails to parse and gives
    // 10.
    return ok ? std::clamp(v, 1, 10000) : 10;
}

int NUndoCutIndexFromStored(int index)
{
    return index < 0 ? 0 : (index > 2 ? 3 : index);
}

QString NInstallationId(const QVariant& stored)
{
    // A stored empty text is still valid and is returned as it is. A new id differs on each call,
    // so the caller has to store it to keep it.
    if (stored.isValid()) return stored.toString();
    return QUuid::createUuid().toString(QUuid::WithBraces);
}
