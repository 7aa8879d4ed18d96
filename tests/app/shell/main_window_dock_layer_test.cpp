/*
 * Starts the main window, finds the layer dock and its panel in the registry, then changes the
 * engine's layers directly and reads the result from the panel's opacity label. A click in the
 * list closes the circle by changing the engine's active layer. Panel and engine meet only through
 * the refresh call, so it has to come between an edit and a look at the label.
 */
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowLayerDock : public vesk::test::UiTest
{
};

} // namespace

// The start-up makes the layer dock on the right, registers it, and its list works on the active document;
// the refresh dispatcher brings the panel up to date.
TEST_F(MainWindowLayerDock, DockExistsAndDrivesTheActiveDocument)
{
    MainWindow w;
    w.resize(1200, 900);
    w.show();
    auto* dock = w.findChild<QDockWidget*>(QStringLiteral("DockLayer"));
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(Man()->Layer(), nullptr);
    EXPECT_EQ(dock->widget(), Man()->Layer());
    EXPECT_EQ(w.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_FALSE(Man()->Layer()->state.Frozen()) << "the first layout restore clears it";
    EXPECT_EQ(Man()->Layer()->panel->alphaLabel->text(), QStringLiteral("---"));

    WidgetCanvas* c = w.newCanvas(64, 48, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    e->AddLayer32(false, false);
    // An alpha of 51 out of 255 is exactly one fifth, hence the 20 % expected below.
    e->AddLayer32(false, false)->SetAlpha(51);
    e->SetActive(2);
    w.dovidUpdate(DOVID_UPDATE_LAYER_R);
    WidgetLayerList* list = Man()->Layer()->list;
    EXPECT_EQ(Man()->Layer()->panel->alphaLabel->text(), QStringLiteral("20 %"));
    EXPECT_TRUE(Man()->Layer()->bottom->actMerge->isEnabled());

    // The bottom row is layer 0.
    const int row = list->model.RowHeight();
    // With three layers the rows from the top are 2, 1 and 0, so two and a half row heights down
    // hits the middle of layer 0's row.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(150, 2 * row + row / 2));
    EXPECT_EQ(e->ActiveIndex(), 0);
    EXPECT_EQ(Man()->Layer()->panel->alphaLabel->text(), QStringLiteral("100 %"));
}
