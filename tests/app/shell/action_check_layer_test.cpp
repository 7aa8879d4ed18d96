#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_comic_panel.h"
#include "app/dialogs/dialog_filter_align.h"
#include "app/dialogs/dialog_layer_move.h"
#include "app/dialogs/dialog_layer_prop.h"
#include "app/dialogs/dialog_layer_rotate.h"
#include "app/glue/vormel_canvas.h"
#include "engine/command/layer_move.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

constexpr unsigned kStructure = kEffectLayers | kEffectUndo;
constexpr unsigned kPaint = kEffectPixels | kEffectUndo;

const TActionSetup Density = DocumentAfter({A::action_LayerAddDensity});

// A painted layer above a painted layer, both selected.
void TwoPainted(CActionCheck& h)
{
    h.open();
    h.stroke();
    h.use(A::action_LayerAddARGB);
    h.stroke(QPointF(10, 80), QPointF(110, 20));
    h.clickLayer(0, true);
    EXPECT_TRUE(h.engine()->LayerTable().Selected(0) && h.engine()->LayerTable().Selected(1))
        << "a Command click in the layer list adds the layer below to the selection";
}

// A painted layer, selected, so that the move and align commands have pixels to place.
void SelectedPaint(CActionCheck& h)
{
    h.open();
    h.use(A::action_LayerAddARGB);
    h.stroke();
    h.selectRect(10, 10, 90, 70);
    h.focusCanvas();
}

// Paint on the upper of two layers, the only one selected.
void PaintedTop(CActionCheck& h)
{
    h.open();
    h.use(A::action_LayerAddARGB);
    h.stroke();
    h.focusCanvas();
}

// A folder holding the painted layer, the folder active.
void Folder(CActionCheck& h)
{
    Stroked(h);
    h.use(A::action_LayerCombineInFolder);
    CDovidEngine* e = h.engine();
    ASSERT_EQ(e->LayerCount(), 2);
    const int folder = e->LayerAt(0)->IsFolder() ? 0 : 1;
    ASSERT_TRUE(e->LayerAt(folder)->IsFolder());
    EXPECT_EQ(e->LayerAt(1 - folder)->ParentID(), e->LayerAt(folder)->ID());
    if (e->ActiveIndex() != folder) h.clickLayer(folder);
    ASSERT_EQ(e->ActiveLayer(), e->LayerAt(folder));
}

// A panel-border material on the active layer.
void Koma(CActionCheck& h)
{
    h.open();
    h.answers().accept();
    h.use(A::action_LayerAddKoma);
}

int Count(CActionCheck& h)
{
    return h.engine()->LayerCount();
}

// The panel borders of the active layer's material.
std::vector<const CDovidLayerOverlayData*> Frames(CActionCheck& h)
{
    std::vector<const CDovidLayerOverlayData*> out;
    const CDovidLayerOverlay& overlay = h.engine()->ActiveLayer()->Overlay();
    for (int i = 0; i < overlay.Count(); ++i)
        if (const CDovidLayerOverlayData* d = overlay.Item(i))
            if (d->Kind == CDovidLayerOverlayData::kFrameRect ||
                d->Kind == CDovidLayerOverlayData::kFramePoly)
                out.push_back(d);
    return out;
}

// A panel border added with the dialog's own width, then the row's dialog answered by fn.
template <class T> TActionSetup KomaWith(std::function<void(T*)> fn)
{
    return [fn](CActionCheck& h) {
        Koma(h);
        ASSERT_EQ(Frames(h).size(), 1u) << "Add Panel made no border";
        AnswerWith<T>(h, [fn](T* d) {
            fn(d);
            PressOk(d);
        });
    };
}

// The painted bounds of the active layer in canvas pixels.
NRECT Painted(CActionCheck& h)
{
    const CDovidLayer* l = h.engine()->ActiveLayer();
    NRECT r = l->Img32().ColoredRectDetail();
    r.x += l->OfsX();
    r.y += l->OfsY();
    return r;
}

// The painted bounds when the set-up ended; rows run one at a time.
NRECT gPainted;

// The painted bounds of layer i in canvas pixels.
NRECT PaintedOf(CActionCheck& h, int i)
{
    const CDovidLayer* l = h.engine()->LayerAt(i);
    NRECT r = l->Img32().ColoredRectDetail();
    r.x += l->OfsX();
    r.y += l->OfsY();
    return r;
}

// Both painted layers, right edges aligned to the right edge of the pair: the dialog's position changed
// from its left edge to its right one.
void AlignedRight(CActionCheck& h)
{
    TwoPainted(h);
    const NRECT a = PaintedOf(h, 0), b = PaintedOf(h, 1);
    gPainted = {0, 0, std::max(a.x + a.width, b.x + b.width), 0};
    ASSERT_NE(a.x + a.width, b.x + b.width) << "the two strokes end alike: no alignment would show";
    AnswerWith<DialogFilterAlign>(h, [](DialogFilterAlign* d) {
        d->posCombo->setFocus();
        QTest::keyClick(d->posCombo, Qt::Key_Home);
        QTest::keyClick(d->posCombo, Qt::Key_Down);
        QTest::keyClick(d->posCombo, Qt::Key_Down);
        ASSERT_EQ(d->posCombo->currentIndex(), int(CLayerAlignMisc::PosRight));
        PressOk(d);
    });
}

