// The colour history file: the walk that stops at the first entry without red, and what a save writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/glue/list_files.h"
#include "tests/support/without_root.h"

namespace {

TEST(ColourHistoryFile, ReadStopsAtTheFirstGapAndKeepsEightBits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ColorHistory.ini");
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("0/r", 300); // eight bits of it
        s.setValue("0/g", 2);
        s.setValue("0/b", "x"); // not a number: 0
        s.setValue("1/r", 7);   // no green or blue: those of the entry before
        s.setValue("2/g", 9);   // no red: the list ends here
        s.setValue("3/r", 1);
    }
    const QSettings s(path, QSettings::IniFormat);
    const std::vector<vesk::CDovidPalette> entries = NReadColourHistory(s, 256);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].color.Word(), 0xFF2C0200u);
    EXPECT_EQ(entries[1].color.Word(), 0xFF070200u);
    EXPECT_EQ(entries[0].name, L"NONAME");
    EXPECT_EQ(NReadColourHistory(s, 1).size(), 1u);
}

TEST(ColourHistoryFile, SaveReplacesTheFileAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ColorHistory.ini");
    const std::vector<vesk::CDovidPalette> entries = {{vesk::TBpp32::FromWord(0x80102030), L"a"},
                                                      {vesk::TBpp32::FromWord(0xFFFFFFFF), L"b"}};
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("5/r", 1); // left from a longer list: goes
    }
    ASSERT_TRUE(NWriteColourHistory(path, entries));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("5\\r"));
    EXPECT_TRUE(text.contains("@Variant(")); // red, green and blue as unsigned 8-bit variants
    const QSettings back(path, QSettings::IniFormat);
    const std::vector<vesk::CDovidPalette> read = NReadColourHistory(back, 256);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].color.Word(), 0xFF102030u); // no alpha stored: opaque
    EXPECT_EQ(read[1].color.Word(), 0xFFFFFFFFu);
}

// A writer never parses the old file: a stale longer list goes, and one that cannot even be read is
// replaced whole; no temporary stays behind. A folder that cannot take the file leaves the old one and
// gives false. Both refusals come from the file's and the folder's modes, which hold only without root.
TEST(ListFileWriters, WriteTheFileFromNothingAndReplaceItWhole)
{
    vesk::test::RunWithoutRoot([] {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Palette1.ini");
        auto load = [&]() {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const std::vector<vesk::CDovidPalette> entries = {{vesk::TBpp32::FromWord(0xFF102030), L"kept"}};
        // A stale longer list, one that Qt's INI reader takes for a format error, and one that cannot be
        // read.
        const QByteArray olds[] = {"[0]\nname=old\n[9]\nname=stale\n", "[0\nname=old\n[9]\nname=\"stale\n",
                                   "[0]\nname=old\n"};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(olds[k]);
            }
            if (k == 2) {
                QFile::setPermissions(path, QFileDevice::WriteOwner);
                ASSERT_FALSE(QFile(path).open(QIODevice::ReadOnly)) << "the old list is readable";
            }
            ASSERT_TRUE(NWritePaletteFile(path, entries));
            // The replacement keeps the old file's mode: readable again to check what it holds.
            if (k == 2) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const QByteArray text = load();
            EXPECT_FALSE(text.contains("old")) << text.constData();
            EXPECT_FALSE(text.contains("stale"));
            EXPECT_EQ(NReadPaletteFile(QSettings(path, QSettings::IniFormat)).size(), 1u);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Palette1.ini"});
        }

        const QByteArray before = load();
        ASSERT_FALSE(before.isEmpty());
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        ASSERT_FALSE(QFile(dir.filePath("probe")).open(QIODevice::WriteOnly)) << "the folder takes files";
        EXPECT_FALSE(NWriteBrushSizes(path, {1, 2}));
        EXPECT_FALSE(NWriteColourHistory(path, entries));
        EXPECT_FALSE(NWritePaletteFile(path, {}));
        EXPECT_EQ(load(), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Palette1.ini"});
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
}

} // namespace

namespace {

TEST(BrushSizeFile, WalkStopsAtTheFirstGapOrNonNumberAndRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("BrushSize.ini");
    struct
    {
        std::vector<std::pair<const char*, QVariant>> keys;
        std::vector<double> sizes;
    } cases[] = {
        {{{"0/size", 1.5}, {"1/size", 40}, {"3/size", 9}}, {1.5, 40}}, // entry 2 missing
        {{{"0/size", 3}, {"1/size", "big"}, {"2/size", 5}}, {3}},      // not a number ends it too
        {{{"1/size", 3}}, {}},
    };
    for (const auto& c : cases) {
        {
            QSettings s(path, QSettings::IniFormat);
            s.clear();
            for (const auto& [key, value] : c.keys)
                s.setValue(key, value);
        }
        EXPECT_EQ(NReadBrushSizes(QSettings(path, QSettings::IniFormat)), c.sizes);
    }
    ASSERT_TRUE(NWriteBrushSizes(path, {0.7, 12, 1000}));
    EXPECT_EQ(NReadBrushSizes(QSettings(path, QSettings::IniFormat)), (std::vector<double>{0.7, 12, 1000}));
}

TEST(PaletteFile, NamesAndEightBitChannelsRoundTripAndTheWalkStopsAtAMissingName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Palette3.ini");
    const std::vector<vesk::CDovidPalette> entries = {{vesk::TBpp32::FromWord(0x40A0B0C0), L"sky"},
                                                      {vesk::TBpp32::FromWord(0xFF000001), L""}};
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("7/name", "stale");
    }
    ASSERT_TRUE(NWritePaletteFile(path, entries));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains("stale"));
        EXPECT_TRUE(text.contains("\nr=@Variant(")); // unsigned 8-bit variants
    }
    std::vector<vesk::CDovidPalette> read = NReadPaletteFile(QSettings(path, QSettings::IniFormat));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].color.Word(), 0xFFA0B0C0u); // alpha is not stored
    EXPECT_EQ(read[0].name, L"sky");
    EXPECT_EQ(read[1].color.Word(), 0xFF000001u);
    {
        QSettings s(path, QSettings::IniFormat);
        s.clear();
        s.setValue("0/name", "a");
        s.setValue("0/r", 999); // eight bits of it
        s.setValue("1/r", 5);   // no name: the list ends here
        s.setValue("2/name", "c");
    }
    read = NReadPaletteFile(QSettings(path, QSettings::IniFormat));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].color.Word(), 0xFFE70000u);
}

