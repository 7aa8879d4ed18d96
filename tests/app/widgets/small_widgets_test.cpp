/*
 * Tests small controls for what a layout or a caller sees of them: size hints under a
 * magnification, the order of slider signals, label clicks and a painted gear. The magnification
 * is global to the process, so the tests change it through a scope object that puts it back. Input
 * events are synthesised, and drawing is read back from a grabbed image.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "app/widgets/small_widgets.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

struct MagScope
{
    explicit MagScope(double m) { CDovid::SetUIMag(m); }
    ~MagScope() { CDovid::SetUIMag(old); }
    // Read before the constructor's body runs, as member initialisers are, so it holds the
    // magnification from before SetUIMag.
    double old = CDovid::UIMag();
};

// Derives from the slider because initStyleOption is protected; the style then tells where the
// handle is, whatever style is in use.
class ProbeSlider : public QSliderHD
{
public:
    using QSliderHD::QSliderHD;
    QPoint Handle() const
    {
        QStyleOptionSlider o;
        initStyleOption(&o);
        return style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderHandle, this).center();
    }
};

} // namespace

TEST(SmallWidgets, SizeHintsScaleWithTheMagnification)
{
    vesk::test::UiApp();
    {
        MagScope mag(2.0);
        // The default height is 20 units, 40 at 2.0 and 25 at 1.25, while the 33 given below is
        // taken as pixels and not scaled.
        EXPECT_EQ(QSliderHD().sizeHint(), QSize(1, 40));
        EXPECT_EQ(QSliderHD(33).sizeHint(), QSize(1, 33));
        EXPECT_EQ(QSliderAlpha().sizeHint(), QSize(200, 24));
        QSlider s;
        AdjustSliderHeight(&s);
        EXPECT_EQ(s.minimumHeight(), 36);
    }
    {
        MagScope mag(1.25); // rounded upwards
        EXPECT_EQ(QSliderHD().sizeHint(), QSize(1, 25));
        EXPECT_EQ(QSliderAlpha().sizeHint(), QSize(125, 15));
        QWidget parent;
        EXPECT_EQ(WidgetGrad(&parent).sizeHint(), QSize(150, 30));
    }
    EXPECT_EQ(QLineEditHint(70, 21).sizeHint(), QSize(70, 21));
    QSliderHD hd;
    EXPECT_EQ(hd.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(hd.orientation(), Qt::Horizontal);
}

// Each signal comes before the slider's own handling: at the press the slider is not down yet, at the
// release it still is, with the value of the last move.
TEST(SmallWidgets, SliderSignalsComeBeforeTheBaseHandling)
{
    vesk::test::UiApp();
    ProbeSlider slider(20);
    slider.setRange(0, 100);
    slider.resize(200, 20);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    // Each starts at a value the checks reject, so a signal that never arrives fails the test.
    bool downAtPress = true, downAtRelease = false;
    int valueAtRelease = -1;
    QObject::connect(&slider, &QSliderHD::myMousePress,
                     [&](QMouseEvent*) { downAtPress = slider.isSliderDown(); });
    QObject::connect(&slider, &QSliderHD::myMouseRelease, [&](QMouseEvent*) {
        downAtRelease = slider.isSliderDown();
        valueAtRelease = slider.value();
    });
    QSignalSpy keys(&slider, &QSliderHD::myKeyReleased);

    const QPoint handle = slider.Handle();
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, handle);
    // No button changes during a move, so the event names none as its cause but reports the left
    // one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(60, 0)),
                     slider.mapToGlobal(QPointF(handle + QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    const int moved = slider.value();
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, handle + QPoint(60, 0));
    EXPECT_FALSE(downAtPress);
    EXPECT_TRUE(downAtRelease);
    // Without this a drag that never moved the slider would pass the next check with 0 on both
    // sides.
    EXPECT_GT(moved, 0);
    EXPECT_EQ(valueAtRelease, moved);

    QTest::keyRelease(&slider, Qt::Key_Right);
    EXPECT_EQ(keys.count(), 1);
}

// Any button's press is a click, the release is not.
TEST(SmallWidgets, ClickableLabelClicksOnPress)
{
    vesk::test::UiApp();
    QWidget parent;
    auto* label = new ClickableLabel(&parent);
    label->setText("link");
    EXPECT_EQ(label->parentWidget(), &parent);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy clicks(label, &ClickableLabel::clicked);
    // Each round sends a press and a release: counting both would give 6, not 3.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(label, b);
        QTest::mouseRelease(label, b);
    }
    EXPECT_EQ(clicks.count(), 3);
}

// The gear sits at the right end, centred vertically, drawn over the gradient.
TEST(SmallWidgets, GradientPreviewDrawsTheGearAtItsRightEnd)
{
    vesk::test::UiApp();
    MagScope mag(1.0);
    QWidget parent;
    WidgetGrad grad(&parent);
    grad.resize(120, 24);
    const QImage image = grad.grab().toImage();
    // The gear's ring crosses its middle row three pixels inside its left edge.
    const QRgb p = image.pixel(120 - 12 + 3, 12 - 6 + 6);
    // The pixel read is (111, 12): the gear is 12 pixels square, so it begins at x 108 and y 6.
    EXPECT_EQ(qRed(p), 0x80);
    EXPECT_EQ(qGreen(p), 0x80);
    EXPECT_EQ(qBlue(p), 0x80);
}