// The painted layer, with a move of (7, 5) or a quarter turn typed into the dialog the row brings up.
void MovedBy7And5(CActionCheck& h)
{
    SelectedPaint(h);
    gPainted = Painted(h);
    AnswerWith<DialogLayerMove>(h, [](DialogLayerMove* d) {
        Type(d->editX, QStringLiteral("7"));
        Type(d->editY, QStringLiteral("5"));
        PressOk(d);
    });
}

void TurnedBy90(CActionCheck& h)
{
    Stroked(h);
    gPainted = Painted(h);
    AnswerWith<DialogLayerRotate>(h, [](DialogLayerRotate* d) {
        Type(d->angleEdit, QStringLiteral("90"));
        PressOk(d);
    });
}

// A property switch of the active layer: ticked after the trigger, unticked after the next.
TActionVerify Switch(A action)
{
    return [action](CActionCheck& h) {
        h.refreshMenusOf(action);
        const bool ticked = h.ui()->action(action)->isChecked();
        h.use(action);
        h.refreshMenusOf(action);
        EXPECT_NE(h.ui()->action(action)->isChecked(), ticked);
    };
}

// Paint off the centre in the upper corner, so that every one of the nine places moves it.
TActionRow Align(A action)
{
    return {action,
            [](CActionCheck& h) {
                h.open();
                h.use(A::action_LayerAddARGB);
                h.stroke(QPointF(30, 40), QPointF(60, 60));
                h.selectRect(4, 4, 110, 80);
                h.focusCanvas();
            },
            kPaint};
}

