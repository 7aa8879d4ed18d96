#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

// How the selection shows: a bit of the process's selection display mode.
std::function<bool(CActionCheck&)> Shows(int bit)
{
    return [bit](CActionCheck&) { return (AM()->System()->selectMode & bit) != 0; };
}

constexpr unsigned kChanged = kEffectDialog | kEffectSelection | kEffectUndo;

const TActionRow kRows[] = {
    {A::action_SelectAll, Document, kEffectSelection | kEffectUndo},
    {A::action_SelectDeselect, Selection, kEffectSelection | kEffectUndo,
     [](CActionCheck& h) { EXPECT_FALSE(h.engine()->CurrentSelect()->HasContent()); }},
    {A::action_SelectInverse, Selection, kEffectSelection | kEffectUndo},
    {A::action_SelectExpand, Accepting(Selection), kChanged, nullptr, "Expand"},
    {A::action_SelectContract, Accepting(Selection), kChanged, nullptr, "Contract"},
    {A::action_SelectGauss, Accepting(Selection), kChanged, nullptr, "Gaussian Blur"},
    // The rectangle tool's selection is a rectangle already: the stroke's outline is one Rectize changes.
    {A::action_SelectRectize,
     [](CActionCheck& h) {
         Stroked(h);
         h.use(A::action_SelectFromOpacity);
     },
     kEffectSelection | kEffectUndo},
    {A::action_SelectFromOpacity, Stroked, kEffectSelection | kEffectUndo},
    {A::action_SelectFromBrightness, Stroked, kEffectSelection | kEffectUndo},
    {A::action_SelectFore, Stroked, kEffectSelection | kEffectUndo},
    Toggles(A::action_SelectHighlight, Selection, Shows(2)),
    Toggles(A::action_SelectAnts, Selection, Shows(1)),
    {A::action_SelectBorder, Accepting(PaintedSelection), kEffectDialog | kEffectPixels | kEffectUndo,
     nullptr, "Draw Selection Border"},
    // A transform shows its strip under the document area until it is applied or cancelled.
    {A::action_SelectTransform, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectFree, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectMesh, Stroked, kEffectWindow | kEffectCanvasView},
};

} // namespace

KV_ACTION_GROUP(menu_Select, kRows, std::span<const TInertRow>())
