#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/menu_texts.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

CDovidAlign* Ruler()
{
    return AM()->Align();
}

// Choosing a ruler kind ticks its item and puts that kind on the ruler.
TActionRow Kind(A action, CDovidAlign::TBrush kind)
{
    // From another kind, so that the tick moves.
    return {action, DocumentAfter({A::action_SnapGuide}), kEffectTick,
            [kind](CActionCheck&) { EXPECT_EQ(Ruler()->Brush(), kind); }};
}

// The angle each saved ruler had when it was saved, by its number; rows run one at a time.
std::vector<double> gAngles;

// The pointer moved over the canvas with no button down, to the widget point that shows image point p.
void Hover(CActionCheck& h, QPointF p)
{
    WidgetCanvas* c = h.canvas();
    double x = 0, y = 0;
    c->Canvas()->ImageToClient(p.x(), p.y(), x, y);
    const QPointF at = QPointF(x, y) / c->devicePixelRatioF();
    QMouseEvent event(QEvent::MouseMove, at, c->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c, &event);
    h.settle();
}

// `count` saved parallel rulers, each with its own direction, named "ruler 0" … in the menu's order: each
// placed with the ruler's settings (the pointer turns it about the view's centre, and Snap > Parallel
// ends the placing) and saved under its name from the Snap menu, the last first. Then another kind of
// ruler is chosen, so that choosing a saved one changes the ruler.
void Saved(CActionCheck& h, int count)
{
    h.open();
    ASSERT_TRUE(h.engine()->snaps.empty());
    gAngles.assign(size_t(count), 0.0);
    // The parallel item chooses the kind and starts or ends its placing.
    h.use(A::action_SnapParallel);
    if (Ruler()->setting) h.use(A::action_SnapParallel);
    for (int i = count - 1; i >= 0; --i) {
        h.use(A::action_SnapSettings);
        ASSERT_TRUE(Ruler()->setting) << "the ruler's settings did not start";
        const double turn = 0.1 * (i + 1);
        const QPointF to =
            QPointF(Ruler()->center.x, Ruler()->center.y) + 40.0 * QPointF(cos(turn), sin(turn));
        Hover(h, to);
        h.use(A::action_SnapParallel);
        ASSERT_FALSE(Ruler()->setting) << "the parallel item did not end the placing";
        gAngles[size_t(i)] = Ruler()->angle;
        AnswerWith<DialogSnap>(h, [i](DialogSnap* d) {
            Type(d->nameEdit, QStringLiteral("ruler %1").arg(i));
            PressOk(d);
        });
        h.use(A::action_SnapSave);
        ASSERT_EQ(h.engine()->snaps.size(), size_t(count - i));
    }
    for (int i = 1; i < count; ++i)
        ASSERT_NE(gAngles[size_t(i)], gAngles[size_t(i - 1)]) << "two saved rulers point the same way";
    h.use(A::action_SnapCrisscross);
}

// Saved ruler i shows under its name; choosing it makes it the current ruler and moves it to the front,
// where the refreshed menu lists it first.
TActionRow Stored(A action, int i)
{
    return {action,
            [action, i](CActionCheck& h) {
                Saved(h, i + 1);
                h.refreshMenusOf(action);
                EXPECT_TRUE(h.ui()->action(action)->text().endsWith(QStringLiteral("ruler %1").arg(i)));
            },
            kEffectNone,
            [i](CActionCheck& h) {
                EXPECT_TRUE(h.ui()->action_Snap0->text().endsWith(QStringLiteral("ruler %1").arg(i)));
                EXPECT_EQ(Ruler()->Brush(), CDovidAlign::BrushParaValue);
                EXPECT_DOUBLE_EQ(Ruler()->angle, gAngles[size_t(i)]);
                ASSERT_EQ(h.engine()->snaps.size(), size_t(i + 1));
                EXPECT_EQ(h.engine()->snaps[0].name, L"ruler " + std::to_wstring(i));
            }};
}

