#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_layer_move.h"
#include "app/dialogs/dialog_layer_rotate.h"
#include "app/glue/vormel_canvas.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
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
    {A::action_LayerAddKoma, Accepting(Document), kEffectDialog | kEffectUndo | kEffectCanvasView, nullptr,
     "Comic Panel Property"},
    {A::action_LayerRasterizeMaterial, Koma, kPaint},
    {A::action_LayerFill, Document, kPaint},
    {A::action_LayerClear, PaintedTop, kPaint},
    {A::action_LayerClearThrough, SelectedPaint, kPaint},
    {A::action_LayerAlign, Accepting(TwoPainted), kEffectDialog | kPaint, nullptr, "DialogFilterAlign"},
    {A::action_LayerVisible, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerVisible)},
    {A::action_LayerProtectAlpha, TwoLayers, kEffectLayers | kEffectTick,
     Switch(A::action_LayerProtectAlpha)},
    {A::action_LayerClipping, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerClipping)},
    {A::action_LayerLock, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerLock)},
    {A::action_LayerDraft, TwoLayers, kEffectLayers | kEffectTick, Switch(A::action_LayerDraft)},
    {A::action_LayerPropDialog, Accepting(Document), kEffectDialog | kEffectUndo, nullptr, "Layer Property"},
    {A::action_LayerConvertARGB, Density, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->Is32Bpp()); }},
    {A::action_LayerConvertDensity, Document, kStructure,
     [](CActionCheck& h) { EXPECT_TRUE(h.engine()->ActiveLayer()->Is8Bpp()); }},
    {A::action_LayerConvert1, Document, kStructure},
    {A::action_LayerConvertMask, Density, kEffectLayers | kEffectTick},
    {A::action_LayerConvertStencil, Density, kEffectLayers | kEffectTick},
    {A::action_LayerMaterialProperty, Accepting(Koma), kEffectDialog | kEffectUndo, nullptr,
     "Comic Panel Property"},
    {A::action_LayerMaterialDivide, Accepting(Koma), kEffectDialog | kEffectUndo | kEffectCanvasView, nullptr,
     "Divide Comic Panel"},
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
