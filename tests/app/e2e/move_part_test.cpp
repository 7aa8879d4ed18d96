#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <array>
#include <string>

#include "tests/app/e2e/session_input.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class MovePart : public UiTest
{
protected:
    MovePart()
    {
        w.resize(1400, 1000);
        w.show();
        QApplication::setActiveWindow(&w);
        c = NewThroughDialog(w, modal, 600, 400);
        Trigger(w, w.form()->action_ColorInitialize);
        Trigger(w, w.form()->action_ToolBrush);
        ClickBrushRow(0);
    }
    TDocShot Now() const { return Shot(c->Canvas()->Engine()); }

    MainWindow w;
    WidgetCanvas* c = nullptr;
};

// The bounds of the selected pixels of a snapshot: left, top, right, bottom (exclusive).
std::array<int, 4> SelectedBounds(const TDocShot& s)
{
    std::array<int, 4> b{s.width, s.height, 0, 0};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.select[size_t(y) * size_t(s.width) + size_t(x)] != 0)
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b;
}

// A selected part carried away with the move tool waits, like a moved layer, for "Determine Position": the
// button is offered while the part floats and sets it down with its selection where it was dropped, in one
// undo step that gives back the picture from before the move and is redone exactly.
TEST_F(MovePart, DeterminePositionSetsDownAMovedSelectedPart)
{
    ASSERT_NE(c, nullptr);
    MouseStroke(c, Line({50, 50}, {550, 350}, 30));
    ASSERT_TRUE(Trigger(w, w.form()->action_ToolSelect));
    CanvasDrag(c, {150, 100}, {350, 300});
    const TDocShot before = Now();
    const std::array<int, 4> from = SelectedBounds(before);
    ASSERT_LT(from[0], from[2]) << "nothing was selected";

    ASSERT_TRUE(Trigger(w, w.form()->action_ToolMove));
    ASSERT_FALSE(w.moveEachCheck->isChecked()) << "each drag is set down by itself";
    CanvasDrag(c, {200, 150}, {260, 190});
    ASSERT_TRUE(w.moveDetermineButton->isEnabled()) << "nothing offers to set the moved part down";
    QTest::mouseClick(w.moveDetermineButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(w.moveDetermineButton->isEnabled()) << "the part still waits after it was set down";

    // The selection went with the part, by the drag (to a pointer pixel at this zoom).
    const TDocShot after = Now();
    const std::array<int, 4> to = SelectedBounds(after);
    const int dx = to[0] - from[0], dy = to[1] - from[1];
    EXPECT_NEAR(dx, 60, 2);
    EXPECT_NEAR(dy, 40, 2);
    EXPECT_EQ(to[2] - to[0], from[2] - from[0]);
    EXPECT_EQ(to[3] - to[1], from[3] - from[1]);
    // Every pixel of the part lies where it was dropped (checked where it lands on the place it was cut
    // from, which held nothing else after the cut), and what it left and no longer covers is empty.
    const auto at = [](const TDocShot& s, int x, int y) {
        return s.composite.substr((size_t(y) * size_t(s.width) + size_t(x)) * 4, 4);
    };
    const auto inside = [](const std::array<int, 4>& r, int x, int y) {
        return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
    };
    const std::string white(4, '\xFF');
    int landed = 0, misplaced = 0, vacated = 0;
    for (int y = from[1]; y < from[3]; ++y)
        for (int x = from[0]; x < from[2]; ++x) {
            if (inside(from, x + dx, y + dy) && at(before, x, y) != white) {
                ++landed;
                misplaced += at(after, x + dx, y + dy) != at(before, x, y);
            }
            vacated += !inside(to, x, y) && at(after, x, y) != white;
        }
    ASSERT_GT(landed, 500) << "too little of the stroke was moved to tell";
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(vacated, 0);

    ASSERT_TRUE(Trigger(w, w.form()->action_EditUndo));
    EXPECT_EQ(Difference(before, Now()), "");
    ASSERT_TRUE(Trigger(w, w.form()->action_EditRedo));
    EXPECT_EQ(Difference(after, Now()), "");
}

} // namespace
