#include <gtest/gtest.h>

#include <QComboBox>
#include <QMouseEvent>

#include "app/dialogs/dialog_filter_tone_curve.h"
#include "engine/base/system_settings.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Picks up the curve at (128, 127) (its middle while it is the identity) and drags the new point to to.
void Drag(WidgetToneCurve* w, QPoint to, const std::function<void()>& eachMove = nullptr)
{
    Mouse(w, QEvent::MouseButtonPress, {128, 127}, Qt::RightButton, Qt::RightButton);
    for (int k = 1; k <= 3; ++k) {
        Mouse(w, QEvent::MouseMove, QPoint(128, 127) + (to - QPoint(128, 127)) * k / 3, Qt::NoButton,
              Qt::RightButton);
        if (eachMove) eachMove();
    }
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
}

} // namespace

// The channel rule: an edit of R survives only until the RGB channel is used again, when the master is
// copied over R, G and B; a hover that changes nothing draws no preview; Reset brings identity back.
TEST_F(FilterDialogs, ToneCurveChannelsHoverAndReset)
{
    E().System()->viewDelay = 1;
    Run<DialogFilterToneCurve>([&](DialogFilterToneCurve& d) {
        WidgetToneCurve* w = d.curveWidget;
        ASSERT_EQ(w->size(), QSize(256, 256));
        EXPECT_TRUE(d.channelCombo->isEnabled()) << "a colour layer";
        EXPECT_EQ(d.previewCount(), 1);
        d.BuildTables();
        for (int i : {0, 1, 255, 32768, 65535})
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(d.tables[c][i], double(i)) << c << " " << i;

        Mouse(w, QEvent::MouseMove, {30, 40}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(d.previewCount(), 1) << "a hover over identity curves";

        // A right-button drag on R bends R like the left button, previewing on each move and the release.
        d.channelCombo->setCurrentIndex(1);
        d.onComboSelect(1);
        Drag(w, {128, 60});
        EXPECT_EQ(d.previewCount(), 5);
        EXPECT_EQ(w->model.curves[1].points.size(), 3u);
        EXPECT_GT(d.tables[1][32768], 40000);
        EXPECT_EQ(d.tables[0][32768], 32768);
        // The preview raised red and left green alone.
        int64_t red = 0, green = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const TBpp32 shown = Shown(x, y), layer = E().ActiveLayer()->Img32().PixelGet(x, y);
                red += shown.r - layer.r;
                green += std::abs(shown.g - layer.g);
            }
        EXPECT_GT(red, 0);
        EXPECT_EQ(green, 0);

        d.onComboSelect(0);
        Mouse(w, QEvent::MouseMove, {30, 40}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(d.previewCount(), 6) << "the hover copied the master over R";
        EXPECT_EQ(w->model.curves[1].points, w->model.curves[0].points);
        Mouse(w, QEvent::MouseMove, {31, 40}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(d.previewCount(), 6);

        d.onComboSelect(2);
        Drag(w, {128, 200});
        d.onReset();
        EXPECT_EQ(d.channelCombo->currentIndex(), 0);
        EXPECT_EQ(w->model.channel, 0);
        for (const auto& curve : w->model.curves)
            EXPECT_TRUE(curve.linear);
        EXPECT_EQ(d.tables[2][32768], 32768);
    });
}

// Under the performance priority a drag previews on release only; OK applies the bent master as one step.
TEST_F(FilterDialogs, ToneCurvePerformancePriorityAndApply)
{
    E().System()->viewDelay = 0;
    const TBpp32 before = E().ActiveLayer()->Img32().PixelGet(9, 9);
    const int head = Undo().Head();
    const int result = Run<DialogFilterToneCurve>([&](DialogFilterToneCurve& d) {
        Drag(d.curveWidget, {128, 30}, [&] { EXPECT_EQ(d.previewCount(), 1); });
        EXPECT_EQ(d.previewCount(), 2);
        d.accept();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Undo().Head(), head + 1);
    const TBpp32 after = E().ActiveLayer()->Img32().PixelGet(9, 9);
    EXPECT_GE(after.r, before.r);
    EXPECT_NE(after.Word(), before.Word());
}

// A grey layer has only the master curve: the channel combo is off.
TEST_F(FilterDialogs, ToneCurveGreyLayerDisablesChannels)
{
    canvas = w.newCanvas(32, 32, 72, kLayer8Bpp);
    Run<DialogFilterToneCurve>([&](DialogFilterToneCurve& d) { EXPECT_FALSE(d.channelCombo->isEnabled()); });
    EXPECT_EQ(DialogFilterToneCurve::gDialogFilterToneCurve, nullptr);
}
