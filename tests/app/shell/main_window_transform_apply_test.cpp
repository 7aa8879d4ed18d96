#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/document_area.h"
#include "app/tools/transform_panels.h"
#include "engine/command/layer_transform.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

class TransformApply : public CActionCheck
{
protected:
    // A document whose layer holds a colour pattern with hard edges, so that every interpolation gives
    // its own result.
    WidgetCanvas* Patterned()
    {
        WidgetCanvas* c = open(64, 48);
        CDovidLayer* l = c->Canvas()->Engine()->ActiveLayer();
        for (int y = 8; y < 40; ++y)
            for (int x = 6; x < 58; ++x)
                l->Img32().PixelSet(x, y, TBpp32(uint8_t(x * 4), uint8_t(y * 5), uint8_t((x ^ y) * 7), 255));
        window().dovidUpdate(-1);
        settle();
        return c;
    }
    // Begins the rotate-zoom transform through the Select menu and turns and scales the floating layer.
    void Begin(WidgetCanvas* c)
    {
        use(A::action_SelectTransform);
        CDovidViewFloating* f = c->Canvas()->View()->Floating();
        ASSERT_NE(f->TransformMode(), 0);
        f->SetTransformRot(0.35);
        f->SetTransformZoomX(1.3);
        f->SetTransformZoomY(0.8);
        f->SetTransformOfsX(2.5);
    }
    static QByteArray Pixels(WidgetCanvas* c)
    {
        const CDovidEngine* e = c->Canvas()->Engine();
        QByteArray out;
        for (int i = 0; i < e->LayerCount(); ++i) {
            const CDovidLayer* l = e->LayerAt(i);
            for (int y = 0; y < e->Height(); ++y)
                for (int x = 0; x < e->Width(); ++x) {
                    const TBpp32 p = l->Img32().PixelGet(x, y);
                    out.append(reinterpret_cast<const char*>(&p), sizeof(p));
                }
        }
        return out;
    }
    WidgetTransform* Strip() { return window().Central()->transform; }
};

// Apply on the strip commits with the interpolation the strip shows: the same pixels, bit for bit, as the
// engine's commit of that interpolation. The strip goes with the transform, and without hidden layers
// nothing is asked.
TEST_F(TransformApply, TheStripsInterpolationIsTheOneCommitted)
{
    std::vector<QByteArray> results;
    for (int filter = 0; filter < 3; ++filter) {
        SCOPED_TRACE(filter);
        WidgetCanvas* expected = Patterned();
        Begin(expected);
        ASSERT_NE(EventLayerTransform(expected->Canvas()->Event(), filter, true), 0);
        expected->Canvas()->View()->Floating()->EndTransform();
        const QByteArray want = Pixels(expected);

        WidgetCanvas* c = Patterned();
        Begin(c);
        ASSERT_FALSE(Strip()->isHidden()) << "no strip for the transform";
        QComboBox* combo = Strip()->filterCombo;
        ASSERT_TRUE(combo->isEnabled());
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < filter; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), filter);
        QTest::mouseClick(Strip()->okButton, Qt::LeftButton);
        settle();

        EXPECT_EQ(c->Canvas()->View()->Floating()->TransformMode(), 0);
        EXPECT_TRUE(Strip()->isHidden()) << "the strip stayed after Apply";
        EXPECT_TRUE(answers().seen().empty()) << "asked about hidden layers without any";
        EXPECT_TRUE(Pixels(c) == want) << "the commit differs from the engine's of this interpolation";
        results.push_back(want);
        reset();
    }
    EXPECT_NE(results[0], results[1]);
    EXPECT_NE(results[1], results[2]);
}

// With a hidden layer the question comes once, and No leaves the hidden layer as it was; Cancel on the
// strip restores the layer and hides the strip.
TEST_F(TransformApply, HiddenLayersAreAskedAboutAndCancelRestores)
{
    WidgetCanvas* c = Patterned();
    CDovidEngine* e = c->Canvas()->Engine();
    e->AddLayer32(true, false);
    CDovidLayer* hidden = e->ActiveLayer();
    hidden->Img32().PixelSet(30, 20, TBpp32(1, 2, 3, 255));
    hidden->SetVisible(false);
    e->LayerTable().SetSelected(0, true);
    e->LayerTable().SetSelected(1, true);
    window().dovidUpdate(-1);
    settle();
    const QByteArray before = Pixels(c);

    Begin(c);
    QTest::mouseClick(Strip()->cancelButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(c->Canvas()->View()->Floating()->TransformMode(), 0);
    EXPECT_TRUE(Strip()->isHidden()) << "the strip stayed after Cancel";
    EXPECT_TRUE(Pixels(c) == before);

    Begin(c);
    answers().pressButton(QMessageBox::No);
    QTest::mouseClick(Strip()->okButton, Qt::LeftButton);
    settle();
    ASSERT_EQ(answers().seen().size(), 1u);
    EXPECT_EQ(answers().seen()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(hidden->Img32().PixelGet(30, 20), TBpp32(1, 2, 3, 255)) << "the hidden layer moved";
}

} // namespace
