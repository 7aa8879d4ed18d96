#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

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

// Ten saved parallel rulers, each with its own direction, the first saved last.
void Saved(CActionCheck& h)
{
    h.open();
    std::vector<CSnapData>& snaps = h.engine()->snaps;
    snaps.clear();
    for (int i = 0; i < 10; ++i) {
        CSnapData s;
        s.kind = 0;
        s.angle = 0.1 * (i + 1);
        s.name = L"ruler " + std::to_wstring(i);
        snaps.push_back(s);
    }
}

// Saved ruler i shows under its name; choosing it makes it the current ruler and moves it to the front,
// where the refreshed menu lists it first.
TActionRow Stored(A action, int i)
{
    return {action,
            [action, i](CActionCheck& h) {
                Saved(h);
                h.refreshMenusOf(action);
                EXPECT_TRUE(h.ui()->action(action)->text().endsWith(QStringLiteral("ruler %1").arg(i)));
            },
            kEffectNone,
            [i](CActionCheck& h) {
                EXPECT_TRUE(h.ui()->action_Snap0->text().endsWith(QStringLiteral("ruler %1").arg(i)));
                EXPECT_EQ(Ruler()->Brush(), CDovidAlign::BrushParaValue);
                EXPECT_DOUBLE_EQ(Ruler()->angle, 0.1 * (i + 1));
                ASSERT_EQ(h.engine()->snaps.size(), 10u);
                EXPECT_EQ(h.engine()->snaps[0].name, L"ruler " + std::to_wstring(i));
            }};
}

// A curve ruler of three points across the canvas.
void Curve(CActionCheck& h)
{
    h.open();
    h.use(A::action_SnapCurve);
    Ruler()->curve = {{10, 10}, {60, 80}, {120, 20}};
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
         // The second saved ruler chosen and removed, then OK: the document keeps the other nine.
         {A::action_SnapEdit,
          [](CActionCheck& h) {
              Saved(h);
              AnswerWith<DialogSnapEdit>(h, [](DialogSnapEdit* d) {
                  ASSERT_EQ(d->snapCombo->count(), 10);
                  d->snapCombo->setCurrentIndex(1);
                  QTest::mouseClick(d->removeButton, Qt::LeftButton);
                  PressOk(d);
              });
          },
          kEffectDialog,
          [](CActionCheck& h) {
              const std::vector<CSnapData>& snaps = h.engine()->snaps;
              ASSERT_EQ(snaps.size(), 9u);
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
