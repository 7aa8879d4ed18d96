// The key records of the main configuration file: conversion and clamps of outside values, the stored
// forms of each variant type, and the load and save of a list of entries.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <map>

#include "app/settings/config_table.h"

namespace {

// The default range, 0 to -1, has its end below its start and means no clamp: the a/uint record
// further down reads back as 4294901760 through it. An invalid variant for absent means that a
// missing key yields no value.
TConfigKey K(const char* name, TConfigType type, QVariant absent = {}, double lo = 0, double hi = -1)
{
    return TConfigKey{name, type, std::move(absent), lo, hi};
}

// A file that can't be opened gives a null string, so the contains checks that follow fail instead
// of passing by accident.
QString FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ConfigTable, ReadConvertsAndClamps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    {
        // The inner scope closes the file, which flushes the text to disk before QSettings parses
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[env]\nundo=-7\nrotate=360\nwheel=abc\ngamma=9.5\nlow=0.05\nname=x y\n"
                "[view]\ndelayMs=5\nbig=500\n");
    }
    const QSettings s(path, QSettings::IniFormat);
    // Each row is a record and the value its read must give. An invalid expected value stands for
    // "nothing to assign", which differs from a zero or an empty text.
    const struct
    {
        TConfigKey key;
        QVariant expected;
    } cases[] = {
        {K("env/undo", TConfigType::Int, 0, 0, 3), 0},
        {K("env/rotate", TConfigType::Int, 30, 1, 90), 90},
        {K("env/wheel", TConfigType::Bool, false), true}, // any text but "false"/"0" is true
        {K("env/wheel", TConfigType::Int, 5), 0},         // not a number: the conversion's 0
        {K("env/gamma", TConfigType::Double, {}, 0.2, 4.0), 4.0},
        {K("env/low", TConfigType::Double, {}, 0.2, 4.0), 0.2},
        {K("env/name", TConfigType::Text), QStringLiteral("x y")},
        {K("view/delayMs", TConfigType::ULong, 20, 10, 100), QVariant::fromValue<qulonglong>(10)},
        {K("view/big", TConfigType::ULong, 20, 10, 100), QVariant::fromValue<qulonglong>(100)},
        {K("view/missing", TConfigType::ULong, 20, 10, 100), QVariant::fromValue<qulonglong>(20)},
        {K("view/missing", TConfigType::Int, 0, 3, 300), 3}, // the absent value goes through the clamp too
        {K("view/missing", TConfigType::Int), QVariant()},   // no absent value: destination unchanged
    };
    for (const auto& c : cases) {
        // Conversion comes first and the clamp second: undo=-7 in 0..3 gives 0, rotate=360 in
        // 1..90 gives 90, and delayMs=5 in 10..100 gives 10.
        const QVariant v = NConfigRead(s, c.key);
        // Validity is compared on its own, because an invalid variant also turns into an empty
        // string and the text comparison could not tell the two apart.
        EXPECT_EQ(v.isValid(), c.expected.isValid()) << c.key.name.toStdString();
        if (c.expected.isValid()) {
            EXPECT_EQ(v.toString(), c.expected.toString()) << c.key.name.toStdString();
        }
    }
}

