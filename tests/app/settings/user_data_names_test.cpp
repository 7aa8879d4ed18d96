/*
 * Fixes the names used in the user data folder, the order in which the settings set is copied, and
 * the way visibility flags decide which tools reach the main tool bar. Palette slot numbers turn
 * into file names, and those names reappear as items of the settings set. One tool enumeration
 * indexes the flags, the keys, the texts and the array of actions, so the same number has to mean
 * the same tool in all of them. The bar is rebuilt by FillToolBar, so a changed flag shows only
 * after another call.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolBar>

#include <set>

#include "app/settings/user_data_names.h"
#include "tests/app/support/ui_harness.h"

namespace {

TEST(VormelFile, PaletteSlotsSkipTheNumberOne)
{
    const struct
    {
        int slot;
        const char* name;
    } cases[] = {{0, "Palette.ini"}, {-3, "Palette.ini"}, {1, "Palette2.ini"}, {15, "Palette16.ini"}};
    // Slot 0 and negative slots share the unnumbered name. From slot 1 on the number in the name
    // is the slot plus one, so 1 gives Palette2.ini and 15 gives Palette16.ini.
    for (const auto& c : cases)
        EXPECT_EQ(VormelFile::Palette(c.slot), QString(c.name)) << c.slot;
    for (int n = -5; n < 100; ++n)
        EXPECT_NE(VormelFile::Palette(n), QString("Palette1.ini")) << n;
}

TEST(VormelFile, NamesJoinToTheDataFolderWithoutSeparators)
{
    const QString names[] = {VormelFile::BrushNew(),
                             VormelFile::EraserNew(),
                             VormelFile::BrushSize(),
                             VormelFile::Grad(),
                             VormelFile::NewHistory(),
                             VormelFile::Shortcut(),
                             VormelFile::Palette(0),
                             VormelFile::FolderBrushBitmap(),
                             VormelFile::FolderBrushScript(),
                             VormelFile::FolderBrushTexture(),
                             VormelFile::FolderBrushPath(),
                             VormelFile::FolderNewTemplate(),
                             VormelFile::FolderTimelapse(),
                             VormelFile::FolderICCProfile(),
                             VormelFile::FolderBackupSettings()};
    // A set drops duplicates, so an equal count at the end proves that no two names are the same
    // and no item can land on another's place.
    std::set<QString> distinct;
    for (const QString& n : names) {
        EXPECT_FALSE(n.isEmpty());
        EXPECT_FALSE(n.contains('/') || n.contains('\\')) << n.toStdString();
        distinct.insert(n);
    }
    EXPECT_EQ(distinct.size(), std::size(names));
    EXPECT_EQ(VormelFile::FolderICCProfile(), "icc_profile");
    EXPECT_EQ(VormelFile::FolderBackupSettings(), "_backup_settings");
}

TEST(VormelFile, SettingsSetCopiesInItsOrder)
{
    QStringList got;
    QStringList folders;
    // Two lists are gathered in one pass: each name in its order, and the names flagged as
    // folders.
    for (const auto& item : VormelFile::SettingsSet()) {
        got << item.name;
        if (item.folder) folders << item.name;
    }
    QStringList want = {"BrushNew.xml", "EraserNew.xml", "BrushSize.ini", "brush_bitmap",
                        "brush_script", "brush_texture", "brush_path",    "grad.xml"};
    // The sixteen palette slots stand between the eight items above and the four below, which
    // makes 28 items in all.
    for (int n = 0; n < 16; ++n)
        want << VormelFile::Palette(n);
    want << "Shortcut.ini"
         << "NewHistory.ini"
         << "icc_profile"
         << "new_template";
    EXPECT_EQ(got, want);
    EXPECT_EQ(folders, QStringList({"brush_bitmap", "brush_script", "brush_texture", "brush_path",
                                    "icc_profile", "new_template"}));
}

TEST(MainToolVisible, FlagsKeysAndTexts)
{
    // A new object starts with each tool visible, which the loop checks before anything is
    // changed.
    MainToolVisible visible;
    std::set<std::string> keys;
    for (int i = 0; i < MainToolVisible::kCount; ++i) {
        const auto tool = MainToolVisible::TTool(i);
        EXPECT_TRUE(visible.Flag(tool)) << i;
        // Collecting the keys in a set shows that they are distinct; two tools with the same key
        // would overwrite each other's stored flag.
        keys.insert(MainToolVisible::Tools()[i].key);
        EXPECT_FALSE(MainToolVisible::Text(tool).isEmpty()) << i;
    }
    EXPECT_EQ(keys.size(), 18u);
    // One byte for each of the 18 tools and nothing else. A new tool changes both this number and
    // the count of keys.
    EXPECT_EQ(sizeof(visible), 18u);
    EXPECT_EQ(MainToolVisible::Text(MainToolVisible::Tool_dot), "Dot Brush");
    EXPECT_EQ(MainToolVisible::Text(MainToolVisible::Tool_fill_lasso), "Lasso Fill");
    EXPECT_EQ(MainToolVisible::Text(MainToolVisible::Tool_div), "Panel Divide");
    EXPECT_EQ(MainToolVisible::Text(MainToolVisible::Tool_spoit), "Eyedropper");
    EXPECT_STREQ(MainToolVisible::Tools()[MainToolVisible::Tool_select_eraser].key, "tool_vis/select_eraser");

    visible.SetAll(false);
    for (int i = 0; i < MainToolVisible::kCount; ++i)
        EXPECT_FALSE(visible.Flag(MainToolVisible::TTool(i)));
    // The named member and the enumerator must reach the same flag, so it is set through one and
    // read through the other.
    visible.wand = true;
    EXPECT_TRUE(visible.Flag(MainToolVisible::Tool_wand));
}

class ToolBarFill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bar is the parent and deletes the actions, but parenthood alone does not place them
        // on it; FillToolBar does that. Each action's text is its own index, which lets Layout
        // name it.
        for (int i = 0; i < MainToolVisible::kCount; ++i)
            actions[i] = new QAction(QString::number(i), &bar);
    }
    // The bar as text: tool indices, "|" for a separator.
    QString Layout() const
    {
        QStringList items;
        for (QAction* a : bar.actions())
            items << (a->isSeparator() ? "|" : a->text());
        return items.join(' ');
    }
    // Members are constructed in the order of declaration, and a widget needs an existing
    // QApplication, so this one has to stay above the bar.
    QApplication* app = vesk::test::UiApp();
    QToolBar bar;
    std::array<QAction*, MainToolVisible::kCount> actions{};
};

TEST_F(ToolBarFill, GroupsInBarOrderWithFiveSeparators)
{
    MainToolVisible visible;
    visible.FillToolBar(&bar, actions);
    using T = MainToolVisible;
    auto n = [](T::TTool t) { return QString::number(t); };
    // With all 18 tools visible, six groups are expected with a separator between neighbours,
    // hence five separators.
    const QString want = QStringList({n(T::Tool_brush),
                                      n(T::Tool_eraser),
                                      n(T::Tool_dot),
                                      "|",
                                      n(T::Tool_move),
                                      "|",
                                      n(T::Tool_fill),
                                      n(T::Tool_fill_lasso),
                                      n(T::Tool_bucket),
                                      n(T::Tool_grad),
                                      "|",
                                      n(T::Tool_select),
                                      n(T::Tool_lasso),
                                      n(T::Tool_wand),
                                      n(T::Tool_select_pen),
                                      n(T::Tool_select_eraser),
                                      "|",
                                      n(T::Tool_text),
                                      n(T::Tool_op),
                                      n(T::Tool_div),
                                      "|",
                                      n(T::Tool_spoit),
                                      n(T::Tool_hand)})
                             .join(' ');
    EXPECT_EQ(Layout(), want);
}

TEST_F(ToolBarFill, HiddenToolsLeaveOnlyTheSeparators)
{
    MainToolVisible visible;
    visible.FillToolBar(&bar, actions);
    visible.SetAll(false);
    // The second fill has to clear what the first one put on the bar, or the old tools would still
    // be listed.
    visible.FillToolBar(&bar, actions);
    // Separators are added whether or not their groups have a visible tool, so an empty group
    // doesn't close the gap.
    EXPECT_EQ(Layout(), "| | | | |");
    // Rebuilding does not pile up separators on the bar.
    visible.FillToolBar(&bar, actions);
    // The bar's children are counted instead of its actions, because a separator taken off the bar
    // but not deleted would still be a child. Three fills without deletion would leave fifteen.
    int owned = 0;
    for (QObject* child : bar.children())
        if (auto* a = qobject_cast<QAction*>(child); a && a->isSeparator()) ++owned;
    EXPECT_EQ(owned, 5);

    visible.hand = true;
    visible.FillToolBar(&bar, actions);
    // The hand belongs to the last group, so it follows the fifth separator.
    EXPECT_EQ(Layout(), QString("| | | | | %1").arg(MainToolVisible::Tool_hand));
}

} // namespace
