#include <QCheckBox>
#include <QTest>
#include <QToolBar>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/settings/dialog_tool_settings.h"
#include "app/settings/user_data_names.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

WidgetBrushList* Brushes()
{
    return Man()->Brush()->List();
}

// The visible buttons of the window's tool bars.
int ToolButtons(CActionCheck& h)
{
    int n = 0;
    for (QToolBar* bar : h.window().findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            n += a->isVisible() && !a->isSeparator();
    return n;
}

// The tool-bar buttons when the set-up ended; rows run one at a time.
int gToolButtons = 0;

// The tool index the item chose, and for the brush-like tools the brush set the dock shows.
TActionVerify Chose(int tool, int viewType = -1)
{
    return [tool, viewType](CActionCheck& h) {
        EXPECT_EQ(h.window().currentToolIndex(), tool);
        if (viewType >= 0) {
            EXPECT_EQ(Brushes()->GetViewType(), viewType);
        }
    };
}

// A document whose current tool is the eraser, so that choosing the pen ticks its item.
const TActionSetup ErasingDocument = DocumentAfter({A::action_ToolEraser});
const TActionSetup PenDocument = DocumentAfter({A::action_ToolBrush});

const TActionRow kRows[] = {
    {A::action_ToolBrush, ErasingDocument, kEffectTick,
     [](CActionCheck& h) {
         Chose(0, 0)(h);
         EXPECT_EQ(AM()->Control()->BrushInfo(), Brushes()->activeBrush());
         h.stroke();
     }},
    // The eraser tool erases what the pen painted, along the pen's own line.
    {A::action_ToolEraser,
     [](CActionCheck& h) {
         PenDocument(h);
         h.stroke();
     },
     kEffectTick,
     [](CActionCheck& h) {
         Chose(1, 1)(h);
         CDovidLayer* l = h.engine()->ActiveLayer();
         const QPointF mid(l->Width() * 0.5, l->Height() * 0.5);
         ASSERT_GT(l->Img32().PixelGet(int(mid.x()), int(mid.y())).a, 0);
         h.drag();
         EXPECT_EQ(l->Img32().PixelGet(int(mid.x()), int(mid.y())).a, 0) << "the eraser tool left the paint";
     }},
    {A::action_ToolDotBrush, PenDocument, kEffectTick,
     [](CActionCheck& h) {
         Chose(2, 0)(h);
         EXPECT_EQ(AM()->Control()->BrushInfo(), AM()->Control()->DotBrush());
     }},
    {A::action_ToolMove, PenDocument, kEffectTick, Chose(4)},
    {A::action_ToolFill, PenDocument, kEffectTick, Chose(7)},
    {A::action_ToolFillLasso, PenDocument, kEffectTick, Chose(8)},
    {A::action_ToolBucket, PenDocument, kEffectTick, Chose(5)},
    {A::action_ToolGradient, PenDocument, kEffectTick, Chose(6)},
    {A::action_ToolSelect, PenDocument, kEffectTick, Chose(9)},
    {A::action_ToolLasso, PenDocument, kEffectTick, Chose(10)},
    {A::action_ToolWand, PenDocument, kEffectTick, Chose(11)},
    {A::action_ToolSelectPen, PenDocument, kEffectTick, Chose(12, 0)},
    {A::action_ToolSelectErase, PenDocument, kEffectTick, Chose(13, 0)},
    {A::action_ToolText, PenDocument, kEffectTick, Chose(14)},
    {A::action_ToolOp, PenDocument, kEffectTick, Chose(15)},
    {A::action_toolDivide, PenDocument, kEffectTick, Chose(16)},
    {A::action_ToolSpoit, PenDocument, kEffectTick, Chose(17)},
    {A::action_ToolHand, PenDocument, kEffectTick, Chose(18)},
    {A::action_ToolSettings,
     [](CActionCheck& h) {
         gToolButtons = ToolButtons(h);
         AnswerWith<DialogToolSettings>(h, [](DialogToolSettings* d) {
             ASSERT_TRUE(d->checks[0]->isChecked());
             ClickBox(d->checks[0]);
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck& h) {
         // The first tool of the bar's order is gone from the tool bar, and only it.
         EXPECT_EQ(ToolButtons(h), gToolButtons - 1);
         MainToolVisible* flags = h.window().toolVisibility();
         EXPECT_FALSE(flags->Flag(MainToolVisible::BarOrder()[0]));
         flags->Flag(MainToolVisible::BarOrder()[0]) = true;
         h.window().SetToolBarAction();
     },
     "DialogToolSettings"},
};

const TInertRow kInert[] = {
    {A::action_ToolLiquify, TInert::Hidden, "the Tool menu's refresh keeps the liquify item hidden"},
};

} // namespace

KV_ACTION_GROUP(menu_Tool, kRows, kInert)