// A curve ruler of three points across the canvas, placed as the user does: Snap > Settings starts the
// placing, each click adds a point, and a double click on the last one ends it.
void Curve(CActionCheck& h)
{
    h.open();
    // The clicks place points with a tool that follows rulers: an earlier row may have chosen another.
    if (h.window().currentToolIndex() != 0) h.use(A::action_ToolBrush);
    // The curve item starts a placing only while no curve was kept; Escape ends that one, so that the
    // settings item starts the placing every time.
    h.use(A::action_SnapCurve);
    if (Ruler()->setting) {
        h.focusCanvas();
        QTest::keyClick(h.canvas(), Qt::Key_Escape);
        h.settle();
        ASSERT_FALSE(Ruler()->setting) << "Escape did not end the placing";
    }
    h.use(A::action_SnapSettings);
    ASSERT_TRUE(Ruler()->setting) << "the curve's placing did not start";
    const QPointF points[] = {{10, 10}, {60, 80}, {120, 20}};
    // The press takes the point the pointer last moved to.
    for (const QPointF& p : points) {
        Hover(h, p);
        h.drag(p, p);
    }
    WidgetCanvas* c = h.canvas();
    double x = 0, y = 0;
    c->Canvas()->ImageToClient(points[2].x(), points[2].y(), x, y);
    const QPointF at = QPointF(x, y) / c->devicePixelRatioF();
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, c->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(c, &twice);
    QMouseEvent up(QEvent::MouseButtonRelease, at, c->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(c, &up);
    h.settle();
    ASSERT_FALSE(Ruler()->setting) << "the double click did not end the placing";
    ASSERT_EQ(Ruler()->curve.size(), 3u);
}

const std::vector<TActionRow> kRows = Rows(
    {{
         Kind(A::action_SnapParallel, CDovidAlign::BrushParaValue),
         Kind(A::action_SnapCrisscross, CDovidAlign::BrushXYValue),
         Kind(A::action_SnapFour, CDovidAlign::BrushFourValue),
         Kind(A::action_SnapRadial, CDovidAlign::BrushRadialValue),
         Kind(A::action_SnapCircle, CDovidAlign::BrushCircleValue),
         Kind(A::action_SnapCurve, CDovidAlign::BrushCurveValue),
         Kind(A::action_Snap3D, CDovidAlign::Brush3DValue),
         Kind(A::action_SnapGrid, CDovidAlign::BrushGridValue),
         {A::action_SnapGuide, DocumentAfter({A::action_SnapGrid}), kEffectTick,
          [](CActionCheck&) { EXPECT_EQ(Ruler()->Brush(), CDovidAlign::BrushGuideValue); }},
         {A::action_SnapSettings,
          [](CActionCheck& h) {
              h.open();
              // No ruler is being placed from an earlier row.
              Ruler()->setting = false;
              h.use(A::action_SnapRadial);
          },
          kEffectNone, [](CActionCheck&) { EXPECT_TRUE(Ruler()->setting); }},
         {A::action_SnapAdd3D, Document, kEffectLayers | kEffectUndo,
          [](CActionCheck& h) {
              EXPECT_EQ(h.engine()->LayerCount(), 2);
              EXPECT_EQ(QString::fromStdWString(h.engine()->ActiveLayer()->Name()), Trans_StrMenuSnap(12));
          }},
         {A::action_SnapDraw, Curve, kEffectPixels | kEffectUndo},
         {A::action_SnapDrawFade, Curve, kEffectPixels | kEffectUndo},
         {A::action_SnapSave,
          [](CActionCheck& h) {
              h.open();
              h.use(A::action_SnapParallel);
              // The item toggles the placing: the save waits until it ends.
              if (Ruler()->setting) h.use(A::action_SnapParallel);
              h.answers().accept();
          },
          kEffectDialog,
          [](CActionCheck& h) {
              ASSERT_EQ(h.engine()->snaps.size(), 1u);
              // The saved ruler is offered in the menu at once.
              h.refreshMenusOf(A::action_Snap0);
              EXPECT_TRUE(h.ui()->action_Snap0->isVisible());
              EXPECT_FALSE(h.ui()->action_Snap1->isVisible());
          },
          "Specify Name"},
     },
     Numbered(A::action_Snap0, 10, Stored),
     {
         // The second saved ruler chosen and removed, then OK: the document keeps the other two.
         {A::action_SnapEdit,
          [](CActionCheck& h) {
              Saved(h, 3);
              AnswerWith<DialogSnapEdit>(h, [](DialogSnapEdit* d) {
                  ASSERT_EQ(d->snapCombo->count(), 3);
                  d->snapCombo->setCurrentIndex(1);
                  QTest::mouseClick(d->removeButton, Qt::LeftButton);
                  PressOk(d);
              });
          },
          kEffectDialog,
          [](CActionCheck& h) {
              const std::vector<CSnapData>& snaps = h.engine()->snaps;
              ASSERT_EQ(snaps.size(), 2u);
              for (const CSnapData& s : snaps)
                  EXPECT_NE(s.name, L"ruler 1");
              EXPECT_EQ(snaps.front().name, L"ruler 0");
          },
          "Deleting a Saved Snap"},
         // Last, so that the group leaves no ruler on for the tests after it.
         {A::action_SnapOff, DocumentAfter({A::action_SnapParallel}), kEffectTick,
          [](CActionCheck&) { EXPECT_TRUE(Ruler()->BrushNone()); }},
     }});

} // namespace

KV_ACTION_GROUP(menu_Snap, kRows, std::span<const TInertRow>())
