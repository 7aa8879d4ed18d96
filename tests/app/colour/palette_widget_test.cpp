// The palette panel: picking, moving and editing cells with the mouse, adding and deleting through its
// dialogs, following the drawing colour, and switching and naming the groups.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "app/colour/palette_dialogs.h"
#include "app/colour/palette_widget.h"
#include "tests/app/colour/colour_fixture.h"

namespace vesk {
namespace {

// Fixture that shows a real panel and drives it through mouse events, its actions and direct
// calls. Modal dialogs are answered from a queue filled before the call that opens them.
struct Palette : test::ColourTest
{
    WidgetPalette panel{nullptr};

    Palette()
    {
        panel.resize(220, 120);
        panel.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and a
        // constructor does not allow that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // A reference to the live cells, looked up on each call, so after a group switch the same
    // expression reads the new group.
    std::vector<CDovidPalette>& Group() { return panel.list->Group(); }
    void Fill(std::vector<uint32_t> colours)
    {
        // Cells are named after their index, c0, c1 and so on, so a test can tell which cell a
        // label or a message means. The vector is changed directly here, and OnResize lets the
        // list widget catch up with the new number of cells.
        Group().clear();
        for (size_t i = 0; i < colours.size(); ++i)
            Group().push_back({TBpp32::FromWord(colours[i]), L"c" + std::to_wstring(i)});
        panel.list->OnResize();
    }
    std::vector<uint32_t> Colours()
    {
        std::vector<uint32_t> out;
        for (const CDovidPalette& p : Group())
            out.push_back(p.color.Word());
        return out;
    }
    // The centre of cell k of the first row.
    QPoint Cell(int k) const
    {
        // Cells are taken as square. With a width of 16, Cell(2) is (2 * 16 + 8, 8) = (40, 8).
        const int c = panel.list->model.W();
        return QPoint(k * c + c / 2, c / 2);
    }
    int Active() const { return panel.list->model.activeIndex; }
    // Answers the entry dialog with the fields given, or cancels it.
    void AnswerEntry(const char* name, const char* r, const char* g, const char* b)
    {
        // Runs later, once the dialog is open, so the arguments are captured by value. They are
        // kept as bare pointers, so pass string literals.
        modal.answer([=, this](QWidget* w) {
            auto* d = qobject_cast<DialogPaletteName*>(w);
            ASSERT_NE(d, nullptr);
            // What the dialog offered is recorded before it is overwritten, so titles and fields
            // hold the prefilled values and not the answer.
            titles.push_back(d->windowTitle());
            fields.push_back(d->editR->text() + "," + d->editG->text() + "," + d->editB->text() + "," +
                             d->editName->text());
            d->editName->setText(QString::fromLatin1(name));
            // The code field is emptied first and refilled from getNormalizeCssCode after the
            // three channels hold their new text, so it does not keep the code of the old colour.
            d->editCode->clear();
            d->editR->setText(QString::fromLatin1(r));
            d->editG->setText(QString::fromLatin1(g));
            d->editB->setText(QString::fromLatin1(b));
            d->editCode->setText(d->getNormalizeCssCode());
            d->accept();
        });
    }
    QStringList titles, fields;
};

TEST_F(Palette, SyncSelectsTheFirstCellOfTheSameRgb)
{
    // Cell 1 is the half-transparent twin of cell 2. The drawing colour equals cell 2 in all four
    // bytes, yet cell 1 wins because it comes first.
    Fill({0xFF0000FF, 0x8000FF00, 0xFF00FF00, 0xFFFF0000});
    Control()->SetColor(TBpp32::FromWord(0xFF00FF00));
    panel.syncPalette();
    EXPECT_EQ(Active(), 1); // alpha is not compared
    EXPECT_EQ(panel.labelName->text(), "c1");
    EXPECT_TRUE(panel.actDelete->isEnabled());

    // A colour that no cell holds clears the selection. Deleting then has no target and is
    // disabled, while adding stays possible.
    Control()->SetColor(TBpp32::FromWord(0xFF123456));
    panel.syncPalette();
    EXPECT_EQ(Active(), -1);
    EXPECT_EQ(panel.labelName->text(), "---");
    EXPECT_FALSE(panel.actDelete->isEnabled());
    EXPECT_TRUE(panel.actAdd->isEnabled());
}

TEST_F(Palette, ClicksPickAndDragsMoveUnlessLocked)
{
    // The colours differ in the lowest byte alone, so the order after a drag can be read off the
    // last digit.
    Fill({0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014, 0xFF000015, 0xFF000016});
    QTest::mouseClick(panel.list, Qt::LeftButton, {}, Cell(2));
    EXPECT_EQ(DrawingColour(), 0xFF000012u);
    EXPECT_EQ(Active(), 2);

    // Cell 2 is taken out and put back at index 5. Cells 3 to 5 each move one place to the left,
    // and the selection follows the moved cell.
    QTest::mousePress(panel.list, Qt::LeftButton, {}, Cell(2));
    QTest::mouseMove(panel.list, Cell(5));
    QTest::mouseRelease(panel.list, Qt::LeftButton, {}, Cell(5));
    EXPECT_EQ(Colours(), (std::vector<uint32_t>{0xFF000010, 0xFF000011, 0xFF000013, 0xFF000014, 0xFF000015,
                                                0xFF000012, 0xFF000016}));
    EXPECT_EQ(Active(), 5);
    EXPECT_EQ(DrawingColour(), 0xFF000012u);

    // Locking stops the move but not the picking: the press on cell 0 still selects it.
    const std::vector<uint32_t> before = Colours();
    panel.list->model.SetLocked(true);
    QTest::mousePress(panel.list, Qt::LeftButton, {}, Cell(0));
    QTest::mouseMove(panel.list, Cell(4));
    QTest::mouseRelease(panel.list, Qt::LeftButton, {}, Cell(4));
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(Active(), 0); // the press selected, the release nothing
    panel.list->model.SetLocked(false);

    // A right-button drag moves too; a right click selects nothing.
    QTest::mousePress(panel.list, Qt::RightButton, {}, Cell(6));
    QTest::mouseMove(panel.list, Cell(0));
    QTest::mouseRelease(panel.list, Qt::RightButton, {}, Cell(0));
    // The last cell, 0x16, has gone to the front and the others have moved one place to the right.
    EXPECT_EQ(Colours().front(), 0xFF000016u);
    EXPECT_EQ(Active(), 0);
    // Cleared first, so a selection made by the right click would show as an index other than -1.
    panel.list->model.ClearIndex();
    QTest::mouseMove(panel.list, Cell(3));
    QTest::mouseClick(panel.list, Qt::RightButton, {}, Cell(3));
    EXPECT_EQ(Active(), -1);
}

TEST_F(Palette, AddAppendsTheTypedColourAndSelectsTheFirstMatch)
{
    // 0x0A, 0x0B and 0x0C are the 10, 11 and 12 typed below, so the added cell duplicates this
    // one.
    Fill({0xFF0A0B0C});
    Control()->SetColor(TBpp32::FromWord(0xFF112233));
    AnswerEntry("dup", "10", "11", "12");
    panel.actAdd->trigger();
    EXPECT_EQ(titles, QStringList{"Add Color"});
    // The form opens with the drawing colour, 0x112233 being 17, 34, 51, and with the name shown
    // when no cell is selected.
    EXPECT_EQ(fields, QStringList{"17,34,51,---"});
    ASSERT_EQ(Group().size(), 2u);
    EXPECT_EQ(Group()[1].name, L"dup");
    EXPECT_EQ(Group()[1].color.Word(), 0xFF0A0B0Cu);
    EXPECT_EQ(DrawingColour(), 0xFF0A0B0Cu);
    EXPECT_EQ(Active(), 0); // the earlier cell of the same colour

    // Cancelling the form leaves the group at its two cells.
    modal.reject();
    panel.actAdd->trigger();
    EXPECT_EQ(Group().size(), 2u);
}

TEST_F(Palette, DeleteAsksAboutTheSelectedCellOnly)
{
    Fill({0xFF000001, 0xFF000002});
    // The slot is called directly because triggering a disabled action does nothing, and the
    // slot's own check for a missing selection would not be reached.
    panel.onDelete();
    EXPECT_TRUE(modal.seen().empty()) << "nothing selected, nothing asked";

    panel.list->setActiveIndex(0);
    // The answer is queued before the trigger, since the question runs modally inside it and the
    // call returns only once it is closed.
    modal.pressButton(QMessageBox::Cancel);
    panel.actDelete->trigger();
    EXPECT_EQ(Group().size(), 2u);
    modal.pressButton(QMessageBox::Ok);
    panel.actDelete->trigger();
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].text, "Delete this color?\n\nc0");
    EXPECT_EQ(Colours(), std::vector<uint32_t>{0xFF000002});

