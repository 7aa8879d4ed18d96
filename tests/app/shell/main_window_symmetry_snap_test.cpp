#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "tests/app/shell/painting_support.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowSymmetrySnap : public vesk::test::UiTest
{
protected:
    MainWindowSymmetrySnap() : shapeBefore(AM()->Control()->brushShape) { w.resize(1200, 700); }
    ~MainWindowSymmetrySnap() override
    {
        // The engine's control outlives the window: a brush left drawing shapes would turn the next
        // suite's strokes into shapes.
        AM()->Control()->brushShape = shapeBefore;
        vesk::test::ResetSharedRuler(AM()->Align());
        CDovidControl::SetSymmBrush(CDovidBrushSymmetry());
        CDovidControl::SetSymmShape(CDovidBrushSymmetry());
    }

    const decltype(CDovidControl::brushShape) shapeBefore;

    WidgetCanvas* openCanvas()
    {
        w.show();
        WidgetCanvas* c = w.newCanvas(64, 64, 72, kLayer32Bpp);
        QApplication::processEvents();
        return c;
    }

    CDovidBrushSymmetry brushSymmetry() const
    {
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        return CDovidControl::g_symmBrush;
    }

    // The one checked snap kind, or null; more than one checked is a fault the caller sees as null too.
    QAction* checkedSnap() const
    {
        QAction* found = nullptr;
        int n = 0;
        for (QAction* a : w.snapActionGroup->actions())
            if (a->isChecked()) {
                found = a;
                ++n;
            }
        return n == 1 ? found : nullptr;
    }

    MainWindow w;
};

bool SameRecord(const CDovidBrushSymmetry& a, const CDovidBrushSymmetry& b)
{
    return a.Type() == b.Type() && a.LineType() == b.LineType() && a.RotateType() == b.RotateType() &&
           a.RotateNum() == b.RotateNum() && a.RotateMirror() == b.RotateMirror() &&
           a.TileNumX() == b.TileNumX() && a.TileNumY() == b.TileNumY() && a.HalfDrop() == b.HalfDrop();
}

// Eighteen brush presets and thirteen shape presets, index for index with their combos' items.
TEST_F(MainWindowSymmetrySnap, PresetListsAndComboTexts)
{
    ASSERT_EQ(w.brushSymmetryPresets.size(), 18u);
    ASSERT_EQ(w.shapeSymmetryPresets.size(), 13u);
    ASSERT_EQ(w.brushSymmetryCombo->count(), 18);
    ASSERT_EQ(w.dotSymmetryCombo->count(), 18);
    ASSERT_EQ(w.fillSymmetryCombo->count(), 13);
    const auto& b = w.brushSymmetryPresets;
    EXPECT_TRUE(b[0].TypeLine() && b[0].LineType() == 0);
    EXPECT_TRUE(b[2].TypeLine() && b[2].LineType() == 2);
    EXPECT_TRUE(b[3].TypeRotate() && b[3].RotateNum() == 2 && !b[3].RotateMirror());
    EXPECT_TRUE(b[12].TypeRotate() && b[12].RotateNum() == 6 && b[12].RotateMirror());
    EXPECT_TRUE(b[14].TypeTile() && b[14].TileNumX() == 3 && b[14].TileNumY() == 3 && !b[14].HalfDrop());
    EXPECT_TRUE(b[16].TypeTile() && b[16].TileNumX() == 2 && b[16].TileNumY() == 2 && b[16].HalfDrop());
    EXPECT_TRUE(b[17].TypeTile() && b[17].TileNumX() == 4 && b[17].HalfDrop());
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(SameRecord(b[size_t(i)], w.shapeSymmetryPresets[size_t(i)])) << i;
        EXPECT_EQ(w.fillSymmetryCombo->itemText(i), w.brushSymmetryCombo->itemText(i)) << i;
    }
    EXPECT_EQ(w.brushSymmetryCombo->itemText(0), "Bilateral");
    EXPECT_EQ(w.brushSymmetryCombo->itemText(4), "Rotate 2 (Mirror)");
    EXPECT_EQ(w.brushSymmetryCombo->itemText(13), "Tile 2x2");
    EXPECT_EQ(w.brushSymmetryCombo->itemText(16), "2x2  (Half Drop)");
    for (QComboBox* c : {w.brushSymmetryCombo, w.dotSymmetryCombo, w.fillSymmetryCombo})
        EXPECT_FALSE(c->isEnabled());
}

