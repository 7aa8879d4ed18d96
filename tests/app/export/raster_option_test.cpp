/*
 * Runs the rasterize options widget against a real 64 x 64 canvas, in both directions. Init() fits
 * the area box to the document's comic guide and selection, and GetRasterInfo() writes the user's
 * choices into a CRasterizeInfo. The last area lives in the static gOutput, which Init() reads and
 * sets back to 0 when the choice cannot apply, so the fixture sets it before each test.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "app/canvas/widget_canvas.h"
#include "app/export/raster_option.h"
#include "app/glue/vormel_canvas.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/select/select_command.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class RasterOption : public vesk::test::UiTest
{
protected:
    RasterOption() : canvas(new WidgetCanvas(nullptr))
    {
        canvas->Initialize(64, 64, 350, kLayer32Bpp);
        engine()->comicGuide.visible = true;
        WidgetRasterOption::gOutput = 3; // "Safe Line" was chosen last
    }
    ~RasterOption() override { delete canvas; }
    CDovidEngine* engine() const { return canvas->Canvas()->Engine(); }
    CDovidView* view() const { return canvas->Canvas()->View(); }

    WidgetCanvas* canvas;
};

TEST_F(RasterOption, TheAreaBoxFollowsTheDocument)
{
    {
        WidgetRasterOption option;
        option.Init(view());
        EXPECT_EQ(option.comboArea->count(), 4);
        EXPECT_TRUE(option.comboArea->isEnabled());
        EXPECT_EQ(option.comboArea->currentIndex(), 3);
    }
    engine()->comicGuide.spread = true; // a spread has no single finish or safe line
    {
        WidgetRasterOption option;
        option.Init(view());
        // Index 3 does not exist in a list of two, so the choice falls back to 0 and the static is
        // overwritten with it.
        EXPECT_EQ(option.comboArea->count(), 2);
        EXPECT_EQ(option.comboArea->currentIndex(), 0);
        EXPECT_EQ(WidgetRasterOption::gOutput, 0);
    }
    engine()->comicGuide.spread = false;
    // One reason at a time: a hidden guide without a selection, then a visible guide with
    // everything selected.
    const struct
    {
        bool hideGuide, select;
    } disabling[] = {{true, false}, {false, true}};
    for (const auto& c : disabling) {
        // Set again on each pass, because the previous Init() left 0 here and the reset would not
        // show.
        WidgetRasterOption::gOutput = 2;
        engine()->comicGuide.visible = !c.hideGuide;
        if (c.select) {
            ASSERT_TRUE(EventSelectAll(canvas->Canvas()->Event()));
        }
        WidgetRasterOption option;
        option.Init(view());
        EXPECT_FALSE(option.comboArea->isEnabled());
        EXPECT_EQ(option.comboArea->currentIndex(), 0);
        EXPECT_EQ(WidgetRasterOption::gOutput, 0);
    }
    // No document (the comic project export): every area, enabled.
    WidgetRasterOption::gOutput = 2;
    WidgetRasterOption option;
    option.Init(nullptr);
    EXPECT_TRUE(option.comboArea->isEnabled());
    EXPECT_EQ(option.comboArea->count(), 4);
}

TEST_F(RasterOption, TheChoicesBecomeTheRasterizeRecord)
{
    WidgetRasterOption option;
    option.Init(view());
    option.checkText->setChecked(true);
    // Output 0 depends on the channel depth: kind 4 for 8 bits, 5 for 16. Outputs 1 and 2 give
    // kinds 2 and 1, so the kind is mapped and is not the box index.
    const struct
    {
        int output;
        bool deep;
        int kind;
    } kinds[] = {{0, false, 4}, {0, true, 5}, {1, true, 2}, {2, true, 1}};
    for (const auto& k : kinds) {
        engine()->SetLC(k.deep ? kLayerChannel16 : kLayerChannel8);
        option.comboOutput->setCurrentIndex(k.output);
        CRasterizeInfo info;
        EXPECT_EQ(option.GetRasterInfo(info, engine()), k.output);
        EXPECT_EQ(info.outputKind, k.kind);
        EXPECT_TRUE(info.excludeText);
        EXPECT_FALSE(info.forceLayerColor);
        EXPECT_EQ(info.area, 3);
    }
    // A disabled area box leaves the caller's area.
    option.comboArea->setEnabled(false);
    CRasterizeInfo info;
    info.area = 0;
    // The output box still stands at 2 from the last pass, so the kind is 1 even without an
    // engine.
    option.GetRasterInfo(info, nullptr);
    EXPECT_EQ(info.area, 0);
    EXPECT_EQ(info.outputKind, 1);
}

} // namespace
