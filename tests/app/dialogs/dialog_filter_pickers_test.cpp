/*
 * Drives the filter dialogs' picker widgets with synthetic mouse events and checks the pictures
 * drawn for them pixel by pixel. The centre and speed-line pickers keep their result in static
 * members, so a value set through one instance is seen by the next one and would outlive a test;
 * the fixture resets both. The direction picker keeps its angle per instance and hands it out
 * through a callback.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>

#include "app/dialogs/dialog_filter_pickers.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/color/color_convert.h"

using namespace vesk;

namespace {

class FilterPickers : public vesk::test::UiTest
{
public:
    // The centre is static, so each test has to start from the middle whatever the previous one
    // left there.
    FilterPickers() { WidgetLineConcentCenter::mMx = WidgetLineConcentCenter::mMy = 0.5; }
    ~FilterPickers() override { WidgetLineRyusenDir::ResetAngle(); }

    // Delivers the event synchronously, so state can be checked right after the call. buttons is
    // the state after the event: a press passes LeftButton, a release NoButton, and a move passes
    // LeftButton for a drag or NoButton for a hover.
    static void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        // Qt reports no causing button for a move; a drag is recognised by the held buttons alone.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }
    static uint32_t At(const CImage32& image, int x, int y) { return image.PixelGet(x, y).Word(); }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0xFFC0C0C0u;

} // namespace

// The relative point: rounded halves away from zero, divided by the size, clamped to the widget; the
// speed-line angle follows it, 0 at the centre; a second instance shares the centre.
TEST_F(FilterPickers, RelativePointRuleAndSharedCentre)
{
    WidgetLineConcentCenter centre(nullptr);
    centre.resize(100, 50);
    // Traced: 24.5 rounds to 25 and 25 / 100 is 0.25, while 10.4 rounds to 10 and 10 / 50 is 0.2.
    // Points outside land on the edge, so -30 gives 0 and 70 on a height of 50 gives 1.
    const struct
    {
        QPointF at;
        double mx, my;
    } cases[] = {{{24.5, 10.4}, 0.25, 0.2}, {{-30, 70}, 0, 1}, {{130, -1}, 1, 0}, {{50, 25}, 0.5, 0.5}};
    for (const auto& c : cases) {
        Mouse(&centre, QEvent::MouseButtonPress, c.at, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(WidgetLineConcentCenter::mMx, c.mx) << c.at.x();
        EXPECT_DOUBLE_EQ(WidgetLineConcentCenter::mMy, c.my) << c.at.y();
        Mouse(&centre, QEvent::MouseButtonRelease, c.at, Qt::NoButton);
    }
    int called = 0;
    centre.mCallback = [&] { ++called; };
    Mouse(&centre, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    Mouse(&centre, QEvent::MouseMove, {20, 40}, Qt::LeftButton);
    Mouse(&centre, QEvent::MouseButtonRelease, {30, 45}, Qt::NoButton);
    // Press, move and release together make a single call.
    EXPECT_EQ(called, 1);
    EXPECT_DOUBLE_EQ(WidgetLineConcentCenter::mMx, 0.3) << "the release position is applied";
    Mouse(&centre, QEvent::MouseMove, {90, 5}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(WidgetLineConcentCenter::mMx, 0.3) << "a hover changes nothing";
    WidgetLineConcentCenter second(nullptr);
    EXPECT_DOUBLE_EQ(second.mMx, 0.3);
    // From the release at y 45 on a height of 50; this instance never received an event itself.
    EXPECT_DOUBLE_EQ(second.mMy, 0.9);

    WidgetLineRyusenDir dir(nullptr);
    dir.resize(100, 100);
    EXPECT_EQ(WidgetLineRyusenDir::GetAngle(), 0.0);
    // The offset from the centre (50, 50) is (0, 40). Widget y grows downwards, so straight down
    // is a positive quarter turn.
    Mouse(&dir, QEvent::MouseButtonPress, {50, 90}, Qt::LeftButton);
    Mouse(&dir, QEvent::MouseButtonRelease, {50, 90}, Qt::NoButton);
    EXPECT_DOUBLE_EQ(WidgetLineRyusenDir::GetAngle(), M_PI / 2) << "down is +pi/2";
    WidgetLineRyusenDir::ResetAngle();
    EXPECT_EQ(WidgetLineRyusenDir::GetAngle(), 0.0);
}

// The direction picker: hovering changes nothing, the release reports the press or last-move direction
// and not its own position; setDir does not call back.
TEST_F(FilterPickers, DirectionPickerReportsPressOrLastMove)
{
    WidgetImageDir w(nullptr);
    ASSERT_EQ(w.sizeHint(), QSize(150, 150));
    w.resize(150, 150);
    std::vector<double> reported;
    w.mCallback = [&](double a) { reported.push_back(a); };
    Mouse(&w, QEvent::MouseMove, {10, 75}, Qt::NoButton);
    EXPECT_EQ(w.dir(), 0.0);
    Mouse(&w, QEvent::MouseButtonPress, {75, 140}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.dir(), M_PI / 2);
    // The release lies to the left, which would be pi. The reported value must still be pi / 2
    // from the press.
    Mouse(&w, QEvent::MouseButtonRelease, {10, 75}, Qt::NoButton);
    Mouse(&w, QEvent::MouseButtonPress, {75, 140}, Qt::LeftButton);
    Mouse(&w, QEvent::MouseMove, {10, 75}, Qt::LeftButton);
    // Here the last move pointed left and the release points up, so pi is expected and not -pi /
    // 2.
    Mouse(&w, QEvent::MouseButtonRelease, {75, 10}, Qt::NoButton);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_DOUBLE_EQ(reported[0], M_PI / 2);
    EXPECT_DOUBLE_EQ(reported[1], M_PI);
    w.setDir(-1.0);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(w.dir(), -1.0);
    WidgetImageDir unset(nullptr);
    Mouse(&unset, QEvent::MouseButtonPress, {75, 140}, Qt::LeftButton);
    Mouse(&unset, QEvent::MouseButtonRelease, {75, 140}, Qt::NoButton); // no callback: nothing happens
}

// The three pictures at 100 x 100 against the shapes: the grey disc of radius 45, the white needle or
// arrow turned by the angle, the grey cross and the marker's black ring and highlight core.
TEST_F(FilterPickers, PicturesFollowTheirShapes)
{
    CImageView image(100, 100);
    NDrawDirPicture(image, 0);
    EXPECT_EQ(At(image, 60, 50), kWhite);
    EXPECT_EQ(At(image, 50, 30), kGrey);
    // 48 pixels from the centre, just past the radius of 45; (50, 97) is 47 away.
    EXPECT_EQ(At(image, 2, 50), kWhite) << "outside the disc";
    EXPECT_EQ(At(image, 50, 97), kWhite);
    // Drawn into the same image on purpose: (60, 50) was white under the first needle and must be
    // grey again, so a redraw has to cover the old picture.
    NDrawDirPicture(image, M_PI / 2);
    EXPECT_EQ(At(image, 50, 60), kWhite);
    EXPECT_EQ(At(image, 60, 50), kGrey);

    NDrawArrowPicture(image, 0);
    EXPECT_EQ(At(image, 70, 50), kWhite);
    EXPECT_EQ(At(image, 30, 50), kGrey) << "behind the arrow's base";
    NDrawArrowPicture(image, M_PI);
    EXPECT_EQ(At(image, 30, 50), kWhite);
    EXPECT_EQ(At(image, 70, 50), kGrey);

    // The marker centre falls on (25, 75), that is 0.25 and 0.75 of 100. The pixels 4 and 8 to its
    // right then probe the ring and the white ground beyond it.
    NDrawCentrePicture(image, 0.25, 0.75);
    EXPECT_EQ(At(image, 50, 10), 0xFFA0A0A0u);
    EXPECT_EQ(At(image, 10, 50), 0xFFA0A0A0u);
    EXPECT_EQ(At(image, 10, 10), kWhite);
    EXPECT_EQ(At(image, 25, 75), UIColorHighlight().Word());
    EXPECT_LT(image.PixelGet(29, 75).r, 8) << "the black ring, its outer edge blended";
    EXPECT_EQ(At(image, 33, 75), kWhite);
}
