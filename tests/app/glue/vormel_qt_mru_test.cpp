/*
 * Checks the recent-file lists of VormelQt: AddMRU puts a path at the front of mruFiles and its
 * folder at the front of mruFolders. SaveMRU and ReadMRU carry both lists through a QSettings ini
 * file in a temporary folder. Entries are stored under numbered keys, mru/file0 and mru/folder0
 * being the newest.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "app/glue/vormel_qt.h"
#include "qt_glue_fixture.h"

namespace vesk::test {
namespace {

class VormelQtMru : public ::testing::Test
{
protected:
    DataHomeScope home;
    VormelQt qt;
    QTemporaryDir dir;

    VormelQtMru() { GlueApp(); }
    QString Ini() const { return dir.path() + "/Config.ini"; }
};

TEST_F(VormelQtMru, NineFilesKeepTheNewestEight)
{
    // The ninth path pushes out the first, leaving d9 down to d2.
    for (int i = 1; i <= 9; ++i)
        qt.AddMRU(QString("/d%1/f%1.qvp").arg(i));
    ASSERT_EQ(qt.mruFiles.size(), 8);
    EXPECT_EQ(qt.mruFiles.first(), "/d9/f9.qvp");
    EXPECT_EQ(qt.mruFiles.last(), "/d2/f2.qvp");
    EXPECT_FALSE(qt.mruFiles.contains("/d1/f1.qvp"));
    ASSERT_EQ(qt.mruFolders.size(), 8);
    EXPECT_EQ(qt.mruFolders.first(), "/d9");
}

TEST_F(VormelQtMru, ReopeningMovesToTheFrontAndCaseMakesANewEntry)
{
    for (const char* p : {"/a/one.qvp", "/a/two.qvp", "/b/three.qvp", "/a/four.qvp"})
        qt.AddMRU(p);
    // The list stands at four, three, two, one; the entry moves rather than being added twice, and
    // /a becomes the newest folder again.
    qt.AddMRU("/a/two.qvp"); // third in the list
    EXPECT_EQ(qt.mruFiles, QStringList({"/a/two.qvp", "/a/four.qvp", "/b/three.qvp", "/a/one.qvp"}));
    // Files of one folder leave one folder entry.
    EXPECT_EQ(qt.mruFolders, QStringList({"/a", "/b"}));

    qt.AddMRU("/a/TWO.qvp");
    EXPECT_EQ(qt.mruFiles.size(), 5);
    EXPECT_EQ(qt.mruFiles.first(), "/a/TWO.qvp");
}

TEST_F(VormelQtMru, SavedListsReadBackAndGapsAreSkipped)
{
    for (const char* p : {"/x/1.png", "/y/2.png", "/z/3.png"})
        qt.AddMRU(p);
    {
        // The inner scope destroys this object, which writes the file before the next QSettings
        // opens it.
        QSettings s(Ini(), QSettings::IniFormat);
        qt.SaveMRU(s);
        // Index 1 holds /y/2.png, as the newest file has index 0.
        s.remove("mru/file1");
        s.setValue("mru/folder5", QString()); // a stored empty text is an entry
    }
    QSettings s(Ini(), QSettings::IniFormat);
    VormelQt other;
    other.ReadMRU(s);
    EXPECT_EQ(other.mruFiles, QStringList({"/z/3.png", "/x/1.png"}));
    EXPECT_EQ(other.mruFolders, QStringList({"/z", "/y", "/x", ""}));

    // Reading appends: the lists are not cleared first.
    other.ReadMRU(s);
    // Two entries read twice make four, so reading does not remove duplicates either.
    EXPECT_EQ(other.mruFiles.size(), 4);
}

TEST_F(VormelQtMru, SavingLeavesKeysBeyondTheListAlone)
{
    {
        QSettings s(Ini(), QSettings::IniFormat);
        // A one-entry list writes index 0 and removes nothing, so index 6 survives.
        s.setValue("mru/file6", "/old/kept.qvp");
        qt.AddMRU("/new/a.qvp");
        qt.SaveMRU(s);
    }
    QSettings s(Ini(), QSettings::IniFormat);
    EXPECT_EQ(s.value("mru/file0").toString(), "/new/a.qvp");
    EXPECT_EQ(s.value("mru/folder0").toString(), "/new");
    EXPECT_EQ(s.value("mru/file6").toString(), "/old/kept.qvp");
}

} // namespace
} // namespace vesk::test
