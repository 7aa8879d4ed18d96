/*
 * Checks that the option and texture pages of the brush editor show what the brush record holds
 * and write back only what the user changes. The tests set up the record, call Open() and then
 * look at the page widgets or send them keys and clicks. The pages take their state from the brush
 * on opening, so a test that changes the record itself hides the dialog and opens it again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "app/brush_editor/widget_brush_edit_option.h"
#include "engine/unified/material.h"
#include "tests/app/brush_editor/brush_editor_fixture.h"

namespace vesk::test {
namespace {

using BrushEditPages = BrushEditorFixture;

TEST_F(BrushEditPages, AScriptWithoutParametersHasOnlyTheNote)
{
    Brush().SetType(int(kBrushProgram));
    // The count is cleared after SetType, because choosing a type can fill in option slots of its
    // own, as the bitmap type does further down.
    Brush().property.count = 0;
    DialogBrushEdit* d = Open();
    WidgetBrushEditOption* page = d->option;
    EXPECT_TRUE(page->note->isVisible());
    EXPECT_EQ(page->note->text(), QStringLiteral("There are no options"));
    for (int i = 0; i < WidgetBrushEditOption::Rows; ++i) {
        EXPECT_FALSE(page->name[i]->isVisible()) << i;
        EXPECT_FALSE(page->slider[i]->isVisible()) << i;
        EXPECT_FALSE(page->check[i]->isVisible()) << i;
    }
    EXPECT_FALSE(d->checkPressTrans->isEnabled());
}

// Only the exact range 0 to 1 becomes a check box; 1 to 1 and -5 to 1 end at 1 too but get
// sliders. The label beside a slider shows the value plus the slot's ref: with ref 3, value 2
// reads 5.
TEST_F(BrushEditPages, ASlotOfZeroToOneIsACheckBoxAndEveryOtherRangeASlider)
{
    const struct
    {
        int min, max, value;
        bool check;
    } slots[] = {
        {0, 1, 1, true}, {0, 2, 2, false}, {1, 1, 1, false}, {-5, 1, 0, false}, {10, 200, 50, false}};
    CBrushProperty& p = Brush().property;
    p.count = int(std::size(slots));
    for (int i = 0; i < p.count; ++i) {
        p.slots[i].name = L"s" + std::to_wstring(i);
        p.slots[i].min = slots[i].min;
        p.slots[i].max = slots[i].max;
        p.slots[i].value = slots[i].value;
        p.slots[i].ref = 3;
    }
    DialogBrushEdit* d = Open();
    WidgetBrushEditOption* page = d->option;
    EXPECT_FALSE(page->note->isVisible());
    for (int i = 0; i < p.count; ++i) {
        EXPECT_EQ(page->check[i]->isVisible(), slots[i].check) << i;
        EXPECT_EQ(page->slider[i]->isVisible(), !slots[i].check) << i;
        EXPECT_EQ(page->name[i]->text(), QStringLiteral("s%1").arg(i));
        if (!slots[i].check) {
            EXPECT_EQ(page->value[i]->text(), QString::number(slots[i].value + 3)) << i;
        }
    }
    EXPECT_TRUE(page->check[0]->isChecked());
    // Rows past the last slot stay hidden.
    EXPECT_FALSE(page->name[p.count]->isVisible());

    // The space key toggles the box as a user would, and the 1 in the record becomes 0.
    QTest::keyClick(page->check[0], Qt::Key_Space);
    EXPECT_EQ(p.slots[0].value, 0);
    EXPECT_EQ(p.slots[4].value, 50) << "untouched sliders keep their values";
}

TEST_F(BrushEditPages, AMaterialOptionIsEnabledOnlyWithTwoMaterials)
{
    Brush().SetType(int(kBrushBitmap));
    const CBrushProperty& p = Brush().property;
    int slot = -1;
    // The slot is searched for by its flag, so the test does not depend on where the bitmap type
    // places the option.
    for (int i = 0; i < p.count && slot < 0; ++i)
        if (p.slots[i].fixed) slot = i;
    ASSERT_GE(slot, 0) << "the bitmap brush has a material-dependent option";
    CStrokeMaterialMulti material;
    CImage32 image(4, 4);
    image.Fill(TBpp32(0, 0, 0, 255));
    ASSERT_TRUE(material.Set(image, 0, 0));
    Brush().unified.strokes[0].SetMaterial(&material);
    DialogBrushEdit* d = Open();
    EXPECT_FALSE(d->option->name[slot]->isEnabled());
    // A check box and a slider pointer have no common type for the conditional, so one is cast to
    // QWidget and the other converts to it.
    EXPECT_FALSE((p.TypeCheck(slot) ? static_cast<QWidget*>(d->option->check[slot]) : d->option->slider[slot])
                     ->isEnabled());
    // Options that do not depend on the material stay enabled with a single one.
    EXPECT_TRUE(d->option->name[0]->isEnabled() || p.slots[0].fixed);
    EXPECT_EQ(d->option->name[0]->text(), QStringLiteral("Brush Spacing")) << "the kind's own labels";
    d->hide();

    // A second image at index 1 makes two materials, and reopening lets the page see them.
    ASSERT_TRUE(material.Set(image, 1, 0));
    d = Open();
    EXPECT_TRUE(d->option->name[slot]->isEnabled());
    // The brush was given the address of a local, so it is taken back before the material goes out
    // of scope.
    Brush().unified.strokes[0].SetMaterial(nullptr);
}

TEST_F(BrushEditPages, TheTexturePageShowsListedFilesAndNoneClearsTheTexture)
{
    const QString folder = WidgetBrushList::Folders().texture;
    WritePng(folder + QStringLiteral("t1.png"));
    WritePng(folder + QStringLiteral("t2.png"));
    CBrushUnifiedStroke& first = Brush().unified.strokes[0];
    first.textureFile = L"gone.png";
    DialogBrushEdit* d = Open();
    WidgetBrushEditTexture* page = d->texture;
    // Entry 0 of the combo is "---", so files are shifted by one. A file that is not listed gives
    // -1 + 1 = 0, which the assertion below catches.
    const int t1 = int(DialogBrushEdit::gTextureFiles.indexOf(QStringLiteral("t1.png"))) + 1;
    const int t2 = int(DialogBrushEdit::gTextureFiles.indexOf(QStringLiteral("t2.png"))) + 1;
    ASSERT_GT(t1, 0);
    ASSERT_EQ(t2, t1 + 1);
    ASSERT_EQ(page->textureCombo->count(), DialogBrushEdit::gTextureFiles.size() + 1);
    EXPECT_EQ(page->textureCombo->currentIndex(), 0) << "a texture not in the list shows ---";
    EXPECT_EQ(page->textureCombo->currentText(), QStringLiteral("---"));
    // Changing another control must not write the "---" shown here back over the name of the lost
    // texture.
    QTest::mouseClick(d->checkPressWidth, Qt::LeftButton);
    EXPECT_EQ(first.textureFile, L"gone.png") << "and stays in the brush";
    d->hide();

    first.textureFile = L"t2.png";
    first.SetTextureEffect(0.3);
    d = Open();
    EXPECT_EQ(page->textureCombo->currentIndex(), t2);
    EXPECT_TRUE(page->opCombo->isEnabled());
    EXPECT_TRUE(page->effectBar->bar.Enabled());
    EXPECT_EQ(page->effectLabel->text(), QStringLiteral("30 %"));
    {
        // With signals blocked, the combo is moved next to the wanted entry without touching the
        // brush. The block ends with the scope, so the key press after it is the one change the
        // page reacts to.
        const QSignalBlocker block(page->textureCombo);
        page->textureCombo->setCurrentIndex(1);
    }
    QTest::keyClick(page->textureCombo, Qt::Key_Up);
    ASSERT_EQ(page->textureCombo->currentIndex(), 0);
    EXPECT_TRUE(first.textureFile.empty());
    EXPECT_FALSE(page->opCombo->isEnabled());
    EXPECT_FALSE(page->effectBar->bar.Enabled()) << "the strength bar greys";

    {
        const QSignalBlocker block(page->textureCombo);
        // One entry above t1.png, so that a single press of Down lands on it.
        page->textureCombo->setCurrentIndex(t1 - 1);
    }
    QTest::keyClick(page->textureCombo, Qt::Key_Down);
    EXPECT_EQ(first.textureFile, L"t1.png");
    EXPECT_TRUE(page->opCombo->isEnabled());
}

} // namespace
} // namespace vesk::test
