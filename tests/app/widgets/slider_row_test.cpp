/*
 * Checks a labelled slider row: what Build puts into a layout, and how a value and a slider
 * position convert into each other. The first test looks at the widgets, stretches and parents
 * Build leaves behind. The second drives a row without mapper points and then one with them, going
 * through SetValue, the slider and the label so that all three must agree.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include <cmath>

#include "app/widgets/slider_row.h"
#include "tests/app/support/ui_harness.h"

namespace {

class SliderRow : public ::testing::Test
{
protected:
    // The application comes first: the page below is a widget, made with the fixture.
    QApplication* app = vesk::test::UiApp();
    QWidget page;
    QHBoxLayout* box = new QHBoxLayout(&page);
};

TEST_F(SliderRow, BuildsCaptionSliderAndValueInOrderWithTheirStretches)
{
    CSliderRow row;
    auto* own = new QSlider(Qt::Horizontal);
    row.Build(&page, box, QStringLiteral("Quality"), own, {2, 4, 1}, QStringLiteral("100 %"));
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemAt(0)->widget(), row.caption);
    EXPECT_EQ(box->itemAt(1)->widget(), own) << "a slider given is the row's slider";
    EXPECT_EQ(box->itemAt(2)->widget(), row.value);
    EXPECT_EQ(row.caption->text(), QStringLiteral("Quality"));
    EXPECT_EQ(row.value->text(), QStringLiteral("100 %")) << "the placeholder stays until the first caption";
    EXPECT_EQ(box->stretch(0), 2);
    EXPECT_EQ(box->stretch(1), 4);
    EXPECT_EQ(box->stretch(2), 1);
    EXPECT_EQ(row.caption->parentWidget(), &page);

    CSliderRow plain;
    // This layout is installed on no widget and so gives its items no parent: the page as parent
    // must come from Build's first argument.
    QHBoxLayout other;
    plain.Build(&page, &other, QString(), nullptr, {1, 3, 1});
    ASSERT_NE(plain.slider, nullptr);
    EXPECT_EQ(plain.slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(plain.slider->parentWidget(), &page);
}

// Without mapper points the value is the position; with them the mapper's scale over 0 ... the maximum.
// Either way a value maps to a position inside the range, truncated, and the label shows the value.
TEST_F(SliderRow, MapsValueAndPositionBothWaysAndClamps)
{
    CSliderRow straight;
    straight.Build(&page, box, QString(), nullptr, {1, 3, 1});
    straight.slider->setRange(5, 100);
    const struct
    {
        // The range starts at 5, so a clamp to 0 would show: -3 and NaN must both land on 5. The
        // label shows the clamped position, so 200 reads as "100".
        double value;
        int pos;
    } straightCases[] = {{42, 42}, {42.9, 42}, {200, 100}, {-3, 5}, {NAN, 5}, {INFINITY, 100}};
    for (const auto& c : straightCases) {
        straight.SetValue(c.value);
        EXPECT_EQ(straight.slider->value(), c.pos) << c.value;
        EXPECT_EQ(straight.value->text(), QString::number(c.pos)) << c.value;
        EXPECT_EQ(straight.Value(), c.pos) << c.value;
    }

    CSliderRow mapped;
    mapped.Build(&page, box, QString(), nullptr, {1, 3, 1});
    mapped.slider->setRange(0, 200);
    // Points pair a fraction of the maximum with a value. With a maximum of 200, 0.4 is position
    // 80 and value 0.1, and 0.8 is position 160 and value 1.0.
    for (const auto& [pos, value] : {std::pair{0.0, 0.01}, {0.4, 0.1}, {0.8, 1.0}, {1.0, 3.0}})
        mapped.mapper.Add(pos, value);
    mapped.text = [](double v, int pos) { return QString::number(v, 'f', 2) + "/" + QString::number(pos); };
    EXPECT_DOUBLE_EQ(mapped.ValueOf(80), 0.1);
    EXPECT_DOUBLE_EQ(mapped.ValueOf(200), 3.0);
    EXPECT_EQ(mapped.PosOf(1.0), 160);
    EXPECT_EQ(mapped.PosOf(0.1), 80);
    EXPECT_EQ(mapped.PosOf(50), 200) << "beyond the scale stays at the end";
    mapped.SetValue(1.0);
    EXPECT_EQ(mapped.slider->value(), 160);
    EXPECT_EQ(mapped.value->text(), QStringLiteral("1.00/160"));
    // Moving the slider itself goes round SetValue, so UpdateCaption is called to write the label
    // from position 80.
    mapped.slider->setValue(80);
    mapped.UpdateCaption();
    EXPECT_EQ(mapped.value->text(), QStringLiteral("0.10/80"))
        << "a slider move reads back through the scale";
}

} // namespace