const TActionRow kRows[] = {
    {A::action_LayerAddARGB, Document, kStructure, [](CActionCheck& h) { EXPECT_EQ(Count(h), 2); }},
    {A::action_LayerAddDensity, Document, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->Is8Bpp()); }},
    {A::action_LayerAdd1, Document, kStructure, [](CActionCheck& h) { EXPECT_EQ(Count(h), 2); }},
    {A::action_LayerAddFolder, Document, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->IsFolder()); }},
    {A::action_LayerAddMask, Document, kStructure},
    {A::action_LayerAddStencil, Document, kStructure},
    {A::action_LayerDuplicate, Stroked, kStructure, [](CActionCheck& h) { EXPECT_EQ(Count(h), 2); }},
    {A::action_LayerMerge, TwoPainted, kStructure | kEffectPixels,
     [](CActionCheck& h) { EXPECT_EQ(Count(h), 1); }},
    {A::action_LayerMergeFolder, Folder, kStructure},
    {A::action_LayerCombineInFolder, TwoPainted, kStructure},
    {A::action_LayerRemove, TwoLayers, kStructure, [](CActionCheck& h) { EXPECT_EQ(Count(h), 1); }},
    {A::action_LayerMergeAll,
     [](CActionCheck& h) {
         TwoPainted(h);
         h.answers().accept();
     },
     kStructure | kEffectDialog, [](CActionCheck& h) { EXPECT_EQ(Count(h), 1); }, "Merge All Layers"},
    // A panel border seven pixels wide, typed over the width the dialog offers.
    {A::action_LayerAddKoma,
     [](CActionCheck& h) {
         h.open();
         AnswerWith<DialogMaterialKoma>(h, [](DialogMaterialKoma* d) {
             Type(d->widthSpin, QStringLiteral("7"));
             PressOk(d);
         });
     },
     kEffectDialog | kEffectUndo | kEffectCanvasView,
     [](CActionCheck& h) {
         const auto frames = Frames(h);
         ASSERT_EQ(frames.size(), 1u);
         EXPECT_EQ(frames[0]->prop.fw, 7);
     },
     "Comic Panel Property"},
    {A::action_LayerRasterizeMaterial, Koma, kPaint},
    {A::action_LayerFill, Document, kPaint},
    {A::action_LayerClear, PaintedTop, kPaint},
    {A::action_LayerClearThrough, SelectedPaint, kPaint},
    {A::action_LayerAlign, AlignedRight, kEffectDialog | kPaint,
     [](CActionCheck& h) {
         for (int i = 0; i < 2; ++i) {
             const NRECT r = PaintedOf(h, i);
             EXPECT_EQ(r.x + r.width, gPainted.width) << "layer " << i << " does not end at the pair's right";
         }
     },
     "DialogFilterAlign"},
    {A::action_LayerVisible, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerVisible)},
    {A::action_LayerProtectAlpha, TwoLayers, kEffectLayers | kEffectTick,
     Switch(A::action_LayerProtectAlpha)},
    {A::action_LayerClipping, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerClipping)},
    {A::action_LayerLock, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerLock)},
    {A::action_LayerDraft, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerDraft)},
    // A new name and layer colour typed into the dialog of a grey layer, which the colour tints.
    {A::action_LayerPropDialog,
     [](CActionCheck& h) {
         Density(h);
         AnswerWith<DialogLayerProp>(h, [](DialogLayerProp* d) {
             Type(d->nameEdit, QStringLiteral("Ink"));
             Type(d->editR, QStringLiteral("200"));
             Type(d->editG, QStringLiteral("30"));
             Type(d->editB, QStringLiteral("90"));
             PressOk(d);
         });
     },
     kEffectDialog | kEffectUndo | kEffectLayers,
     [](CActionCheck& h) {
         const CDovidLayer* l = h.engine()->ActiveLayer();
         EXPECT_EQ(QString::fromStdWString(l->Name()), QStringLiteral("Ink"));
         EXPECT_EQ(l->Color().Word() & 0xFFFFFFu, 0xC81E5Au);
     },
     "Layer Property"},
    {A::action_LayerConvertARGB, Density, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->Is32Bpp()); }},
    {A::action_LayerConvertDensity, Document, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->Is8Bpp()); }},
    {A::action_LayerConvert1, Document, kStructure},
    {A::action_LayerConvertMask, Density, kEffectLayers | kEffectTick},
    {A::action_LayerConvertStencil, Density, kEffectLayers | kEffectTick},
    // The selected border made ten pixels wide.
    {A::action_LayerMaterialProperty,
     KomaWith<DialogMaterialProp>([](DialogMaterialProp* d) { Type(d->widthSpin, QStringLiteral("10")); }),
     kEffectDialog | kEffectUndo,
     [](CActionCheck& h) {
         const auto frames = Frames(h);
         ASSERT_EQ(frames.size(), 1u);
         EXPECT_EQ(frames[0]->prop.fw, 10);
     },
     "Comic Panel Property"},
    // The panel divided into three rows of two instead of the dialog's two by two.
    {A::action_LayerMaterialDivide, KomaWith<DialogMaterialDivide>([](DialogMaterialDivide* d) {
         Type(d->rowsSpin, QStringLiteral("3"));
         Type(d->columnsSpin, QStringLiteral("2"));
     }),
     kEffectDialog | kEffectUndo | kEffectCanvasView,
     [](CActionCheck& h) { EXPECT_EQ(Frames(h).size(), 6u); }, "Divide Comic Panel"},
    {A::action_LayerVertically, Stroked, kPaint},
    {A::action_LayerHorizontally, Stroked, kPaint},
    {A::action_LayerRotateDeg, TurnedBy90, kEffectDialog | kPaint,
     [](CActionCheck& h) {
         // A quarter turn about the centre swaps the painted stroke's width and height.
         const NRECT now = Painted(h);
         EXPECT_NEAR(now.width, gPainted.height, 2);
         EXPECT_NEAR(now.height, gPainted.width, 2);
     },
     "Designate Rotate Degree"},
    {A::action_LayerMoveOfs, MovedBy7And5, kEffectDialog | kEffectUndo,
     [](CActionCheck& h) {
         const NRECT now = Painted(h);
         EXPECT_EQ(now.x, gPainted.x + 7);
         EXPECT_EQ(now.y, gPainted.y + 5);
         EXPECT_EQ(now.width, gPainted.width);
         EXPECT_EQ(now.height, gPainted.height);
     },
     "Specify the Amount of Movement"},
    Align(A::action_LayerAlign0),
    Align(A::action_LayerAlign1),
    Align(A::action_LayerAlign2),
    Align(A::action_LayerAlign3),
    Align(A::action_LayerAlign4),
    Align(A::action_LayerAlign5),
    Align(A::action_LayerAlign6),
    Align(A::action_LayerAlign7),
    Align(A::action_LayerAlign8),
};

constexpr const char* kHidden =
    "the pen, adjustment and vector layers, the layer merge masks and the per-layer channel depths are kept "
    "out of the menu: the Layer menu's refresh hides them every time";

const TInertRow kInert[] = {
    {A::action_LayerAddPen, TInert::Hidden, kHidden},
    {A::action_LayerAddAdjust, TInert::Hidden, kHidden},
    {A::action_LayerAddVector, TInert::Hidden, kHidden},
    {A::action_LayerAddLM, TInert::Hidden, kHidden},
    {A::action_LayerRemoveLM, TInert::Hidden, kHidden},
    {A::action_LayerApplyLM, TInert::Hidden, kHidden},
    {A::action_LayerEnableLM, TInert::Hidden, kHidden},
    {A::action_LayerConvertLC8, TInert::Hidden, kHidden},
    {A::action_LayerConvertLC16, TInert::Hidden, kHidden},
};

} // namespace

KV_ACTION_GROUP(menu_Layer, kRows, kInert)
