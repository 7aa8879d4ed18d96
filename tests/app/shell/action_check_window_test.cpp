#include <QDockWidget>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk::test;
using A = TFormAction;

// The Window item of each dock, in the order of the dock ids.
constexpr A kDockItems[] = {A::action_WindowColor,        A::action_WindowColorHistory,
                            A::action_WindowPalette,      A::action_WindowBrushPreview,
                            A::action_WindowBrushControl, A::action_WindowBrush,
                            A::action_WindowNavigator,    A::action_WindowLayer,
                            A::action_WindowReference,    A::action_WindowBrushSize};

// The dock of a Window item: shown before the trigger, hidden after it, and the refreshed item ticked
// exactly while its dock shows.
TActionVerify DockToggles(TDockId id)
{
    return [id](CActionCheck& h) {
        QDockWidget* dock = h.window().dockOf(id);
        ASSERT_NE(dock, nullptr);
        const A item = kDockItems[int(id)];
        for (int round = 0; round < 2; ++round) {
            h.refreshMenusOf(item);
            EXPECT_EQ(h.ui()->action(item)->isChecked(), dock->isVisible()) << "round " << round;
            h.use(item);
        }
        EXPECT_FALSE(dock->isVisible()) << "two more triggers leave it hidden again";
        // Shown again, so that the next row's set-up needs no Window item: a cut item would cost it a new
        // window.
        h.use(item);
        EXPECT_TRUE(dock->isVisible());
    };
}

// Every dock shows, so that each item's first trigger hides it: the hidden ones shown from their Window
// items.
void DocksShown(CActionCheck& h)
{
    for (int i = 0; i < 10; ++i)
        if (QDockWidget* d = h.window().dockOf(TDockId(i)); d && !d->isVisible()) h.use(kDockItems[i]);
    for (int i = 0; i < 10; ++i)
        if (QDockWidget* d = h.window().dockOf(TDockId(i))) {
            ASSERT_TRUE(d->isVisible()) << "its Window item does not show dock " << i;
        }
}

// Every dock shown and the docks unlocked, by the Window menu's lock when an earlier row left them locked.
void Locked(CActionCheck& h)
{
    DocksShown(h);
    h.refreshMenusOf(A::action_WindowLock);
    if (h.ui()->action_WindowLock->isChecked()) h.use(A::action_WindowLock);
    ASSERT_TRUE(h.window().dockOf(TDockId::Layer)->features() & QDockWidget::DockWidgetClosable);
}

const TActionRow kRows[] = {
    {A::action_WindowNewView, Document, kEffectDocuments,
     [](CActionCheck& h) { EXPECT_EQ(h.window().Children().size(), 2u); }},
    {A::action_WindowCanvasTiled, Document, kEffectWindow},
    {A::action_WindowColor, DocksShown, kEffectWindow, DockToggles(TDockId::Color)},
    {A::action_WindowColorHistory, DocksShown, kEffectWindow, DockToggles(TDockId::ColorHistory)},
    {A::action_WindowPalette, DocksShown, kEffectWindow, DockToggles(TDockId::Palette)},
    {A::action_WindowBrushPreview, DocksShown, kEffectWindow, DockToggles(TDockId::BrushPreview)},
    {A::action_WindowBrushControl, DocksShown, kEffectWindow, DockToggles(TDockId::BrushControl)},
    {A::action_WindowBrush, DocksShown, kEffectWindow, DockToggles(TDockId::Brush)},
    {A::action_WindowNavigator, DocksShown, kEffectWindow, DockToggles(TDockId::Navigator)},
    {A::action_WindowLayer, DocksShown, kEffectWindow, DockToggles(TDockId::Layer)},
    {A::action_WindowReference, DocksShown, kEffectWindow, DockToggles(TDockId::Reference)},
    {A::action_WindowBrushSize, DocksShown, kEffectWindow, DockToggles(TDockId::BrushSize)},
    {A::action_WindowFull, nullptr, kEffectWindow | kEffectTick,
     [](CActionCheck& h) {
         EXPECT_TRUE(h.window().isFullScreen());
         h.ui()->action_WindowFull->trigger();
         h.settle();
         EXPECT_FALSE(h.window().isFullScreen());
     }},
    {A::action_WindowStatus, nullptr, kEffectWindow | kEffectTick,
     [](CActionCheck& h) {
         h.ui()->action_WindowStatus->trigger();
         h.settle();
         EXPECT_TRUE(h.window().statusBar()->isVisible());
     }},
    // With the status bar hidden and the hand chosen, OK brings the window back to how a first start shows
    // it: the status bar, the docks and the pen.
    {A::action_WindowInitialize,
     [](CActionCheck& h) {
         h.open();
         h.use(A::action_ToolHand);
         h.use(A::action_WindowStatus);
         ASSERT_FALSE(h.window().statusBar()->isVisible());
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog | kEffectWindow,
     [](CActionCheck& h) {
         EXPECT_TRUE(h.window().statusBar()->isVisible());
         EXPECT_EQ(h.window().currentToolIndex(), 0);
         if (QDockWidget* d = h.window().dockOf(TDockId::Layer)) {
             EXPECT_TRUE(d->isVisible());
         }
         h.window().showNormal();
         h.window().resize(1100, 760);
         h.settle();
     },
     "Initialize a window position?"},
    {A::action_WindowShowHide, DocksShown, kEffectWindow,
     [](CActionCheck& h) {
         for (int i = 0; i < 10; ++i)
             if (QDockWidget* d = h.window().dockOf(TDockId(i))) {
                 EXPECT_FALSE(d->isVisible()) << i;
             }
         h.ui()->action_WindowShowHide->trigger();
         h.settle();
         EXPECT_TRUE(h.window().dockOf(TDockId::Layer)->isVisible()) << "the second trigger brings them back";
     }},
    // Locked docks can be neither closed, moved nor floated; unlocking gives all three back, and the
    // tick is what the settings remember.
    {A::action_WindowLock, Locked, kEffectTick | kEffectWindow,
     [](CActionCheck& h) {
         for (int i = 0; i < 10; ++i)
             if (QDockWidget* d = h.window().dockOf(TDockId(i))) {
                 EXPECT_EQ(int(d->features()), int(QDockWidget::NoDockWidgetFeatures)) << i;
             }
         h.window().saveSettings();
         EXPECT_TRUE(h.window().settings()->value(QStringLiteral("window/locked")).toBool());
         h.ui()->action_WindowLock->trigger();
         h.settle();
         EXPECT_TRUE(h.window().dockOf(TDockId::Layer)->features() & QDockWidget::DockWidgetMovable);
         EXPECT_TRUE(h.window().dockOf(TDockId::Layer)->features() & QDockWidget::DockWidgetClosable);
     }},
};

const TInertRow kInert[] = {
    {A::action_WindowProject, TInert::Hidden,
     "the comic project dock is never offered: the Window menu's refresh hides its item"},
    {A::action_WindowP0, TInert::Hidden, "a spare panel item: the Window menu's refresh hides it"},
    {A::action_WindowP1, TInert::Hidden, "a spare panel item: the Window menu's refresh hides it"},
};

} // namespace

KV_ACTION_GROUP(menu_Window, kRows, kInert)
