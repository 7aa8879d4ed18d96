// The colour dock in the main window: its information panel and picker are laid out side by side and the
// panel's requests reach the shared drawing colour, the picker and the palette panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "app/colour/colour_code.h"
#include "app/colour/colour_swatches.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

using vesk::TBpp32;

namespace {

class MainWindowColourDock : public vesk::test::UiTest
{
protected:
    MainWindowColourDock()
    {
        control()->SetColor(TBpp32::FromWord(0xFF102030));
        control()->SetColorBG(TBpp32::FromWord(0xFFFFFFFF));
        w = std::make_unique<MainWindow>();
        w->resize(1000, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QTest::qWait(20);
    }
    ~MainWindowColourDock() override
    {
        w.reset();
        control()->InitColor();
    }
    static vesk::CDovidControl* control() { return vesk::AM()->Control(); }

    std::unique_ptr<MainWindow> w;
};

TEST_F(MainWindowColourDock, TheInformationPanelSitsBesideThePicker)
{
    WidgetColor* panel = w->colorPanel();
    ASSERT_NE(panel->info, nullptr);
    ASSERT_NE(panel->picker, nullptr);
    QHBoxLayout* row = panel->row();
    ASSERT_EQ(row->count(), 2);
    EXPECT_EQ(row->itemAt(0)->widget(), panel->info);
    EXPECT_EQ(row->itemAt(1)->widget(), panel->picker);
    EXPECT_EQ(row->stretch(0), 1);
    EXPECT_EQ(row->stretch(1), 100);
    EXPECT_TRUE(panel->info->isVisible());
    EXPECT_TRUE(panel->picker->isVisible());
    // The first layout shows the drawing colour in the fields.
    EXPECT_EQ(panel->info->code->editGreen->text(), QStringLiteral("32"));
}

TEST_F(MainWindowColourDock, ATypedChannelSetsTheColourAndTheDockAndPaletteFollow)
{
    WidgetColor* panel = w->colorPanel();
    WidgetPalette* palette = Man()->Palette();
    ASSERT_NE(palette, nullptr);
    palette->list->Group() = {{TBpp32::FromWord(0xFF000000), L"black"},
                              {TBpp32::FromWord(0x40C82030), L"red"}};
    palette->syncPalette();
    EXPECT_EQ(palette->list->model.activeIndex, -1);

    QLineEdit* red = panel->info->code->editRed;
    red->selectAll();
    QTest::keyClicks(red, QStringLiteral("200"));
    EXPECT_EQ(control()->Color().Word(), 0xFFC82030u) << "green and blue come from the host's colour";
    EXPECT_EQ(panel->picker->Model().GetColor().Word(), 0xFFC82030u);
    EXPECT_EQ(palette->list->model.activeIndex, 1) << "the palette selects the colour, alpha aside";

    // The code menu reads the current colour through the dock.
    panel->info->code->prepareCodeMenu();
    EXPECT_EQ(panel->info->code->actCopy1->text(), QStringLiteral("Copy (C82030)"));

    // A paste sets the colour without moving the palette's selection.
    palette->list->model.ClearIndex();
    Q_EMIT panel->info->handlePaste(TBpp32::FromWord(0xFF000000));
    EXPECT_EQ(control()->Color().Word(), 0xFF000000u);
    EXPECT_EQ(panel->picker->Model().GetColor().Word(), 0xFF000000u);
    EXPECT_EQ(panel->info->code->editRed->text(), QStringLiteral("0"));
    EXPECT_EQ(palette->list->model.activeIndex, -1);
}

TEST_F(MainWindowColourDock, TheSwatchesPickTransparencyAndSwap)
{
    WidgetColor* panel = w->colorPanel();
    QTest::mouseClick(panel->info->toumei, Qt::LeftButton);
    EXPECT_TRUE(control()->TransparentFore());
    bool shown = false;
    Q_EMIT panel->info->toumei->peekToumeiState(shown);
    EXPECT_TRUE(shown);

    // With the transparent colour chosen the pair's click only gives the foreground back.
    QTest::mouseClick(panel->info->foreBG, Qt::LeftButton);
    EXPECT_FALSE(control()->TransparentFore());
    EXPECT_EQ(control()->Color().Word(), 0xFF102030u);
    EXPECT_EQ(control()->ColorBG().Word(), 0xFFFFFFFFu);

    QTest::mouseClick(panel->info->foreBG, Qt::LeftButton);
    EXPECT_EQ(control()->Color().Word(), 0xFFFFFFFFu);
    EXPECT_EQ(control()->ColorBG().Word(), 0xFF102030u);
    EXPECT_EQ(panel->picker->Model().GetColor().Word(), 0xFFFFFFFFu) << "the swap refreshes the picker";
}

} // namespace
