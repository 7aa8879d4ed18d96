#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/widgets/panel_registry.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

class BrushTools : public vesk::test::PaintingWindow
{
protected:
    WidgetBrushList* List() const { return Man()->Brush()->List(); }
    // The record the strokes paint with.
    const CBrushInfo* Painting() const { return AM()->Control()->BrushInfo(); }
    const CBrushInfo* ListBrush(int slot, int index) { return &List()->Items(slot)[size_t(index)].brush; }
};

// The eraser tool, chosen from its menu item or with its key, erases what the pen painted; the pen tool
// paints again afterwards. Each tool makes its own brush set current in the brush dock.
TEST_F(BrushTools, TheEraserToolErasesAndThePenPaintsAgain)
{
    ASSERT_NE(Open(), nullptr);
    int looked = 0;
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    ASSERT_TRUE(Stroke(80, 0));
    ASSERT_EQ(CoveredOnStroke(80, 0, &looked), looked) << "the pen left gaps";
    const int64_t painted = AlphaSum();

    ASSERT_TRUE(Choose(ui->action_ToolEraser));
    EXPECT_EQ(List()->GetViewType(), 1);
    EXPECT_EQ(Painting(), ListBrush(2, List()->ActiveIndex(2)));
    ASSERT_TRUE(Stroke(80, 0));
    EXPECT_EQ(CoveredOnStroke(80, 0), 0) << "the eraser tool left paint on its line";
    EXPECT_LT(AlphaSum(), painted);

    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    EXPECT_EQ(List()->GetViewType(), 0);
    EXPECT_EQ(Painting(), ListBrush(0, List()->ActiveIndex(0)));
    ASSERT_TRUE(Stroke(80, 0));
    EXPECT_EQ(CoveredOnStroke(80, 0), looked) << "the pen did not paint again";

    // The same with the keys: E for the eraser, B for the pen.
    Key(Qt::Key_E);
    EXPECT_EQ(w.currentToolIndex(), 1);
    EXPECT_EQ(List()->GetViewType(), 1);
    ASSERT_TRUE(Stroke(80, 0));
    EXPECT_EQ(CoveredOnStroke(80, 0), 0);
    Key(Qt::Key_B);
    EXPECT_EQ(w.currentToolIndex(), 0);
    EXPECT_EQ(List()->GetViewType(), 0);
    ASSERT_TRUE(Stroke(80, 0));
    EXPECT_EQ(CoveredOnStroke(80, 0), looked);
}

// Every brush-like tool of the tool bar shows the brush set its stroke uses: only the eraser the erasers.
TEST_F(BrushTools, EachBrushToolShowsItsBrushSet)
{
    ASSERT_NE(Open(), nullptr);
    const struct
    {
        QAction* action;
        int viewType;
    } rows[] = {
        {ui->action_ToolEraser, 1},   {ui->action_ToolBrush, 0},       {ui->action_ToolEraser, 1},
        {ui->action_ToolDotBrush, 0}, {ui->action_ToolEraser, 1},      {ui->action_ToolSelectPen, 0},
        {ui->action_ToolEraser, 1},   {ui->action_ToolSelectErase, 0},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(Choose(r.action)) << r.action->objectName().toStdString();
        EXPECT_EQ(List()->GetViewType(), r.viewType) << r.action->objectName().toStdString();
        EXPECT_EQ(List()->ShownList(), &List()->Items(r.viewType * 2))
            << r.action->objectName().toStdString();
    }
}

