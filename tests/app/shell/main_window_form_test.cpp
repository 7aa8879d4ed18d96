/*
 * Checks the menus that setupUi builds on a bare QMainWindow against hand-written tables, then
 * checks what a full MainWindow makes of them. The tables pin chosen positions, the length of each
 * menu and the titles on the bar. Object names link the tables to the live widgets, so a renamed
 * menu fails its lookup before its contents are compared. Four of the tests share a fixture that
 * runs setupUi afresh for each test. The last one constructs a real main window, because hiding a
 * menu happens there and not in setupUi.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <map>
#include <memory>
#include <string>

#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "tests/app/support/ui_harness.h"

namespace vesk::test {
namespace {

// First and last item, first and last separator and every sub-menu of each menu, as the menu tables have
// them (index within the menu, object name and English text; a null name is a separator).
struct TSpotRow
{
    // Object name of the menu that directly holds the item. Items of a sub-menu carry the
    // sub-menu's name here, not that of the top-level menu above it.
    const char* menu;
    // Zero-based position in QMenu::actions(), where separators count too: menu_File has 32 items,
    // so its last row has index 31.
    int index;
    // The prefix selects the check: "menu_" is compared with the name of the attached QMenu, any
    // other name with that of the action itself.
    const char* name;
    // Compared exactly, so the & that marks the mnemonic belongs to it. For a sub-menu it is the
    // title shown in the parent menu; for a separator it is not read.
    const char* text;
};
// Rows are looked up one by one, so their order here is free, but the indexes are not: an item
// added to menu_File at position 10 moves "Export" from 15 to 16 and every later row of that menu
// with it, and its entry in kMenuSizes goes from 32 to 33. A new sub-menu also changes the
// sub-menu count and the total of 34 menus expected below.
const TSpotRow kSpotRows[] = {
    {"menu_File", 0, "action_FileNew", "&New..."},
    {"menu_File", 2, nullptr, nullptr},
    {"menu_File", 6, "menu_FileRecent", "Open &Recent File"},
    {"menu_File", 7, "menu_FileRecentFolder", "Open Recent &Folder"},
    {"menu_File", 15, "menu_FileExportImage", "Export"},
    {"menu_File", 16, "menu_FileExportAnime", "Export Animation"},
    {"menu_File", 18, "menu_FileLapse", "&Time-lapse"},
    {"menu_File", 30, nullptr, nullptr},
    {"menu_File", 31, "action_FileExit", "Exit"},
    {"menu_FileRecent", 0, "action_File0", "File0"},
    {"menu_FileRecent", 7, "action_File7", "File7"},
    {"menu_FileRecentFolder", 0, "action_FileFolder0", "Folder0"},
    {"menu_FileRecentFolder", 7, "action_FileFolder7", "Folder7"},
    {"menu_FileExportImage", 0, "action_FileExport", "Export..."},
    {"menu_FileExportImage", 1, nullptr, nullptr},
    {"menu_FileExportImage", 4, "action_FileExportBase64", "Export as Base64/PNG..."},
    {"menu_FileExportAnime", 0, "action_FileExportAGIF", "Export as Animated GIF..."},
    {"menu_FileExportAnime", 2, "action_FileExportMP4", "Export as MP4..."},
    {"menu_FileLapse", 0, "action_FileLapseBegin", "Start Recording..."},
    {"menu_FileLapse", 2, nullptr, nullptr},
    {"menu_FileLapse", 6, nullptr, nullptr},
    {"menu_FileLapse", 7, "action_FileLapseManage", "Timelapse File Management..."},
    {"menu_Edit", 0, "action_EditUndo", "&Undo"},
    {"menu_Edit", 2, nullptr, nullptr},
    {"menu_Edit", 22, nullptr, nullptr},
    {"menu_Edit", 24, "action_EditLayerGamma", "RGB gamma blending when blending layers"},
    {"menu_Layer", 0, "action_LayerAddPen", "Add Pen"},
    {"menu_Layer", 7, nullptr, nullptr},
    {"menu_Layer", 24, "menu_LayerProperty", "Property"},
    {"menu_Layer", 25, "menu_LayerConvert", "Conver&t"},
    {"menu_Layer", 27, "menu_LayerMaterial", "Material"},
    {"menu_Layer", 34, nullptr, nullptr},
    {"menu_Layer", 35, "menu_LayerRotate", "&Rotate"},
    {"menu_Layer", 36, "menu_LayerMove", "&Move"},
    {"menu_Layer", 37, "action_LayerAlign", "Alignment..."},
    {"menu_LayerProperty", 0, "action_LayerVisible", "Visible"},
    {"menu_LayerProperty", 1, nullptr, nullptr},
    {"menu_LayerProperty", 6, nullptr, nullptr},
    {"menu_LayerProperty", 7, "action_LayerPropDialog", "Show Layer Property Dialog..."},
    {"menu_LayerConvert", 0, "action_LayerConvertARGB", "Convert to Color Layer"},
    {"menu_LayerConvert", 3, nullptr, nullptr},
    {"menu_LayerConvert", 6, nullptr, nullptr},
    {"menu_LayerConvert", 8, "action_LayerConvertStencil", "&Stencil Layer"},
    {"menu_LayerMaterial", 0, "action_LayerMaterialProperty", "Property..."},
    {"menu_LayerMaterial", 1, nullptr, nullptr},
    {"menu_LayerMaterial", 2, "action_LayerMaterialDivide", "Divide..."},
    {"menu_LayerRotate", 0, "action_LayerVertically", "Flip &Vertically"},
    {"menu_LayerRotate", 2, nullptr, nullptr},
    {"menu_LayerRotate", 3, "action_LayerRotateDeg", "&Designate Rotate Degree..."},
    {"menu_LayerMove", 0, "action_LayerMoveOfs", "Specify the Amount of Movement..."},
    {"menu_LayerMove", 1, nullptr, nullptr},
    {"menu_LayerMove", 9, nullptr, nullptr},
    {"menu_LayerMove", 12, "action_LayerAlign8", "Bottom Right"},
    {"menu_Filter", 0, "action_FilterLast", "Last Selected &Filter..."},
    {"menu_Filter", 1, nullptr, nullptr},
    {"menu_Filter", 40, nullptr, nullptr},
    {"menu_Filter", 42, "menu_FilterKFL", "KFL"},
    {"menu_FilterKFL", 0, "action_FilterKFLStore", "Add Filters from the KFL Store..."},
    {"menu_FilterKFL", 1, nullptr, nullptr},
    {"menu_FilterKFL", 5, nullptr, nullptr},
    {"menu_FilterKFL", 6, "action_FilterAboutKFL", "About KFL..."},
    {"menu_Select", 0, "action_SelectAll", "&All"},
    {"menu_Select", 3, nullptr, nullptr},
    {"menu_Select", 17, nullptr, nullptr},
    {"menu_Select", 20, "action_SelectMesh", "&Mesh Transform"},
    {"menu_Snap", 0, "action_SnapOff", "&Off"},
    {"menu_Snap", 10, nullptr, nullptr},
    {"menu_Snap", 30, nullptr, nullptr},
    {"menu_Snap", 31, "action_SnapEdit", "Delete Stored Snaps..."},
    {"menu_Color", 0, "action_ColorTrans", "Transparent"},
    {"menu_Color", 1, nullptr, nullptr},
    {"menu_Color", 26, nullptr, nullptr},
    {"menu_Color", 27, "action_ColorGradEdit", "Edit Gradients..."},
    {"menu_Brush", 0, "action_BrushStore", "Add a Brush from the Brush Store..."},
    {"menu_Brush", 1, nullptr, nullptr},
    {"menu_Brush", 5, "menu_BrushAdjustment", "Adjustment"},
    {"menu_Brush", 26, nullptr, nullptr},
    {"menu_Brush", 27, "action_BrushEdit", "Open Brush Edit Dialog..."},
    {"menu_BrushAdjustment", 0, "action_BrushPrevSize", "Previous Size"},
    {"menu_BrushAdjustment", 2, nullptr, nullptr},
    {"menu_BrushAdjustment", 4, "action_BrushOpacityUp", "Increase Opacity"},
    {"menu_View", 0, "action_ViewZoomIn", "Zoom &In"},
    {"menu_View", 5, nullptr, nullptr},
    {"menu_View", 17, "menu_ViewPriority", "Priority Settings"},
    {"menu_View", 24, "menu_ViewRulerSettings", "Ruler Settings"},
    {"menu_View", 27, "menu_ViewGuidesEdit", "Edit Guides"},
    {"menu_View", 36, nullptr, nullptr},
    {"menu_View", 39, "action_ViewBG", "Background Color..."},
    {"menu_ViewPriority", 0, "action_ViewPriorityResponse", "Prioritize Response"},
    {"menu_ViewPriority", 2, nullptr, nullptr},
    {"menu_ViewPriority", 5, "action_ViewPriorityMs2", "2"},
    {"menu_ViewRulerSettings", 0, "action_ViewRulerCm", "cm"},
    {"menu_ViewRulerSettings", 2, "action_ViewRulerPixel", "pixel"},
    {"menu_ViewGuidesEdit", 0, "action_ViewGuidesAdd", "Add Guide..."},
    {"menu_ViewGuidesEdit", 1, "action_ViewGuidesClear", "Clear Guides"},
    {"menu_Anime", 0, "action_AnimeMode", "Animation Mode"},
    {"menu_Anime", 1, nullptr, nullptr},
    {"menu_Anime", 4, "menu_AnimeOnion", "&Onion Skin Num"},
    {"menu_Anime", 19, nullptr, nullptr},
    {"menu_Anime", 21, "action_AnimeTimelineSettings", "Timeline Settings..."},
    {"menu_AnimeOnion", 0, "action_AnimeOnionNum1", "1 Frame"},
    {"menu_AnimeOnion", 2, "action_AnimeOnionNum3", "3 Frames"},
    {"menu_Project", 0, "action_ProjectNew", "New Project..."},
    {"menu_Project", 2, nullptr, nullptr},
    {"menu_Project", 3, "menu_ProjectThumb", "&Thumbnail"},
    {"menu_Project", 6, nullptr, nullptr},
    {"menu_Project", 7, "action_ProjectSettings", "Project Settings..."},
    {"menu_ProjectThumb", 0, "action_ProjectThumb0", "Thumb Size 0"},
    {"menu_ProjectThumb", 4, "action_ProjectThumb4", "Thumb Size 4"},
    {"menu_Tool", 0, "action_ToolBrush", "Brush"},
    {"menu_Tool", 4, nullptr, nullptr},
    {"menu_Tool", 24, nullptr, nullptr},
    {"menu_Tool", 25, "action_ToolSettings", "Settings..."},
    {"menu_Window", 0, "action_WindowNewView", "New View of Canvas..."},
    {"menu_Window", 1, nullptr, nullptr},
    {"menu_Window", 24, nullptr, nullptr},
    {"menu_Window", 25, "action_WindowLock", "Lock"},
    {"menu_Help", 0, "action_HelpOfficial", "&Official Website..."},
    {"menu_Help", 1, nullptr, nullptr},
    {"menu_Help", 9, "menu_HelpDebug", "&Debug"},
    {"menu_Help", 11, "menu_HelpLanguage", "&Language"},
    {"menu_Help", 24, "menu_HelpInitData", "Initialize Settings"},
    {"menu_Help", 26, nullptr, nullptr},
    {"menu_Help", 27, "action_HelpConfig", "&Open Config Folder..."},
    {"menu_HelpDebug", 0, "action_HelpDebugUpdateRegion", "Show Update Region"},
    {"menu_HelpDebug", 3, nullptr, nullptr},
    {"menu_HelpDebug", 15, nullptr, nullptr},
    {"menu_HelpDebug", 20, "action_HelpDebug4", "Debug 4"},
    {"menu_HelpLanguage", 0, "action_HelpAuto", "Auto"},
    {"menu_HelpLanguage", 1, nullptr, nullptr},
    {"menu_HelpLanguage", 14, "action_HelpPolish", "Polish"},
    {"menu_HelpInitData", 0, "action_HelpRestoreBrushKV", "Restore Preset Brushes..."},
    {"menu_HelpInitData", 2, nullptr, nullptr},
    {"menu_HelpInitData", 4, nullptr, nullptr},
    {"menu_HelpInitData", 5, "action_HelpParentLayer", "Cancel Parent-Child Relationships of All Layers"},
};

// Items of every menu, separators and sub-menus included.
const std::pair<const char*, int> kMenuSizes[] = {
    {"menu_File", 32},
    {"menu_FileRecent", 8},
    {"menu_FileRecentFolder", 8},
    {"menu_FileExportImage", 5},
    {"menu_FileExportAnime", 3},
    {"menu_FileLapse", 8},
    {"menu_Edit", 25},
    {"menu_Layer", 38},
    {"menu_LayerProperty", 8},
    {"menu_LayerConvert", 9},
    {"menu_LayerMaterial", 3},
    {"menu_LayerRotate", 4},
    {"menu_LayerMove", 13},
    {"menu_Filter", 43},
    {"menu_FilterKFL", 7},
    {"menu_Select", 21},
    {"menu_Snap", 32},
    {"menu_Color", 28},
    {"menu_Brush", 28},
    {"menu_BrushAdjustment", 5},
    {"menu_View", 40},
    {"menu_ViewPriority", 6},
    {"menu_ViewRulerSettings", 3},
    {"menu_ViewGuidesEdit", 2},
    {"menu_Anime", 22},
    {"menu_AnimeOnion", 3},
    {"menu_Project", 8},
    {"menu_ProjectThumb", 5},
    {"menu_Tool", 26},
    {"menu_Window", 26},
    {"menu_Help", 28},
    {"menu_HelpDebug", 21},
    {"menu_HelpLanguage", 15},
    {"menu_HelpInitData", 6},
};

// Listed in bar order, because the test compares by position. The texts are the menu titles with
// their mnemonics, not object names.
const char* const kBarTitles[] = {"&File",  "&Edit", "&Layer",     "Filte&r",  "&Select", "S&nap",   "&Color",
                                  "&Brush", "&View", "&Animation", "&Project", "&Tool",   "&Window", "&Help"};

// Runs setupUi on a plain QMainWindow, so these tests see the form alone, without anything that
// MainWindow changes afterwards.
class MainWindowFormTest : public UiTest
{
protected:
    // Declared before the form, so it is destroyed after it. The actions are children of this
    // window, which deletes them.
    QMainWindow window;
    MainWindowForm form;

    void SetUp() override { form.setupUi(&window); }

    // Searches at any depth, so nested menus are found as well. The result is null for an unknown
    // name, which is why callers assert on it first.
    QMenu* menuNamed(const QString& name) { return window.findChild<QMenu*>(name); }
};

TEST_F(MainWindowFormTest, BuildsEveryActionUncheckedEnabledAndVisible)
{
    // Direct children only: separators and the action that stands for each sub-menu belong to
    // their menus, and a recursive search would count them too.
    const QList<QAction*> actions = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(actions.size(), 389);
    int checkable = 0;
    for (QAction* a : actions) {
        checkable += a->isCheckable() ? 1 : 0;
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // This holds even for entries that the table flags as kFormHidden: setupUi leaves them
        // visible, and the flag is for other code to act on.
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_TRUE(a->objectName().startsWith("action_")) << a->objectName().toStdString();
        // The form brings no icons, shortcuts or status tips, so whatever the running program
        // shows of these is set after setupUi.
        EXPECT_TRUE(a->icon().isNull() && a->shortcut().isEmpty() && a->statusTip().isEmpty());
    }
    // A total rather than a list: an action that gains or loses its checkable state fails here
    // without being named.
    EXPECT_EQ(checkable, 149);
    // Every record member is the object of its name, and each action stands in exactly one menu.
    for (int i = 0; i < kFormActionCount; ++i) {
        // The enum value doubles as the index into actionTable(), so both must keep the same
        // order. Swapping two entries in just one of them shows up as a name mismatch below.
        QAction* a = form.action(TFormAction(i));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectName(), QString::fromLatin1(MainWindowForm::actionTable()[i].name));
        // Counts the widgets the action was added to: 0 would be an action that no menu shows, 2
        // one that stands in two menus.
        EXPECT_EQ(a->associatedObjects().size(), 1) << a->objectName().toStdString();
    }
    // The lower-case "t" is part of the name. findChild matches case, so a lookup with
    // "action_ToolDivide" would not find this action.
    EXPECT_NE(window.findChild<QAction*>("action_toolDivide"), nullptr);
    // QAction::toolTip() falls back to the action's text when no tip is set, so these two
    // comparisons prove that a separate tip was given.
    EXPECT_EQ(form.action_HelpDebugEnableTileAllocator->toolTip(), "Toggle enable tile allocator");
    EXPECT_EQ(form.action_HelpDebugEnableImgHandle->toolTip(), "Toggle enable img handle");
}

TEST_F(MainWindowFormTest, WindowBarAndDockOptions)
{
    EXPECT_EQ(window.objectName(), "MainWindow");
    EXPECT_EQ(window.windowTitle(), "MainWindow");
    // The value is a sum of QMainWindow::DockOption bits: 1 (AnimatedDocks) + 4
    // (AllowTabbedDocks). AllowNestedDocks, which is 2, is off.
    EXPECT_EQ(int(window.dockOptions()), 5);
    // QMainWindow creates an empty bar when asked for one it lacks, so the pointer is compared
    // with the form's own; a null check could not fail. The same goes for the status bar.
    EXPECT_EQ(window.menuBar(), form.menuBar);
    EXPECT_EQ(window.statusBar(), form.statusBar);
    EXPECT_EQ(window.centralWidget(), form.centralWidget);

    const QList<QAction*> bar = form.menuBar->actions();
    // Must stop the test on a mismatch, since the loop below indexes both the bar and the 14
    // titles without further checks.
    ASSERT_EQ(bar.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(bar[i]->text(), kBarTitles[i]);
        // Top-level menus are owned by the bar, while sub-menus are owned by the menu that holds
        // them.
        EXPECT_EQ(bar[i]->menu()->parent(), form.menuBar);
    }
    // The 14 menus of the bar plus the 20 sub-menus that the spot rows count. kMenuSizes has one
    // entry for each of the 34.
    EXPECT_EQ(window.findChildren<QMenu*>().size(), 34);
}

TEST_F(MainWindowFormTest, MenusHoldTheirTablesItems)
{
    for (const auto& [name, size] : kMenuSizes) {
        QMenu* m = menuNamed(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->actions().size(), size) << name;
    }
    int subMenus = 0;
    for (const TSpotRow& row : kSpotRows) {
        QMenu* m = menuNamed(row.menu);
        ASSERT_NE(m, nullptr) << row.menu;
        // Guards the indexing on the next line: a menu that came out too short ends the test with
        // its name instead of reading past the list.
        ASSERT_LT(row.index, m->actions().size()) << row.menu;
        QAction* item = m->actions()[row.index];
        // Separators carry no name or text to compare, so only their kind and position are
        // checked.
        if (!row.name) {
            EXPECT_TRUE(item->isSeparator()) << row.menu << " " << row.index;
            continue;
        }
        EXPECT_EQ(item->text(), row.text) << row.menu << " " << row.index;
        if (QString(row.name).startsWith("menu_")) {
            ++subMenus;
            ASSERT_NE(item->menu(), nullptr) << row.name;
            // The name sits on the QMenu, not on the action that represents it in the parent menu,
            // hence the detour through menu().
            EXPECT_EQ(item->menu()->objectName(), row.name);
            EXPECT_EQ(item->menu()->parent(), m) << row.name;
        } else {
            EXPECT_EQ(item->objectName(), row.name) << row.menu << " " << row.index;
        }
    }
    // Guards the table itself: dropping a sub-menu row, or misspelling its prefix, would otherwise
    // just skip the checks above.
    EXPECT_EQ(subMenus, 20);
}

TEST_F(MainWindowFormTest, TableMarksTheAlwaysHiddenItems)
{
    // One total over both tables, since actions and menus use the same flag bits.
    int hidden = 0;
    for (const TFormEntry& e : MainWindowForm::actionTable())
        hidden += (e.flags & kFormHidden) ? 1 : 0;
    for (const TFormEntry& e : MainWindowForm::menuTable())
        hidden += (e.flags & kFormHidden) ? 1 : 0;
    EXPECT_EQ(hidden, 40);
    const auto flags = [](TFormAction a) { return MainWindowForm::actionTable()[int(a)].flags; };
    // The flags are compared whole, so a bit too many fails as well as one missing:
    // action_FileStylusAPI is hidden but not checkable, action_HelpRussian checkable but not
    // hidden.
    EXPECT_EQ(flags(TFormAction::action_Edit8bit), kFormCheckable | kFormHidden);
    EXPECT_EQ(flags(TFormAction::action_FileStylusAPI), unsigned(kFormHidden));
    EXPECT_EQ(flags(TFormAction::action_ToolLiquify), kFormCheckable | kFormHidden);
    EXPECT_EQ(flags(TFormAction::action_HelpPolish), kFormCheckable | kFormHidden);
    EXPECT_EQ(flags(TFormAction::action_HelpRussian), unsigned(kFormCheckable));
    // The flag does not keep the menu from being built: the spot rows still find it at position 42
    // of menu_Filter.
    EXPECT_EQ(MainWindowForm::menuTable()[int(TFormMenu::menu_FilterKFL)].flags, unsigned(kFormHidden));
}

// A separate fixture, because this test needs the complete MainWindow and not the form on a bare
// window.
class MainWindowShown : public UiTest
{
};

TEST_F(MainWindowShown, HidesTheProjectMenuAndKeepsTheRest)
{
    MainWindow window;
    MainWindowForm* form = window.form();
    QStringList visible;
    // isVisible() here is the action's own property, so the window need not be shown for it to be
    // true.
    for (QAction* a : form->menuBar->actions())
        if (a->isVisible()) visible << a->text();
    // The 13 titles left of kBarTitles once "&Project" is gone; the list comparison checks their
    // order too.
    EXPECT_EQ(visible, QStringList({"&File", "&Edit", "&Layer", "Filte&r", "&Select", "S&nap", "&Color",
                                    "&Brush", "&View", "&Animation", "&Tool", "&Window", "&Help"}));
    EXPECT_FALSE(form->menu_Project->menuAction()->isVisible());
    // Hiding a menu does not touch the actions inside it, which keep their own visible state.
    EXPECT_TRUE(form->action_ProjectNew->isVisible());
    // Constructing the window is enough to register it as the global main window.
    EXPECT_EQ(Main(), &window);
    EXPECT_EQ(gMainWindow, &window);
}

} // namespace
} // namespace vesk::test
