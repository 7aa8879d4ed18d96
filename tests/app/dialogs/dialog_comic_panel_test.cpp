/*
 * Checks the dialogs that add, divide and restyle comic panels, working on the overlay of the
 * active layer. A handler is queued through Answer() first; the dialog's static Execute() then
 * blocks while that handler sets widgets and accepts. The outcome is read from the overlay's items
 * and from the number of undo steps. Page() replaces the active canvas, which gives a test a fresh
 * overlay and the page size and resolution the placement is computed from.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRect>
#include <QSpinBox>

#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_comic_panel.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/comic_guide.h"
#include "engine/command/layer_material.h"
#include "engine/document/dovid_control.h"
#include "engine/layer/layer_overlay.h"
#include "tests/app/dialogs/layer_window.h"

using namespace vesk;

namespace {

class ComicPanelDialogs : public vesk::test::LayerWindowTest
{
protected:
    // Makes the active canvas one of this size and resolution.
    void Page(int w, int h, int dpi)
    {
        canvas = window.newCanvas(w, h, dpi, kLayer32Bpp);
        ASSERT_NE(canvas, nullptr);
    }
    CDovidLayerOverlay& Panels() const { return Active()->Overlay(); }
    // Turns the two stored corners into origin and size. The size is truncated from the difference
    // of the corners, not taken between truncated corners. The item must exist, so tests assert
    // Count() before calling this.
    QRect Panel(int i) const
    {
        const CDovidLayerOverlayProp& p = Panels().Item(i)->prop;
        return QRect(int(p.x0), int(p.y0), int(p.x1 - p.x0), int(p.y1 - p.y0));
    }
    // Must be called before the Execute() it is meant for, since that call does not return until
    // the dialog closes. fn is captured by value because it runs after Answer() has returned. If
    // another kind of dialog opens, the assertion leaves the handler without calling fn.
    template <class TDialog> void Answer(std::function<void(TDialog*)> fn)
    {
        modal.answer([fn](QWidget* widget) {
            auto* d = dynamic_cast<TDialog*>(widget);
            ASSERT_NE(d, nullptr);
            fn(d);
        });
    }
    // Adds a panel through the add-panel dialog as it opens; the width it was offered and left with.
    void AddPanel(int position = -1)
    {
        // A negative position keeps the placement the dialog chose itself.
        Answer<DialogMaterialKoma>([position](DialogMaterialKoma* d) {
            if (position >= 0) d->positionCombo->setCurrentIndex(position);
            d->accept();
        });
        int width = 3;
        DialogMaterialKoma::Execute(width);
    }
};

TEST_F(ComicPanelDialogs, WidthCaptionInMillimetres)
{
    // Millimetres are pixels * 25.4 / dpi: 10 at 350 dpi is 0.726, shown as 0.73, and 35 is 2.54.
    // Small values keep two decimals, as 1.00 does, while 10 is written without any.
    const struct
    {
        int dpi, pixels;
        const char* text;
    } cases[] = {{350, 10, "0.73 mm"}, {350, 35, "2.54 mm"}, {254, 100, "10 mm"}, {254, 10, "1.00 mm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Page(64, 64, c.dpi);
        // Neither dialog is executed: the caption has to follow the spin box and SetMatProp()
        // directly. The page comes first because it supplies the resolution.
        DialogMaterialKoma koma(nullptr);
        koma.widthSpin->setValue(c.pixels);
        EXPECT_EQ(koma.caption->text(), c.text);
        DialogMaterialProp prop(nullptr);
        prop.SetMatProp(c.pixels, false);
        EXPECT_EQ(prop.caption->text(), c.text);
    }
}

TEST_F(ComicPanelDialogs, AddPanelPlacement)
{
    Page(3000, 4000, 350);
    Answer<DialogMaterialKoma>([](DialogMaterialKoma* d) {
        // Without a visible guide there is no safe line to place the panel on, so the choice is
        // locked to the first entry.
        EXPECT_FALSE(d->positionCombo->isEnabled());
        EXPECT_EQ(d->positionCombo->currentIndex(), 0);
        EXPECT_EQ(d->widthSpin->value(), 3);
        d->widthSpin->setValue(7);
        d->accept();
    });
    int width = 3;
    EXPECT_TRUE(DialogMaterialKoma::Execute(width));
    // The width goes in as the dialog's starting value and comes back as the accepted one.
    EXPECT_EQ(width, 7);
    ASSERT_EQ(Panels().Count(), 1);
    // A margin of 100 pixels on all sides: 3000 - 200 = 2800 and 4000 - 200 = 3800.
    EXPECT_EQ(Panel(0), QRect(100, 100, 2800, 3800));
    EXPECT_EQ(Panels().Item(0)->prop.fw, 7);

    // The safe line in centimetres and in inches gives the same panel within a pixel.
    for (int unit : {int(CDovidComicGuide::UnitCm), int(CDovidComicGuide::UnitInch)}) {
        SCOPED_TRACE(unit);
        Page(4000, 6000, 600);
        CDovidComicGuide& guide = Engine()->comicGuide;
        guide.visible = true;
        guide.innerWidthUnit = guide.innerHeightUnit = unit;
        guide.innerWidth = unit == CDovidComicGuide::UnitCm ? 15 : 5.905;
        guide.innerHeight = unit == CDovidComicGuide::UnitCm ? 22 : 8.661;
        Answer<DialogMaterialKoma>([](DialogMaterialKoma* d) {
            EXPECT_TRUE(d->positionCombo->isEnabled());
            // A visible guide unlocks the choice and preselects the safe line.
            EXPECT_EQ(d->positionCombo->currentIndex(), 1);
            d->accept();
        });
        DialogMaterialKoma::Execute(width);
        ASSERT_EQ(Panels().Count(), 1);
        // 15 cm at 600 dpi is 15 / 2.54 * 600 = 3543 pixels and 22 cm is 5196; centred on the page
        // that leaves (4000 - 3543) / 2 = 228.5 and (6000 - 5196) / 2 = 402. The tolerance of 1
        // absorbs the rounded inch values.
        const QRect r = Panel(0);
        EXPECT_NEAR(r.x(), 229, 1);
        EXPECT_NEAR(r.y(), 402, 1);
        EXPECT_NEAR(r.width(), 3543, 1);
        EXPECT_NEAR(r.height(), 5196, 1);
    }
}

// A spread gets one panel per page, mirrored about the middle of the spine.
TEST_F(ComicPanelDialogs, SpreadPlacesBothPagesAroundTheSpine)
{
    Page(10000, 6000, 600);
    CDovidComicGuide& guide = Engine()->comicGuide;
    guide.visible = true;
    guide.spread = true;
    guide.innerWidth = 15;
    guide.innerHeight = 22;
    guide.outerWidth = 18.2;
    guide.outerHeight = 25.7;
    guide.spineWidth = 1;
    AddPanel(1);
    ASSERT_EQ(Panels().Count(), 2);
    // Half the 1 cm spine is 118 pixels and half the 18.2 cm page 2149, so the left page is
    // centred on 5000 - 118 - 2149 = 2733. Taking off half the panel, 1771, gives x = 962.
    const QRect left = Panel(0), right = Panel(1);
    EXPECT_EQ(left, QRect(962, 402, 3543, 5196));
    EXPECT_EQ(right, QRect(5497, 402, 3543, 5196));
    // Mirrored about the middle but for the integer halves of the page, panel and spine widths.
    EXPECT_NEAR(5000 - (left.x() + left.width()), right.x() - 5000, 2);
}

TEST_F(ComicPanelDialogs, DivideSplitsTheSelectedPanel)
{
    // Gaps in pixels, small enough for the small page. The divide tool's bar is their store: the
    // window's refresh tick copies it into the engine (also while the dialog below runs), so the bar is set.
    window.divideXSpin->setValue(4);
    window.divideYSpin->setValue(8);
    window.divideUnitXCombo->setCurrentIndex(0);
    window.divideUnitYCombo->setCurrentIndex(0);
    // Set here as well, so the gaps already hold if the dialog opens before the first refresh
    // tick.
    vesk::CDovidControl* control = vesk::AM()->Control();
    control->divGapX = 4;
    control->divGapY = 8;
    control->divUnitX = control->divUnitY = 0;
    AddPanel();
    ASSERT_EQ(Panels().Count(), 1);
    const int before = Steps();
    Answer<DialogMaterialDivide>([](DialogMaterialDivide* d) {
        EXPECT_EQ(d->rowsSpin->value(), 2);
        EXPECT_EQ(d->columnsSpin->value(), 2);
        d->rowsSpin->setValue(1);
        d->columnsSpin->setValue(1);
        d->accept();
    });
    DialogMaterialDivide::Execute();
    // One row by one column leaves nothing to split, so even an accepted dialog adds no panel and
    // no undo step.
    EXPECT_EQ(Panels().Count(), 1);
    EXPECT_EQ(Steps(), before);

    Answer<DialogMaterialDivide>([](DialogMaterialDivide* d) {
        d->rowsSpin->setValue(3);
        d->columnsSpin->setValue(1);
        d->accept();
    });
    DialogMaterialDivide::Execute();
    ASSERT_EQ(Panels().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Panel(i).x(), Panel(0).x());
        EXPECT_EQ(Panel(i).width(), Panel(0).width());
    }
    // Sorted because the order in which the new panels are stored is not part of the contract.
    std::vector<int> tops = {Panel(0).y(), Panel(1).y(), Panel(2).y()};
    std::sort(tops.begin(), tops.end());
    // The bottom of the topmost panel must lie above the top of the lowest one.
    EXPECT_LT(tops[0] + Panel(0).height(), tops[2]);
    EXPECT_LT(tops[0], tops[1]);
}

TEST_F(ComicPanelDialogs, PropertyIsOneUndoableStep)
{
    AddPanel();
    ASSERT_EQ(Panels().Count(), 1);
    // Copies, not references, because the dialog changes the very item they are read from.
    const TBpp32 black = Panels().Item(0)->prop.Color;
    const int width = Panels().Item(0)->prop.fw;
    const int before = Steps();
    Answer<DialogMaterialProp>([&](DialogMaterialProp* d) {
        EXPECT_EQ(d->GetWidth(), width);
        EXPECT_FALSE(d->GetAA());
        EXPECT_EQ(d->GetColor(), black);
        d->widthSpin->setValue(12);
        d->colourWidget->SetColor(TBpp32(0, 0, 200, 255));
        d->accept();
    });
    DialogMaterialProp::Execute();
    // Width and colour change together but share one step, so the single undo below has to bring
    // back both.
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Panels().Item(0)->prop.fw, 12);
    EXPECT_EQ(Panels().Item(0)->prop.Color, TBpp32(0, 0, 200, 255));

    canvas->Canvas()->OnUndo();
    ASSERT_EQ(Panels().Count(), 1);
    EXPECT_EQ(Panels().Item(0)->prop.fw, width);
    EXPECT_EQ(Panels().Item(0)->prop.Color, black);
}

} // namespace
