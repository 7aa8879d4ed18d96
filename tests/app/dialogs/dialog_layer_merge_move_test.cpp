#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "app/dialogs/dialog_layer_merge.h"
#include "app/dialogs/dialog_layer_move.h"
#include "tests/app/dialogs/layer_window.h"

using namespace vesk;

namespace {

class LayerMergeDialog : public vesk::test::LayerWindowTest
{
};

// A document without a background colour cannot merge one in; the box forced off stays off for the next
// merge of a document that has one.
TEST_F(LayerMergeDialog, TransparentBackgroundIsRememberedOff)
{
    Engine()->AddLayer32(true, false);
    ASSERT_EQ(Engine()->LayerCount(), 2);
    Engine()->SetCheckerBG(true);
    DialogLayerMerge::gBG = true;
    const int before = Steps();
    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogLayerMerge*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->bgCheck->isChecked());
        EXPECT_FALSE(d->bgCheck->isEnabled());
        d->accept();
    });
    DialogLayerMerge::Execute();
    EXPECT_EQ(Engine()->LayerCount(), 1);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_FALSE(DialogLayerMerge::gBG);

    Engine()->SetCheckerBG(false);
    Engine()->AddLayer32(true, false);
    modal.answer([](QWidget* widget) {
        auto* d = dynamic_cast<DialogLayerMerge*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->bgCheck->isChecked());
        EXPECT_TRUE(d->bgCheck->isEnabled());
        d->reject();
    });
    DialogLayerMerge::Execute();
    EXPECT_EQ(Engine()->LayerCount(), 2);
}

class LayerMoveDialog : public vesk::test::LayerWindowTest
{
protected:
    TBpp32 At(int x, int y) const
    {
        CDovidLayer* l = Active();
        return l->Img32().PixelGet(x - l->OfsX(), y - l->OfsY());
    }
    // Runs the move dialog with these texts; the texts it showed.
    QStringList Move(const QString& x, const QString& y)
    {
        QStringList shown;
        modal.answer([&](QWidget* widget) {
            auto* d = dynamic_cast<DialogLayerMove*>(widget);
            ASSERT_NE(d, nullptr);
            shown << d->editX->text() << d->editY->text();
            d->editX->setText(x);
            d->editY->setText(y);
            d->accept();
        });
        DialogLayerMove::Execute();
        return shown;
    }
};

// Two whole numbers move the selected layers and are offered again; anything else moves nothing.
TEST_F(LayerMoveDialog, MovesByValidOffsetsOnly)
{
    const TBpp32 red(0, 0, 255, 255);
    Active()->Img32().PixelSet(20, 20, red);
    DialogLayerMove::gOfsX = 1;
    DialogLayerMove::gOfsY = 2;
    const int before = Steps();
    EXPECT_EQ(Move("12a", "4"), QStringList({"1", "2"}));
    EXPECT_EQ(At(20, 20), red);
    EXPECT_EQ(Steps(), before);

    EXPECT_EQ(Move("-3", "7"), QStringList({"1", "2"}));
    EXPECT_EQ(At(17, 27), red);
    EXPECT_NE(At(20, 20), red);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Move("x", ""), QStringList({"-3", "7"}));
    EXPECT_EQ(At(17, 27), red);
}

} // namespace
