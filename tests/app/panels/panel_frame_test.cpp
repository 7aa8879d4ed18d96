#include "app/panels/panel_frame.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include "tests/app/support/ui_harness.h"

namespace vesk {
namespace {

TEST(PanelFrame, FitScrollBarForms)
{
    test::UiApp();
    struct Case
    {
        int count, step, content, page;
        int max, single;
    } cases[] = {
        {0, 40, -1, 300, 0, 40},
        {10, 40, -1, 300, 100, 40},
        {-1, -1, 500, 300, 200, 10},
        {-1, -1, 100, 300, 0, 10},
    };
    for (const Case& c : cases) {
        QScrollBar bar(Qt::Vertical);
        if (c.content < 0)
            FitScrollBar(&bar, c.count, c.step, c.page);
        else
            FitScrollBar(&bar, c.content, c.page);
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), c.max) << c.count << " " << c.content;
        EXPECT_EQ(bar.pageStep(), c.page);
        EXPECT_EQ(bar.singleStep(), c.single);
    }
    // Positions are clamped into the range by the bar.
    QScrollBar bar(Qt::Vertical);
    FitScrollBar(&bar, 10, 40, 300);
    SetScrollBarPos(&bar, 500);
    EXPECT_EQ(ScrollBarPos(&bar), 100);
    // A list too long for 32 bits keeps the largest range instead of a negative one.
    FitScrollBar(&bar, 100000000, 400, 300);
    EXPECT_GT(bar.maximum(), 0);
}

} // namespace
} // namespace vesk
