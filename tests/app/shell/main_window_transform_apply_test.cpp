#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/document_area.h"
#include "app/strings/document_texts.h"
#include "app/tools/transform_panels.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/progress.h"
#include "engine/command/layer_transform.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "tests/app/shell/action_check.h"
#include "tests/app/shell/auto_save_support.h"
#include "tests/engine/support/painted_layer_document.h"
#include "vesk/core/numbers.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

class TransformApply : public CActionCheck
{
protected:
    // A document painted with two pen strokes, so that every interpolation gives its own result.
    WidgetCanvas* Patterned()
    {
        WidgetCanvas* c = open(64, 48);
        stroke(QPointF(6, 8), QPointF(58, 40));
        stroke(QPointF(10, 40), QPointF(50, 6));
        return c;
    }
    // Begins the rotate-zoom transform through the Select menu and turns the floating layer with a mouse
    // drag beside it, as the user does.
    void Begin(WidgetCanvas* c)
    {
        use(A::action_SelectTransform);
        CDovidViewFloating* f = c->Canvas()->View()->Floating();
        ASSERT_NE(f->TransformMode(), 0);
        Drag(c, QPointF(63, 2), QPointF(40, 47));
        ASSERT_TRUE(f->Transformed()) << "the drag did not transform";
    }
    void Drag(WidgetCanvas* c, QPointF fromImage, QPointF toImage)
    {
        vesk::test::MouseStroke(c, vesk::test::ImageToWidget(c, fromImage),
                                vesk::test::ImageToWidget(c, toImage), 8, true);
        settle();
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
        WidgetCanvas* c = Patterned();
        const QByteArray source = Pixels(c);
        ASSERT_LT(source.count('\0'), source.size()) << "nothing painted";

        Begin(c);
        ASSERT_FALSE(Strip()->isHidden()) << "no strip for the transform";
        QComboBox* combo = Strip()->filterCombo;
        ASSERT_TRUE(combo->isEnabled());
        // The list is chosen from with the mouse, as the strip takes no keyboard focus.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 60000));
        const QRect item = list->visualRect(list->model()->index(filter, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        settle();
        ASSERT_EQ(combo->currentIndex(), filter);
        QTest::mouseClick(Strip()->okButton, Qt::LeftButton);
        settle();
        EXPECT_EQ(c->Canvas()->View()->Floating()->TransformMode(), 0);
        EXPECT_TRUE(Strip()->isHidden()) << "the strip stayed after Apply";
        EXPECT_TRUE(answers().seen().empty()) << "asked about hidden layers without any";
        const QByteArray got = Pixels(c);

        // The same turn once more from the same picture, committed by the engine with this interpolation.
        use(A::action_EditUndo);
        ASSERT_TRUE(Pixels(c) == source) << "undo did not bring the picture back";
        Begin(c);
        ASSERT_NE(EventLayerTransform(c->Canvas()->Event(), filter, true), 0);
        const QByteArray want = Pixels(c);
        ASSERT_LT(want.count('\0'), want.size()) << "the commit left the layer empty";
        EXPECT_TRUE(got == want) << "the commit differs from the engine's of this interpolation";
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
    stroke(QPointF(20, 20), QPointF(40, 24));
    const QByteArray hiddenBefore = Pixels(c);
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
    const QByteArray after = Pixels(c);
    const qsizetype layer = after.size() / 2;
    EXPECT_TRUE(after.mid(layer) == hiddenBefore.mid(layer)) << "the hidden layer moved";
    EXPECT_FALSE(after.left(layer) == hiddenBefore.left(layer)) << "the visible layer did not move";
}

// On the workers, a transform of a layer of many tiles applied on the strip, then a pen stroke over what it
// left: undoing the stroke gives back exactly the transformed pixels (the stroke drew over, and recorded,
// what the commit left), undoing the transform the picture before it, and redoing both the same pixels
// again.
TEST_F(TransformApply, AStrokeOverALargeTransformUndoesAndRedoesExactly)
{
    WidgetCanvas* c = open(640, 512);
    WorkerScope workers(8);
    stroke(QPointF(20, 30), QPointF(620, 480));
    stroke(QPointF(30, 480), QPointF(600, 40));
    const QByteArray source = Pixels(c);

    use(A::action_SelectTransform);
    CDovidViewFloating* f = c->Canvas()->View()->Floating();
    ASSERT_NE(f->TransformMode(), 0);
    Drag(c, QPointF(639, 3), QPointF(420, 505));
    ASSERT_TRUE(f->Transformed()) << "the drag did not transform";
    QTest::mouseClick(Strip()->okButton, Qt::LeftButton);
    settle();
    ASSERT_EQ(f->TransformMode(), 0);
    const QByteArray transformed = Pixels(c);
    ASSERT_FALSE(transformed == source) << "the transform changed nothing";

    stroke(QPointF(60, 250), QPointF(580, 262));
    const QByteArray stroked = Pixels(c);
    ASSERT_FALSE(stroked == transformed) << "the stroke drew nothing";
    use(A::action_EditUndo);
    EXPECT_TRUE(Pixels(c) == transformed) << "undoing the stroke did not give back the transformed pixels";
    use(A::action_EditUndo);
    EXPECT_TRUE(Pixels(c) == source) << "undoing the transform did not give back the picture";
    use(A::action_EditRedo);
    EXPECT_TRUE(Pixels(c) == transformed) << "redoing the transform gave other pixels";
    use(A::action_EditRedo);
    EXPECT_TRUE(Pixels(c) == stroked) << "redoing the stroke gave other pixels";
}

// Transform's OK lets the window's events run from the commit's progress while the commit's workers write
// the layer's tiles and levels: the layer dock keeps to the picture it showed before the OK until the commit
// has ended, and then shows what the commit left.
TEST_F(TransformApply, TheLayerDockKeepsItsPictureWhileTheCommitRuns)
{
    WidgetCanvas* c = open(640, 512);
    WorkerScope workers(8);
    stroke(QPointF(20, 30), QPointF(620, 480));
    use(A::action_SelectTransform);
    CDovidViewFloating* f = c->Canvas()->View()->Floating();
    ASSERT_NE(f->TransformMode(), 0);
    Drag(c, QPointF(639, 3), QPointF(420, 505));
    ASSERT_TRUE(f->Transformed()) << "the drag did not transform";
    QWidget* list = Man()->Layer()->list;
    ASSERT_TRUE(list->isVisible());
    const QImage before = list->grab().toImage();

    WidgetProcessing* progress = window().Central()->progress;
    int during = 0, changed = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!progress->Processing()) return;
        ++during;
        // The strip goes before the commit and the docks may widen meanwhile: what was there stays.
        changed += list->grab().toImage().copy(QRect(QPoint(), before.size())) != before;
    });
    tick.start();
    QTest::mouseClick(Strip()->okButton, Qt::LeftButton);
    tick.stop();
    ASSERT_EQ(f->TransformMode(), 0);
    ASSERT_GT(during, 0) << "the commit let no events run";
    EXPECT_EQ(changed, 0) << "the dock read the layer while the commit wrote it, " << changed << " of "
                          << during << " times";
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->grab().toImage() != before; }, 60000))
        << "the dock does not show what the commit left";
}

