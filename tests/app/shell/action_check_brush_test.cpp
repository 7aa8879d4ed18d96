#include <QDir>
#include <QMessageBox>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/panel_registry.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "tests/app/shell/action_check.h"

namespace {

using namespace vesk;
using namespace vesk::test;
using A = TFormAction;

WidgetBrushList* Brushes()
{
    return Man()->Brush()->List();
}

size_t Count()
{
    return Brushes()->ShownList()->size();
}

// The number of shown brushes when the row's setup ended.
size_t gCount = 0;

TActionVerify CountChanged(int by)
{
    return [by](CActionCheck&) { EXPECT_EQ(Count(), size_t(int(gCount) + by)); };
}

// A document with the pen tool and the brush at index i of the brush list current.
TActionSetup PenAt(int i)
{
    return [i](CActionCheck& h) {
        h.open();
        h.use(A::action_ToolBrush);
        Brushes()->SetBrush(i);
        gCount = Count();
    };
}

// The list's current brush moved by step and is the brush strokes paint with.
TActionVerify Moved(int from, int step)
{
    return [from, step](CActionCheck&) {
        EXPECT_EQ(Brushes()->ActiveIndex(Brushes()->Slot()), from + step);
        EXPECT_EQ(AM()->Control()->BrushInfo(), Brushes()->activeBrush());
    };
}

// The current brush at an opacity that a step either way can change.
TActionSetup HalfOpaque()
{
    return [](CActionCheck& h) {
        PenAt(0)(h);
        Brushes()->activeBrush()->alpha = 0.5;
    };
}

TActionVerify Opacity(double expected)
{
    return [expected](CActionCheck&) { EXPECT_NEAR(Brushes()->activeBrush()->alpha, expected, 1e-9); };
}

// The current brush at a size between two steps of the size palette.
TActionSetup SizedBetweenSteps()
{
    return [](CActionCheck& h) {
        PenAt(0)(h);
        const std::vector<double>& sizes = WidgetBrushSize::SizeList();
        ASSERT_GE(sizes.size(), 3u);
        Brushes()->activeBrush()->curSize = (sizes[1] + sizes[2]) / 2;
    };
}

TActionVerify SizeIs(size_t step)
{
    return [step](CActionCheck&) {
        EXPECT_DOUBLE_EQ(Brushes()->activeBrush()->curSize, WidgetBrushSize::SizeList()[step]);
    };
}

const TActionRow kRows[] = {
    {A::action_BrushStore, PenAt(0), kEffectDialog, nullptr, "DialogBrushStore"},
    {A::action_BrushPrev, PenAt(2), kEffectNone, Moved(2, -1)},
    {A::action_BrushNext, PenAt(0), kEffectNone, Moved(0, 1)},
    {A::action_BrushSizeEdit, PenAt(0), kEffectDialog, nullptr, "DialogBrushSize"},
    {A::action_BrushAdd, PenAt(0), kEffectNone, CountChanged(1)},
    {A::action_BrushAddMaterial, PenAt(0), kEffectDialog, nullptr, "Open"},
    {A::action_BrushAddScript, PenAt(0), kEffectDialog, nullptr, "Open"},
    {A::action_BrushAddGroup,
     [](CActionCheck& h) {
         PenAt(0)(h);
         h.answers().accept();
     },
     kEffectDialog,
     [](CActionCheck&) {
         EXPECT_FALSE(Brushes()->Groups(Brushes()->Slot()).empty()) << "no group was added";
     },
     "DialogBrushFolder"},
    {A::action_BrushDuplicate, PenAt(0), kEffectNone,
     [](CActionCheck& h) {
         CountChanged(1)(h);
         EXPECT_EQ(Brushes()->Items(0)[1].brush.name.rfind(Brushes()->Items(0)[0].brush.name, 0), 0u);
     }},
    {A::action_BrushRemove,
     [](CActionCheck& h) {
         PenAt(0)(h);
         h.answers().pressButton(QMessageBox::Ok);
     },
     kEffectDialog, CountChanged(-1), "Delete this brush?"},
    {A::action_BrushExport,
     [](CActionCheck& h) {
         PenAt(0)(h);
         h.answers().chooseFile(h.folder() + QStringLiteral("/pen.qvb"));
     },
     kEffectDialog | kEffectFile, nullptr, "Export Brush File"},
    {A::action_BrushImport, PenAt(0), kEffectDialog, nullptr, "Import Brush Files"},
    {A::action_BrushBS, nullptr, kEffectWindow | kEffectTick},
    {A::action_BrushEdit, PenAt(0), kEffectWindow | kEffectTick},
    {A::action_BrushPrevSize, SizedBetweenSteps(), kEffectNone, SizeIs(1)},
    {A::action_BrushNextSize, SizedBetweenSteps(), kEffectNone, SizeIs(2)},
    {A::action_BrushOpacityDown, HalfOpaque(), kEffectNone, Opacity(0.45)},
    {A::action_BrushOpacityUp, HalfOpaque(), kEffectNone, Opacity(0.55)},
};

const TInertRow kInert[] = {
    {A::action_BrushExportAll, TInert::Hidden,
     "the Brush menu's refresh keeps Export All disabled and hidden"},
    {A::action_BrushListSimple, TInert::Hidden,
     "the Brush menu's refresh keeps the simple list display hidden"},
    {A::action_BrushInitBase, TInert::Disabled,
     "offered only for a script brush whose base point was set, and none is current here"},
};

} // namespace

KV_ACTION_GROUP(menu_Brush, kRows, kInert)
