// Placing a ruler's points (Snap Settings, or the kinds that start it themselves) takes the canvas's drags
// only while it lasts: Off, another snap kind, a new document and another tool end it, by key and by menu,
// and the pen and the eraser work again; while it lasts the status bar says what a drag does.
#include <gtest/gtest.h>

#include <QStatusBar>

#include <functional>
#include <string>

#include "app/shell/status_line.h"
#include "engine/base/strings.h"
#include "engine/stroke/ruler.h"
#include "tests/app/shell/painting_support.h"

using namespace vesk;

namespace {

class SnapPlacing : public vesk::test::PaintingWindow
{
public:
    // The rows of the tables below drive the window as the user does.
    using PaintingWindow::Choose;
    using PaintingWindow::Key;
    using PaintingWindow::ui;
    using PaintingWindow::w;

protected:
    SnapPlacing() { Open(); }
    ~SnapPlacing() override { vesk::test::ResetSharedRuler(AM()->Align()); }

    CDovidAlign* Ruler() const { return AM()->Align(); }

    // A drag over the canvas that must leave the layer and the undo list as they were.
    bool DragPaintsNothing()
    {
        const int steps = Undo()->Count();
        const int64_t before = AlphaSum();
        const QPointF mid = QRectF(canvas->rect()).center();
        vesk::test::MouseStroke(canvas, mid - QPointF(60, 0), mid + QPointF(60, 0));
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return Undo()->Count() == steps && AlphaSum() == before;
    }

    // Whether the status bar comes to show (or stops showing) the engine text, as the window's timers run.
    bool StatusShows(TDovidString hint, bool shown)
    {
        const QString text = QString::fromStdWString(S(hint));
        return vesk::test::RunTicksUntil(
            [&] { return NStatusTextShown(w.statusBar()).contains(text) == shown; }, 2000);
    }

    // The layer emptied (or filled) for the next row.
    void FillLayer(uint32_t word)
    {
        Engine()->ActiveLayer()->Img32().Fill(TBpp32::FromWord(word));
        Engine()->SetLayerEdit(Engine()->ActiveLayer());
    }

    // The pen's drag paints along its line (a new document's default size shows zoomed out, the line thin).
    void ExpectStrokePaints(const std::string& where)
    {
        FillLayer(0);
        ASSERT_TRUE(Stroke()) << where << ": the drag left no step";
        EXPECT_GE(CoveredOnStroke(), 3) << where << ": the stroke is not on the layer";
        FillLayer(0);
    }