// Symmetry on either bar applies the preset, enables "Specify Center" except for tiles, and shows the same
// state, index and dependent controls on the other bar; off clears the symmetry.
TEST_F(MainWindowSymmetrySnap, BrushAndDotSymmetryMirrorEachOther)
{
    w.dotSymmetryCheck->click();
    EXPECT_TRUE(w.brushSymmetryCheck->isChecked());
    EXPECT_TRUE(w.brushSymmetryCombo->isEnabled());
    EXPECT_TRUE(w.brushSymmetryComboAction->isVisible());
    EXPECT_TRUE(w.dotSymmetryComboAction->isVisible());
    EXPECT_TRUE(brushSymmetry().TypeLine());
    EXPECT_TRUE(w.brushSymmetryCenterButton->isEnabled());

    w.brushSymmetryCombo->setCurrentIndex(16);
    EXPECT_EQ(w.dotSymmetryCombo->currentIndex(), 16);
    EXPECT_TRUE(SameRecord(brushSymmetry(), w.brushSymmetryPresets[16]));
    EXPECT_FALSE(w.brushSymmetryCenterButton->isEnabled());
    EXPECT_FALSE(w.dotSymmetryCenterButton->isEnabled());
    w.dotSymmetryCombo->setCurrentIndex(11);
    EXPECT_EQ(w.brushSymmetryCombo->currentIndex(), 11);
    EXPECT_TRUE(w.brushSymmetryCenterButton->isEnabled());

    w.brushSymmetryCheck->click();
    EXPECT_FALSE(w.dotSymmetryCheck->isChecked());
    EXPECT_FALSE(w.dotSymmetryCombo->isEnabled());
    EXPECT_FALSE(w.dotSymmetryComboAction->isVisible());
    EXPECT_TRUE(brushSymmetry().TypeNone());
    EXPECT_EQ(w.dotSymmetryCombo->currentIndex(), 11) << "the index stays for the next time";

    // The fill bar drives the shape symmetry alone.
    w.fillSymmetryCheck->click();
    w.fillSymmetryCombo->setCurrentIndex(8);
    {
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        EXPECT_TRUE(SameRecord(CDovidControl::g_symmShape, w.shapeSymmetryPresets[8]));
    }
    EXPECT_TRUE(w.fillSymmetryCenterButton->isEnabled());
    EXPECT_TRUE(brushSymmetry().TypeNone());
}

// "Specify Center" on any bar toggles the setting of the symmetry centre.
TEST_F(MainWindowSymmetrySnap, SpecifyCenterStartsTheCentreSetting)
{
    CDovidControl* c = AM()->Control();
    const bool before = c->brushSymmSetting;
    w.brushSymmetryCheck->click();
    w.fillSymmetryCheck->click();
    for (QPushButton* b :
         {w.brushSymmetryCenterButton, w.dotSymmetryCenterButton, w.fillSymmetryCenterButton}) {
        ASSERT_TRUE(b->isEnabled());
        c->brushSymmPoints.push_back({1, 1});
        b->click();
        EXPECT_NE(c->brushSymmSetting, before);
        EXPECT_TRUE(c->brushSymmPoints.empty());
        b->click();
        EXPECT_EQ(c->brushSymmSetting, before);
    }
}

// The slots meant for meta-object invocation are reachable by name.
TEST_F(MainWindowSymmetrySnap, MetaObjectSlots)
{
    openCanvas();
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "onSnap", Q_ARG(int, 6)));
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushCircleValue);
    EXPECT_EQ(checkedSnap(), w.snapCircleAction);
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "loadSnap", Q_ARG(int, 0))) << "an empty list loads nothing";
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushCircleValue);
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "onSelectOp", Q_ARG(int, 1)));
    EXPECT_TRUE(w.selectAddAction->isChecked());
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "onLiquifyType", Q_ARG(int, 3)));
    EXPECT_TRUE(w.liquifyRotateRightAction->isChecked());
    w.brushShapeCheck->setChecked(true);
    w.brushShapeCombo->blockSignals(true);
    w.brushShapeCombo->setCurrentIndex(8);
    w.brushShapeCombo->blockSignals(false);
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "afterBrushDotTypeIndex"));
    EXPECT_EQ(AM()->Control()->brushShape, 7);
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "afterApplySymmetry"));
    EXPECT_TRUE(QMetaObject::invokeMethod(&w, "afterOnLiquify"));
}

