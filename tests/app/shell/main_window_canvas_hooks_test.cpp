// What the canvas asks of the main window through its services, used as a user uses it: the properties
// button of the comic-panel bar, and the navigator following a wheel zoom.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QWheelEvent>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_swatches.h"
#include "app/dialogs/dialog_comic_panel.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

class CanvasHooks : public CActionCheck
{
protected:
    CDovidLayerOverlayData* Panel()
    {
        CDovidLayerOverlay& o = engine()->ActiveLayer()->Overlay();
        return o.Active() >= 0 && o.Active() < o.Count() ? o.Item(o.Active()) : nullptr;
    }
    void Mouse(QEvent::Type type, QPointF pos)
    {
        WidgetCanvas* c = canvas();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, c->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    }
};

// A comic panel added through the Layer menu, the operation tool, and a click on the last button of the
// bar under the panel: the properties dialog comes up, OK with a new width and colour changes the panel as
// one undo step and leaves no button held; Cancel changes nothing.
TEST_F(CanvasHooks, ThePanelBarsPropertiesButtonEditsThePanel)
{
    WidgetCanvas* c = open(240, 200);
    answers().accept();
    use(A::action_LayerAddKoma);
    ASSERT_NE(Panel(), nullptr) << "no panel was added";
    use(A::action_ToolOp);
    c->repaint();
    settle();
    const NRECT bar = c->Canvas()->View()->Aux()->MaterialPanelRect();
    ASSERT_GT(bar.height, 0) << "the panel's bar was not drawn";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c->Canvas()->View()->Aux()->MaterialOpIcon(i).Width(), bar.height)
            << "no picture on button " << i;
    // Five square buttons; the last is the properties button.
    const QPointF button =
        QPointF(bar.x + 4 * bar.height + bar.height / 2.0, bar.y + bar.height / 2.0) / c->devicePixelRatioF();

    const struct
    {
        bool accept;
        int width;
    } cases[] = {{true, 9}, {false, 17}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.accept);
        const int widthBefore = Panel()->prop.fw;
        const TBpp32 colourBefore = Panel()->prop.Color;
        const int steps = c->Canvas()->Data()->Undo()->Count();
        answers().clearSeen();
        answers().answer([&](QWidget* w) {
            auto* d = dynamic_cast<DialogMaterialProp*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetWidth(), widthBefore);
            d->widthSpin->setValue(k.width);
            d->colourWidget->SetColor(TBpp32(0, 0, 200, 255));
            k.accept ? d->accept() : d->reject();
        });
        Mouse(QEvent::MouseMove, button);
        Mouse(QEvent::MouseButtonPress, button);
        settle();
        Mouse(QEvent::MouseButtonRelease, button);
        settle();
        ASSERT_EQ(answers().seen().size(), 1u) << "no dialog came up";
        EXPECT_TRUE(answers().seen()[0].answered);
        EXPECT_FALSE(c->Canvas()->MouseDown()) << "the press stayed open";
        if (k.accept) {
            EXPECT_EQ(Panel()->prop.fw, k.width);
            EXPECT_EQ(Panel()->prop.Color, TBpp32(0, 0, 200, 255));
            EXPECT_EQ(c->Canvas()->Data()->Undo()->Count(), steps + 1);
            use(A::action_EditUndo);
            EXPECT_EQ(Panel()->prop.fw, widthBefore);
            EXPECT_EQ(Panel()->prop.Color, colourBefore);
        } else {
            EXPECT_EQ(Panel()->prop.fw, widthBefore);
            EXPECT_EQ(c->Canvas()->Data()->Undo()->Count(), steps);
        }
    }
}

// A wheel step over the canvas zooms it, and the navigator's zoom bar shows the new zoom at once.
TEST_F(CanvasHooks, AWheelZoomOnTheCanvasRefreshesTheNavigator)
{
    WidgetCanvas* c = open(400, 300);
    WidgetNavi* navi = window().naviPanel();
    ASSERT_NE(navi, nullptr);
    navi->updatePanel();
    const double zoom = c->Canvas()->View()->Info()->Zoom();
    const QString before = navi->zoomBar->label->text();
    const QPointF centre(c->width() / 2.0, c->height() / 2.0);
    QWheelEvent wheel(centre, c->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(c, &wheel);
    settle();
    const double after = c->Canvas()->View()->Info()->Zoom();
    ASSERT_NE(after, zoom) << "the wheel did not zoom";
    EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("%1 %").arg(int(after * 100)));
    EXPECT_NE(navi->zoomBar->label->text(), before);
}

// Every canvas is made in one place, and it refuses to make one without a document: with every slot taken
// (and for a document that is not open) the widget has none, logs a warning, ignores Initialize and goes
// without harm; the existing documents stay as they were.
TEST_F(CanvasHooks, ACanvasIsNeverMadeWithoutADocument)
{
    while (AM()->CanCreateData())
        ASSERT_NE(window().newCanvas(16, 16, 72, kLayer32Bpp), nullptr);
    const int windows = int(window().Children().size());
    {
        WidgetCanvas shell(nullptr);
        EXPECT_FALSE(shell.HasDocument());
        EXPECT_EQ(shell.Canvas(), nullptr);
        shell.Initialize(32, 32, 72, kLayer32Bpp);
        EXPECT_FALSE(shell.HasDocument());
        shell.show();
        shell.close();
    }
    EXPECT_EQ(int(window().Children().size()), windows);
    EXPECT_FALSE(AM()->CanCreateData()) << "the refused canvas took or freed a slot";

    reset();
    // The closed windows go on the next turn of the event loop, their documents with them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(AM()->CanCreateData());
    VormelData* gone = nullptr;
    {
        WidgetCanvas first(nullptr);
        ASSERT_TRUE(first.HasDocument());
        gone = first.Canvas()->Data();
    }
    WidgetCanvas view(nullptr, gone);
    EXPECT_FALSE(view.HasDocument()) << "a view of a closed document";
}

} // namespace
