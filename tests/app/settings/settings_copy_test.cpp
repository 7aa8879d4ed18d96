// The settings-set copy on temporary folder trees: what it replaces, removes, keeps and never touches.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings/settings_copy.h"

namespace {

// Gives each test its own temporary root, removed with the fixture. Both folder paths end in a
// slash because item names are appended to them directly.
class SettingsCopy : public ::testing::Test
{
protected:
    QString src() const { return root.path() + "/src/"; }
    QString dst() const { return root.path() + "/a/b/dst/"; }
    // Makes the parent folders first, since opening a file for writing does not create them. A
    // failed ASSERT here leaves only this helper; the calling test records the failure and goes
    // on.
    static void Put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(path.left(path.lastIndexOf('/')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An absent file reads as a marker text, so absence and contents can be compared in one table
    // and an empty file is not mistaken for a missing one.
    static QByteArray Get(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir root;
};

TEST_F(SettingsCopy, ReplacesRemovesAndKeepsByItemKind)
{
    Put(src() + "Shortcut.ini", "new keys");
    Put(src() + "Palette.ini", "p0");
    Put(src() + "brush_bitmap/tip.png", "tip");
    Put(src() + "brush_bitmap/set/deep.png", "deep");
    Put(src() + "Config.ini", "source config");
    // The destination does not exist yet: it is made with its parents by the copy.
    std::vector<QString> after;
    // The callback is given each item of the set, including those the source lacks: a handful of
    // items exist here, yet 28 names arrive.
    ASSERT_TRUE(NCopySettingsSet(dst(), src(), [&](const QString& item) { after.push_back(item); }));
    EXPECT_EQ(Get(dst() + "Shortcut.ini"), "new keys");
    EXPECT_EQ(Get(dst() + "brush_bitmap/set/deep.png"), "deep");
    // Config.ini is not an item of the set, so the source's own file is not carried over.
    EXPECT_FALSE(QFile::exists(dst() + "Config.ini"));
    ASSERT_EQ(after.size(), 28u); // every item of the set, palettes one by one
    EXPECT_EQ(after.front(), "BrushNew.xml");
    EXPECT_EQ(after.back(), "new_template");

    Put(dst() + "Palette3.ini", "old p2");         // the source has no slot 2: it goes
    Put(dst() + "Config.ini", "mine");             // never touched
    Put(dst() + "brush_bitmap/gone.png", "x");     // not in the source: goes
    Put(dst() + "brush_bitmap/kept/sub.png", "y"); // a sub-folder stays
    Put(dst() + "brush_script/old.lua", "z");      // the source has no such folder: top level emptied
    Put(dst() + "brush_script/inner/keep.lua", "w");
    Put(dst() + "ColorHistory.ini", "history");
    Put(src() + "Shortcut.ini", "newer keys");
    // The second run meets a filled destination, and an empty callback is accepted. An item that
    // the source lacks is removed from the destination too, while files outside the set stay.
    ASSERT_TRUE(NCopySettingsSet(dst(), src(), {}));
    const std::pair<const char*, QByteArray> expected[] = {
        {"Shortcut.ini", "newer keys"},         {"Palette.ini", "p0"},
        {"Palette3.ini", "<missing>"},          {"Config.ini", "mine"},
        {"ColorHistory.ini", "history"},        {"brush_bitmap/tip.png", "tip"},
        {"brush_bitmap/gone.png", "<missing>"}, {"brush_bitmap/kept/sub.png", "y"},
        {"brush_script/old.lua", "<missing>"},  {"brush_script/inner/keep.lua", "w"},
    };
    for (const auto& [name, bytes] : expected)
        EXPECT_EQ(Get(dst() + name), bytes) << name;
    // No temporaries are left beside the targets.
    EXPECT_EQ(QDir(dst()).entryList(QDir::Hidden | QDir::Files).filter(".saving").size(), 0);
}

TEST_F(SettingsCopy, AFailedItemLeavesItsTargetAndTheRestIsCopied)
{
    Put(src() + "Shortcut.ini", "keys");
    Put(src() + "grad.xml", "grads");
    Put(dst() + "grad.xml/inside", "a folder in the way"); // the rename over it fails
    Put(dst() + "NewHistory.ini", "old history");
    Put(src() + "NewHistory.ini", "new history");
    // The false result reports the blocked item without ending the run: Shortcut.ini and
    // NewHistory.ini come after grad.xml in the set and are still copied.
    EXPECT_FALSE(NCopySettingsSet(dst(), src(), {}));
    EXPECT_EQ(Get(dst() + "grad.xml/inside"), "a folder in the way");
    EXPECT_EQ(Get(dst() + "Shortcut.ini"), "keys");
    EXPECT_EQ(Get(dst() + "NewHistory.ini"), "new history");

    // A missing source makes the single-file copy fail with its target's old contents intact.
    EXPECT_FALSE(NCopyFileSafely(src() + "missing", dst() + "NewHistory.ini"));
    EXPECT_EQ(Get(dst() + "NewHistory.ini"), "new history");
}

TEST_F(SettingsCopy, OneFolderUnderTwoNamesIsLeftAlone)
{
    Put(src() + "Shortcut.ini", "keys");
    Put(src() + "brush_bitmap/tip.png", "tip");
    // The two paths differ as text but lead to one folder, so a comparison of the strings would
    // not notice it. The copy counts as a success, with nothing replaced or removed.
    ASSERT_TRUE(QFile::link(root.path() + "/src", root.path() + "/alias"));
    EXPECT_TRUE(NCopySettingsSet(root.path() + "/alias/", src(), {}));
    EXPECT_TRUE(NCopySettingsSet(src(), src(), {}));
    EXPECT_EQ(Get(src() + "Shortcut.ini"), "keys");
    EXPECT_EQ(Get(src() + "brush_bitmap/tip.png"), "tip");
}

TEST_F(SettingsCopy, VersionMarkIsSixBytes)
{
    ASSERT_TRUE(QDir().mkpath(dst()));
    Put(dst() + "_version.txt", "a much longer old text");
    // The old text is longer than the new one, so the file must be cut as it is written; otherwise
    // the old tail would follow the six bytes.
    ASSERT_TRUE(NWriteSettingsVersion(dst()));
    EXPECT_EQ(Get(dst() + "_version.txt"), QByteArray("2.16.5"));
}

} // namespace
