#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "app/dialogs/dialog_layer_rotate.h"
#include "tests/app/dialogs/layer_window.h"

using namespace vesk;

namespace {

class LayerRotateDialog : public vesk::test::LayerWindowTest
{
protected:
    // Runs the command; fn sees the dialog open and closes it.
    void Run(std::function<void(DialogLayerRotate*)> fn)
    {
        bool seen = false;
        modal.answer([&](QWidget* widget) {
            auto* d = dynamic_cast<DialogLayerRotate*>(widget);
            ASSERT_NE(d, nullptr);
            seen = true;
            fn(d);
        });
        DialogLayerRotate::Execute();
        EXPECT_TRUE(seen);
    }
    static void Type(DialogLayerRotate* d, const QString& text)
    {
        d->angleEdit->selectAll();
        QTest::keyClicks(d->angleEdit, text);
    }
    // Whether the preview shows anything but the checkerboard.
    static bool ShowsLayer(WidgetLayerRotate* w)
    {
        w->grab();
        CImage32 checker;
        checker.Resize(w->view.Width(), w->view.Height());
        checker.FillChecker(TBpp32::FromWord(0xFFF0F0F0), TBpp32::FromWord(0xFFE0E0E0), 8);
        for (int y = 0; y < checker.Height(); ++y)
            for (int x = 0; x < checker.Width(); ++x)
                if (w->view.PixelGet(x, y) != checker.PixelGet(x, y)) return true;
        return false;
    }
};

// A typed angle of 0 runs nothing; any other typed number, not normalised, turns the layer as one step.
TEST_F(LayerRotateDialog, TypedAnglesRunTheCommandUnlessZero)
{
    Active()->Img32().PixelSet(10, 10, TBpp32(0, 0, 255, 255));
    const int before = Steps();
    for (const char* zero : {"0", "0.0"}) {
        Run([&](DialogLayerRotate* d) {
            Type(d, zero);
            d->accept();
        });
        EXPECT_EQ(Steps(), before) << zero;
    }
    Run([&](DialogLayerRotate* d) {
        Type(d, "370");
        Type(d, "abc");
        EXPECT_DOUBLE_EQ(d->Deg(), 370);
        d->accept();
    });
    EXPECT_EQ(Steps(), before + 1);
}

// Dragging turns the preview by the angle swept about its centre, also across the direction straight left
// where the measured angle wraps; release shows whole degrees and keeps the fraction for the command.
TEST_F(LayerRotateDialog, DraggingTurnsThePreview)
{
    for (int y = 8; y < 28; ++y)
        for (int x = 8; x < 38; ++x)
            Active()->Img32().PixelSet(x, y, TBpp32(0, 0, 255, 255));
    Active()->OnUpdate();
    Run([&](DialogLayerRotate* d) {
        WidgetLayerRotate* w = d->rotateWidget;
        ASSERT_TRUE(w->isVisible());
        EXPECT_TRUE(ShowsLayer(w));
        const QPoint c(w->view.Width() / 2, w->view.Height() / 2);
        QTest::mousePress(w, Qt::LeftButton, {}, c + QPoint(-40, -3));
        QTest::mouseMove(w, c + QPoint(-40, 3));
        EXPECT_GT(std::abs(w->angle), 3);
        EXPECT_LT(std::abs(w->angle), 15);
        QTest::mouseRelease(w, Qt::LeftButton, {}, c + QPoint(-40, 3));

        w->angle = 12.6;
        QTest::mouseClick(w, Qt::LeftButton, {}, c + QPoint(10, 10));
        EXPECT_EQ(d->angleEdit->text(), "13");
        EXPECT_DOUBLE_EQ(d->Deg(), 12.6);
        d->reject();
    });
}

// Grey layers preview over white; deep colour layers have no preview image, only the checkerboard.
TEST_F(LayerRotateDialog, PreviewByLayerKind)
{
    int index = -1;
    Engine()->AddLayer8(true, false, 0, &index);
    Engine()->SetActive(index);
    Run([&](DialogLayerRotate* d) {
        EXPECT_EQ(d->preview.PixelGet(0, 0).Word(), 0xFFFFFFFFu);
        EXPECT_TRUE(ShowsLayer(d->rotateWidget));
        d->reject();
    });
    Engine()->AddLayer64(true, false, &index);
    Engine()->SetActive(index);
    Run([&](DialogLayerRotate* d) {
        EXPECT_TRUE(d->rotateWidget->isVisible());
        EXPECT_FALSE(ShowsLayer(d->rotateWidget));
        d->reject();
    });
    Engine()->AddLayerText(true, false, &index);
    Engine()->SetActive(index);
    ASSERT_TRUE(Active()->IsText());
    Run([&](DialogLayerRotate* d) {
        EXPECT_FALSE(d->rotateWidget->isVisible());
        d->reject();
    });
}

} // namespace
