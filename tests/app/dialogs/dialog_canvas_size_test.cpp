/*
 * Checks the canvas expansion and canvas resize dialogs in two ways. Length parsing and limits are
 * read from a dialog built directly, while Execute runs on a real canvas with a queued answer that
 * fills and accepts the dialog, after which size, pixels and undo count are compared. The
 * expansion dialog remembers its last input in static members, so the fixture resets them around
 * each test. The last test renders the preview thumbnail and samples the colours of its frame.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_canvas_size.h"
#include "app/glue/vormel_canvas.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class CanvasSizeDialogs : public vesk::test::UiTest
{
protected:
    CanvasSizeDialogs() { ResetExpansion(); }
    ~CanvasSizeDialogs() override { ResetExpansion(); }

    // Holds one entry for each of the four sides. It is also called inside a test, because what
    // was entered in one dialog is what the next one starts with.
    static void ResetExpansion()
    {
        for (int i = 0; i < 4; ++i) {
            DialogCanvasExpansion::gLastCheck[i] = true;
            DialogCanvasExpansion::gLastPx[i] = 0;
            DialogCanvasExpansion::gLastValue[i] = "0";
            DialogCanvasExpansion::gLastUnit[i] = 0;
        }
    }
    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // May be called repeatedly in one test. The old canvas is destroyed, so pointers taken from
    // its engine or undo history must not be used afterwards.
    void Canvas(int w, int h, int dpi)
    {
        canvas.reset(new WidgetCanvas(nullptr));
        canvas->Initialize(w, h, dpi, kLayer32Bpp);
        main.active = canvas.get();
    }
    CDovidEngine* engine() const { return canvas->Canvas()->Engine(); }
    CDovidUndo* undo() const { return canvas->Canvas()->Event()->Undo(); }

    // Has to be called before Execute. The handler runs later, inside the dialog's modal loop, so
    // it keeps its own copy of fill.
    template <class D> void AnswerWith(std::function<void(D*)> fill)
    {
        modal.answer([fill](QWidget* w) {
            auto* d = static_cast<D*>(qobject_cast<QDialog*>(w));
            ASSERT_NE(d, nullptr);
            fill(d);
            d->accept();
        });
    }

    // Declared before the canvas and therefore destroyed after it, so the main services are still
    // installed while the canvas goes away.
    vesk::test::CActiveCanvasOnly main;
    std::unique_ptr<WidgetCanvas> canvas;
};

TEST_F(CanvasSizeDialogs, ExpansionLengthsAndRemembering)
{
    Canvas(100, 80, 350);
    {
        DialogCanvasExpansion d(nullptr);
        d.init(canvas->Canvas());
        const struct
        {
            int unit;
            QString text;
            int px;
        } cases[] = {{1, "1.5", 206}, {0, "30000", 20000}, {0, "-5", 0}, {0, "abc", 0}, {2, "1", 350}};
        // Unit 1 is centimetres: 1.5 / 2.54 x 350 = 206.7, cut to 206. Unit 2 is inches, so 1
        // gives 350. Pixels are held between 0 and 20000, and text that is no number counts as 0.
        for (const auto& c : cases) {
            d.units[0]->setCurrentIndex(c.unit);
            d.edits[0]->setText(c.text);
            EXPECT_EQ(d.getPx(0), c.px) << c.text.toStdString();
        }
        // The field still holds one inch, or 350 pixels, but an unchecked side adds nothing.
        d.checks[0]->setChecked(false);
        EXPECT_EQ(d.getPx(0), 0);
    }
    ResetExpansion();
    {
        DialogCanvasExpansion d(nullptr);
        d.init(canvas->Canvas());
        Type(d.edits[0], "100");
        // Changing the unit converts the text: 100 / 350 x 2.54 = 0.726, shown as 0.73.
        d.units[0]->setCurrentIndex(1);
        EXPECT_EQ(d.edits[0]->text(), "0.73");
        QTest::mouseClick(d.checks[3], Qt::LeftButton);
        EXPECT_FALSE(d.edits[3]->isEnabled());
    }
    // The remembered input is loaded by the constructor, without a call to init.
    DialogCanvasExpansion again(nullptr);
    EXPECT_EQ(again.edits[0]->text(), "0.73");
    EXPECT_EQ(again.units[0]->currentIndex(), 1);
    EXPECT_TRUE(again.checks[0]->isChecked());
    EXPECT_FALSE(again.checks[3]->isChecked());
    EXPECT_FALSE(again.edits[3]->isEnabled());
}

TEST_F(CanvasSizeDialogs, ExpansionGrowsTheChosenSidesAndAlwaysRecords)
{
    Canvas(50, 40, 350);
    engine()->ActiveLayer()->Img32().PixelSet(0, 0, TBpp32(1, 2, 3, 255));
    const int steps = undo()->Count();
    AnswerWith<DialogCanvasExpansion>([](DialogCanvasExpansion* d) {
        for (int i = 0; i < 4; ++i)
            d->checks[i]->setChecked(false);
    });
    DialogCanvasExpansion::Execute(canvas.get());
    EXPECT_EQ(undo()->Count(), steps + 1);
    EXPECT_EQ(engine()->Width(), 50);

    AnswerWith<DialogCanvasExpansion>([](DialogCanvasExpansion* d) {
        // The order is top, bottom, left, right. The width becomes 50 + 5 + 7 = 62 and the height
        // 40 + 10 + 0 = 50, and the pixel from (0, 0) moves to (5, 10).
        const char* texts[] = {"10", "0", "5", "7"};
        for (int i = 0; i < 4; ++i) {
            d->checks[i]->setChecked(true);
            d->edits[i]->setText(texts[i]);
        }
    });
    DialogCanvasExpansion::Execute(canvas.get());
    EXPECT_EQ(engine()->Width(), 62);
    EXPECT_EQ(engine()->Height(), 50);
    EXPECT_EQ(undo()->Count(), steps + 2);
    // A layer's image has its own offset on the canvas, so a canvas position is turned into an
    // image position by subtracting it.
    EXPECT_EQ(engine()->ActiveLayer()->Img32().PixelGet(5 - engine()->ActiveLayer()->OfsX(),
                                                        10 - engine()->ActiveLayer()->OfsY()),
              TBpp32(1, 2, 3, 255));
}

TEST_F(CanvasSizeDialogs, SizeFieldsAndPresets)
{
    Canvas(1000, 800, 600);
    DialogCanvasResize d(nullptr);
    d.initSize(1000, 800);
    EXPECT_EQ(d.PosIndex(), 4);
    EXPECT_EQ(d.getDpi(), 600);
    const struct
    {
        int unit;
        QString text;
        int px;
    } cases[] = {{1, "150", 1500}, {0, "0", 1}, {0, "abc", 1}, {0, "25000", 20000}, {3, "1", 600}};
    // The units differ from those of the expansion dialog: 1 is percent, so 150 of 1000 gives
    // 1500, and 3 is inches. The lower limit here is 1 pixel, since a canvas cannot be empty.
    for (const auto& c : cases) {
        d.comboWidthUnit->setCurrentIndex(c.unit);
        d.editWidth->setText(c.text);
        EXPECT_EQ(d.getWidth(), c.px) << c.text.toStdString();
    }

    // Trim marks add 4 cm to the bleed size in both directions; presets obey the same limits.
    engine()->comicGuide.visible = true;
    int bw = 0, bh = 0, tw = 0, th = 0;
    NCanvasPresetSize(engine(), 3, 600, &bw, &bh);
    NCanvasPresetSize(engine(), 4, 600, &tw, &th);
    // 4 cm at 600 dpi is 4 / 2.54 x 600 = 944.9, or 944 whole pixels.
    EXPECT_EQ(tw - bw, 944);
    EXPECT_EQ(th - bh, 944);
    engine()->comicGuide.outerWidth = 1e9;
    int ow = 0, oh = 0;
    NCanvasPresetSize(engine(), 2, 600, &ow, &oh);
    EXPECT_EQ(ow, 20000);

    // A preset disables the free input.
    d.comboSize->setCurrentIndex(4);
    EXPECT_FALSE(d.editWidth->isEnabled());
    EXPECT_FALSE(d.anchors[0]->isEnabled());
    EXPECT_TRUE(d.checkDelete->isEnabled());
}

TEST_F(CanvasSizeDialogs, ShrinkKeepsTheAnchoredRegion)
{
    const struct
    {
        int anchor, x, y;
    } cases[] = {{8, 400, 300}, {4, 200, 150}, {0, 0, 0}};
    // Shrinking 1000 x 800 to 600 x 500 drops 400 columns and 300 rows. Anchor 8 drops them all at
    // the left and top, anchor 4 half of them, anchor 0 none, so the marked pixel lands at the
    // canvas origin each time.
    for (const auto& c : cases) {
        Canvas(1000, 800, 72);
        engine()->ActiveLayer()->Img32().PixelSet(c.x, c.y, TBpp32(9, 8, 7, 255));
        const int steps = undo()->Count();
        const int anchor = c.anchor;
        AnswerWith<DialogCanvasResize>([anchor](DialogCanvasResize* d) {
            d->editWidth->setText("600");
            d->editHeight->setText("500");
            d->anchors[anchor]->setChecked(true);
        });
        DialogCanvasResize::Execute(canvas.get());
        EXPECT_EQ(engine()->Width(), 600);
        EXPECT_EQ(engine()->Height(), 500);
        EXPECT_EQ(undo()->Count(), steps + 1);
        EXPECT_TRUE(engine()->IsEdit());
        CDovidLayer* layer = engine()->ActiveLayer();
        EXPECT_EQ(layer->Img32().PixelGet(-layer->OfsX(), -layer->OfsY()), TBpp32(9, 8, 7, 255)) << anchor;
    }
}

TEST_F(CanvasSizeDialogs, SameSizeRunsOnlyToDropOutsidePixels)
{
    Canvas(60, 40, 72);
    // Saving clears the edited mark, so it can show afterwards that accepting the same size did
    // nothing.
    engine()->Save();
    const int steps = undo()->Count();
    modal.accept();
    DialogCanvasResize::Execute(canvas.get());
    EXPECT_EQ(undo()->Count(), steps);
    EXPECT_FALSE(engine()->IsEdit());

    // Pixels pushed outside by an expansion kept them; the same size with the delete box removes them.
    AnswerWith<DialogCanvasExpansion>([](DialogCanvasExpansion* d) {
        for (int i = 0; i < 4; ++i)
            d->edits[i]->setText(i == 3 ? "20" : "0");
    });
    DialogCanvasExpansion::Execute(canvas.get());
    // The canvas is 80 wide here, so x = 70 is inside it; going back to 60 with the left side kept
    // puts the pixel outside.
    engine()->ActiveLayer()->Img32().PixelSet(70 - engine()->ActiveLayer()->OfsX(), 5, TBpp32(1, 1, 1, 255));
    AnswerWith<DialogCanvasResize>([](DialogCanvasResize* d) {
        d->editWidth->setText("60");
        d->anchors[0]->setChecked(true);
        d->checkDelete->setChecked(false);
    });
    DialogCanvasResize::Execute(canvas.get());
    ASSERT_EQ(engine()->Width(), 60);
    EXPECT_TRUE(engine()->HasOutsideCanvasPixel());
    const int before = undo()->Count();
    // Accepted as it opens, with the delete box at its default. The size is unchanged, so the
    // outside pixel is the only reason for the command to run and record a step.
    modal.accept();
    DialogCanvasResize::Execute(canvas.get());
    EXPECT_EQ(undo()->Count(), before + 1);
    EXPECT_FALSE(engine()->HasOutsideCanvasPixel());
}

// The frame drawn over the thumbnail: the red outline and, when there is room, a white one inside it.
TEST_F(CanvasSizeDialogs, PreviewFrame)
{
    Canvas(200, 200, 72);
    WidgetResizeImage preview(nullptr);
    preview.Init(engine());
    const int side = preview.ViewImage().Width();
    ASSERT_EQ(preview.Thumbnail().Width(), side);
    auto red = [](TBpp32 p) { return p.r > 150 && p.g < 140 && p.b < 140; };
    auto whiteish = [](TBpp32 p) { return p.r > 240 && p.g > 240 && p.b > 240; };

    preview.UpdateState(0, 100, 100); // top left, half the size
    preview.Render();
    const CImage32& v = preview.ViewImage();
    // 100 of 200 document pixels cover half of the thumbnail, so the frame's last red pixel is at
    // half - 1 and the one at half is already outside.
    const int half = side / 2;
    EXPECT_TRUE(red(v.PixelGet(0, 0)));
    EXPECT_TRUE(red(v.PixelGet(half - 1, half - 1)));
    EXPECT_TRUE(whiteish(v.PixelGet(1, 1)));
    EXPECT_FALSE(red(v.PixelGet(half, half)));

    // One document pixel: still 2 x 2, without the inner outline.
    preview.UpdateState(0, 1, 1);
    preview.Render();
    EXPECT_TRUE(red(v.PixelGet(0, 0)));
    // In the larger frame this position belonged to the white outline; here it is the corner of
    // the red one.
    EXPECT_TRUE(red(v.PixelGet(1, 1)));
    EXPECT_FALSE(red(v.PixelGet(2, 2)));
}

} // namespace
