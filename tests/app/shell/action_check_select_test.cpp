#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// The second trigger of a display switch puts its tick back.
TActionVerify TicksBack(A action)
{
    return [action](CActionCheck& h) {
        const bool ticked = h.ui()->action(action)->isChecked();
        h.use(action);
        h.refreshMenusOf(action);
        EXPECT_NE(h.ui()->action(action)->isChecked(), ticked);
    };
}

const TActionRow kRows[] = {
    {A::action_SelectAll, Document, kEffectSelection | kEffectUndo},
    {A::action_SelectDeselect, Selection, kEffectSelection | kEffectUndo,
     [](CActionCheck& h) { EXPECT_FALSE(h.engine()->CurrentSelect()->HasContent()); }},
    {A::action_SelectInverse, Selection, kEffectSelection | kEffectUndo},
    {A::action_SelectExpand, Selection, kEffectDialog},
    {A::action_SelectContract, Selection, kEffectDialog},
    {A::action_SelectGauss, Selection, kEffectDialog},
    {A::action_SelectRectize, Selection, kEffectSelection | kEffectUndo},
    {A::action_SelectFromOpacity, Stroked, kEffectSelection | kEffectUndo},
    {A::action_SelectFromBrightness, Stroked, kEffectSelection | kEffectUndo},
    {A::action_SelectFore, Stroked, kEffectSelection | kEffectUndo},
    {A::action_SelectHighlight, Selection, kEffectTick, TicksBack(A::action_SelectHighlight)},
    {A::action_SelectAnts, Selection, kEffectTick, TicksBack(A::action_SelectAnts)},
    {A::action_SelectBorder, PaintedSelection, kEffectDialog},
    // A transform shows its strip under the document area until it is applied or cancelled.
    {A::action_SelectTransform, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectFree, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectMesh, Stroked, kEffectWindow | kEffectCanvasView},
};

} // namespace

KV_ACTION_GROUP(menu_Select, kRows, std::span<const TInertRow>())
