#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_timeline.h"
#include "app/glue/vormel_canvas.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/alloc_refusal.h"

using namespace vesk;

namespace {

class TimelineSize : public vesk::test::UiTest
{
protected:
    TimelineSize() { d.initResolution(1000, 500, 350); }
    static void Type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    DialogTimeline d{nullptr};
};

// Constrained proportions: a typed side rewrites the other in its own unit; "%" on both copies the text.
TEST_F(TimelineSize, ConstrainedSidesFollowEachOther)
{
    EXPECT_TRUE(d.checkConstrain->isChecked());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Image Size"));
    Type(d.editWidth, QStringLiteral("300"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("150"));
    // The height edit was rewritten, not typed: its unit change still shows the last typed height.
    d.comboHeightUnit->setCurrentIndex(1);
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("100"));
    d.comboHeightUnit->setCurrentIndex(0);
    Type(d.editHeight, QStringLiteral("333"));
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("666"));

    d.comboWidthUnit->setCurrentIndex(1);
    d.comboHeightUnit->setCurrentIndex(1);
    Type(d.editWidth, QStringLiteral("50"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("50"));
    EXPECT_EQ(d.getWidth(), 500);
    EXPECT_EQ(d.getHeight(), 250);

    // Unconstrained: the other side stays.
    d.checkConstrain->setChecked(false);
    Type(d.editWidth, QStringLiteral("20"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("50"));
}

// Every unit reads back in pixels within 1 ... 20000; a unit change shows the current size in it.
TEST_F(TimelineSize, UnitsAndLimits)
{
    struct TCase
    {
        int unit;
        const char* text;
        int px;
    };
    const TCase cases[] = {{0, "0", 1},     {0, "-5", 1},   {0, "30000", 20000}, {0, "abc", 1},
                           {0, "640", 640}, {1, "10", 100}, {1, "9000", 20000},  {2, "2.54", 350},
                           {2, "1,5", 1},   {3, "2", 700},  {3, "0.5", 175},     {3, "1e9", 20000}};
    for (const TCase& c : cases) {
        d.comboWidthUnit->setCurrentIndex(c.unit);
        d.editWidth->setText(QLatin1String(c.text));
        EXPECT_EQ(d.getWidth(), c.px) << c.unit << " " << c.text;
    }
    d.comboWidthUnit->setCurrentIndex(0);
    d.editWidth->setText(QStringLiteral("1000"));
    d.comboWidthUnit->setCurrentIndex(2);
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("7.26"));
    d.comboWidthUnit->setCurrentIndex(3);
    EXPECT_EQ(d.editWidth->text(), QStringLiteral("2.86"));
    d.editDpi->setText(QStringLiteral("x"));
    EXPECT_EQ(d.getDpi(), 0);
}

// A proportional side that lies exactly halfway rounds up: 27 × 13 / 6 is 58.5, so the height is 59
// (dividing 13 by 6 first lands just below the half and gave 58).
TEST_F(TimelineSize, HalfwayProportionRoundsUp)
{
    d.initResolution(6, 13, 72);
    Type(d.editWidth, QStringLiteral("27"));
    EXPECT_EQ(d.editHeight->text(), QStringLiteral("59"));
}

// A resample that runs out of memory part-way leaves the document as it was: size, pixels, resolution,
// history and its saved state, with one message that memory ran out.
TEST_F(TimelineSize, FailedResampleLeavesTheDocument)
{
    vesk::test::CActiveCanvasOnly main;
    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Initialize(40, 30, 350, kLayer32Bpp);
    main.active = canvas.get();
    CDovidEngine* e = canvas->Canvas()->Engine();
    CImageTile32& img = e->ActiveLayer()->Img32();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.PixelSet(x, y, TBpp32(uint8_t(x * 6), uint8_t(y * 8), uint8_t(x + y), 255));
    e->SetLayerEdit(e->ActiveLayer());
    e->Save();
    auto pixels = [e] {
        std::vector<uint32_t> out;
        const CImageTile32& now = e->LayerAt(0)->Img32();
        for (int y = 0; y < e->Height(); ++y)
            for (int x = 0; x < e->Width(); ++x)
                out.push_back(now.PixelGet(x, y).Word());
        return out;
    };
    const std::vector<uint32_t> before = pixels();
    const int steps = canvas->Canvas()->Event()->Undo()->Count();

    modal.answer([](QWidget* w) {
        auto* dialog = qobject_cast<DialogTimeline*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->checkConstrain->setChecked(false);
        dialog->editWidth->setText(QStringLiteral("20000"));
        dialog->editHeight->setText(QStringLiteral("20000"));
        dialog->editDpi->setText(QStringLiteral("72"));
        // The edit counts of a 20000 × 20000 tile grid: 157 × 157 of 8 bytes, asked for by the new size only.
        vesk::test::RefuseAllocationOfSize(157 * 157 * 8);
        dialog->accept();
    });
    modal.accept();
    DialogTimeline::Execute(canvas.get());
    EXPECT_FALSE(vesk::test::RefusalPending());
    vesk::test::RefuseAllocationOfSize(0);

    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(e->Width(), 40);
    EXPECT_EQ(e->Height(), 30);
    EXPECT_EQ(e->Dpi(), 350);
    EXPECT_EQ(e->LayerAt(0)->Img32().width, 40);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(canvas->Canvas()->Event()->Undo()->Count(), steps);
    EXPECT_FALSE(e->IsEdit());
}

} // namespace
