/*
 * Checks how icons are chosen by magnification, how a dialog helper adds a window flag, how the
 * panel registry keeps its pointers, and when a dock panel's hidden state changes. Only the icon
 * tests need files: the fixture writes two images of different size to a temporary folder, and the
 * size of a loaded icon then tells which file was taken.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QTemporaryDir>

#include "app/widgets/dock_panel_state.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace {

class UIIcons : public ::testing::Test
{
protected:
    UIIcons()
    {
        vesk::test::UiApp();
        // Two icons told apart by their size: 16 pixels normal, 32 double resolution.
        QImage(16, 16, QImage::Format_ARGB32).save(dir.filePath(QStringLiteral("tool.png")));
        QImage(32, 32, QImage::Format_ARGB32).save(dir.filePath(QStringLiteral("tool_x2.png")));
        // No suffix or extension: the code under test must add them to reach tool.png or
        // tool_x2.png.
        base = dir.filePath(QStringLiteral("tool"));
    }
    // The magnification outlives the fixture, so it is put back for the tests that follow.
    ~UIIcons() override { vesk::CDovid::SetUIMag(1.0); }

    // Gives 0 for an icon that has no sizes, as when its file was not found, so a missing icon
    // matches neither 16 nor 32.
    static int IconSide(const QIcon& icon)
    {
        const QList<QSize> sizes = icon.availableSizes();
        return sizes.isEmpty() ? 0 : sizes.first().width();
    }

    QTemporaryDir dir;
    QString base;
};

TEST_F(UIIcons, CreateActionTakesTheDoubleResolutionIconOnlyWhenAskedAndWanted)
{
    QObject parent;
    vesk::CDovid::SetUIMag(1.0);
    EXPECT_EQ(IconSide(CreateAction(base, QStringLiteral("Brush"), &parent, true)->icon()), 16);
    EXPECT_EQ(IconSide(UIIcon(base)), 16);

    vesk::CDovid::SetUIMag(2.0);
    QAction* action = CreateAction(base, QStringLiteral("Brush"), &parent, true);
    EXPECT_EQ(action->text(), QStringLiteral("Brush"));
    EXPECT_EQ(action->parent(), &parent);
    EXPECT_EQ(IconSide(action->icon()), 32);
    // Without the flag the double magnification is ignored; UIIcon takes no flag and follows the
    // magnification alone.
    EXPECT_EQ(IconSide(CreateAction(base, QString(), &parent, false)->icon()), 16);
    EXPECT_EQ(IconSide(UIIcon(base)), 32);

    vesk::CDovid::SetUIMag(1.0);
    EXPECT_EQ(IconSide(action->icon()), 32) << "the choice is fixed when the action is made";
}

TEST_F(UIIcons, DialogAndButtonHelpersKeepWhatWasThere)
{
    QDialog dialog;
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowCloseButtonHint);
    // setWindowFlags replaces the whole set, so a helper that passed only its own flag would lose
    // the close button.
    SetModelessDialogStayOnTop(&dialog);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(PanelRegistry, PointersAreNullUntilRegisteredThenKeptInOrder)
{
    CWindowManager fresh;
    EXPECT_EQ(fresh.MainWnd(), nullptr);
    EXPECT_EQ(fresh.Reference(), nullptr);
    EXPECT_EQ(Man(), Man());

    // Addresses of these ints serve as panel pointers: distinct, so two swapped members would
    // show, and never to be dereferenced as panels.
    int slots[12];
    auto p = [&](int i) { return &slots[i]; };
    fresh.Init(reinterpret_cast<MainWindow*>(p(0)), reinterpret_cast<WidgetNavi*>(p(1)),
               reinterpret_cast<WidgetLayer*>(p(2)), reinterpret_cast<WidgetBrush*>(p(3)),
               reinterpret_cast<WidgetBrushControl*>(p(4)), reinterpret_cast<WidgetBrushPreview*>(p(5)),
               reinterpret_cast<WidgetBrushSize*>(p(6)), reinterpret_cast<WidgetColor*>(p(7)),
               reinterpret_cast<WidgetColorHistory*>(p(8)), reinterpret_cast<WidgetPalette*>(p(9)),
               reinterpret_cast<WidgetCentral*>(p(10)), reinterpret_cast<WidgetReference*>(p(11)));
    const void* got[12] = {fresh.MainWnd(),      fresh.Navi(),         fresh.Layer(),     fresh.Brush(),
                           fresh.BrushControl(), fresh.BrushPreview(), fresh.BrushSize(), fresh.Color(),
                           fresh.ColorHistory(), fresh.Palette(),      fresh.Central(),   fresh.Reference()};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(got[i], p(i)) << i;
}

TEST(DockPanelState, HideAndShowCountOnlyWhileNotFrozen)
{
    CDockPanelState state;
    EXPECT_TRUE(state.Frozen()) << "frozen from construction until the docks are restored";
    state.OnHide();
    EXPECT_FALSE(state.Hidden());
    state.SetFrozen(false);
    state.OnHide();
    EXPECT_TRUE(state.Hidden());
    // Freezing keeps the recorded state; a show during it is dropped, and only the one after
    // thawing clears Hidden.
    state.SetFrozen(true);
    state.OnShow();
    EXPECT_TRUE(state.Hidden()) << "a bulk show while frozen is not the user's choice";
    state.SetFrozen(false);
    state.OnShow();
    EXPECT_FALSE(state.Hidden());
}

} // namespace