// The same snap actions stand on the brush, dot and select-pen bars; one kind is checked at a time and the
// ruler follows it; "Snap Setting" is enabled only for the settable rulers with a document open.
TEST_F(MainWindowSymmetrySnap, SnapActionsAreSharedAndSwitchTheRuler)
{
    const std::vector<QAction*> snaps = w.snapActions();
    ASSERT_EQ(snaps.size(), 11u);
    for (QToolBar* bar : {w.brushBar, w.dotBar, w.selectPenBar})
        for (QAction* a : snaps)
            EXPECT_TRUE(bar->actions().contains(a)) << bar->objectName().toStdString();
    EXPECT_EQ(w.snapActionGroup->actions().size(), 10);
    EXPECT_TRUE(w.snapOffAction->isChecked());
    EXPECT_FALSE(w.snapSettingAction->isCheckable());
    EXPECT_EQ(w.snapFourAction->toolTip(), "Vanishing Point Snap");

    w.snapCircleAction->trigger();
    EXPECT_EQ(checkedSnap(), w.snapCircleAction);
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushCircleValue);
    EXPECT_FALSE(w.snapSettingAction->isEnabled()) << "no document";

    openCanvas();
    w.updateSnapButton();
    EXPECT_TRUE(w.snapSettingAction->isEnabled());
    AM()->Align()->setting = true;
    w.updateSnapButton();
    EXPECT_FALSE(w.snapSettingAction->isEnabled());
    AM()->Align()->setting = false;
    for (QAction* a : {w.snapGridAction, w.snapGuideAction, w.snapXYAction, w.snapOffAction}) {
        a->trigger();
        EXPECT_EQ(checkedSnap(), a);
        EXPECT_FALSE(w.snapSettingAction->isEnabled());
    }
    // The menu reaches the same slots.
    w.form()->action_SnapRadial->trigger();
    EXPECT_EQ(checkedSnap(), w.snapRadialAction);
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushRadialValue);
    EXPECT_TRUE(w.snapSettingAction->isEnabled());

    // A kind outside 1..10 unchecks all and leaves the ruler.
    w.onSnap(11);
    for (QAction* a : w.snapActionGroup->actions())
        EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushRadialValue);
    // The group is exclusive again afterwards.
    w.snapCurveAction->trigger();
    w.snapXYAction->trigger();
    EXPECT_EQ(checkedSnap(), w.snapXYAction);

    // The engine's ruler kind checks its action.
    AM()->Align()->SetBrush(CDovidAlign::BrushGuideValue);
    w.applySnapButton();
    EXPECT_EQ(checkedSnap(), w.snapGuideAction);
}

// The Parallel menu entry toggles the setting mode; the tool-bar button only selects the ruler.
TEST_F(MainWindowSymmetrySnap, ParallelMenuTogglesTheSettingMode)
{
    openCanvas();
    CDovidAlign* ruler = AM()->Align();
    w.snapParaAction->trigger();
    EXPECT_EQ(ruler->Brush(), CDovidAlign::BrushParaValue);
    EXPECT_FALSE(ruler->setting);
    w.form()->action_SnapParallel->trigger();
    EXPECT_TRUE(ruler->setting);
    EXPECT_FALSE(w.snapSettingAction->isEnabled());
    w.form()->action_SnapParallel->trigger();
    EXPECT_FALSE(ruler->setting);
    EXPECT_TRUE(w.snapSettingAction->isEnabled());
}

// Rulers that need their points start the setting at once when they lack them.
TEST_F(MainWindowSymmetrySnap, RulersWithoutTheirPointsStartTheSetting)
{
    openCanvas();
    CDovidAlign* ruler = AM()->Align();
    ruler->quadState = 2;
    w.snapFourAction->trigger();
    EXPECT_TRUE(ruler->setting);
    EXPECT_EQ(ruler->quadState, 0u);

    ruler->setting = false;
    ruler->quadState = 4;
    w.snapOffAction->trigger();
    w.snapFourAction->trigger();
    EXPECT_FALSE(ruler->setting);

    // A curve being edited is left; one without a committed curve of three points starts anew.
    ruler->curveSaved = {{0, 0}, {1, 1}, {2, 2}};
    ruler->curve = {{0, 0}};
    ruler->setting = true;
    w.snapCurveAction->trigger();
    EXPECT_FALSE(ruler->setting);
    ruler->curveSaved = {{0, 0}, {1, 1}};
    w.snapCurveAction->trigger();
    EXPECT_TRUE(ruler->setting);
    EXPECT_TRUE(ruler->curve.empty());
    EXPECT_TRUE(ruler->curveSaved.empty());
}