    // Starts a placing as the row says and checks that it holds the drags.
    void StartPlacing(const std::function<void()>& start, const std::string& where)
    {
        start();
        ASSERT_TRUE(Ruler()->setting) << where << ": the placing did not start";
        EXPECT_TRUE(DragPaintsNothing()) << where << ": a drag while placing painted";
    }
};

struct TEnd
{
    const char* name;
    std::function<void(SnapPlacing&)> run;
    int kind; // the ruler kind it leaves chosen
};

struct TKind
{
    const char* name;
    int kind;
    // The two roads that start the placing of this kind: Snap Settings by key and by menu where the menu
    // offers it; Four and Curve start it as they are chosen (key or menu), Snap Settings then greyed.
    std::function<void(SnapPlacing&)> byKey, byMenu;
    TDovidString hint; // what the status bar says after a drag of the placing
};

class SnapPlacingKinds : public SnapPlacing, public ::testing::WithParamInterface<int>
{
public:
    static const TKind kKinds[];
};

const TKind SnapPlacingKinds::kKinds[] = {
    {"Parallel", CDovidAlign::BrushParaValue,
     [](SnapPlacing& t) {
         // The option bar's Parallel chooses it without placing; its menu item and key place at once.
         t.w.snapParaAction->trigger();
         t.Key(Qt::Key_0);
     },
     [](SnapPlacing& t) { ASSERT_TRUE(t.Choose(t.ui->action_SnapParallel)); }, kStrHintRulerPlace},
    {"Four", CDovidAlign::BrushFourValue, [](SnapPlacing& t) { t.Key(Qt::Key_4); },
     [](SnapPlacing& t) { ASSERT_TRUE(t.Choose(t.ui->action_SnapFour)); }, kStrHintVanish},
    {"Radial", CDovidAlign::BrushRadialValue,
     [](SnapPlacing& t) {
         t.Key(Qt::Key_5);
         t.Key(Qt::Key_0);
     },
     [](SnapPlacing& t) {
         ASSERT_TRUE(t.Choose(t.ui->action_SnapRadial));
         ASSERT_TRUE(t.Choose(t.ui->action_SnapSettings));
     },
     kStrHintRulerPlace},
    {"Circle", CDovidAlign::BrushCircleValue,
     [](SnapPlacing& t) {
         t.Key(Qt::Key_6);
         t.Key(Qt::Key_0);
     },
     [](SnapPlacing& t) {
         ASSERT_TRUE(t.Choose(t.ui->action_SnapCircle));
         ASSERT_TRUE(t.Choose(t.ui->action_SnapSettings));
     },
     kStrHintRulerPlace},
    {"Curve", CDovidAlign::BrushCurveValue, [](SnapPlacing& t) { t.Key(Qt::Key_7); },
     [](SnapPlacing& t) { ASSERT_TRUE(t.Choose(t.ui->action_SnapCurve)); }, kStrHintRulerPlace},
};

const TEnd kEnds[] = {
    {"key 1 (Off)", [](SnapPlacing& t) { t.Key(Qt::Key_1); }, CDovidAlign::BrushNoneValue},
    {"Snap > Off", [](SnapPlacing& t) { ASSERT_TRUE(t.Choose(t.ui->action_SnapOff)); },
     CDovidAlign::BrushNoneValue},
    {"key 3 (Crisscross)", [](SnapPlacing& t) { t.Key(Qt::Key_3); }, CDovidAlign::BrushXYValue},
    {"Snap > Crisscross", [](SnapPlacing& t) { ASSERT_TRUE(t.Choose(t.ui->action_SnapCrisscross)); },
     CDovidAlign::BrushXYValue},
};

TEST_P(SnapPlacingKinds, OffOrAnotherSnapEndsThePlacingAndThePenPaints)
{
    const TKind& k = kKinds[GetParam()];
    ASSERT_NE(canvas, nullptr);
    for (const bool byMenu : {false, true}) {
        for (const TEnd& end : kEnds) {
            const std::string where =
                std::string(k.name) + (byMenu ? " by menu" : " by key") + ", then " + end.name;
            StartPlacing([&] { (byMenu ? k.byMenu : k.byKey)(*this); }, where);
            EXPECT_EQ(int(Ruler()->Brush()), k.kind) << where;
            if (!byMenu) {
                EXPECT_TRUE(StatusShows(k.hint, true))
                    << where << ": the status bar does not say what a drag does";
            }
            end.run(*this);
            EXPECT_FALSE(Ruler()->setting) << where << ": the placing goes on";
            EXPECT_EQ(int(Ruler()->Brush()), end.kind) << where;
            Offered(ui->action_SnapOff);
            EXPECT_EQ(ui->action_SnapOff->isChecked(), end.kind == CDovidAlign::BrushNoneValue) << where;
            if (!byMenu) {
                EXPECT_TRUE(StatusShows(kStrHintRulerPlace, false)) << where << ": the hint stays";
            }
            ExpectStrokePaints(where);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindWithSettings, SnapPlacingKinds,
                         ::testing::Range(0, int(std::size(SnapPlacingKinds::kKinds))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(SnapPlacingKinds::kKinds[info.param].name);
                         });

// The eraser meets the same placing and is freed the same way.
TEST_F(SnapPlacing, TheEraserErasesAfterOff)
{
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Choose(ui->action_ToolEraser));
    ASSERT_TRUE(AM()->Tool()->IsBrushEraser());
    for (const bool byMenu : {false, true}) {
        FillLayer(0xFF204080u);
        const int64_t full = AlphaSum();
        const char* where = byMenu ? "Radial, Snap Settings and Off by menu" : "keys 5, 0 and 1";
        StartPlacing(
            [&] {
                if (byMenu) {
                    ASSERT_TRUE(Choose(ui->action_SnapRadial));
                    ASSERT_TRUE(Choose(ui->action_SnapSettings));
                } else {
                    Key(Qt::Key_5);
                    Key(Qt::Key_0);
                }
            },
            where);
        if (byMenu)
            ASSERT_TRUE(Choose(ui->action_SnapOff));
        else
            Key(Qt::Key_1);
        EXPECT_FALSE(Ruler()->setting) << where;
        ASSERT_TRUE(Stroke()) << where << ": the drag left no step";
        EXPECT_LT(AlphaSum(), full) << where << ": the eraser erased nothing";
    }
}

// A new document (File > New) and a change of tool (the Tool menu) end the placing too.
TEST_F(SnapPlacing, ANewDocumentAndAnotherToolEndThePlacing)
{
    ASSERT_NE(canvas, nullptr);
    StartPlacing(
        [&] {
            Key(Qt::Key_5);
            Key(Qt::Key_0);
        },
        "before File > New");
    modal.accept();
    ASSERT_TRUE(Choose(ui->action_FileNew));
    ASSERT_EQ(modal.pending(), 0) << "File > New showed no dialog";
    ASSERT_NE(w.AC(), canvas) << "File > New made no document";
    canvas = w.AC();
    EXPECT_FALSE(Ruler()->setting) << "the new document's drags would place the ruler's point";
    ExpectStrokePaints("a new document");

    for (QAction* tool : {ui->action_ToolEraser, ui->action_ToolBrush}) {
        StartPlacing(
            [&] {
                ASSERT_TRUE(Choose(ui->action_SnapRadial));
                ASSERT_TRUE(Choose(ui->action_SnapSettings));
            },
            "before " + tool->objectName().toStdString());
        ASSERT_TRUE(Choose(tool));
        EXPECT_FALSE(Ruler()->setting) << tool->objectName().toStdString() << " left the placing on";
    }
    ASSERT_TRUE(AM()->Tool()->IsBrushPen());
    ExpectStrokePaints("after the tool change");
}

} // namespace