TEST(ConfigTable, EachTypeHasItsStoredForm)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    {
        // QSettings writes its pending changes when it is destroyed, so this scope has to end
        // before the file text is read.
        QSettings s(path, QSettings::IniFormat);
        NConfigWrite(s, K("a/bool", TConfigType::Bool), 1);
        NConfigWrite(s, K("a/int", TConfigType::Int), -5);
        // The value is above the signed 32-bit maximum. Stored through a signed int it would
        // appear as a negative number instead of 4294901760.
        NConfigWrite(s, K("a/uint", TConfigType::UInt), 0xFFFF0000u);
        NConfigWrite(s, K("a/double", TConfigType::Double), 0.5);
        NConfigWrite(s, K("a/text", TConfigType::Text), QStringLiteral("_thumb_"));
        NConfigWrite(s, K("a/uchar", TConfigType::UChar), 255);
        NConfigWrite(s, K("a/ulong", TConfigType::ULong), 20);
    }
    const QString text = FileText(path);
    EXPECT_TRUE(text.contains("bool=true\n"));
    EXPECT_TRUE(text.contains("int=-5\n"));
    EXPECT_TRUE(text.contains("uint=4294901760\n"));
    EXPECT_TRUE(text.contains("double=0.5\n"));
    EXPECT_TRUE(text.contains("text=_thumb_\n"));
    // The small and wide unsigned types are kept in the toolkit's serialised variant form.
    EXPECT_TRUE(text.contains(QRegularExpression("uchar=@Variant\\(.+\\)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("ulong=@Variant\\(.+\\)\n"))) << text.toStdString();
    const QSettings back(path, QSettings::IniFormat);
    // The serialised text is not checked byte for byte above, so reading it back proves that the
    // number survives.
    EXPECT_EQ(NConfigRead(back, K("a/uchar", TConfigType::UChar)).toInt(), 255);
    EXPECT_EQ(NConfigRead(back, K("a/ulong", TConfigType::ULong, {}, 10, 100)).toULongLong(), 20u);
    EXPECT_EQ(NConfigRead(back, K("a/uint", TConfigType::UInt)).toUInt(), 0xFFFF0000u);
}

TEST(ConfigTable, LoadRunsInOrderAndSaveFollowsTheGivenOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    // This map plays the part of the settings' real destinations, and the trace records the order
    // in which the entries' callbacks run.
    std::map<QString, QVariant> held{{"g/a", 1}, {"g/b", 2}};
    std::vector<QString> trace;
    auto entry = [&](const char* name, QVariant absent) {
        TConfigEntry e;
        e.key = K(name, TConfigType::Int, absent);
        // The callbacks outlive this call, so each keeps its own copy of the key. They hold the
        // map and the trace by reference, and both must therefore outlive the entries.
        const QString key = name;
        e.get = [&held, key]() { return held[key]; };
        e.set = [&, key](const QVariant& v) {
            held[key] = v;
            trace.push_back("set " + key);
        };
        e.after = [&, key]() { trace.push_back("after " + key); };
        return e;
    };
    const std::vector<TConfigEntry> entries = {entry("g/a", {}), entry("g/b", 7)};
    {
        QSettings s(path, QSettings::IniFormat);
        // The file has no keys yet. g/a has no absent value, so its set is skipped; g/b is set to
        // its absent value 7. Each entry is finished, after step included, before the next one
        // starts.
        NLoadConfig(s, entries);
    }
    // A missing key without an absent value leaves its destination, but its step still runs.
    EXPECT_EQ(trace, (std::vector<QString>{"after g/a", "set g/b", "after g/b"}));
    EXPECT_EQ(held["g/a"].toInt(), 1);
    EXPECT_EQ(held["g/b"].toInt(), 7);

    // The held value is changed so that a save of g/a would be noticeable; the name list below
    // leaves it out.
    held["g/a"] = 4;
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("g/other", "kept"); // keys not in the list stay
        // The names choose what is written as well as its order. g/a has an entry but is not
        // named, so it stays out of the file, and g/none is named without an entry and is passed
        // over.
        NSaveConfig(s, entries, {"g/b", "g/none"});
    }
    QSettings back(path, QSettings::IniFormat);
    EXPECT_EQ(back.value("g/b").toInt(), 7);
    EXPECT_FALSE(back.contains("g/a"));
    EXPECT_EQ(back.value("g/other").toString(), "kept");
}

TEST(ConfigTable, ValueRules)
{
    // Grid unit codes: 0 px, 1 cm, 2 division, 3 mm, 4 inch against the grid's 0 px, 1 cm, 2 mm, 3 div, 4
    // inch.
    const int units[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 4}};
    // Only codes 2 and 3 trade places, so both directions are checked for each pair: stored 2
    // becomes 3 on loading, and 3 becomes 2 again on saving.
    for (const auto& u : units) {
        EXPECT_EQ(NGridUnitFromStored(u[0]), u[1]);
        EXPECT_EQ(NGridUnitToStored(u[1]), u[0]);
    }
    // Codes outside 0..4 give -1, which is no unit, so a caller has to test for it before using
    // the result.
    EXPECT_EQ(NGridUnitFromStored(5), -1);
    EXPECT_EQ(NGridUnitFromStored(-1), -1);

    const std::pair<const char*, int> moves[] = {
        {"abc", 10}, {"0", 1}, {"99999", 10000}, {"25", 25}, {"", 10}};
    // Text that is not a number, the empty text included, gives the step 10. Numbers are clamped
    // to 1..10000, so "0" becomes 1 and "99999" becomes 10000.
    for (const auto& [text, step] : moves)
        EXPECT_EQ(NMoveUnitFromText(text), step) << text;

    const int cuts[][2] = {{-2, 0}, {0, 0}, {2, 2}, {3, 3}, {5, 3}, {7, 3}};
    // The stored index is clamped to 0..3: -2 becomes 0, and both 5 and 7 become 3.
    for (const auto& c : cuts)
        EXPECT_EQ(NUndoCutIndexFromStored(c[0]), c[1]);

    // With no stored value a new identifier is made, in braces and lower-case hexadecimal groups
    // of 8, 4, 4, 4 and 12 digits.
    const QString made = NInstallationId(QVariant());
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                    .match(made)
                    .hasMatch())
        << made.toStdString();
    // Each call without a stored value makes a different identifier, so the caller must store the
    // first one to keep it. A stored text is returned as it is, even when it lacks that shape.
    EXPECT_NE(NInstallationId(QVariant()), made);
    EXPECT_EQ(NInstallationId(QStringLiteral("{kept}")), "{kept}");
}

} // namespace
