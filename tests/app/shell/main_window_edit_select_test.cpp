#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class EditSelect : public vesk::test::UiTest
{
protected:
    EditSelect()
    {
        w.resize(900, 700);
        w.show();
    }
    ~EditSelect() override
    {
        AM()->System()->selectMode = 1;
        CDovid::SetDrawGamma(false);
        CDovid::SetLayerGamma(false);
    }
    // The widget position of an image point.
    static QPointF At(WidgetCanvas* c, double x, double y)
    {
        double cx = 0, cy = 0;
        c->Canvas()->ImageToClient(x, y, cx, cy);
        return QPointF(cx, cy) / c->devicePixelRatioF();
    }
    // A stroke between two image points.
    void Stroke(WidgetCanvas* c, QPointF imageFrom, QPointF imageTo)
    {
        const QPointF from = At(c, imageFrom.x(), imageFrom.y()), to = At(c, imageTo.x(), imageTo.y());
        const auto mouse = [c](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
            QMouseEvent event(type, pos, c->mapToGlobal(pos),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(c, &event);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    MainWindow w;
};

// The two display toggles move between ants (1), highlight (2) and both (3) and never leave neither.
TEST_F(EditSelect, DisplayModeTogglesNeverLeaveBothOff)
{
    const struct
    {
        int from;
        bool highlight; // else the ants toggle
        int to;
    } cases[] = {
        {1, false, 2}, {1, true, 3},  {3, true, 1}, {3, false, 2},
        {0, true, 2},  {0, false, 1}, {2, true, 1}, {2, false, 3},
    };
    for (const auto& c : cases) {
        AM()->System()->selectMode = c.from;
        if (c.highlight)
            w.onSelectHighlight();
        else
            w.onSelectAnts();
        EXPECT_EQ(AM()->System()->selectMode, c.to) << c.from << " " << c.highlight;
    }
    // The menu shows the mode as two checks.
    AM()->System()->selectMode = 3;
    w.updateSelectMenu();
    EXPECT_TRUE(w.form()->action_SelectHighlight->isChecked());
    EXPECT_TRUE(w.form()->action_SelectAnts->isChecked());
}

// Turning a gamma switch on asks first and a declined question keeps it off; turning it off never asks.
TEST_F(EditSelect, GammaSwitchesAskOnlyToTurnOn)
{
    const struct
    {
        void (MainWindow::*slot)();
        bool (*read)();
    } switches[] = {{&MainWindow::onEditDrawGamma, &CDovid::DrawGamma},
                    {&MainWindow::onEditLayerGamma, &CDovid::LayerGamma}};
    for (const auto& s : switches) {
        modal.clearSeen();
        modal.pressButton(QMessageBox::Cancel);
        (w.*s.slot)();
        EXPECT_FALSE(s.read());
        modal.pressButton(QMessageBox::Ok);
        (w.*s.slot)();
        EXPECT_TRUE(s.read());
        ASSERT_EQ(modal.seen().size(), 2u);
        EXPECT_EQ(modal.seen()[0].text, Trans_StrMain(510));
        (w.*s.slot)();
        EXPECT_FALSE(s.read());
        EXPECT_EQ(modal.seen().size(), 2u);
    }
}

// Selection from a layer on a document without layers imports nothing and records nothing; on a layer it
// replaces the selection with the layer's painted pixels.
TEST_F(EditSelect, SelectFromLayerWithAndWithoutLayers)
{
    WidgetCanvas* c = w.newCanvas(256, 256, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    Stroke(c, QPointF(40, 40), QPointF(120, 90));
    CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_FALSE(e->CurrentSelect()->HasContent());
    w.onSelectFromLayerOpacity();
    EXPECT_TRUE(e->CurrentSelect()->HasContent());

    w.onSelect(1);
    ASSERT_FALSE(e->CurrentSelect()->HasContent());
    while (e->LayerCount() > 0)
        e->DeleteLayerAt(0);
    const int head = c->Canvas()->Data()->Undo()->Head();
    w.onSelectFromLayerBrightness();
    EXPECT_FALSE(e->CurrentSelect()->HasContent());
    EXPECT_EQ(c->Canvas()->Data()->Undo()->Head(), head);
}

// Redo while a transform is in progress ends the transform first, then redoes.
TEST_F(EditSelect, RedoDuringATransformEndsItFirst)
{
    WidgetCanvas* c = w.newCanvas(400, 300, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    Stroke(c, QPointF(40, 40), QPointF(200, 150));
    Stroke(c, QPointF(60, 200), QPointF(250, 60));
    w.onEditUndo();
    ASSERT_TRUE(c->Canvas()->CanRedo());
    AQ()->TransformMenu(0);
    CDovidViewFloating* floating = c->Canvas()->View()->Floating();
    ASSERT_NE(floating->TransformMode(), 0);
    w.onEditRedo();
    EXPECT_EQ(floating->TransformMode(), 0);
    EXPECT_FALSE(c->Canvas()->CanRedo());
    EXPECT_TRUE(c->Canvas()->CanUndo());
}

} // namespace
