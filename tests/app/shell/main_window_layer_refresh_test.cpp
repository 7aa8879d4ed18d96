#include <gtest/gtest.h>

#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QToolBar>

#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

class LayerRefresh : public vesk::test::PaintingWindow
{
protected:
    LayerRefresh()
    {
        // The layer dock alone on its side, tall enough for every row.
        for (QDockWidget* other : w.findChildren<QDockWidget*>())
            if (other->objectName() != QLatin1String("DockLayer")) other->hide();
        QApplication::processEvents();
    }
    WidgetLayerList* List() const { return Man()->Layer()->list; }

    // The list as it is on screen now: what the window's own repaints left there, read back from the
    // screen (a grab of the widget would paint it afresh).
    QImage Shown() const
    {
        QApplication::processEvents();
        const QPoint at = List()->mapTo(&w, QPoint(0, 0));
        return w.screen()
            ->grabWindow(w.winId(), at.x(), at.y(), List()->width(), List()->height())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
    // The picture of the row at position pos counted from the top.
    QImage Row(const QImage& list, int fromTop) const
    {
        const int h = int(List()->model.RowHeight() / List()->devicePixelRatioF());
        return list.copy(0, fromTop * h, list.width() - 24, h);
    }
    static bool Uniform(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) return false;
        return true;
    }
};

// Layer > Add and the dock's "+" each show their new row at once; a stroke changes the active row (its
// thumbnail and size) at once. Nothing is sent to the list between the command and the look at it.
TEST_F(LayerRefresh, TheListShowsEachEditWithoutAnEventOfItsOwn)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_NE(Man()->Layer(), nullptr);
    // The window's refresh tick takes the new document into the docks (later on a loaded machine).
    QElapsedTimer tick;
    tick.start();
    while (Uniform(Row(Shown(), 0)) && tick.elapsed() < 5000)
        QTest::qWait(50);
    QTest::qWait(100);
    const QImage one = Shown();
    EXPECT_FALSE(Uniform(Row(one, 0)));
    EXPECT_TRUE(Uniform(Row(one, 1))) << "a second row before any was added";

    ASSERT_TRUE(Choose(ui->action_LayerAddARGB));
    ASSERT_EQ(Engine()->LayerCount(), 2);
    const QImage two = Shown();
    EXPECT_FALSE(Uniform(Row(two, 1))) << "Layer > Add left no second row";

    WidgetLayerBottom* bottom = Man()->Layer()->bottom;
    QWidget* plus = bottom->toolBar->widgetForAction(bottom->actAdd);
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus, Qt::LeftButton);
    ASSERT_EQ(Engine()->LayerCount(), 3);
    const QImage three = Shown();
    EXPECT_FALSE(Uniform(Row(three, 2))) << "the dock's + left no third row";

    // The new layer is active and on top: the stroke lands in it, and its row shows it (thumbnail and size)
    // once the layer has rested, while the window's own timers run.
    const QImage before = Row(three, 0);
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    ASSERT_TRUE(Stroke(80, 0));
    ASSERT_GT(AlphaSum(), 0);
    QElapsedTimer t;
    t.start();
    while (Row(Shown(), 0) == before && t.elapsed() < 3000)
        QTest::qWait(50);
    EXPECT_NE(Row(Shown(), 0), before) << "the stroke left the row as it was";
}

} // namespace