TEST(BrushGroupFile, OpenUnlessStoredClosedAndEndsAtAMissingName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("BrushGroup.ini");
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("0/name", "Inks");
        s.setValue("1/name", "Pens");
        s.setValue("1/expand", false);
        s.setValue("2/expand", false); // no name: the list ends here
        s.setValue("3/name", "Late");
    }
    const std::vector<vesk::CBrushListGroup> groups = NReadBrushGroups(QSettings(path, QSettings::IniFormat));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, L"Inks");
    EXPECT_TRUE(groups[0].open);
    EXPECT_EQ(groups[1].name, L"Pens");
    EXPECT_FALSE(groups[1].open);
}

} // namespace

namespace {

// A list file whose variants name a container, an image or an unknown type is refused whole: Qt would
// allocate by the counts in their payload. Our own files (unsigned 8-bit variants, doubles, text that
// starts with the variant tag) still read.
TEST(ListFileDamage, VariantsOfOtherTypesRefuseTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("List.ini");
    auto read = [&](const QByteArray& text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        const QSettings s(path, QSettings::IniFormat);
        return std::make_pair(NReadPaletteFile(s).size(), NReadColourHistory(s, 256).size());
    };
    const QByteArray good = "[0]\nname=a\nr=@Variant(\\0\\0\\0\\x86\\x10)\ng=@Variant(\\0\\0\\0\\x86 )\n";
    EXPECT_EQ(read(good), std::make_pair(size_t(1), size_t(1)));
    const char* refused[] = {
        "r=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)", // a list of four billion variants
        "r=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)", // a list of text
        "r=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QList)", // a type by name
        "r=@Variant(\\0\\0\\0\\x46)",                   // an image
        "r=@Variant(\\0\\0\\0\"\\t\")",                 // quoted bytes our writer never makes
        "r=@Variant(\\0\\0)",                           // cut short
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_EQ(read(QByteArray("[0]\nname=a\n") + line + "\n"), std::make_pair(size_t(0), size_t(0)));
    }
    // The tag itself written with the format's escapes, quotes, a continued line or as a list element is
    // still the tag.
    const char* disguised[] = {
        "r=@Variant\\x28\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
        "r=@Vari\\x61nt(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
        "r=\"@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\"",
        "r=@Var\\\niant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
        "r=1, @Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
        "r=\\x40Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)",
    };
    for (const char* line : disguised) {
        SCOPED_TRACE(line);
        EXPECT_EQ(read(QByteArray("[0]\nname=a\n") + line + "\n"), std::make_pair(size_t(0), size_t(0)));
    }
    // A file rewritten at once with text of the same length reads as it is now.
    EXPECT_EQ(read("[0]\nname=a\nr=1\n[1]\nname=b\nr=2\n"), std::make_pair(size_t(2), size_t(2)));
    EXPECT_EQ(read("[0]\nname=a\nr=1\n[2]\nname=b\nr=2\n"), std::make_pair(size_t(1), size_t(1)));

    ASSERT_TRUE(NWritePaletteFile(path, {{vesk::TBpp32::FromWord(0xFF010203), L"@Variant(\\0\\0\\0\\t)"}}));
    const QSettings back(path, QSettings::IniFormat);
    const std::vector<vesk::CDovidPalette> entries = NReadPaletteFile(back);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, L"@Variant(\\0\\0\\0\\t)");
    EXPECT_EQ(entries[0].color.Word(), 0xFF010203u);
}

// Names that the format must escape or quote read back as written, and as Qt itself reads them.
TEST(ListFileDamage, EscapedNamesReadAsQtReadsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("List.ini");
    const std::vector<std::wstring> names = {
        L"a,b",           L" spaced ",     L"semi;colon", L"eq=ual",        L"quote\"d", L"back\\slash",
        L"@at",           L"@@two",        L"tab\there",  L"line\nbreak",   L"bell\a",   L"\x01\x1f",
        L"\u00e9t\u00e9", L"\u6f22\u5b57", L"\U0001F3A8", L"\\x41 not hex", L"end\\",    L"",
        L"1,2,3",         L"\"q\",\"r\"",  L"\\\n"};
    std::vector<vesk::CDovidPalette> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({vesk::TBpp32::FromWord(0xFF000000u | uint32_t(i * 0x10203)), names[i]});
    ASSERT_TRUE(NWritePaletteFile(path, entries));
    const QSettings qt(path, QSettings::IniFormat);
    const std::vector<vesk::CDovidPalette> read = NReadPaletteFile(qt);
    ASSERT_EQ(read.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].name, names[i]);
        EXPECT_EQ(QString::fromStdWString(read[i].name), qt.value(QString::number(i) + "/name").toString());
        EXPECT_EQ(read[i].color.Word(), entries[i].color.Word());
    }
}

} // namespace