    // Queued ahead of clearPalette to confirm the clearing. Afterwards the group is empty and
    // there is nothing left to clear.
    modal.pressButton(QMessageBox::Ok);
    EXPECT_TRUE(panel.canClearPalette());
    panel.clearPalette();
    EXPECT_TRUE(Group().empty());
    EXPECT_FALSE(panel.canClearPalette());
}

TEST_F(Palette, ADoubleClickEditsTheSelectedCell)
{
    Fill({0xFF010203, 0xFF040506});
    // The single click selects cell 1, which is the cell the dialog is then expected to describe.
    QTest::mouseClick(panel.list, Qt::LeftButton, {}, Cell(1));
    AnswerEntry("sky", "300", "128", "255");
    QTest::mouseDClick(panel.list, Qt::LeftButton, {}, Cell(1));
    EXPECT_EQ(titles, QStringList{"Edit Color"});
    EXPECT_EQ(fields, QStringList{"4,5,6,c1"});
    EXPECT_EQ(Group()[1].name, L"sky");
    // A channel above the range is clamped: 300 becomes 0xFF, 128 is 0x80 and 255 is 0xFF. The
    // edited colour also becomes the drawing colour.
    EXPECT_EQ(Group()[1].color.Word(), 0xFFFF80FFu);
    EXPECT_EQ(DrawingColour(), 0xFFFF80FFu);
    EXPECT_EQ(Active(), 1);
}

TEST_F(Palette, GroupsSwitchWithNoSelectionAndListTheirNames)
{
    Fill({0xFF000000});
    panel.syncPalette();
    ASSERT_EQ(Active(), 0);
    // Indices count from zero and the shown names from one, so index 3 is "#4".
    panel.onComboSelect(3);
    EXPECT_EQ(panel.list->GroupIndex(), 3);
    EXPECT_EQ(panel.list->GroupName(), "#4");
    EXPECT_TRUE(Group().empty());
    EXPECT_EQ(Active(), -1);
    EXPECT_EQ(panel.labelName->text(), "---");
    panel.onComboSelect(16); // no such group: nothing switches
    EXPECT_EQ(panel.list->GroupIndex(), 3);
    // Group 0 still holds the black cell that syncPalette selected above, so a search on switching
    // would give 0 here.
    panel.onComboSelect(0);
    EXPECT_EQ(Active(), -1) << "the new group is not searched for the colour";

    panel.groupNames[0] = QStringLiteral("Skin");
    panel.updateGroupName();
    EXPECT_EQ(panel.combo->itemText(0), "#1 Skin");
    // A group without a name keeps the space after its number. The count of 16 below also shows
    // that refilling the box replaces the old entries instead of adding to them.
    EXPECT_EQ(panel.combo->itemText(2), "#3 ");
    EXPECT_EQ(panel.combo->count(), 16);
}

} // namespace
} // namespace vesk