// While menus are forbidden the ruler does not change, and the pressed action gives its check mark back.
TEST_F(MainWindowSymmetrySnap, NoSwitchWhileMenusAreForbidden)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Canvas()->Event()->Mouse()->mouseDown = true;
    w.snapGridAction->trigger();
    canvas->Canvas()->Event()->Mouse()->mouseDown = false;
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushNoneValue);
    EXPECT_EQ(checkedSnap(), w.snapOffAction);
}

// A loaded saved ruler moves to the front and becomes the active ruler; indexes outside the list do
// nothing; cancelling the edit dialog brings removed entries back.
TEST_F(MainWindowSymmetrySnap, SavedRulers)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    std::vector<CSnapData>& list = canvas->Canvas()->Engine()->snaps;
    for (int i = 0; i < 5; ++i) {
        CSnapData s;
        s.kind = 2; // circle
        s.center = CVector2<int32_t>(i, i);
        s.name = std::to_wstring(i);
        list.push_back(s);
    }
    w.form()->action_Snap3->trigger();
    ASSERT_EQ(list.size(), 5u);
    const wchar_t* order[] = {L"3", L"0", L"1", L"2", L"4"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(list[i].name, order[i]) << i;
    EXPECT_EQ(AM()->Align()->Brush(), CDovidAlign::BrushCircleValue);
    EXPECT_EQ(AM()->Align()->center.x, 3);
    EXPECT_EQ(checkedSnap(), w.snapCircleAction);

    w.loadSnap(5);
    w.loadSnap(-1);
    EXPECT_EQ(list[0].name, L"3");

    modal.answer([](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        auto* edit = static_cast<DialogSnapEdit*>(dialog);
        edit->snapCombo->setCurrentIndex(1);
        edit->onRemove(false);
        edit->onRemove(false);
        dialog->reject();
    });
    w.onSnapEdit();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[1].name, L"0");
}

// Saving asks for a name (preset "Untitled") and puts the ruler at the front; past ten the oldest falls off.
TEST_F(MainWindowSymmetrySnap, SavingARuler)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    std::vector<CSnapData>& list = canvas->Canvas()->Engine()->snaps;
    AM()->Align()->SetBrush(CDovidAlign::BrushRadialValue);
    AM()->Align()->center = CVector2<int32_t>(7, 9);
    QString preset;
    modal.answer([&preset](QWidget* widget) {
        auto* dialog = static_cast<DialogSnap*>(widget);
        preset = dialog->nameEdit->text();
        dialog->nameEdit->setText("mine");
        dialog->accept();
    });
    w.form()->action_SnapSave->trigger();
    EXPECT_EQ(preset, "Untitled");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, L"mine");
    EXPECT_EQ(list[0].kind, 1);
    EXPECT_EQ(list[0].center.x, 7);

    for (int i = 0; i < 10; ++i) {
        modal.answer([i](QWidget* widget) {
            auto* dialog = static_cast<DialogSnap*>(widget);
            dialog->nameEdit->setText(QString::number(i));
            dialog->accept();
        });
        w.onSnapSave();
    }
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0].name, L"9");
    EXPECT_EQ(list[9].name, L"0") << "the first save fell off";

    modal.reject();
    w.onSnapSave();
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0].name, L"9");
}

// Drawing along the curve ruler strokes the active layer with the current brush as one undo step.
TEST_F(MainWindowSymmetrySnap, DrawingAlongTheCurve)
{
    WidgetCanvas* canvas = openCanvas();
    ASSERT_NE(canvas, nullptr);
    CDovidLayer* layer = canvas->Canvas()->Engine()->ActiveLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_FALSE(layer->Img32().SomeTileColored());
    AM()->Align()->curve = {{8, 8}, {30, 20}, {50, 50}};
    w.form()->action_SnapDraw->trigger();
    EXPECT_TRUE(layer->Img32().SomeTileColored());
    EXPECT_TRUE(canvas->Canvas()->CanUndo());
}

} // namespace
