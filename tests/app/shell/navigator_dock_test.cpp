/*
 * Drives the navigator dock of a real main window and compares its zoom bar, rotation bar, buttons
 * and thumbnail with the state of the canvas view. A shared fixture shows the window, puts the
 * bars on a test clock and opens a canvas on request. Tests then change the view directly, through
 * the dock or through the View menu, and read back the widgets, or the other way round. The
 * thumbnail tests use the merged image's dirty rectangle as a probe: it is filled by hand, and it
 * turns null once the preview has drawn. Tick sources and the wheel setting outlive a test, so
 * they are put back when it ends.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_property.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;

// The main window, counting how often something ends what floats on the canvas.
class CountingWindow : public MainWindow
{
public:
    // Counts the call before forwarding it, so the window behaves as usual. The count goes up for
    // each call, whether or not something was floating.
    void endFloating(bool endLiquify) override
    {
        ++floatingEnds;
        MainWindow::endFloating(endLiquify);
    }
    int floatingEnds = 0;
};

// Owns the window for one test and keeps a pointer to the navigator panel inside it. The
// constructor opens no canvas, so a test that never calls Open sees the dock in its empty state.
class NavigatorDock : public vesk::test::UiTest
{
protected:
    NavigatorDock()
    {
        // The bars measure their waiting time with this source, so a test can step over a delay by
        // advancing the clock instead of sleeping.
        WidgetNaviBar::setTickSource(&vesk::test::TestClock::Read);
        w.resize(1000, 700);
        w.show();
        navi = w.naviPanel();
    }
    ~NavigatorDock() override
    {
        // The tick source is set on the class and the wheel mode on the shared system settings, so
        // both would carry over into the next test if they stayed changed.
        WidgetNaviBar::setTickSource(nullptr);
        AM()->System()->wheelMode = 0;
    }
    // Updates the panel by hand after creating the canvas, so the bars show the new view before
    // the test reads them.
    WidgetCanvas* Open()
    {
        WidgetCanvas* c = w.newCanvas(400, 300, 72, kLayer32Bpp);
        EXPECT_NE(c, nullptr);
        navi->updatePanel();
        return c;
    }
    static CDovidViewInfo* Info(WidgetCanvas* c) { return c->Canvas()->View()->Info(); }
    // Sends one wheel turn straight to the thumbnail. Only the angle is filled in and the pixel
    // delta stays empty; 120 is one notch of an ordinary wheel.
    void Wheel(QPoint angle)
    {
        QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(navi->thumbnail, &event);
    }

    CountingWindow w;
    WidgetNavi* navi = nullptr;
};

TEST_F(NavigatorDock, WithoutACanvasTheBarsShowTheirNeutralValues)
{
    ASSERT_NE(navi, nullptr);
    navi->updatePanel();
    // Slider value 50 is the place of zoom 1.0, so the neutral bar agrees with its label of 100 %.
    EXPECT_EQ(navi->zoomBar->slider->value(), 50);
    EXPECT_FALSE(navi->zoomBar->slider->isEnabled());
    EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("100 %"));
    EXPECT_FALSE(navi->zoomBar->label->isEnabled());
    EXPECT_EQ(navi->rotBar->slider->value(), 0);
    EXPECT_FALSE(navi->rotBar->slider->isEnabled());
    // The neutral text has no padding, unlike labelOf(0), which puts three spaces before the
    // digit.
    EXPECT_EQ(navi->rotBar->label->text(), QStringLiteral("0 Degree"));
    EXPECT_FALSE(navi->rotBar->label->isEnabled());
    for (QAction* a :
         {navi->panel->zoomIn, navi->panel->zoomFit, navi->panel->clearRotation, navi->panel->flip})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(navi->zoomBar->isHidden());
    EXPECT_TRUE(navi->rotBar->isHidden());
}

TEST_F(NavigatorDock, TheZoomBarMapsItsSliderThroughTheZoomSteps)
{
    // The fixed points of the slider's scale, checked in both directions. The steps are uneven: 50
    // to 65 doubles the zoom from 1.0 to 2.0, while 0 to 25 covers 0.1 to 0.5.
    const struct
    {
        int value;
        double zoom;
    } steps[] = {{0, 0.1}, {25, 0.5}, {50, 1.0}, {65, 2.0}, {85, 4.0}, {100, 8.0}};
    for (const auto& s : steps) {
        EXPECT_DOUBLE_EQ(navi->zoomBar->zoomOf(s.value), s.zoom) << s.value;
        EXPECT_EQ(navi->zoomBar->valueOf(s.zoom), s.value) << s.zoom;
    }
    WidgetCanvas* c = Open();
    // 3.0 lies halfway between 2.0 at value 65 and 4.0 at value 85, so the slider must land on 75.
    c->Canvas()->View()->Event()->OnZoom(3.0);
    navi->updatePanel();
    EXPECT_EQ(navi->zoomBar->slider->value(), 75);
    EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("300 %"));

    // A drag step applies at once, and so does the release after it.
    navi->zoomBar->slider->setValue(85);
    navi->zoomBar->onSlider(85);
    EXPECT_DOUBLE_EQ(Info(c)->Zoom(), 4.0);
    EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("400 %"));
    // Moves the view away without updating the panel, so the slider still stands at 85. The return
    // to 4.0 then proves that the release applies the slider's value itself.
    c->Canvas()->View()->Event()->OnZoom(1.0);
    navi->zoomBar->onSlider2();
    EXPECT_DOUBLE_EQ(Info(c)->Zoom(), 4.0);

    // A value set without a drag waits for 300 ms after the last one applied.
    navi->zoomBar->slider->setValue(100);
    // 299 ms after the last applied value is still too early; the one further millisecond below
    // reaches 300, which already counts.
    vesk::test::TestClock::Advance(299);
    navi->zoomBar->tick();
    EXPECT_DOUBLE_EQ(Info(c)->Zoom(), 4.0);
    vesk::test::TestClock::Advance(1);
    navi->zoomBar->tick();
    EXPECT_DOUBLE_EQ(Info(c)->Zoom(), 8.0);
}

TEST_F(NavigatorDock, TheRotationBarWrapsAndFollowsTheMirror)
{
    // Unmirrored, the view's angle has the opposite sign to the slider; mirrored, the sign is the
    // same. The two ends stay apart as plus and minus pi, although they mean the same direction.
    EXPECT_DOUBLE_EQ(WidgetNaviRot::rotationOf(-180, false), kPi);
    EXPECT_DOUBLE_EQ(WidgetNaviRot::rotationOf(180, false), -kPi);
    EXPECT_DOUBLE_EQ(WidgetNaviRot::rotationOf(90, true), kPi / 2);
    // The number is right-aligned in four characters, sign included, so the text keeps its length
    // from -180 to 180.
    const struct
    {
        int value;
        const char* text;
    } labels[] = {{180, " 180 Degree"}, {45, "  45 Degree"},  {0, "   0 Degree"},
                  {-5, "  -5 Degree"},  {-45, " -45 Degree"}, {-180, "-180 Degree"}};
    for (const auto& l : labels)
        EXPECT_EQ(WidgetNaviRot::labelOf(l.value), QString::fromLatin1(l.text));

    WidgetCanvas* c = Open();
    // Unmirrored, 190 degrees becomes -190 on the slider, which wraps by a full turn to 170.
    // Mirrored, it stays 190 and wraps to -170.
    Info(c)->SetRot(Rad(190));
    navi->updatePanel();
    EXPECT_EQ(navi->rotBar->slider->value(), 170);
    EXPECT_TRUE(navi->panel->clearRotation->isEnabled());
    Info(c)->SetUseMirror(true);
    navi->updatePanel();
    EXPECT_EQ(navi->rotBar->slider->value(), -170);
    EXPECT_TRUE(navi->panel->flip->isChecked());

    Info(c)->SetUseMirror(false);
    navi->rotBar->slider->setValue(90);
    navi->rotBar->onSlider(90);
    // The cosine is 1 for any whole number of turns, so the check holds whether the view stores
    // -90 or 270 degrees.
    EXPECT_NEAR(std::cos(Info(c)->Rot() + kPi / 2), 1.0, 1e-12) << "an unmirrored view turns the other way";
    EXPECT_EQ(navi->rotBar->label->text(), QStringLiteral("  90 Degree"));
}

// Every button but rotate left places what floats before it changes the view, so that a floating
// selection can still be turned with the view.
TEST_F(NavigatorDock, EveryButtonButRotateLeftEndsWhatFloatsFirst)
{
    WidgetCanvas* c = Open();
    WidgetNaviPanel* panel = navi->panel;
    const struct
    {
        std::function<void()> press;
        bool ends;
    } buttons[] = {{[panel] { panel->onLeft(); }, false},   {[panel] { panel->onRight(); }, true},
                   {[panel] { panel->onNorot(); }, true},   {[panel] { panel->onFlip(); }, true},
                   {[panel] { panel->onZoomIn(); }, true},  {[panel] { panel->onZoomOut(); }, true},
                   {[panel] { panel->onZoomInit(); }, true}};
    for (const auto& b : buttons) {
        // Takes the difference over one press, since the counter runs on through the whole test.
        // The comparison with 1 also catches a button that ends the floating twice.
        const int before = w.floatingEnds;
        b.press();
        EXPECT_EQ(w.floatingEnds - before, b.ends ? 1 : 0);
    }
    // Rotate left must still turn the view even though it leaves the floating selection alone.
    const double before = Info(c)->Rot();
    navi->panel->onLeft();
    EXPECT_NE(Info(c)->Rot(), before);
    const bool mirrored = Info(c)->UseMirror();
    navi->panel->onFlip();
    EXPECT_NE(Info(c)->UseMirror(), mirrored);
}

// The bars' labels and sliders and the tool bar's ticks show the view each button click left, not the one
// before it.
TEST_F(NavigatorDock, TheBarsFollowEveryButtonClick)
{
    WidgetCanvas* c = Open();
    // The bars start hidden; this event stands for the pointer entering the dock, which brings
    // them up.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(navi, &enter);
    ASSERT_TRUE(navi->zoomBar->isVisible());
    WidgetNaviPanel* p = navi->panel;
    // The order matters: rotations come both before and after the flip, because the angle shown
    // depends on the mirror too, and the rotation is cleared while the view is still mirrored.
    // Each action must be enabled when its turn comes.
    QAction* const clicks[] = {p->zoomIn,        p->zoomIn,     p->zoomOut, p->rotateRight,
                               p->rotateRight,   p->rotateLeft, p->flip,    p->rotateLeft,
                               p->clearRotation, p->flip,       p->zoomFit};
    int step = 0;
    for (QAction* a : clicks) {
        ++step;
        // Clicks the tool bar's own button for the action, so the whole way from mouse to view is
        // covered and not just the handler.
        QWidget* button = p->toolBar->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(a->isEnabled()) << "step " << step;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        const CDovidViewInfo* info = Info(c);
        // The expected angle comes from the bar's own conversion, so this loop checks that the
        // widgets are up to date; the conversion itself is checked in the rotation test.
        const int angle = WidgetNaviRot::valueOf(info->Rot(), info->UseMirror());
        EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("%1 %").arg(int(info->Zoom() * 100)))
            << "step " << step;
        EXPECT_EQ(navi->zoomBar->slider->value(), navi->zoomBar->valueOf(info->Zoom())) << "step " << step;
        EXPECT_EQ(navi->rotBar->label->text(), WidgetNaviRot::labelOf(angle)) << "step " << step;
        EXPECT_EQ(navi->rotBar->slider->value(), angle) << "step " << step;
        EXPECT_EQ(p->clearRotation->isEnabled(), info->UseRM()) << "step " << step;
        EXPECT_EQ(p->flip->isChecked(), info->UseMirror()) << "step " << step;
    }
    EXPECT_EQ(step, 11);
}

TEST_F(NavigatorDock, TheWheelZoomsByTheVerticalSign)
{
    WidgetCanvas* c = Open();
    const double start = Info(c)->Zoom();
    Wheel(QPoint(0, 0));
    EXPECT_DOUBLE_EQ(Info(c)->Zoom(), start) << "an empty turn is ignored";
    Wheel(QPoint(0, -120));
    const double in = Info(c)->Zoom();
    EXPECT_GT(in, start) << "down zooms in while the wheel setting is off";
    // The vertical part is zero here, but the turn as a whole is not, so it is not ignored and
    // zooms out.
    Wheel(QPoint(120, 0));
    EXPECT_LT(Info(c)->Zoom(), in) << "a sideways turn counts as not down";
    // With the setting on, the same downward turn that zoomed in above must zoom out.
    AM()->System()->wheelMode = 1;
    const double out = Info(c)->Zoom();
    Wheel(QPoint(0, -120));
    EXPECT_LT(Info(c)->Zoom(), out);
}

TEST_F(NavigatorDock, CheckDirtyWaitsForEngineWorkAndTransforms)
{
    WidgetCanvas* c = Open();
    CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_NE(e->Merged(), nullptr);
    // A pointer to the live rectangle, not a copy. It is filled again before each check, so a null
    // rectangle afterwards can only mean that CheckDirty has drawn.
    NRECT* dirty = e->Merged()->DirtyRect();
    dirty->Set(0, 0, 10, 10);
    e->SetWorking(true);
    navi->thumbnail->CheckDirty();
    e->SetWorking(false);
    EXPECT_FALSE(dirty->IsNull()) << "nothing is drawn while the engine works";
    // A stroke gives the layer something to transform, whatever dab shape an earlier test left current.
    AM()->Control()->brushShape = 0;
    // Follows Qt's convention for mouse events: a move names no button of its own and reports the
    // held one in the button state.
    const auto mouse = [c](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, c->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    };
    // The stroke starts at (100, 100) and goes in ten moves of (10, 8) to (200, 180), where the
    // button is released.
    mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(QEvent::MouseMove, QPointF(100 + 10 * i, 100 + 8 * i), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(200, 180), Qt::NoButton);
    AQ()->TransformMenu(0);
    // Without a running transform the next check would not test the transform's hold on the
    // preview.
    ASSERT_NE(c->Canvas()->View()->Floating()->TransformMode(), 0);
    dirty->Set(0, 0, 10, 10);
    navi->thumbnail->CheckDirty();
    EXPECT_FALSE(dirty->IsNull()) << "nothing is drawn during a transform";
    // The transform has to be over before the opacity drag is tried, or it could be what holds the
    // preview back.
    AQ()->CancelTransform();
    // While the layer panel's opacity bar is dragged the preview waits; after the release it draws.
    WidgetLayerPanel* panel = Man()->Layer()->panel;
    QWidget* bar = panel->alphaBar;
    const QPoint mid(bar->width() / 2, bar->height() / 2);
    // Pressed and not yet released, the bar counts as being dragged.
    QTest::mousePress(bar, Qt::LeftButton, {}, mid);
    ASSERT_TRUE(panel->alphaSliderChanging());
    dirty->Set(0, 0, 10, 10);
    navi->thumbnail->CheckDirty();
    EXPECT_FALSE(dirty->IsNull()) << "the preview was drawn during an opacity drag";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, mid);
    ASSERT_FALSE(panel->alphaSliderChanging());
    // With the engine idle, no transform and no drag, the same call now draws. This shows that the
    // earlier checks failed to draw because of those states.
    dirty->Set(0, 0, 10, 10);
    navi->thumbnail->CheckDirty();
    EXPECT_TRUE(dirty->IsNull());
}

// In the window's first layout, with every dock of its column open, the preview keeps a usable height.
TEST_F(NavigatorDock, ThePreviewIsTallEnoughBesideTheOtherDocks)
{
    // Lower than the 700 pixels the fixture sets, so the docks of the column have to compete for
    // height.
    w.resize(1000, 560);
    QApplication::processEvents();
    EXPECT_GE(navi->thumbnail->height(), 60) << "only a strip of the preview shows";
}

// The refresh tick redraws the thumbnail only after the active layer has rested for a second.
TEST_F(NavigatorDock, TheRefreshTickRedrawsOnlyAfterTheLayerRested)
{
    // The window's refresh timer has its own tick source, separate from that of the bars. The
    // fixture does not restore it, so the test does so at its end.
    MainWindow::setTickSource(&vesk::test::TestClock::Read);
    WidgetCanvas* c = Open();
    // Runs one tick before the rectangle is filled, so that its work on a fresh canvas is not
    // taken for the redraw under test.
    w.timerRefresh();
    CDovidEngine* e = c->Canvas()->Engine();
    ASSERT_NE(e->ActiveLayer(), nullptr);
    NRECT* dirty = e->Merged()->DirtyRect();
    dirty->Set(0, 0, 10, 10);
    // Exactly 1000 ms after the last edit is not yet enough; the redraw comes at 1001.
    vesk::test::TestClock::Set(e->ActiveLayer()->EditTime() + 1000);
    w.timerRefresh();
    EXPECT_FALSE(dirty->IsNull());
    vesk::test::TestClock::Advance(1);
    w.timerRefresh();
    EXPECT_TRUE(dirty->IsNull());
    MainWindow::setTickSource(nullptr);
}

} // namespace

// The View menu's zoom commands (Fit to Window Size is Ctrl+0) bring the bars to the view they leave while
// the mouse rests on the dock, not only the navigator's own buttons.
TEST_F(NavigatorDock, TheBarsFollowTheViewMenu)
{
    WidgetCanvas* c = Open();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(navi, &enter);
    ASSERT_TRUE(navi->zoomBar->isVisible());
    MainWindowForm* ui = w.form();
    // Ordered so that each command changes the zoom: fitting twice in a row would leave it as it
    // was, so a zoom in stands between the two.
    QAction* const commands[] = {ui->action_ViewZoom200, ui->action_ViewZoomAdjust, ui->action_ViewZoomIn,
                                 ui->action_ViewZoomAdjust, ui->action_ViewZoom100};
    double previous = Info(c)->Zoom();
    for (QAction* a : commands) {
        SCOPED_TRACE(a->objectName().toStdString());
        // Gives the menu the signal it gets on opening, so the actions' enabled states are
        // refreshed before one is chosen.
        Q_EMIT ui->menu_View->aboutToShow();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        const double zoom = Info(c)->Zoom();
        ASSERT_NE(zoom, previous) << "each command moves the view";
        previous = zoom;
        // No updatePanel call and no event processing come before this, so the bars must already
        // be right when trigger returns.
        EXPECT_EQ(navi->zoomBar->slider->value(), navi->zoomBar->valueOf(zoom));
        EXPECT_EQ(navi->zoomBar->label->text(), QStringLiteral("%1 %").arg(int(zoom * 100)));
    }
}
