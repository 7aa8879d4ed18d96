// The colour history file: the walk that stops at the first entry without red, and what a save writes.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/settings/list_files.h"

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
        NWriteColourHistory(s, entries);
    }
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

} // namespace
