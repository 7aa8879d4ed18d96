/*
 * Drives the open brush editor with key and mouse events and checks what reaches the brush. The
 * editor works directly on the list's own CBrushInfo, so a change is visible there as soon as a
 * widget writes it, while a backup lets Revert and Cancel put the old state back. Several tests
 * compare the brush's XML before and after a step, which catches a change in any written field and
 * not just the expected one. Loading a brush into the widgets must leave it untouched, even where
 * a widget cannot show its exact value.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "app/brush/widget_brush_control.h"
#include "app/brush_editor/widget_brush_edit_option.h"
#include "engine/document/tool_state.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"

namespace vesk::test {
namespace {

class BrushEditDialog : public BrushEditorFixture
{
protected:
    // The user's choice of entry i in a combo: the keyboard step that lands on it.
    static void Choose(QComboBox* combo, int i)
    {
        ASSERT_LT(i, combo->count());
        // With a single entry there is no neighbour to step from. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_GT(combo->count(), 1);
        {
            // Moving to the neighbour must not count as a choice, so signals are blocked until the
            // key press. For i = 3 the combo is silently set to 2 and Down lands on 3; for i = 0
            // it starts at 1 and goes Up.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(i > 0 ? i - 1 : 1);
        }
        QTest::keyClick(combo, i > 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), i);
    }
    static QStringList Items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    static void Type(QLineEdit* edit, const QString& text)
    {
        // The keys arrive one by one, so the field passes through every partial text: "55" is
        // first an empty field, then "5".
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(BrushEditDialog, WatercolorFromAPenSetsItsStartingPointAndRevertRestoresThePen)
{
    // The pen gets a size and name of its own, so that the revert at the end has something
    // particular to bring back.
    Brush().SetSize(33, true);
    Brush().name = L"my pen";
    const std::string before = Element(Brush());
    DialogBrushEdit* d = Open();
    EXPECT_EQ(Items(d->typeCombo).size(), 9);
    EXPECT_EQ(d->typeCombo->currentIndex(), 0);

    Choose(d->typeCombo, 3);
    CBrushInfo& b = Brush();
    EXPECT_EQ(b.type, kBrushWC);
    // Choosing the type replaces the pen's 33 with watercolor's own starting size; size and
    // curSize move together.
    EXPECT_EQ(b.size, 80);
    EXPECT_EQ(b.curSize, 80);
    EXPECT_EQ(b.alpha, 0.7);
    EXPECT_EQ(b.minSize, 0.5);
    const CBrushUnifiedStroke& first = b.unified.strokes[0];
    EXPECT_TRUE(first.sizeControl.enabled[CBrushInputControl::SourcePressure]);
    EXPECT_TRUE(first.opacityControl.enabled[CBrushInputControl::SourcePressure]);
    ASSERT_NE(first.Tip(0), nullptr);
    EXPECT_FALSE(first.Tip(0)->softEdge);
    // The option slots start at their defaults too, with nothing carried over from the pen.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(b.property.slots[i].value, b.property.slots[i].def) << i;
    EXPECT_TRUE(d->revertButton->isEnabled());
    EXPECT_EQ(d->typeCombo->currentIndex(), 3);

    QTest::mouseClick(d->revertButton, Qt::LeftButton);
    // The comparison covers the whole written record, so type, size, opacity and controls all have
    // to return, and the button goes off again.
    EXPECT_EQ(Element(Brush()), before);
    EXPECT_FALSE(d->revertButton->isEnabled());
}

TEST_F(BrushEditDialog, ChoosingTheBrushsOwnTypeChangesNothing)
{
    Brush().SetType(int(kBrushAir));
    Brush().alpha = 0.42;
    const std::string before = Element(Brush());
    DialogBrushEdit* d = Open();
    ASSERT_EQ(d->typeCombo->currentIndex(), 1);
    // Choose leaves entry 1 silently and steps back onto it, so the combo reports a change
    // although the type is the same. Applying the type's starting values here would overwrite the
    // alpha of 0.42.
    Choose(d->typeCombo, 1);
    EXPECT_EQ(Element(Brush()), before);
    EXPECT_FALSE(d->revertButton->isEnabled());
}

TEST_F(BrushEditDialog, ScriptUnifiedAndEraserToolBrushesOfferOneTypeThatChangesNothing)
{
    const struct
    {
        TBrushType type;
        bool eraserTool;
        const char* entry;
    } cases[] = {
        {kBrushProgram, false, "Brush Script"},
        {kBrushUnified, false, "New Brush Engine"},
        {kBrushPen, true, "Eraser"},
    };
    for (const auto& c : cases) {
        Brush().SetType(int(c.type));
        // Eraser is a state of the tool and not a type of the brush: the record stays a pen, and
        // the combo offers the single Eraser entry.
        if (c.eraserTool) AM()->Tool()->SetBrushEraser();
        const std::string before = Element(Brush());
        DialogBrushEdit* d = Open();
        EXPECT_EQ(Items(d->typeCombo), QStringList{QString::fromLatin1(c.entry)}) << c.entry;
        QTest::keyClick(d->typeCombo, Qt::Key_Down);
        EXPECT_EQ(Element(Brush()), before) << c.entry;
        // Hiding makes the next Open show the editor again, which loads the next case's brush.
        d->hide();
        // The tool state outlasts the editor and would otherwise leak into whatever runs next.
        AM()->Tool()->SetBrushPen();
    }
}

TEST_F(BrushEditDialog, TabsFollowTheBrushKind)
{
    const auto titles = [](QTabWidget* t) {
        QStringList out;
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
        return out;
    };
    DialogBrushEdit* d = Open();
    EXPECT_EQ(titles(d->tabs),
              (QStringList{"Option", "Pen Pressure Correction", "Texture", "Post Processing"}));
    EXPECT_TRUE(d->checkPressWidth->isVisible());
    // The tab is left at 2 before hiding, and the reopened editor has to come back to it.
    d->tabs->setCurrentIndex(2);
    d->hide();
    d = Open();
    EXPECT_EQ(d->tabs->currentIndex(), 2) << "the last tab of an older brush comes back";
    d->hide();

    Brush().SetType(int(kBrushUnified));
    // The two switches get opposite values, so check boxes wired the wrong way round would show.
    Brush().unified.SetTriLinear(true);
    Brush().unified.SetOldTextureApply(false);
    d = Open();
    EXPECT_EQ(titles(d->tabs),
              (QStringList{"Option", "Pen Pressure Correction", "Post Processing", "Compatibility"}));
    EXPECT_FALSE(d->checkPressWidth->isVisible());
    EXPECT_FALSE(d->bmpCombo->isVisible());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Brush"));
    // The remembered index starts at 0 for each test. The 2 kept for the older brush must not
    // carry over, since on this set of tabs it would mean Post Processing and not Texture.
    EXPECT_EQ(d->tabs->currentIndex(), DialogBrushEdit::gLastTabUnified) << "unified brushes keep their own";

    // The compatibility page shows and writes the two brush-wide switches, and nothing else moves.
    d->tabs->setCurrentIndex(3);
    WidgetBrushEditOptionComp* comp = d->optionComp;
    EXPECT_TRUE(comp->checkTriLinear->isChecked());
    EXPECT_FALSE(comp->checkOldTexture->isChecked());
    // A copy with just the one switch changed is the expected result; equal XML then shows that
    // the click moved nothing else.
    CBrushInfo expected(Brush());
    expected.unified.SetOldTextureApply(true);
    QTest::mouseClick(comp->checkOldTexture, Qt::LeftButton);
    EXPECT_TRUE(Brush().unified.OldTextureApply());
    EXPECT_TRUE(Brush().unified.TriLinear());
    EXPECT_EQ(Element(Brush()), Element(expected));
}

TEST_F(BrushEditDialog, LoadingWritesNothingAndTheFirstSizeReleaseWritesTheBars)
{
    CBrushInfo& b = Brush();
    // These values are awkward on purpose: size differs from curSize, and 0.333 and 0.505 are not
    // whole percentages. A load that wrote the widgets' values back would alter them.
    b.size = 20;
    b.curSize = 40;
    b.minSize = 0.333;
    b.alpha = 0.505;
    const std::string before = Element(b);
    DialogBrushEdit* d = Open();
    EXPECT_EQ(Element(b), before);
    EXPECT_EQ(b.size, 20);
    EXPECT_EQ(b.curSize, 40);
    EXPECT_EQ(b.minSize, 0.333);
    EXPECT_EQ(b.alpha, 0.505);
    EXPECT_FALSE(d->revertButton->isEnabled());
    d->hide();

    // 23.6 is not a position of the size bar and comes back as 24; 12.5 is one and stays as it is.
    for (const auto& [loaded, written] : {std::pair{23.6, 24.0}, std::pair{12.5, 12.5}}) {
        // The previous pass wrote this field, so it is set apart from curSize again.
        b.size = 20;
        b.curSize = loaded;
        d = Open();
        EXPECT_EQ(b.curSize, loaded) << "loading keeps " << loaded;
        // A release without any movement is enough to write the bar's position into both size
        // fields.
        Release(d->sizeBar);
        EXPECT_EQ(b.size, written) << loaded;
        EXPECT_EQ(b.curSize, written) << loaded;
        EXPECT_EQ(d->sizeEdit->text(), QString::number(written)) << loaded;
        EXPECT_EQ(b.alpha, 0.505) << "the opacity bar was left alone";
        EXPECT_EQ(b.minSize, 0.333);
        EXPECT_TRUE(d->revertButton->isEnabled());
        d->hide();
    }

    // The opacity bar writes the opacity pair, and leaves a size the size bar cannot show.
    b.curSize = 23.6;
    d = Open();
    Release(d->opacityBar);
    // The size bar shows a rounded size here too, but releasing the opacity bar must not write it.
    EXPECT_EQ(b.curSize, 23.6);
    EXPECT_EQ(b.alpha, d->opacityBar->bar.Pos(0) / 100);
    EXPECT_EQ(d->opacityLabel->text(), QStringLiteral("51 %"));
}

TEST_F(BrushEditDialog, ABlendTheComboCannotShowSurvivesOtherChangesAndPickingOneWritesIt)
{
    // The combo has no entry for this mode and falls back to showing Normal. That text must not be
    // written to the brush when some other control changes.
    Brush().blend = kBlendLDodge;
    DialogBrushEdit* d = Open();
    EXPECT_EQ(d->blendCombo->currentText(), QStringLiteral("Normal"));

    // End puts the cursor behind the existing "b0", so the typed letter is appended.
    QTest::keyClick(d->nameEdit, Qt::Key_End);
    QTest::keyClicks(d->nameEdit, QStringLiteral("x"));
    EXPECT_EQ(Brush().name, L"b0x");
    QTest::mouseClick(d->checkPressTrans, Qt::LeftButton);
    EXPECT_EQ(Brush().blend, kBlendLDodge);

    Choose(d->blendCombo, CBrushInfo::Blend2IndexKV(kBlendScreen, false));
    EXPECT_EQ(d->blendCombo->currentText(), QStringLiteral("Screen"));
    EXPECT_EQ(Brush().blend, kBlendScreen);
}

TEST_F(BrushEditDialog, TheSizeFieldClampsAndIgnoresText)
{
    // The dock's size controls hear of every change.
    WidgetBrushControl control;
    // Registers the control with the manager, through which the editor's size changes reach the
    // dock.
    Man()->Init(nullptr, nullptr, nullptr, dock.get(), &control, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
    DialogBrushEdit* d = Open();
    Type(d->sizeEdit, QStringLiteral("55"));
    EXPECT_EQ(Brush().curSize, 55);
    EXPECT_EQ(control.sizeEdit->text(), QStringLiteral("55"));
    // The field passes through 3, 30 and 300 first; at 3000 the size is held at 2000 and the text
    // is rewritten to match.
    Type(d->sizeEdit, QStringLiteral("3000"));
    EXPECT_EQ(Brush().curSize, 2000);
    EXPECT_EQ(Brush().size, 2000);
    EXPECT_EQ(d->sizeEdit->text(), QStringLiteral("2000"));
    EXPECT_TRUE(d->revertButton->isEnabled());

    // Sets a known size behind the editor's back, so a write caused by the cleared field or by the
    // letters would show.
    Brush().SetSize(12, true);
    Type(d->sizeEdit, QStringLiteral("abc"));
    EXPECT_EQ(Brush().curSize, 12);
    Type(d->sizeEdit, QStringLiteral("0.01"));
    EXPECT_EQ(Brush().curSize, CBrushInfo::MIN_SIZE);
    // Partial input often starts below the minimum. If the field were rewritten at the first "0",
    // a size such as 0.5 could not be typed.
    EXPECT_EQ(d->sizeEdit->text(), QStringLiteral("0.01")) << "below the minimum the text stays";
    // The control is a local of this test, so the manager has to let go of its pointer before the
    // control is destroyed.
    Man()->Init(nullptr, nullptr, nullptr, dock.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
}

TEST_F(BrushEditDialog, OptionSlidersWriteAfterTheDelayOrOnReleaseAndNeverWhileHidden)
{
    Brush().SetType(int(kBrushWC));
    DialogBrushEdit* d = Open();
    QSlider* slider = d->option->slider[0];
    ASSERT_TRUE(slider->isVisible());
    const int start = Brush().property.slots[0].value;
    // Real waiting lets the editor's timer fire, while the delay itself is measured on the test
    // clock. Both are needed: advancing the clock alone runs no code.
    const auto tick = [] { QTest::qWait(120); };

    QTest::keyClick(slider, Qt::Key_Right);
    const int moved = slider->value();
    ASSERT_NE(moved, start);
    // The label follows the slider at once and shows the value shifted by the slot's ref; the
    // brush itself is still unchanged.
    EXPECT_EQ(d->option->value[0]->text(), QString::number(moved + Brush().property.slots[0].ref));
    // The write needs more than 500 ms since the move: at exactly 500 it still waits, at 501 it
    // goes through.
    TestClock::Advance(500);
    tick();
    EXPECT_EQ(Brush().property.slots[0].value, start) << "500 ms after the move";
    TestClock::Advance(1);
    tick();
    EXPECT_EQ(Brush().property.slots[0].value, moved) << "501 ms after the move";

    QTest::keyClick(slider, Qt::Key_Right);
    // A key press does not emit this signal, so it is sent by hand. The clock stays still, which
    // leaves the release as the only cause of the write.
    Q_EMIT slider->sliderReleased();
    EXPECT_EQ(Brush().property.slots[0].value, slider->value()) << "a release writes at once";

    // A pending move goes in before the editor hides, and Cancel takes it out again.
    const std::string opened = Element(*d->Backup());
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::mouseClick(d->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    // The comparison is with the backup and not with the state just before Cancel, so the two
    // moves already written are undone along with the pending one.
    EXPECT_EQ(Element(Brush()), opened);

    // Hidden, the editor writes nothing, however long the wait.
    const std::string hidden = Element(Brush());
    // The slider still changes and could start a new delay; 2000 ms is well past it, so a write
    // would have happened by the check.
    slider->setValue(slider->value() + 3);
    TestClock::Advance(2000);
    tick();
    EXPECT_EQ(Element(Brush()), hidden);
}

TEST_F(BrushEditDialog, ShowingLoadsTheCurrentBrushAndReopensWhereItWas)
{
    DialogBrushEdit* d = Open();
    // The fixture clears the remembered position, so this is the first-time size: at least half
    // the screen's height.
    EXPECT_GE(d->height(), QGuiApplication::primaryScreen()->geometry().height() / 2);
    d->move(40, 50);
    d->resize(800, 600);
    d->hide();
    // The list changes while the editor is hidden.
    list->SetBrush(1);
    // Shown directly and not through the list's OpenEditDialog, so the showing itself has to fetch
    // the list's current brush, now the second one.
    d->show();
    EXPECT_EQ(d->BrushInfo(), &list->Items(0)[1].brush);
    EXPECT_EQ(d->nameEdit->text(), QStringLiteral("b1"));
    // Size and position come from the moment of hiding and not from the first-time layout.
    EXPECT_EQ(d->size(), QSize(800, 600));
    EXPECT_EQ(d->pos(), QPoint(40, 50));
}

} // namespace
} // namespace vesk::test
