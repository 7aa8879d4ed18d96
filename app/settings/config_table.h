// The keys of "Config.ini" as records: each key's stored type, its value when absent and its clamp, and
// the entries that bind a key to where its value lives. One list of entries drives both the load and the
// save, so a key is read and written with the same type. Values in the file are outside input: every
// value goes through its type's conversion and the clamp before it reaches its destination.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QSettings;

// The variant type a key is written with; the INI text of each type is the stored form.
enum class TConfigType { Bool, Int, UInt, ULong, UChar, Double, Text };

struct TConfigKey
{
    QString name;
    TConfigType type = TConfigType::Int;
    // The value the destination takes when the key is missing; null leaves the destination unchanged.
    QVariant absent;
    // Numbers are clamped into lo..hi when lo <= hi.
    double lo = 0;
    double hi = -1;
};

// A key and its destination. get gives the value to save; set takes the value read (already converted and
// clamped). after runs once the key was handled at load, whether or not it was present.
struct TConfigEntry
{
    TConfigKey key;
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
    std::function<void()> after;
    bool load = true;
    bool save = true;
};

// The value converted to the key's type and clamped.
QVariant NConfigConvert(const TConfigKey& key, const QVariant& value);
// The key read from the settings: converted and clamped; the absent value (converted) when missing, which
// is null when the key leaves its destination unchanged.
QVariant NConfigRead(const QSettings& settings, const TConfigKey& key);
// The key written with its stored variant type.
void NConfigWrite(QSettings& settings, const TConfigKey& key, const QVariant& value);

// Every entry in list order: read, handed to set when not null, then after.
void NLoadConfig(const QSettings& settings, const std::vector<TConfigEntry>& entries);
// Every entry in list order, or in the order of the names given (names not in the list are skipped).
void NSaveConfig(QSettings& settings, const std::vector<TConfigEntry>& entries);
void NSaveConfig(QSettings& settings, const std::vector<TConfigEntry>& entries, const QStringList& order);

// "view/gridUnit" keeps its own codes (0 pixel, 1 centimetre, 2 division, 3 millimetre, 4 inch), which differ
// from the grid's unit numbers (0 pixel, 1 centimetre, 2 millimetre, 3 division, 4 inch). -1: not a code.
int NGridUnitFromStored(int code);
int NGridUnitToStored(int unit);

// "tool/moveUnit": a decimal integer, 10 when the text is not one, clamped to 1..10000.
int NMoveUnitFromText(const QString& text);
// "env/undoCutIndex": below 0 becomes 0, above 2 becomes 3.
int NUndoCutIndexFromStored(int index);
// The installation id: the stored text, or a new braced UUID when there is none.
QString NInstallationId(const QVariant& stored);