// Next and Previous Brush walk the shown list and make the brush current; the menu offers neither past an
// end. F11 and F12 step the current brush's opacity by 5 % and stop at 0 and 100 %.
TEST_F(BrushTools, NextPreviousAndTheOpacityKeys)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    List()->SetBrush(0);
    EXPECT_FALSE(Offered(ui->action_BrushPrev));
    ASSERT_TRUE(Choose(ui->action_BrushNext));
    EXPECT_EQ(List()->ActiveIndex(0), 1);
    EXPECT_EQ(Painting(), ListBrush(0, 1));
    ASSERT_TRUE(Choose(ui->action_BrushPrev));
    EXPECT_EQ(List()->ActiveIndex(0), 0);
    EXPECT_EQ(Painting(), ListBrush(0, 0));
    List()->SetBrush(int(List()->Items(0).size()) - 1);
    EXPECT_FALSE(Offered(ui->action_BrushNext));

    CBrushInfo* b = List()->activeBrush();
    ASSERT_NE(b, nullptr);
    b->alpha = 0.5;
    Key(Qt::Key_F12);
    EXPECT_NEAR(b->alpha, 0.55, 1e-9);
    Key(Qt::Key_F11);
    Key(Qt::Key_F11);
    EXPECT_NEAR(b->alpha, 0.45, 1e-9);
    EXPECT_EQ(Painting(), b);
    b->alpha = 0.98;
    Key(Qt::Key_F12);
    EXPECT_DOUBLE_EQ(b->alpha, 1.0);
    b->alpha = 0.02;
    Key(Qt::Key_F11);
    EXPECT_DOUBLE_EQ(b->alpha, 0.0);

    // A lower opacity paints lighter: the opacity keys act on the brush the stroke uses.
    b->alpha = 1.0;
    ASSERT_TRUE(Stroke(60, -20));
    const int64_t full = AlphaSum();
    for (int i = 0; i < 16; ++i)
        Key(Qt::Key_F11);
    EXPECT_NEAR(b->alpha, 0.2, 1e-9);
    ASSERT_TRUE(Stroke(60, 20));
    EXPECT_LT(AlphaSum() - full, full / 2);
}

// Duplicate adds a copy after the current brush; Remove asks and, on OK, takes the current brush away,
// on Cancel keeps it.
TEST_F(BrushTools, DuplicateAndRemove)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Choose(ui->action_ToolBrush));
    List()->SetBrush(0);
    const size_t n = List()->Items(0).size();
    const std::wstring name = List()->Items(0)[0].brush.name;
    ASSERT_TRUE(Choose(ui->action_BrushDuplicate));
    ASSERT_EQ(List()->Items(0).size(), n + 1);
    EXPECT_EQ(List()->Items(0)[1].brush.name.rfind(name, 0), 0u);

    modal.pressButton(QMessageBox::Cancel);
    ASSERT_TRUE(Choose(ui->action_BrushRemove));
    EXPECT_EQ(List()->Items(0).size(), n + 1);
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_BrushRemove));
    EXPECT_EQ(List()->Items(0).size(), n);
    EXPECT_EQ(modal.pending(), 0);
}

// Help > Delete All Brushes leaves one brush and one eraser, both saved; Restore Preset Brushes brings the
// presets back. Each asks first, and Cancel changes nothing.
TEST_F(BrushTools, HelpDeletesAndRestoresTheBrushes)
{
    ASSERT_NE(Open(), nullptr);
    // An extra brush that the restore must drop.
    ASSERT_TRUE(Choose(ui->action_BrushDuplicate));
    const size_t edited = List()->Items(0).size();
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_HelpRestoreBrushKV));
    const size_t presets = List()->Items(0).size();
    ASSERT_GT(presets, 1u);
    ASSERT_LT(presets, edited);
    modal.pressButton(QMessageBox::Cancel);
    ASSERT_TRUE(Choose(ui->action_HelpDeleteBrushKV));
    EXPECT_EQ(List()->Items(0).size(), presets);

    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_HelpDeleteBrushKV));
    EXPECT_EQ(List()->Items(0).size(), 1u);
    EXPECT_EQ(List()->Items(2).size(), 1u);
    EXPECT_EQ(Painting(), ListBrush(0, 0));
    std::vector<CBrushListItem> saved;
    std::vector<CBrushListGroup> groups;
    int active = -1;
    ASSERT_TRUE(
        WidgetBrushList::openSettingsBrushNew(WidgetBrushList::Folders().BrushNew(), saved, groups, &active));
    EXPECT_EQ(saved.size(), 1u);

    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(Choose(ui->action_HelpRestoreBrushKV));
    EXPECT_EQ(List()->Items(0).size(), presets);
    EXPECT_EQ(modal.pending(), 0);
}

} // namespace
