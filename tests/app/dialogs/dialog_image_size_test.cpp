/*
 * Checks the image size dialog, first as a plain form and then through Execute on a real canvas.
 * The form ties width, height, units and resolution together; Execute opens it, and an answer
 * queued beforehand fills it in and accepts. The results are then read from the engine and the
 * undo list. The fixture owns the canvas and registers it as the active one.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/glue/vormel_canvas.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class ImageSizeDialog : public vesk::test::UiTest
{
protected:
    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        // With the old text selected, the first key replaces it; otherwise the new digits would be
        // added to the old number.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // A document of w x h at dpi, the active canvas of the stand-in main window.
    WidgetCanvas* Canvas(int w, int h, int dpi)
    {
        // Replaces and destroys any earlier canvas, so engine and undo pointers taken before this
        // call are no longer valid.
        canvas.reset(new WidgetCanvas(nullptr));
        canvas->Initialize(w, h, dpi, kLayer32Bpp);
        main.active = canvas.get();
        return canvas.get();
    }
    // Looked up on each call instead of being stored, because Canvas() may have replaced the
    // canvas.
    CDovidEngine* engine() const { return canvas->Canvas()->Engine(); }
    CDovidUndo* undo() const { return canvas->Canvas()->Event()->Undo(); }

    // Answers the next dialog: fill it, then accept.
    void AnswerWith(std::function<void(DialogCanvasReso2*)> fill)
    {
        // fill is copied into the answer, which runs later, when the dialog opens. The next dialog
        // must be a DialogCanvasReso2: only QDialog is checked before the cast.
        modal.answer([fill](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            ASSERT_NE(d, nullptr);
            fill(static_cast<DialogCanvasReso2*>(d));
            d->accept();
        });
    }

    // Holds a plain pointer to the canvas, while the member below owns it.
    vesk::test::CActiveCanvasOnly main;
    std::unique_ptr<WidgetCanvas> canvas;
};

TEST_F(ImageSizeDialog, OpensWithTheDocumentSizeAndKeepsTheRatio)
{
    DialogCanvasReso2 d(nullptr);
    d.initResolution(1000, 800, 350);
    EXPECT_EQ(d.editWidth->text(), "1000");
    EXPECT_EQ(d.editHeight->text(), "800");
    EXPECT_EQ(d.editDpi->text(), "350");
    EXPECT_EQ(d.comboWidthUnit->currentIndex(), 0);
    EXPECT_TRUE(d.checkConstrain->isChecked());

    // The height follows the original ratio, rounded to the nearest pixel: 5 * 2 / 3 is 3.33 and
    // gives 3, 9 * 2 / 4 is 4.5 and gives 5.
    const struct
    {
        int w, h;
        QString typed, height;
    } cases[] = {{1000, 800, "500", "400"}, {3, 2, "5", "3"}, {4, 2, "9", "5"}};
    for (const auto& c : cases) {
        // A new dialog for each case, so the ratio comes from this document size and not from the
        // previous row.
        DialogCanvasReso2 r(nullptr);
        r.initResolution(c.w, c.h, 72);
        Type(r.editWidth, c.typed);
        EXPECT_EQ(r.editHeight->text(), c.height) << c.w << "x" << c.h;
        EXPECT_EQ(r.getHeight(), c.height.toInt());
    }

    // Both in percent: the height takes the width's text as it is.
    DialogCanvasReso2 p(nullptr);
    p.initResolution(1000, 800, 350);
    p.comboWidthUnit->setCurrentIndex(1);
    p.comboHeightUnit->setCurrentIndex(1);
    EXPECT_EQ(p.editHeight->text(), "100");
    Type(p.editWidth, "50");
    EXPECT_EQ(p.editHeight->text(), "50");
    // The percentages refer to the opening size: half of 1000 and half of 800.
    EXPECT_EQ(p.getWidth(), 500);
    EXPECT_EQ(p.getHeight(), 400);
}

TEST_F(ImageSizeDialog, UnitsAndLimits)
{
    DialogCanvasReso2 d(nullptr);
    d.initResolution(1000, 800, 350);
    // 1000 pixels at 350 dpi are 7.257 cm and 2.857 inches. Both are rounded to two decimals,
    // unlike the guide dialog's field, which cuts them off.
    const struct
    {
        int unit;
        QString text;
    } units[] = {{2, "7.26"}, {3, "2.86"}, {1, "100"}, {0, "1000"}};
    for (const auto& u : units) {
        d.comboWidthUnit->setCurrentIndex(u.unit);
        EXPECT_EQ(d.editWidth->text(), u.text) << u.unit;
    }
    EXPECT_EQ(DialogCanvasReso2::getFloatStr(0.7257), "0.73");
    EXPECT_EQ(DialogCanvasReso2::getFloatStr(12), "12.00");

    // The result stays within 1..20000: 3000 percent of 1000 would be 30000 and is held at 20000.
    // Unreadable text gives 1, and so does an unreadable resolution when the unit is cm.
    const struct
    {
        int unit;
        QString text, dpi;
        int px;
    } sizes[] = {{0, "25000", "350", 20000}, {1, "3000", "350", 20000}, {0, "abc", "350", 1},
                 {0, "0", "350", 1},         {2, "5", "x", 1},          {2, "2.54", "350", 350}};
    for (const auto& s : sizes) {
        d.comboWidthUnit->setCurrentIndex(s.unit);
        d.editDpi->setText(s.dpi);
        // Set last, because a change of unit rewrites this field.
        d.editWidth->setText(s.text);
        EXPECT_EQ(d.getWidth(), s.px) << s.unit << " " << s.text.toStdString();
    }
}

TEST_F(ImageSizeDialog, ResolutionAloneIsOneStepWithoutPixelChanges)
{
    Canvas(40, 30, 350);
    // A single marked pixel, which must come through the change of resolution unaltered.
    engine()->ActiveLayer()->Img32().PixelSet(3, 4, TBpp32(10, 20, 30, 255));
    // Saving first gives the IsEdit checks below a document that does not count as edited.
    engine()->Save();
    const int steps = undo()->Count();

    // Nothing changed: nothing recorded, not edited.
    modal.accept();
    DialogCanvasReso2::Execute(canvas.get());
    EXPECT_EQ(undo()->Count(), steps);
    EXPECT_FALSE(engine()->IsEdit());

    // A resolution below 1 is refused.
    AnswerWith([](DialogCanvasReso2* d) { d->editDpi->setText("0"); });
    DialogCanvasReso2::Execute(canvas.get());
    EXPECT_EQ(engine()->Dpi(), 350);
    EXPECT_EQ(undo()->Count(), steps);

    AnswerWith([](DialogCanvasReso2* d) { d->editDpi->setText("600"); });
    DialogCanvasReso2::Execute(canvas.get());
    EXPECT_EQ(engine()->Dpi(), 600);
    EXPECT_EQ(engine()->Width(), 40);
    EXPECT_EQ(undo()->Count(), steps + 1);
    EXPECT_TRUE(engine()->IsEdit());
    EXPECT_EQ(engine()->ActiveLayer()->Img32().PixelGet(3, 4), TBpp32(10, 20, 30, 255));
    // No answer is left over, so each Execute really opened its dialog.
    EXPECT_EQ(modal.pending(), 0);
}

TEST_F(ImageSizeDialog, NearestNeighbourKeepsSourcePixels)
{
    // A one-pixel checkerboard halved: the nearest choice keeps exact source colours, the standard one
    // averages them.
    auto halved = [this](int filter) {
        // A new canvas for each run, so the second filter starts from the full checkerboard and
        // not from the first result.
        Canvas(8, 8, 72);
        CImageTile32& img = engine()->ActiveLayer()->Img32();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.PixelSet(x, y, (x + y) % 2 ? TBpp32(255, 255, 255, 255) : TBpp32(0, 0, 0, 255));
        AnswerWith([filter](DialogCanvasReso2* d) {
            // With the ratio kept, setting one side would also change the other; here both are set
            // on their own.
            d->checkConstrain->setChecked(false);
            d->editWidth->setText("4");
            d->editHeight->setText("4");
            d->setFilter(filter);
        });
        DialogCanvasReso2::Execute(canvas.get());
        EXPECT_EQ(engine()->Width(), 4);
        // The pixels are copied out, because the next call destroys the canvas they come from.
        std::vector<uint32_t> px;
        const CImageTile32& out = engine()->ActiveLayer()->Img32();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px.push_back(out.PixelGet(x, y).Word());
        return px;
    };
    const std::vector<uint32_t> nearest = halved(1);
    // Each pixel must be pure black or pure white; an average of the two would give a grey.
    for (uint32_t p : nearest)
        EXPECT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu) << std::hex << p;
    const std::vector<uint32_t> standard = halved(0);
    EXPECT_NE(nearest, standard);
}

} // namespace
