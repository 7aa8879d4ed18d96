/*
 * Checks the colour history dock and the colour panel through the one colour control that the
 * application shares. A history entry is made by setting the control's foreground and then calling
 * onAdd, and a left click on an entry sends its colour back to that control. The tests therefore
 * read both the list and the control, and put the control's colours back so that no state leaks
 * into the next test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QTest>

#include "app/docks/colour_dock.h"
#include "app/docks/colour_history.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "tests/app/support/ui_harness.h"

using vesk::CDovidPalette;
using vesk::TBpp32;

namespace {

class ColourHistory : public vesk::test::UiTest
{
protected:
    ColourHistory()
    {
        history.resize(300, 120);
        history.show();
        // The control outlives the fixture, so the same foreground and background are set here and
        // in the destructor.
        control()->SetColor(TBpp32::FromWord(0xFF000000));
        control()->SetColorBG(TBpp32::FromWord(0xFFFFFFFF));
    }
    ~ColourHistory() override
    {
        control()->SetColor(TBpp32::FromWord(0xFF000000));
        control()->SetColorBG(TBpp32::FromWord(0xFFFFFFFF));
    }
    static vesk::CDovidControl* control() { return vesk::AM()->Control(); }
    void Add(uint32_t word)
    {
        // onAdd takes no argument: it records the control's current foreground, so the colour must
        // be set first.
        control()->SetColor(TBpp32::FromWord(word));
        history.onAdd();
    }
    std::vector<uint32_t> Words() const
    {
        std::vector<uint32_t> out;
        for (const CDovidPalette& p : history.list->entries)
            out.push_back(p.color.Word());
        return out;
    }
    // The centre of cell i of the first row.
    QPoint Cell(int i) const
    {
        // Cells are square and start at the widget's left edge; with a side of 20, cell 1 has its
        // centre at (30, 10).
        const int side = history.list->model.W();
        return QPoint(i * side + side / 2, side / 2);
    }

    WidgetColorHistory history;
};

TEST_F(ColourHistory, AddingPutsTheColourFirstOnceAndKeepsTheListBounded)
{
    EXPECT_TRUE(history.state().Hidden()) << "the history dock starts closed";
    EXPECT_FALSE(history.deleteAction->isEnabled());
    Add(0xFF102030);
    Add(0xFF405060);
    Add(0xFF708090);
    EXPECT_TRUE(history.deleteAction->isEnabled());
    EXPECT_TRUE(history.clearAction->isEnabled());
    // A colour already in the list moves to the front instead of being added twice, so three
    // entries remain.
    Add(0xFF405060);
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0xFF405060, 0xFF708090, 0xFF102030}));
    EXPECT_EQ(history.list->model.activeIndex, 0);
    EXPECT_EQ(history.list->entries[0].name, L"NONAME");

    // An entry of the same colour at another alpha (as a loaded file may hold) is another colour.
    history.list->entries.push_back(CDovidPalette(TBpp32::FromWord(0x80AABBCC), L"half"));
    // This differs from the last entry in its alpha byte alone, so it is added as a fifth entry
    // and the other stays at the back.
    Add(0xFFAABBCC);
    EXPECT_EQ(history.list->entries.size(), 5u);
    EXPECT_EQ(Words().front(), 0xFFAABBCCu);
    EXPECT_EQ(Words().back(), 0x80AABBCCu);

    history.list->entries.clear();
    // Fills the list to its limit of 256 with distinct colours. The first one, 0xFF000000, ends up
    // at the back, so one more add drops it and leaves 0xFF000001 last.
    for (uint32_t i = 0; i < 256; ++i)
        Add(0xFF000000 | i);
    ASSERT_EQ(history.list->entries.size(), 256u);
    Add(0xFF123456);
    ASSERT_EQ(history.list->entries.size(), 256u);
    EXPECT_EQ(Words().front(), 0xFF123456u);
    EXPECT_EQ(Words().back(), 0xFF000001u) << "the oldest colour is dropped";
}

TEST_F(ColourHistory, DeleteTakesTheActiveEntryAndClearAsksFirst)
{
    Add(0xFF010101);
    Add(0xFF020202);
    Add(0xFF030303);
    // The list reads 03, 02, 01 from the front, so index 1 is 0xFF020202. Deleting it resets the
    // active index to -1, which makes the second delete a no-op.
    history.list->model.SetActiveIndex(1);
    history.onDelete();
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0xFF030303, 0xFF010101}));
    EXPECT_EQ(history.list->model.activeIndex, -1);
    history.onDelete();
    EXPECT_EQ(history.list->entries.size(), 2u) << "without an active entry Delete does nothing";

    // The answer is queued before onClear, because the message box blocks until it is closed.
    modal.pressButton(QMessageBox::Cancel);
    history.onClear();
    EXPECT_EQ(history.list->entries.size(), 2u);
    modal.pressButton(QMessageBox::Ok);
    history.onClear();
    EXPECT_TRUE(history.list->entries.empty());
    EXPECT_FALSE(history.deleteAction->isEnabled());
    // Both calls asked, the cancelled one too.
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].text, QStringLiteral("Do you want to clear all history?"));
}

TEST_F(ColourHistory, ALeftClickPicksTheColourAndARightDragKeepsItsButton)
{
    Add(0xFF0000FF);
    Add(0xFF00FF00);
    Add(0xFFFF0000);
    // A colour that no entry has, so that an unwanted pick by the right button would show.
    control()->SetColor(TBpp32::FromWord(0xFF777777));
    WidgetColorHistoryList* list = history.list;
    QTest::mousePress(list, Qt::RightButton, Qt::NoModifier, Cell(1));
    QTest::mouseMove(list, Cell(1) + QPoint(1, 0));
    EXPECT_EQ(list->model.button, 2);
    QTest::mouseRelease(list, Qt::RightButton, Qt::NoModifier, Cell(1) + QPoint(1, 0));
    // The button stays readable after the release, so a handler that runs later can still tell
    // which one was used.
    EXPECT_EQ(list->pressButton(), 2);
    EXPECT_EQ(control()->Color().Word(), 0xFF777777u) << "a right click chooses nothing";

    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, Cell(1));
    EXPECT_EQ(control()->Color().Word(), 0xFF00FF00u);
    EXPECT_EQ(list->model.activeIndex, 1);
    // The list has three entries, so 7 is out of range and the colour picked before must stay.
    list->setActiveIndex(7);
    EXPECT_EQ(control()->Color().Word(), 0xFF00FF00u) << "an index outside the list is ignored";
}

TEST(ColourPanel, TheSwapRouteFirstGivesBackATransparentForeground)
{
    // This test has no fixture, so the application is set up here, before the first widget is
    // made.
    vesk::test::UiApp();
    WidgetColor panel;
    vesk::CDovidControl* control = vesk::AM()->Control();
    control->SetColor(TBpp32::FromWord(0xFF112233));
    control->SetColorBG(TBpp32::FromWord(0xFF445566));
    panel.onToumeiSelected();
    bool transparent = false;
    panel.onPeekToumeiState(transparent);
    EXPECT_TRUE(transparent);
    // While the foreground is transparent, the swap only ends the transparency: both colours keep
    // their places.
    panel.onSwapColor();
    EXPECT_FALSE(control->TransparentFore());
    EXPECT_EQ(control->Color().Word(), 0xFF112233u);
    EXPECT_EQ(control->ColorBG().Word(), 0xFF445566u);

    panel.onRGBEdited(TBpp32::FromWord(0xFF0A0B0C));
    TBpp32 current;
    panel.onPeekCurrentColor(current);
    EXPECT_EQ(current.Word(), 0xFF0A0B0Cu);
    EXPECT_EQ(panel.sizeHint(), QSize(vesk::CDovid::MagInt(240), vesk::CDovid::MagInt(120)));
    control->InitColor();
}

} // namespace
