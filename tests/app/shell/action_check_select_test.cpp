#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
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

// The bounds of what is selected.
NRECT Selected(CActionCheck& h)
{
    return h.engine()->CurrentSelect()->img.ColoredRectDetail();
}

TBpp8 MaskAt(CActionCheck& h, int x, int y)
{
    return h.engine()->CurrentSelect()->img.PixelGet(x, y);
}

// The rectangle selection of Selection (20, 16, 40 x 30), with the row's dialog answered by fn and OK.
template <class T> TActionSetup SelectionWith(std::function<void(T*)> fn)
{
    return [fn](CActionCheck& h) {
        Selection(h);
        const NRECT r = Selected(h);
        ASSERT_TRUE(r.x == 20 && r.y == 16 && r.width == 40 && r.height == 30)
            << "the drag selected " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        AnswerWith<T>(h, [fn](T* d) {
            fn(d);
            PressOk(d);
        });
    };
}

// Square corners, so that the grown or shrunk selection stays a rectangle.
void Square(QCheckBox* round)
{
    if (round->isChecked()) ClickBox(round);
}

TActionVerify SelectedIs(NRECT expected)
{
    return [expected](CActionCheck& h) {
        const NRECT r = Selected(h);
        EXPECT_TRUE(r.x == expected.x && r.y == expected.y && r.width == expected.width &&
                    r.height == expected.height)
            << "selected " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    };
}

const TActionRow kRows[] = {
    {A::action_SelectAll, Document, kEffectSelection | kEffectUndo},
    {A::action_SelectDeselect, Selection, kEffectSelection | kEffectUndo,
     [](CActionCheck& h) { EXPECT_FALSE(h.engine()->CurrentSelect()->HasContent()); }},
    {A::action_SelectInverse, Selection, kEffectSelection | kEffectUndo},
    // Six pixels more or less on every side, typed over the dialog's one.
    {A::action_SelectExpand, SelectionWith<DialogSelectExpand>([](DialogSelectExpand* d) {
         Type(d->spin, QStringLiteral("6"));
         Square(d->checkRound);
     }),
     kChanged, SelectedIs({14, 10, 52, 42}), "Expand"},
    {A::action_SelectContract, SelectionWith<DialogSelectExpand>([](DialogSelectExpand* d) {
         Type(d->spin, QStringLiteral("6"));
         Square(d->checkRound);
     }),
     kChanged, SelectedIs({26, 22, 28, 18}), "Contract"},
    // An edge blurred by three instead of the dialog's ten: the fade ends some eight pixels from the edge
    // on either side, where ten would still reach.
    {A::action_SelectGauss,
     SelectionWith<DialogSelectGauss>([](DialogSelectGauss* d) { Type(d->spin, QStringLiteral("3")); }),
     kChanged,
     [](CActionCheck& h) {
         EXPECT_GT(MaskAt(h, 19, 30), 0) << "the edge is not blurred outwards";
         EXPECT_LT(MaskAt(h, 20, 30), 255) << "the edge is not blurred inwards";
         EXPECT_EQ(MaskAt(h, 11, 30), 0) << "the blur reaches farther than a blur of three";
         EXPECT_EQ(MaskAt(h, 29, 30), 255) << "the blur reaches farther in than a blur of three";
     },
     "Gaussian Blur"},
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
    // A band five pixels wide inside the selection (10, 10, 90 x 70), square, instead of the dialog's two
    // on the boundary with round corners.
    {A::action_SelectBorder,
     [](CActionCheck& h) {
         PaintedSelection(h);
         AnswerWith<DialogBorder>(h, [](DialogBorder* d) {
             d->comboType->setFocus();
             QTest::keyClick(d->comboType, Qt::Key_Home);
             Type(d->spinPixel, QStringLiteral("5"));
             if (d->checkRound->isChecked()) ClickBox(d->checkRound);
             PressOk(d);
         });
     },
     kEffectDialog | kEffectPixels | kEffectUndo,
     [](CActionCheck& h) {
         const CDovidLayer* l = h.engine()->ActiveLayer();
         const auto alpha = [l](int x, int y) { return int(l->Img32().PixelGet(x, y).a); };
         for (int x : {10, 14, 95, 99})
             EXPECT_EQ(alpha(x, 30), 255) << "no band at x " << x;
         for (int y : {10, 14, 75, 79})
             EXPECT_EQ(alpha(60, y), 255) << "no band at y " << y;
         for (int x : {9, 15, 94, 100})
             EXPECT_EQ(alpha(x, 30), 0) << "paint at x " << x;
         EXPECT_EQ(alpha(10, 10), 255) << "the corner is rounded";
     },
     "Draw Selection Border"},
    // A transform shows its strip under the document area until it is applied or cancelled.
    {A::action_SelectTransform, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectFree, Stroked, kEffectWindow | kEffectCanvasView},
    {A::action_SelectMesh, Stroked, kEffectWindow | kEffectCanvasView},
};

} // namespace

KV_ACTION_GROUP(menu_Select, kRows, std::span<const TInertRow>())
