/*
 * Drives a shown brush control with synthetic Qt events and direct calls, then checks both the
 * active brush and what the control displays. Data is tested in both directions: a test either
 * acts on the control and reads the brush, or writes the brush and calls updateControl() to
 * refresh the widgets. The fixture registers the control with the manager and replaces its clock,
 * so time passes only when a test changes it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "app/brush/widget_brush_control.h"
#include "app/widgets/track_bar_widgets.h"
#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

class BrushControl : public BrushFixture
{
protected:
    BrushControl()
    {
        Fill(2);
        control = std::make_unique<WidgetBrushControl>();
        control->resize(240, 300);
        control->show();
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), control.get(), nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
        // The clock reads the fixture's own counter through this, so it has to be unset before the
        // fixture goes.
        WidgetBrushControl::SetClock([this] { return now; });
        // This sum is global and outlives a test; a remainder from an earlier one would shift the
        // first wheel step here.
        gWheelDeltaSum2 = 0;
    }
    ~BrushControl() override
    {
        WidgetBrushControl::SetClock(nullptr);
        // Runs while control still exists, since members are destroyed after the destructor body;
        // the manager is set up again without it first.
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    }
    CBrushInfo* Brush() { return list->activeBrush(); }
    // Writes the brush directly, so the size does not pass through the control's own input path.
    void Show(double size)
    {
        Brush()->curSize = size;
        control->updateControl();
    }
    // A left-button drag event on the size bar at x (bar pixels).
    void SizeBar(QEvent::Type type, int x)
    {
        // The event goes straight to the bar, so x may lie beyond its width, as in a drag that
        // leaves the widget.
        WidgetTrackbarSimple2* bar = control->sizeBar;
        const QPointF p(x, bar->height() / 2);
        QMouseEvent e(type, p, bar->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    void Wheel(int dy)
    {
        QWheelEvent e(QPointF(5, 5), control->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control.get(), &e);
    }
    void Type(const QString& text)
    {
        control->sizeEdit->clear();
        // QLineEdit does not report clear() as a user edit. Typing a digit and erasing it reaches
        // the empty text through key presses.
        if (text.isEmpty()) {
            QTest::keyClick(control->sizeEdit, Qt::Key_5);
            QTest::keyClick(control->sizeEdit, Qt::Key_Backspace);
            return;
        }
        QTest::keyClicks(control->sizeEdit, text);
    }

    uint64_t now = 1000;
    std::unique_ptr<WidgetBrushControl> control;
};

TEST_F(BrushControl, TheSizeBarSpansToTwiceItsWidth)
{
    const int w = control->sizeBar->width();
    ASSERT_GT(w, 40);
    SizeBar(QEvent::MouseButtonPress, w / 4);
    // The first half of the bar covers 0.1 to 25: a quarter of the width gives about 0.1 + 24.9 *
    // 0.5 = 12.55.
    EXPECT_NEAR(Brush()->curSize, 0.1 + (25 - 0.1) * (double(w / 4) / w) * 2, 0.2);
    const struct
    {
        int x;
        double size;
    } moves[] = {{w, 150}, {2 * w, 2000}, {3 * w, 2000}};
    for (const auto& m : moves) {
        SizeBar(QEvent::MouseMove, m.x);
        EXPECT_NEAR(Brush()->curSize, m.size, 1e-6) << m.x;
    }
    SizeBar(QEvent::MouseButtonRelease, 3 * w);
    EXPECT_EQ(control->sizeEdit->text(), QStringLiteral("2000"));
}

TEST_F(BrushControl, TheSizeTextShowsAndParses)
{
    // 15.7 loses its fraction, yet 14.96 shows as 15 and not 14, so cutting off decimals
    // everywhere would fail.
    const struct
    {
        double size;
        const char* text;
    } shown[] = {{15.7, "15"}, {14.96, "15"}, {2.54, "2.5"}, {0.1, "0.1"}};
    for (const auto& s : shown) {
        Show(s.size);
        EXPECT_EQ(control->sizeEdit->text(), QString::fromLatin1(s.text)) << s.size;
    }
    // A comma works as the decimal point. Too large a number is rewritten in the field, while "0"
    // and the empty text stay as typed although the brush gets 0.1.
    const struct
    {
        const char* typed;
        double size;
        const char* after;
    } typed[] = {{"1,5", 1.5, "1,5"}, {"3000", 2000, "2000"}, {"0.1", 0.1, "0.1"},
                 {"0", 0.1, "0"},     {"", 0.1, ""},          {"42.5", 42.5, "42.5"}};
    for (const auto& t : typed) {
        // No row expects 10, so an entry that had no effect would be caught.
        Show(10);
        Type(QString::fromLatin1(t.typed));
        EXPECT_NEAR(Brush()->curSize, t.size, 1e-9) << t.typed;
        EXPECT_EQ(control->sizeEdit->text(), QString::fromLatin1(t.after)) << t.typed;
    }
    control->sizeEdit->setText(QStringLiteral("x"));
    EXPECT_EQ(control->getBrushSize(), -1.0);
}

TEST_F(BrushControl, WheelStepsFollowTheSize)
{
    // The step depends on direction at a boundary: from 1 it is 0.1 down but 0.5 up, from 15 it is
    // 0.5 down but 1 up. Both ends of the range hold.
    const struct
    {
        double from;
        bool down;
        double to;
    } steps[] = {{1, true, 0.9},  {1, false, 1.5},  {15, true, 14.5},
                 {15, false, 16}, {0.1, true, 0.1}, {2000, false, 2000}};
    for (const auto& s : steps) {
        Show(s.from);
        control->onWheel(s.down);
        EXPECT_NEAR(Brush()->curSize, s.to, 1e-9) << s.from << (s.down ? " down" : " up");
    }
    Show(10);
    // Two deltas of 60 add up to one step of 120. The later -240 still moves only one step, 10.5
    // to 10, and leaves no remainder.
    Wheel(60);
    EXPECT_EQ(Brush()->curSize, 10);
    Wheel(60);
    EXPECT_EQ(Brush()->curSize, 10.5);
    Wheel(-240);
    EXPECT_EQ(Brush()->curSize, 10);
    Wheel(0);
    EXPECT_EQ(gWheelDeltaSum2, 0);
}

TEST_F(BrushControl, OpacityKeepsOnePercent)
{
    control->setBrushOpaque(0);
    EXPECT_NEAR(Brush()->alpha, 0.01, 1e-9);
    control->setBrushOpaque(55);
    EXPECT_NEAR(Brush()->alpha, 0.55, 1e-9);
    EXPECT_EQ(control->opacityLabel->text(), QStringLiteral("55 %"));
}

TEST_F(BrushControl, TheStabiliserComboMapsLevels)
{
    // Index 0 means -1, indexes 1 to 41 mean index - 1, and 42 to 47 go from 50 to 100 in tens: 1
    // + 41 + 6 = 48 entries.
    const struct
    {
        int index;
        int level;
    } rows[] = {{0, -1}, {41, 40}, {42, 50}, {47, 100}, {5, 4}};
    EXPECT_EQ(control->stabilizerCombo->count(), 48);
    for (const auto& r : rows) {
        control->stabilizerCombo->setCurrentIndex(r.index);
        EXPECT_EQ(Brush()->correction, r.level) << r.index;
    }
    // 45 has no entry of its own; the combo shows the one for 40.
    Brush()->correction = 45;
    control->updateControl();
    EXPECT_EQ(control->stabilizerCombo->currentIndex(), 41);
    control->aaCombo->setCurrentIndex(2);
    EXPECT_EQ(Brush()->unified.strokes[0].aa, 2);
}

TEST_F(BrushControl, OptionSlidersApplyLateOrOnRelease)
{
    CBrushProperty& p = Brush()->property;
    p.count = 2;
    p.slots[0].min = 0;
    p.slots[0].max = 10;
    p.slots[0].value = 4;
    // ref is added for display only: value 4 reads "5", and 7 later reads "8". The second slot,
    // ranging from 0 to 1, appears as a check box instead of a slider.
    p.slots[0].ref = 1;
    p.slots[1].min = 0;
    p.slots[1].max = 1;
    p.slots[1].value = 0;
    control->updateControl();
    EXPECT_EQ(control->optionValue[0]->text(), QStringLiteral("5"));
    EXPECT_TRUE(control->optionSlider[0]->isVisible());
    EXPECT_FALSE(control->optionCheck[0]->isVisible());
    EXPECT_TRUE(control->optionCheck[1]->isVisible());
    EXPECT_FALSE(control->optionSlider[1]->isVisible());
    EXPECT_FALSE(control->optionName[2]->isVisible());

    // A keyboard move: pending until the first tick at least 500 ms later.
    control->optionSlider[0]->setValue(7);
    EXPECT_EQ(control->optionValue[0]->text(), QStringLiteral("8"));
    for (int t : {100, 200, 300, 400, 499}) {
        now = 1000 + uint64_t(t);
        control->checkOptionChanged();
        EXPECT_EQ(p.slots[0].value, 4) << t;
    }
    now = 1000 + 500;
    control->checkOptionChanged();
    EXPECT_EQ(p.slots[0].value, 7);
    EXPECT_FALSE(control->optionChanged);

    // A drag applies on release at once.
    control->optionSlider[0]->setSliderDown(true);
    control->optionSlider[0]->setValue(9);
    EXPECT_EQ(p.slots[0].value, 7);
    // Neither the clock nor checkOptionChanged() runs during the drag, so only the release can
    // have stored 9.
    control->optionSlider[0]->setSliderDown(false);
    EXPECT_EQ(p.slots[0].value, 9);

    control->optionCheck[1]->click();
    EXPECT_EQ(p.slots[1].value, 1);

    p.count = 0;
    Brush()->SetType(int(kBrushUnified));
    control->updateControl();
    EXPECT_FALSE(control->optionArea->isVisible());
    EXPECT_FALSE(control->aaRow->isVisible());
}

TEST_F(BrushControl, WritesInTheSearchViewReachTheFullList)
{
    QString query = QStringLiteral("b1");
    list->SetSearchSource([&] { return query; });
    list->ApplySearch();
    list->SetListType(1);
    list->SetViewType(0);
    list->SetBrush(0);
    // The active brush must be the search view's own item; otherwise the writes below would reach
    // the full list trivially.
    ASSERT_EQ(list->activeBrush(), &list->Items(1)[0].brush);
    control->setBrushSize(33);
    control->stabilizerCombo->setCurrentIndex(3);
    control->setBrushOpaque(40);
    EXPECT_EQ(list->Items(0)[1].brush.curSize, 33);
    EXPECT_EQ(list->Items(0)[1].brush.correction, 2);
    EXPECT_NEAR(list->Items(0)[1].brush.alpha, 0.4, 1e-9);
    // The source reads query by reference, so the wider search takes effect here; rebuilding the
    // view must not undo the size in the full list.
    query = QStringLiteral("b");
    list->ApplySearch();
    EXPECT_EQ(list->Items(0)[1].brush.curSize, 33);
}

} // namespace
} // namespace vesk::test
