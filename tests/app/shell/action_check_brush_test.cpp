#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>

#include "app/brush/brush_list_dialogs.h"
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

// A file chosen in the row's dialog became one more brush: no message box came up after the dialog to
// refuse it.
TActionVerify TookTheFile(const char* what)
{
    return [what](CActionCheck& h) {
        CountChanged(1)(h);
        EXPECT_EQ(h.answers().seen().size(), size_t(h.before().modals) + 1) << what << " was refused";
    };
}

// A document with the pen tool and the brush at index i of the brush list current, chosen as the user
// steps through the list from its menu.
TActionSetup PenAt(int i)
{
    return [i](CActionCheck& h) {
        h.open();
        h.use(A::action_ToolBrush);
        for (int k = int(Count()); k > 0 && Brushes()->ActiveIndex(Brushes()->Slot()) > 0; --k)
            h.use(A::action_BrushPrev);
        for (int k = 0; k < i; ++k)
            h.use(A::action_BrushNext);
        ASSERT_EQ(Brushes()->ActiveIndex(Brushes()->Slot()), i);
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

// The size palette's steps when the set-up ended.
std::vector<double> gSizes;

const TActionRow kRows[] = {
    {A::action_BrushStore, PenAt(0), kEffectDialog, nullptr, "DialogBrushStore",
     "what the store adds comes from the product server's pages, which the tests do not reach"},
    {A::action_BrushPrev, PenAt(2), kEffectNone, Moved(2, -1)},
    {A::action_BrushNext, PenAt(0), kEffectNone, Moved(0, 1)},
    {A::action_BrushSizeEdit,
     [](CActionCheck& h) {
         PenAt(0)(h);
         gSizes = WidgetBrushSize::SizeList();
         AnswerWith<DialogBrushSize>(h, [](DialogBrushSize* d) {
             d->text->setFocus();
             d->text->selectAll();
             for (const char* line : {"3", "12.5", "40"}) {
                 if (*line != '3') QTest::keyClick(d->text, Qt::Key_Return);
                 QTest::keyClicks(d->text, QString::fromLatin1(line));
             }
             PressOk(d);
         });
     },
     kEffectDialog,
     [](CActionCheck&) {
         EXPECT_EQ(WidgetBrushSize::SizeList(), (std::vector<double>{3, 12.5, 40}));
         WidgetBrushSize::SizeList() = gSizes;
     },
     "DialogBrushSize"},
    {A::action_BrushAdd, PenAt(0), kEffectNone, CountChanged(1)},
    // A small grey tip image and a script of one line, both made here.
    {A::action_BrushAddMaterial,
     [](CActionCheck& h) {
         PenAt(0)(h);
         QImage tip(16, 16, QImage::Format_Grayscale8);
         tip.fill(0);
         for (int i = 0; i < 16; ++i)
             tip.setPixel(i, i, 0xFFFFFFFF);
         const QString path = h.folder() + QStringLiteral("/tip.png");
         ASSERT_TRUE(tip.save(path));
         h.answers().chooseFile(path);
     },
     kEffectDialog, CountChanged(1), "Open"},
    {A::action_BrushAddScript,
     [](CActionCheck& h) {
         PenAt(0)(h);
         const QString path = h.folder() + QStringLiteral("/one.bs");
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("function main( x, y, p )\n  return 1\nend\n");
         f.close();
         h.answers().chooseFile(path);
     },
     kEffectDialog, TookTheFile("the script"), "Open"},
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
     kEffectDialog | kEffectFile,
     [](CActionCheck& h) { EXPECT_GT(QFileInfo(h.folder() + QStringLiteral("/pen.qvb")).size(), 0); },
     "Export Brush File"},
    // The current brush exported by the menu, then imported back as one more brush.
    {A::action_BrushImport,
     [](CActionCheck& h) {
         PenAt(0)(h);
         const QString path = h.folder() + QStringLiteral("/pen.qvb");
         h.answers().chooseFile(path);
         h.use(A::action_BrushExport);
         ASSERT_GT(QFileInfo(path).size(), 0) << "the export wrote no file";
         gCount = Count();
         h.answers().chooseFile(path);
     },
     kEffectDialog, TookTheFile("the import"), "Import Brush Files"},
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
