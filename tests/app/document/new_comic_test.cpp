/*
 * Checks what the comic tab does to a newly made document: the guide it stores, the background it
 * sets and the panel frames it lays. The fixture builds a canvas from the guide's size and then
 * lets the tab finish it, so a test sets the controls first and creates afterwards. Templates 5
 * and 6 add a layer of frames fitted to the safe area, while template 1 leaves the single layer
 * alone.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/document/comic_guide_widget.h"
#include "app/document/new_comic.h"
#include "app/glue/vormel_canvas.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"

namespace {

using namespace vesk;

class NewComic : public vesk::test::UiTest
{
protected:
    WidgetNewComic tab{nullptr};
    std::unique_ptr<WidgetCanvas> canvas;

    // What the new-canvas dialog does on OK: a canvas of the guide's size, then the tab's completion.
    CDovidEngine* Create()
    {
        WidgetComicGuide* g = tab.guide;
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Initialize(g->getWidthPx(), g->getHeightPx(), g->getDpi(), kLayer32Bpp);
        tab.afterInit(canvas->Canvas()->View());
        return canvas->Canvas()->View()->Core();
    }
    // A safe frame given in pixels.
    void SafeFrame(const char* w, const char* h)
    {
        tab.guide->innerWidthUnit->setCurrentIndex(0);
        tab.guide->innerHeightUnit->setCurrentIndex(0);
        tab.guide->innerWidthEdit->setText(w);
        tab.guide->innerHeightEdit->setText(h);
    }
};

TEST_F(NewComic, PlainTemplateGivesTheGuideAndNoPanels)
{
    tab.guide->dpiCombo->setEditText("350");
    tab.guide->templateCombo->setCurrentIndex(1);
    tab.setBgIndex(1);
    CDovidEngine* d = Create();
    ASSERT_TRUE(d);
    // 21 cm plus 5 mm of bleed on each side is 22 cm, which is 3031 px at 350 dpi.
    EXPECT_EQ(d->Width(), 3031);
    EXPECT_FALSE(d->CheckerBG());
    EXPECT_EQ(d->BackgroundColor().Word(), 0xFFFFFFFFu);
    const CDovidComicGuide& g = d->comicGuide;
    EXPECT_TRUE(g.visible && g.inUse);
    EXPECT_EQ(g.dpi, 350); // the canvas's resolution, not the guide default
    EXPECT_EQ(g.outerWidth, 21.0);
    EXPECT_EQ(g.innerHeight, 26.8);
    EXPECT_EQ(g.bleed, 0.5);
    EXPECT_EQ(d->LayerCount(), 1);
    EXPECT_EQ(d->ActiveLayer()->Overlay().Count(), 0);
    // Str(20) is the name given to a panel layer, so the plain layer must not carry it.
    EXPECT_NE(d->ActiveLayer()->Name(), WidgetNewComic::Str(20).toStdWString());

    // The transparent choice leaves the new document's checkerboard on.
    tab.setBgIndex(0);
    EXPECT_TRUE(Create()->CheckerBG());
}

TEST_F(NewComic, BleedAndSpineAreStoredInCentimetres)
{
    tab.guide->bleedEdit->setText("5");
    // The click comes before the spine text, because turning the spread on puts "0" into that
    // field. The fields take millimetres, so 12 is stored as 1.2.
    tab.guide->spreadCheck->click();
    tab.guide->spineEdit->setText("12");
    tab.guide->innerWidthEdit->clear();
    const CDovidComicGuide& g = Create()->comicGuide;
    EXPECT_DOUBLE_EQ(g.bleed, 0.5);
    EXPECT_DOUBLE_EQ(g.spineWidth, 1.2);
    EXPECT_TRUE(g.spread);
    EXPECT_EQ(g.innerWidth, 0.0);
}

TEST_F(NewComic, FourPanelTemplatesLayTheirFramesOnTheSafeArea)
{
    const struct
    {
        int templ;
        int frames;
    } cases[] = {{5, 8}, {6, 10}};
    for (const auto& c : cases) {
        tab.guide->templateCombo->setCurrentIndex(c.templ);
        // Set after the template, which brings an inner size of its own. Changing the inner size
        // does not leave the template.
        SafeFrame("2000", "3000");
        tab.guide->frameWidthSpin->setValue(12);
        CDovidEngine* d = Create();
        // The panel layer joins the document's own layer, which has no frames; the loop below
        // finds it by its overlay count.
        ASSERT_EQ(d->LayerCount(), 2) << c.templ;
        CDovidLayer* panels = nullptr;
        for (int i = 0; i < d->LayerCount(); ++i)
            if (d->LayerAt(i)->Overlay().Count() > 0) panels = d->LayerAt(i);
        ASSERT_TRUE(panels);
        EXPECT_EQ(panels->Name(), WidgetNewComic::Str(20).toStdWString());
        const CDovidLayerOverlay& o = panels->Overlay();
        ASSERT_EQ(o.Count(), c.frames);

        // The safe area of 2000 by 3000 is centred on the canvas, so its corner lies half its size
        // from the middle.
        const double x0 = d->Width() * 0.5 - 1000, y0 = d->Height() * 0.5 - 1500;
        // Each frame went in at the front: the last one is the first laid, the left column's top.
        const CDovidLayerOverlayProp& first = o.Item(c.frames - 1)->prop;
        EXPECT_DOUBLE_EQ(first.x0, x0);
        EXPECT_DOUBLE_EQ(first.y0, y0);
        EXPECT_NEAR(first.x1 - first.x0, 940.954, 1e-3);
        EXPECT_EQ(first.fw, 12);
        EXPECT_EQ(o.Item(c.frames - 1)->Kind, int32_t(CDovidLayerOverlayData::kFrameRect));
        // The left column was laid first and holds half of the frames. Of 8 it has items 7 down to
        // 4, so item 4 is its bottom; the right column ends at item 0.
        const CDovidLayerOverlayProp& leftBottom = o.Item(c.frames / 2)->prop;
        EXPECT_NEAR(leftBottom.y1, y0 + 3000, 1e-9);
        const CDovidLayerOverlayProp& rightBottom = o.Item(0)->prop;
        EXPECT_NEAR(rightBottom.x1, x0 + 2000, 1e-9);
        EXPECT_NEAR(rightBottom.y1, y0 + 3000, 1e-9);
        if (c.templ == 5) {
            const CDovidLayerOverlayProp& second = o.Item(6)->prop;
            // Four panels of 695.345 and three gaps of 72.872 fill the height of 3000.
            EXPECT_NEAR(first.y1 - first.y0, 695.345, 1e-3);
            EXPECT_NEAR(second.y0 - first.y1, 72.872, 1e-3);
        } else {
            // Template 6 starts the column with a low strip, 3000 * 0.0658 = 197.5 px high, so its
            // first full panel is item 8, about 636.6 px high.
            EXPECT_NEAR(first.y1 - first.y0, 3000 * 0.06582040432534085, 1e-9);
            const CDovidLayerOverlayProp& panel1 = o.Item(8)->prop;
            EXPECT_NEAR(panel1.y1 - panel1.y0, 3000 * 0.21219244632502743, 1e-9);
        }
    }
}

} // namespace
