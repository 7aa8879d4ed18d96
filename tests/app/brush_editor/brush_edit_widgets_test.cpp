/*
 * Tests three parts of the brush editor: the stroke post-processing page, the gamma curve and the
 * input curves. Some tests build a widget alone and pass it a settings struct; others open the
 * whole dialog and check that a change reaches the fixture's brush. Mouse input is synthesised and
 * delivered synchronously, so each expectation can follow its event directly. The widgets take
 * plain function pointers for the clock and the callbacks, so the fake time and the call count are
 * globals, which the curve fixtures reset before each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <set>
#include <utility>

#include "app/brush_editor/widget_brush_edit_pp.h"
#include "app/brush_editor/widget_brush_edit_pressure.h"
#include "app/brush_editor/widget_brush_input.h"
#include "app/widgets/small_widgets.h"
#include "engine/brush/input_control.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"

namespace vesk::test {
namespace {

using BrushEditPostProcess = BrushEditorFixture;

// Every step of every slider survives a store and a load (the stored value times 100 is an ulp off the
// step for some of them, and truncation lost one step on each reload).
TEST_F(BrushEditPostProcess, EverySliderStepSurvivesAStoreAndALoad)
{
    WidgetBrushEditPP page;
    for (int fade : {WidgetBrushEditPP::kFadeIn, WidgetBrushEditPP::kFadeOut}) {
        for (int step = 0; step <= 100; ++step) {
            // Sets both fades too, and at step 80 the pair would then be stored as 0.8 / 1.6 = 0.5
            // each. The line after this loop clears one of them to keep the step intact.
            for (int i = 0; i < WidgetBrushEditPP::kSliderNum; ++i)
                page.slider[i]->setValue(step);
            // The other fade at 0, so that the pair is not normalised.
            page.slider[fade == WidgetBrushEditPP::kFadeIn ? WidgetBrushEditPP::kFadeOut
                                                           : WidgetBrushEditPP::kFadeIn]
                ->setValue(0);
            CStrokePP pp;
            // The names read from the page's side: setPP writes the controls into pp, and getPP
            // loads pp back into the controls.
            page.setPP(pp);
            page.getPP(pp, true);
            for (int i = 0; i < WidgetBrushEditPP::kSliderNum; ++i) {
                const bool otherFade =
                    (i == WidgetBrushEditPP::kFadeIn || i == WidgetBrushEditPP::kFadeOut) && i != fade;
                EXPECT_EQ(page.slider[i]->value(), otherFade ? 0 : step)
                    << "slider " << i << " step " << step;
            }
        }
    }
}

TEST_F(BrushEditPostProcess, LoadingShowsTheNearestStepAndNormalisedFades)
{
    WidgetBrushEditPP page;
    CStrokePP pp;
    pp.enabled = true;
    pp.stylusMul = 1.0;
    // 0.155 lies between two slider steps. It shows as 15, and since setPP reads the slider and
    // not the loaded value, storing it again gives 0.15.
    pp.fingerMul = 0.155;
    pp.inkPoolInLen = 0.3;
    page.getPP(pp, true);
    EXPECT_EQ(page.slider[WidgetBrushEditPP::kStylus]->value(), 100);
    EXPECT_EQ(page.slider[WidgetBrushEditPP::kMouse]->value(), 15);
    EXPECT_EQ(page.caption[WidgetBrushEditPP::kMouse]->text(), QStringLiteral("15 %"));
    EXPECT_EQ(page.slider[WidgetBrushEditPP::kInkInLen]->value(), 30);
    CStrokePP stored;
    page.setPP(stored);
    EXPECT_DOUBLE_EQ(stored.fingerMul, 0.15);

    // Fades that add up to more than 1 are scaled to a sum of 1 when stored: 0.8 / 1.4 = 0.571 and
    // 0.6 / 1.4 = 0.429. The sliders keep 80 and 60 until the next load, which shows 57 and 43.
    page.slider[WidgetBrushEditPP::kFadeIn]->setValue(80);
    page.slider[WidgetBrushEditPP::kFadeOut]->setValue(60);
    page.setPP(stored);
    EXPECT_NEAR(stored.fadeInLen, 0.8 / 1.4, 1e-12);
    page.getPP(stored, true);
    EXPECT_EQ(page.slider[WidgetBrushEditPP::kFadeIn]->value(), 57);
    EXPECT_EQ(page.slider[WidgetBrushEditPP::kFadeOut]->value(), 43);
}

TEST_F(BrushEditPostProcess, NotAllowedDisablesThePageAndStoresItOff)
{
    WidgetBrushEditPP page;
    CStrokePP pp;
    pp.enabled = true;
    // The second argument overrides the struct: with false the page shows the effect as off
    // although pp.enabled is true, and the following setPP writes that off state back into pp.
    page.getPP(pp, false);
    EXPECT_FALSE(page.enableCheck->isEnabled());
    EXPECT_FALSE(page.enableCheck->isChecked());
    EXPECT_FALSE(page.presetCombo->isEnabled());
    EXPECT_FALSE(page.slider[0]->isEnabled());
    EXPECT_FALSE(page.inkCombo->isEnabled());
    page.setPP(pp);
    EXPECT_FALSE(pp.enabled);
    // Allowing it again makes the check box usable even though pp.enabled is now false.
    page.getPP(pp, true);
    EXPECT_TRUE(page.enableCheck->isEnabled());
}

// The presets reach the brush through the editor and equal the engine's presets; "---" changes nothing.
TEST_F(BrushEditPostProcess, PresetsWriteTheEnginePresetsIntoTheBrush)
{
    // Set before Open(), because the editor takes its state from the brush and the preset box has
    // to be enabled for the test to go on.
    Brush().strokePP.enabled = true;
    Brush().strokePP.SetMul(0.3, 0.4);
    DialogBrushEdit* d = Open();
    WidgetBrushEditPP* page = d->pp;
    ASSERT_TRUE(page->presetCombo->isEnabled());
    CStrokePP expected[4];
    expected[1].SetFadeInOutPreset();
    expected[2].SetInkPoolPreset();
    expected[3].SetDrawingLetterPreset();
    // Index 0 comes last because its expected value is whatever the preceding preset left in the
    // brush, here that of preset 3.
    for (int preset : {1, 2, 3, 0}) {
        page->presetCombo->setCurrentIndex(preset);
        const CStrokePP& got = Brush().strokePP;
        const CStrokePP& want = expected[preset];
        EXPECT_TRUE(got.enabled) << preset;
        EXPECT_DOUBLE_EQ(got.stylusMul, want.stylusMul) << preset;
        EXPECT_DOUBLE_EQ(got.fingerMul, want.fingerMul) << preset;
        EXPECT_DOUBLE_EQ(got.fadeInLen, want.fadeInLen) << preset;
        EXPECT_DOUBLE_EQ(got.fadeOutLen, want.fadeOutLen) << preset;
        EXPECT_DOUBLE_EQ(got.inkPoolInLen, want.inkPoolInLen) << preset;
        EXPECT_DOUBLE_EQ(got.inkPoolInAdd, want.inkPoolInAdd) << preset;
        EXPECT_DOUBLE_EQ(got.inkPoolOutLen, want.inkPoolOutLen) << preset;
        EXPECT_DOUBLE_EQ(got.inkPoolOutAdd, want.inkPoolOutAdd) << preset;
        EXPECT_EQ(got.inkFunc, want.inkFunc) << preset;
        if (preset != 0) {
            EXPECT_EQ(got.fadeFunc, CStrokePP::FadeSmooth) << preset;
        }
        expected[0] = got; // "---" keeps whatever the controls show
    }
    EXPECT_TRUE(d->revertButton->isEnabled());
}

// Sends one mouse event of the left button at x to a widget.
void Send(QWidget* w, QEvent::Type type, int x, int y = 10)
{
    const QPointF p(x, y);
    // As in real Qt events, buttons() on a release no longer contains the button that button()
    // names.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The time in milliseconds that the gamma widget sees; it moves only when a test adds to it.
uint64_t gNow = 0;
uint64_t FakeNow()
{
    return gNow;
}
int gCalls = 0;
void CountCall()
{
    ++gCalls;
}

class BrushGammaCurve : public BrushEditorFixture
{
protected:
    BrushGammaCurve()
    {
        gNow = 10000;
        gCalls = 0;
        WidgetBrushGamma::SetClock(&FakeNow);
    }
    // The clock is static and shared by all gamma widgets, so it must be unset here or later tests
    // would run on the frozen time.
    ~BrushGammaCurve() override { WidgetBrushGamma::SetClock(nullptr); }
};

TEST_F(BrushGammaCurve, ThePointerSetsGammaAcrossTheWidth)
{
    WidgetBrushGamma g;
    g.resize(140, 140);
    // Called by hand, because Qt holds back the resize event of a widget that has not been shown.
    g.OnResize();
    // Each half of the width is linear on its own: 0.2 to 1.0 on the left, 1.0 to 4.0 on the
    // right. So 35 gives 0.2 + 0.8 * 35 / 70 = 0.6, and 105 gives 1.0 + 3.0 * 35 / 70 = 2.5.
    // Positions outside the widget clamp to the nearer end.
    const std::pair<int, double> table[] = {{0, 0.2},   {35, 0.6},  {70, 1.0}, {105, 2.5},
                                            {140, 4.0}, {300, 4.0}, {-9, 0.2}};
    for (const auto& [x, gamma] : table) {
        Send(&g, QEvent::MouseButtonPress, x);
        EXPECT_DOUBLE_EQ(g.gamma, gamma) << x;
    }
    // A move without the button changes nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(0, 5), QPointF(0, 5), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&g, &hover);
    EXPECT_DOUBLE_EQ(g.gamma, 0.2);
    // With a width of 1 there is no range to map, and the result is the neutral 1.0 instead of the
    // clamped 4.0.
    EXPECT_DOUBLE_EQ(WidgetBrushGamma::GammaFromPos(120, 1), 1.0);
}

TEST_F(BrushGammaCurve, CurvePixelsAndCaption)
{
    CImage32 image(16, 16);
    WidgetBrushGamma::DrawCurve(&image, 2.0);
    // Rows of the black pixels per column for y = x^2, worked by hand.
    const std::set<int> black[16] = {{15}, {15}, {15}, {14},   {14}, {13},   {13}, {12},
                                     {11}, {10}, {9},  {8, 7}, {6},  {5, 4}, {3},  {2, 1}};
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            const TBpp32 c = image.PixelGet(x, y);
            if (black[x].count(y)) {
                EXPECT_EQ(c.r, 0) << x << "," << y;
            } else if (x == 8 || y == 8) {
                EXPECT_TRUE(c.r > 150 && c.r < 240) << x << "," << y << " " << int(c.r);
            } else {
                EXPECT_EQ(c.r, 255) << x << "," << y;
            }
        }
    // The suffix appears at 1.25 and 0.5 but not yet at 1.2 or 0.8.
    const std::pair<double, const char*> captions[] = {
        {1.25, "1.25 (Hard)"}, {1.2, "1.20"}, {0.8, "0.80"}, {0.5, "0.50 (Soft)"}, {1.0, "1.00"}};
    for (const auto& [gamma, text] : captions)
        EXPECT_EQ(WidgetBrushGamma::Caption(gamma), QString::fromLatin1(text));
}

// A double click resets the curve and the brush to 1.0, with one notice; its closing release is swallowed,
// a release after 500 ms is not.
TEST_F(BrushGammaCurve, DoubleClickResetsTheBrushOnce)
{
    DialogBrushEdit* d = Open();
    WidgetBrushGamma* g = d->pressure->gammaWidget;
    g->resize(140, 140);
    g->OnResize();
    Send(g, QEvent::MouseButtonPress, 105);
    Send(g, QEvent::MouseButtonRelease, 105);
    EXPECT_DOUBLE_EQ(Brush().control, 2.5);
    // Replaces the editor's callback, so until it is put back the notices are counted and the
    // brush is not written.
    g->setMouseUpCallback(&CountCall);
    Send(g, QEvent::MouseButtonDblClick, 105);
    EXPECT_DOUBLE_EQ(g->gamma, 1.0);
    EXPECT_EQ(gCalls, 1);
    // 499 ms after the double click the release is ignored; otherwise x = 105 would set gamma to
    // 2.5 again. The next 2 ms bring it to 501, and the release at x = 0 counts.
    gNow += 499;
    Send(g, QEvent::MouseButtonRelease, 105);
    EXPECT_DOUBLE_EQ(g->gamma, 1.0);
    EXPECT_EQ(gCalls, 1);
    gNow += 2;
    Send(g, QEvent::MouseButtonRelease, 0);
    EXPECT_DOUBLE_EQ(g->gamma, 0.2);
    EXPECT_EQ(gCalls, 2);

    // The editor's own callback writes the reset into the brush.
    g->setMouseUpCallback(gBrushEditPressureTrackUp);
    // The brush goes to 2.5 first so that the reset is visible. This release counts because the
    // clock stands 501 ms after the earlier double click, while the last one comes 0 ms after the
    // new one and is swallowed.
    Send(g, QEvent::MouseButtonPress, 105);
    Send(g, QEvent::MouseButtonRelease, 105);
    EXPECT_DOUBLE_EQ(Brush().control, 2.5);
    Send(g, QEvent::MouseButtonDblClick, 105);
    Send(g, QEvent::MouseButtonRelease, 105);
    EXPECT_DOUBLE_EQ(Brush().control, 1.0);
}

class BrushInputCurve : public BrushEditorFixture
{
protected:
    BrushInputCurve()
    {
        gCalls = 0;
        bic.enabled[0] = bic.enabled[1] = true;
        bic.curves[0].Clear({{0, 0}, {0.3, 0.3}, {1, 1}});
        // The controls keep the pointer and edit bic in place, which is why bic is declared before
        // them: members are destroyed in reverse order, so it outlives them.
        controls.SetBic(&bic);
        controls.SetCallback(&CountCall);
        controls.SetLabel(DialogBrushEdit::Str(1500), 0);
        controls.SetLabel(DialogBrushEdit::Str(1501), 1);
        controls.show();
        // EXPECT is used because gtest's ASSERT macros cannot return from a constructor. The width
        // is read only once the window is exposed and the layout has sized the input.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&controls));
        input = controls.control[0]->input;
        W = input->width();
        EXPECT_EQ(input->height(), W);
    }
    // The pixel of curve point (u, v) in the W x W square.
    int X(double u) const { return int(u * W); }
    // Row W - 1 is v = 0. v = 1 gives -1, just above the square, so a press on the last point uses
    // row 0 directly.
    int Y(double v) const { return int(W - 1 - v * W); }
    void Mouse(QEvent::Type type, int x, int y)
    {
        const QPointF p(x, y);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, input->mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(input, &e);
    }
    std::vector<CVector2<double>>& Points() { return bic.curves[0].points; }

    CBrushInputControl bic;
    WidgetInputControls controls;
    WidgetBrushInput* input = nullptr;
    int W = 0;
};

TEST_F(BrushInputCurve, APressOnTheLineAddsAPointThatStopsShortOfItsNeighbour)
{
    Mouse(QEvent::MouseButtonPress, X(0.6), Y(0.6));
    ASSERT_EQ(Points().size(), 3u + 1u);
    // The new point sits at index 2, between x = 0.3 and x = 1. Dragging to 0.1 would pass its
    // left neighbour, so x stops 0.0001 after it and the points stay in order.
    Mouse(QEvent::MouseMove, X(0.1), Y(0.5));
    EXPECT_DOUBLE_EQ(Points()[2].x, 0.3 + 0.0001);
    // Computed back from the pixel and not compared with 0.5, because Y() truncates to a whole
    // row.
    EXPECT_DOUBLE_EQ(Points()[2].y, double(W - 1 - Y(0.5)) / W);
    Mouse(QEvent::MouseButtonRelease, X(0.1), Y(0.5));
    EXPECT_EQ(gCalls, 1);
    // A press that hits nothing still ends in one notice.
    Mouse(QEvent::MouseButtonPress, X(0.9), Y(0.1));
    Mouse(QEvent::MouseButtonRelease, X(0.9), Y(0.1));
    EXPECT_EQ(Points().size(), 4u);
    EXPECT_EQ(gCalls, 2);
}

TEST_F(BrushInputCurve, DraggedOutOnlyInnerPointsGo)
{
    // The first point dragged out stays inside the square.
    Mouse(QEvent::MouseButtonPress, X(0), Y(0));
    Mouse(QEvent::MouseMove, -30, 140);
    Mouse(QEvent::MouseButtonRelease, -30, 140);
    ASSERT_EQ(Points().size(), 3u);
    EXPECT_DOUBLE_EQ(Points()[0].x, 0.0);
    EXPECT_DOUBLE_EQ(Points()[0].y, 0.0);
    // So does the last.
    Mouse(QEvent::MouseButtonPress, W - 1, 0);
    Mouse(QEvent::MouseMove, W + 50, -40);
    Mouse(QEvent::MouseButtonRelease, W + 50, -40);
    ASSERT_EQ(Points().size(), 3u);
    EXPECT_DOUBLE_EQ(Points()[2].y, 1.0);
    // The inner one goes.
    Mouse(QEvent::MouseButtonPress, X(0.3), Y(0.3));
    Mouse(QEvent::MouseMove, X(0.3), W + 30);
    Mouse(QEvent::MouseButtonRelease, X(0.3), W + 30);
    EXPECT_EQ(Points().size(), 2u);
    // One notice for each drag, including the one that removed the point.
    EXPECT_EQ(gCalls, 3);
}

TEST_F(BrushInputCurve, AnOffSourceIsGreyAndInert)
{
    // Unchecking "Stroke Speed" clears the flag at once and greys its curve.
    WidgetInputControl* speed = controls.control[1];
    ASSERT_TRUE(speed->check->isChecked());
    EXPECT_EQ(speed->check->text(), QStringLiteral("Stroke Speed"));
    QTest::mouseClick(speed->check, Qt::LeftButton);
    EXPECT_FALSE(bic.enabled[1]);
    EXPECT_EQ(gCalls, 1);
    // Forces a repaint now, so the surface can be read without waiting for the event loop.
    speed->input->grab();
    EXPECT_EQ(speed->input->surface.PixelGet(W / 2, W / 3).Word(), 0xff808080u);

    // Changed directly in the data, without telling the widget, so the curve has to look at the
    // flag when the press arrives. Neither a point nor a notice results.
    bic.enabled[0] = false;
    Mouse(QEvent::MouseButtonPress, X(0.6), Y(0.6));
    Mouse(QEvent::MouseButtonRelease, X(0.6), Y(0.6));
    EXPECT_EQ(Points().size(), 3u);
    EXPECT_EQ(gCalls, 1);

    // Without an input control the boxes change no flag and the curves ignore the mouse.
    controls.SetBic(nullptr);
    QTest::mouseClick(speed->check, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 10, 10);
    EXPECT_EQ(gCalls, 1);
}

} // namespace
} // namespace vesk::test
