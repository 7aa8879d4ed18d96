/*
 * Paints a step, a single and a multi track bar through one QPainter and reads the surface back.
 * No view is updated beforehand, so the pixels show that Display renders first and then draws at
 * the bar's own rectangle.
 */
#include "engine/widget/track_bar.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "tests/vesk/common/gui_app.h"

using namespace vesk;

TEST(TrackBarDisplay, PaintsTheFreshViewAtTheRectangle)
{
    vesk_test::App();
    QImage surface(200, 40, QImage::Format_RGB32);
    surface.fill(0xFF000000);

    CStepTrackBar step;
    step.InitPos(10, 5, 100, 10);
    step.InitRange(0, 4, 0);
    CSingleTrackBar single;
    single.InitPos(10, 20, 50, 8);
    single.SetEnable(false);
    CMultiTrackBar multi;
    multi.InitPos(120, 20, 60, 10);
    multi.AddPos(50);
    {
        // The painter's scope closes before the pixels are read, which ends painting on the
        // surface.
        QPainter painter(&surface);
        step.Display(&painter);
        single.Display(&painter);
        multi.Display(&painter, 1);
        step.Display(nullptr);
    }
    EXPECT_EQ(surface.pixel(9, 10), 0xFF000000u);
    EXPECT_EQ(surface.pixel(10, 10), 0xFF808080u);
    EXPECT_NE(surface.pixel(11, 10), 0xFFFFFFFFu); // the first cell is lit
    // Five cells share 100 pixels, so the second starts at 10 + 20 = 30 with its grey line and is
    // white from 31.
    EXPECT_EQ(surface.pixel(31, 10), 0xFFFFFFFFu);
    EXPECT_EQ(surface.pixel(10, 20), 0xFFC0C0C0u);
    EXPECT_EQ(surface.pixel(59, 27), 0xFFC0C0C0u);
    EXPECT_EQ(surface.pixel(60, 27), 0xFF000000u);
    EXPECT_EQ(surface.pixel(120 + 30, 25), 0xFF3399FFu); // the handle's column at value 50 of 0 ... 100
}
