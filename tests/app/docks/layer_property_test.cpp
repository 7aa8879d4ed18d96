#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QWheelEvent>

#include "app/dialogs/dialog_layer_opacity.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/brush/brush_info.h"
#include "platform/keystate/keystate.h"
#include "tests/app/docks/layer_dock_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

class LayerPanel : public test::LayerDock
{
};

class LayerPanelNoDocument : public test::LayerDock
{
protected:
    LayerPanelNoDocument() : LayerDock(0) {}
};

CDovidLayer* Active(const CDovidEngine* e)
{
    return e->ActiveLayer();
}

void Wheel(QWidget* w, QPoint angle)
{
    QWheelEvent event(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace

// Dragging records one step from the opacity before the drag to the last one, and stops at 3 (1 %) at the
// left end; undo goes back to where the drag started.
TEST_F(LayerPanel, DragStopsAtThreeAndIsOneStep)
{
    ASSERT_TRUE(canvas);
    WidgetTrackbarSimple* bar = panel()->alphaBar;
    ASSERT_TRUE(bar->isEnabled());
    const int steps = Steps();
    const QPoint right(bar->width() - 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, right);
    QTest::mouseMove(bar, QPoint(bar->width() / 2, bar->height() / 2));
    EXPECT_TRUE(panel()->alphaSliderChanging());
    QTest::mouseMove(bar, QPoint(-200, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(-200, bar->height() / 2));
    EXPECT_EQ(Active(e())->Alpha(), 3);
    EXPECT_EQ(panel()->alphaLabel->text(), QStringLiteral("1 %"));
    EXPECT_EQ(Steps(), steps + 1);
    canvas->onEditUndo();
    EXPECT_EQ(Active(e())->Alpha(), 255);
}

// The wheel steps from the percentage cut down to tens, and converts by truncation; the menu rounds.
TEST_F(LayerPanel, WheelAndMenuPercentages)
{
    ASSERT_TRUE(canvas);
    const struct
    {
        int from, dy, to;
    } cases[] = {{94, 120, 102}, {13, -120, 0}, {102, 120, 127}, {255, 120, 255}};
    for (const auto& c : cases) {
        Active(e())->SetAlpha(uint8_t(c.from));
        Wheel(panel()->alphaBar, QPoint(0, c.dy));
        EXPECT_EQ(Active(e())->Alpha(), c.to) << c.from;
    }
    panel()->actAlpha[4]->trigger();
    EXPECT_EQ(Active(e())->Alpha(), 128);
    panel()->actAlpha[0]->trigger();
    EXPECT_EQ(Active(e())->Alpha(), 26);
    EXPECT_EQ(panel()->alphaLabel->text(), QStringLiteral("10 %"));
}

TEST_F(LayerPanelNoDocument, EverythingOffButAddBelowKept)
{
    ASSERT_TRUE(dock);
    panel()->checkAddBelow->setChecked(true);
    panel()->updatePanel();
    EXPECT_EQ(panel()->alphaLabel->text(), QStringLiteral("---"));
    EXPECT_FALSE(panel()->alphaBar->isEnabled());
    EXPECT_FALSE(panel()->modeCombo->isEnabled());
    for (QCheckBox* box : {panel()->checkProtect, panel()->checkClip, panel()->checkLock,
                           panel()->checkShowActive, panel()->checkReference, panel()->checkAddBelow})
        EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
    EXPECT_TRUE(panel()->checkAddBelow->isChecked());
    EXPECT_FALSE(bottom()->actAdd->isEnabled());
    EXPECT_FALSE(bottom()->actRemove->isEnabled());
}

// 22 modes; a folder offers pass-through first; a mode outside the list shows as Normal.
TEST_F(LayerPanel, BlendList)
{
    ASSERT_TRUE(canvas);
    int count = 0;
    const CBrushInfo::TBlendListItem* items = CBrushInfo::BlendListKV(&count);
    ASSERT_EQ(count, 22);
    for (bool folder : {false, true})
        for (int i = 0; i < count; ++i) {
            const int index = CBrushInfo::Blend2IndexKV(items[i].mode, folder);
            EXPECT_EQ(CBrushInfo::Index2BlendKV(index, folder), items[i].mode) << i;
        }
    panel()->updatePanel();
    EXPECT_EQ(panel()->modeCombo->count(), 22);
    EXPECT_EQ(panel()->modeCombo->itemText(0), QStringLiteral("Normal"));
    EXPECT_EQ(panel()->modeCombo->itemText(21), QStringLiteral("Hard Mix"));

    Active(e())->SetMode(TBlendMode(16));
    panel()->updatePanel();
    EXPECT_EQ(panel()->modeCombo->currentIndex(), 0);

    Active(e())->SetMode(kBlendScreen);
    panel()->updatePanel();
    EXPECT_EQ(panel()->modeCombo->currentText(), QStringLiteral("Screen"));

    e()->AddLayerFolder(false, false);
    panel()->updatePanel();
    ASSERT_TRUE(Active(e())->IsFolder());
    EXPECT_EQ(panel()->modeCombo->count(), 23);
    EXPECT_EQ(panel()->modeCombo->itemText(0), QStringLiteral("Pass Through"));
    Active(e())->SetMode(kBlendNormal);
    panel()->modeChange(0);
    EXPECT_EQ(int(Active(e())->Mode()), 0);
    panel()->modeChange(3);
    EXPECT_EQ(Active(e())->Mode(), kBlendAdd);
}

// The flag boxes switch the active layer's flag as an undo step; Add Below says where the next add goes.
TEST_F(LayerPanel, FlagsAndAddBelow)
{
    ASSERT_TRUE(canvas);
    panel()->updatePanel();
    const int steps = Steps();
    QTest::mouseClick(panel()->checkLock, Qt::LeftButton);
    EXPECT_TRUE(Active(e())->Locked());
    EXPECT_EQ(Steps(), steps + 1);
    QTest::mouseClick(panel()->checkReference, Qt::LeftButton);
    EXPECT_TRUE(Active(e())->Referenced());
    panel()->updatePanel();
    EXPECT_TRUE(panel()->checkLock->isChecked());

    const struct
    {
        bool checked, shift, below;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases) {
        kv::CFakeKeyState keys(c.shift ? uint32_t(kv::ModifierBitShift) : 0u);
        panel()->checkAddBelow->setChecked(c.checked);
        EXPECT_EQ(panel()->addBelow(), c.below) << c.checked << c.shift;
    }
}

// The opacity menu's custom entry applies the percentage last chosen in the opacity dialog; the dialog
// entry applies what is typed on OK, and nothing on Cancel.
TEST_F(LayerPanel, OpacityDialogAndItsCustomEntry)
{
    ASSERT_TRUE(canvas);
    const int before = Active(e())->Alpha();
    modal.reject();
    panel()->onActAlphaDialog();
    EXPECT_EQ(Active(e())->Alpha(), before);
    modal.answer([](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>()->setText(QStringLiteral("40"));
        d->accept();
    });
    panel()->onActAlphaDialog();
    EXPECT_EQ(Active(e())->Alpha(), ToAlpha255(40));
    EXPECT_EQ(DialogLayerOpacity::gAlpha100, 40);
    panel()->onActAlpha(9);
    ASSERT_EQ(Active(e())->Alpha(), 255);
    panel()->onActAlphaCustom();
    EXPECT_EQ(Active(e())->Alpha(), ToAlpha255(40));
}

// A double click on a raster layer's name opens its property dialog, which records nothing on Cancel.
TEST_F(LayerPanel, PropertyPopupOpensTheLayerDialog)
{
    ASSERT_TRUE(canvas);
    const int steps = Steps();
    modal.reject();
    list()->PropPopup(e()->ActiveIndex());
    EXPECT_EQ(modal.pending(), 0);
    ASSERT_FALSE(modal.seen().empty());
    EXPECT_EQ(Steps(), steps);
}