// A drag outside the box turns it: after every move of the drag, and after the release, the strip reads the
// angle the box has, not the 0 it began with.
TEST_F(TransformApply, TheStripReadsTheAngleDuringAndAfterTheDrag)
{
    WidgetCanvas* c = Patterned();
    use(A::action_SelectTransform);
    CDovidViewFloating* f = c->Canvas()->View()->Floating();
    ASSERT_NE(f->TransformMode(), 0);
    ASSERT_TRUE(f->TypeRotZoom());
    const QString unit = QStringLiteral(" ") + Trans_StrRotate(2);
    const auto shown = [&] { return Strip()->angleLabel->text(); };
    const auto angle = [&] { return NTransformAngleText(Deg(f->TransformRot())) + unit; };
    ASSERT_EQ(shown(), QStringLiteral("0") + unit);

    // Outside the box, right of its middle, round to below it: a quarter turn.
    const QPointF from = vesk::test::ImageToWidget(c, QPointF(84, 24));
    const QPointF to = vesk::test::ImageToWidget(c, QPointF(32, 76));
    ASSERT_TRUE(c->rect().contains(from.toPoint()) && c->rect().contains(to.toPoint()));
    const auto send = [c](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, c->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    };
    send(QEvent::MouseMove, from, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    int turned = 0;
    constexpr int kMoves = 8;
    for (int i = 1; i <= kMoves; ++i) {
        SCOPED_TRACE(i);
        send(QEvent::MouseMove, from + (to - from) * (double(i) / kMoves), Qt::LeftButton);
        turned += f->TransformRot() != 0;
        EXPECT_EQ(shown(), angle()) << "during the drag";
    }
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    settle();
    ASSERT_GT(turned, 0) << "the drag did not turn the box";
    EXPECT_NE(shown(), QStringLiteral("0") + unit);
    EXPECT_EQ(shown(), angle()) << "after the drag";
}

// File > Close on a document whose transform runs takes the strip with it.
TEST_F(TransformApply, ClosingTheDocumentHidesItsStrip)
{
    WidgetCanvas* c = Patterned();
    Begin(c);
    ASSERT_FALSE(Strip()->isHidden());
    answers().pressButton(QMessageBox::No);
    use(A::action_FileClose);
    EXPECT_EQ(canvas(), nullptr) << "the document stayed open";
    EXPECT_TRUE(Strip()->isHidden()) << "the strip outlived its document";
}

} // namespace
