#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/refresh_steps.h"
#include "app/widgets/debug_sinks.h"
#include "app/widgets/progress.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/image/image_view.h"

using namespace vesk;
using S = TRefreshStep;

namespace {

const std::vector<S> kTail = {S::LayerPanel, S::LayerBottom, S::UndoRedo, S::ToolBarControls};

std::vector<S> WithTail(std::vector<S> steps)
{
    steps.insert(steps.end(), kTail.begin(), kTail.end());
    return steps;
}

std::string Names(const std::vector<S>& steps)
{
    std::string s;
    for (S step : steps)
        s += std::string(NRefreshStepName(step)) + " ";
    return s;
}

// Records what the sinks write into the debug dialog's labels.
class RecordingDebugView : public CDebugLogView
{
public:
    bool IsShown() const override { return true; }
    bool AddLogChecked() const override { return false; }
    bool AddWMLogChecked() const override { return false; }
    QString FilterText() const override { return QString(); }
    void AddEdit(const QString&) override {}
    void SetLabel(int index, const QString& text) override { labels[index] = text; }
    QString labels[9];
};

} // namespace

// Each flag brings exactly its own parts up to date, in the fixed order; the canvas steps and the active
// layer's need an active canvas; the flags without an effect and 0 leave only the steps that always run.
TEST(RefreshSteps, EachFlagTriggersExactlyItsSteps)
{
    const struct
    {
        int flag;
        std::vector<S> withCanvas, without;
    } cases[] = {
        {DOVID_UPDATE_LAYER, {S::LayerListView}, {S::LayerListView}},
        {DOVID_UPDATE_BRUSHCONTROL,
         {S::BrushPreviewView, S::BrushControlUpdate},
         {S::BrushPreviewView, S::BrushControlUpdate}},
        {DOVID_UPDATE_COLOR, {S::ColorView}, {S::ColorView}},
        {DOVID_UPDATE_NAVI, {S::NaviView}, {S::NaviView}},
        {DOVID_UPDATE_NAVI_R, {S::NaviResize}, {S::NaviResize}},
        {DOVID_UPDATE_ALIGN, {S::AlignCanvasUpdate, S::AlignSnapButton}, {S::AlignSnapButton}},
        {DOVID_UPDATE_CHILD, {S::CanvasUpdate}, {}},
        {DOVID_UPDATE_CHILD_R, {S::CanvasResize}, {}},
        {DOVID_UPDATE_BRUSHLIST,
         {S::BrushPreviewBrush, S::BrushListThumb},
         {S::BrushPreviewBrush, S::BrushListThumb}},
        {DOVID_UPDATE_LAYER_R, {S::LayerListResize}, {S::LayerListResize}},
        {DOVID_UPDATE_COLOR_CHANGE, {S::ColorSpoit}, {S::ColorSpoit}},
        {DOVID_UPDATE_LAYERACTIVE,
         {S::OpenBelongFolder, S::LayerListActive, S::LayerPanelActive, S::LayerBottomActive},
         {}},
        {DOVID_UPDATE_CHILD_SCROLL, {S::CanvasScrollBar}, {}},
        {DOVID_UPDATE_BRUSHCONTROLFIXED,
         {S::BrushPreviewReload, S::BrushControlReload},
         {S::BrushPreviewReload, S::BrushControlReload}},
        {DOVID_UPDATE_ONIONPLAY, {S::OnionPlayCache}, {S::OnionPlayCache}},
        {0, {}, {}},
        {DOVID_UPDATE_OBJECT, {}, {}},
        {DOVID_UPDATE_OBJECT_R, {}, {}},
        {DOVID_UPDATE_TOOL, {}, {}},
        {DOVID_UPDATE_TOOL_R, {}, {}},
        {0x8000, {}, {}},
        {DOVID_UPDATE_CONTROL, {}, {}},
        {DOVID_UPDATE_CHILD_LAYERPREVIEW, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<S> with = c.withCanvas;
        with.insert(with.begin(), S::CanvasCheckRepaint);
        EXPECT_EQ(Names(NRefreshSteps(c.flag, true)), Names(WithTail(with))) << c.flag;
        EXPECT_EQ(Names(NRefreshSteps(c.flag, false)), Names(WithTail(c.without))) << c.flag;
    }
}

// All flags at once run every step once, in the table's order.
TEST(RefreshSteps, CombinedFlagsKeepTheFixedOrder)
{
    const std::vector<S> all = NRefreshSteps(-1, true);
    ASSERT_EQ(all.size(), size_t(int(S::ToolBarControls) + 1));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(int(all[i]), int(i)) << NRefreshStepName(all[i]);
    // 33 = LAYER | NAVI_R, 2720 = NAVI_R | OBJECT_R | CHILD_R | LAYER_R.
    EXPECT_EQ(Names(NRefreshSteps(33, false)), Names(WithTail({S::LayerListView, S::NaviResize})));
    EXPECT_EQ(Names(NRefreshSteps(2720, true)),
              Names(WithTail({S::CanvasCheckRepaint, S::CanvasResize, S::LayerListResize, S::NaviResize})));
}

class MainWindowRefresh : public vesk::test::UiTest
{
protected:
    ~MainWindowRefresh() override
    {
        NSetDebugLogView(nullptr);
        AQ()->closing = false;
        MainWindow::setTickSource(nullptr);
    }
    // A canvas in a sub-window of its own, made the active one.
    WidgetCanvas* AddCanvas(MainWindow& w)
    {
        auto* c = new WidgetCanvas(nullptr);
        c->Canvas()->Initialize(64, 64, 350);
        QMdiSubWindow* sub = w.Central()->mdiArea->addSubWindow(c);
        sub->show();
        w.Central()->mdiArea->setActiveSubWindow(sub);
        c->mReady = true;
        return c;
    }
};

TEST_F(MainWindowRefresh, DebugLineCountsEveryCall)
{
    MainWindow w;
    RecordingDebugView view;
    NSetDebugLogView(&view);
    const uint32_t n = gDovidUpdateCount;
    w.dovidUpdate(33);
    EXPECT_EQ(view.labels[8], QStringLiteral("[%1] dovidUpdate: 33 (LAYER, NAVI_R, )").arg(n));
    w.dovidUpdate(0);
    EXPECT_EQ(view.labels[8], QStringLiteral("[%1] dovidUpdate: 0").arg(n + 1));
    NSetDebugLogView(nullptr);
    w.dovidUpdate(DOVID_UPDATE_TOOL);
    EXPECT_EQ(gDovidUpdateCount, n + 3); // counted without the dialog too
}

// The canvases in creation order, non-canvas sub-windows skipped; the active canvas is null over one;
// a closed canvas no longer exists.
TEST_F(MainWindowRefresh, ChildrenActiveCanvasAndExists)
{
    MainWindow w;
    w.show();
    EXPECT_EQ(w.AC(), nullptr);
    WidgetCanvas* a = AddCanvas(w);
    QMdiSubWindow* label = w.Central()->mdiArea->addSubWindow(new QLabel("not a canvas"));
    label->show();
    WidgetCanvas* b = AddCanvas(w);
    EXPECT_EQ(w.Children(), (std::vector<WidgetCanvas*>{a, b}));
    EXPECT_EQ(w.AC(), b);
    w.Central()->mdiArea->setActiveSubWindow(label);
    EXPECT_EQ(w.AC(), nullptr);

    EXPECT_TRUE(w.Exists(a));
    w.Central()->mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(a->parentWidget()));
    ASSERT_TRUE(a->parentWidget()->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.Exists(a));
    EXPECT_TRUE(w.Exists(b));
    EXPECT_EQ(w.Children(), (std::vector<WidgetCanvas*>{b}));
}

// With an active canvas, CHILD_R lays the canvas out again and the canvas asks for its repaint.
TEST_F(MainWindowRefresh, CanvasStepsReachTheActiveCanvas)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = AddCanvas(w);
    c->resize(300, 200);
    c->Canvas()->OnResize(10, 10);
    w.dovidUpdate(DOVID_UPDATE_CHILD_R);
    EXPECT_GT(c->ViewDeviceWidth(), 10);
    EXPECT_EQ(c->Canvas()->View()->Dirty().Size(), 0u); // the repaint request took the dirty areas
}

TEST(MainWindowTimers, AntsSpacingByCost)
{
    const struct
    {
        uint64_t cost, interval;
    } cases[] = {{0, 150},    {100, 150},  {101, 500},  {200, 500},
                 {201, 1000}, {300, 1000}, {301, 1500}, {5000, 1500}};
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::antsIntervalFor(c.cost), c.interval) << c.cost;
}

// The delayed start waits while the active canvas runs a long command, then removes the start marker and
// marks the start-up done.
TEST_F(MainWindowRefresh, DelayedStartWaitsForALongCommand)
{
    MainWindow w;
    QFile(w.paths().fileAbort).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::exists(w.paths().fileAbort));
    w.show();
    WidgetCanvas* c = AddCanvas(w);
    ASSERT_EQ(w.AC(), c);
    ASSERT_TRUE(c->Canvas()->Event()->TryBusy());
    QTest::qWait(700);
    EXPECT_FALSE(w.startupDone());
    EXPECT_TRUE(QFile::exists(w.paths().fileAbort));
    c->Canvas()->Event()->EndBusy();
    QTest::qWait(450); // the delayed start's timer comes round again 500 ms after the dropped tick
    EXPECT_TRUE(w.startupDone());
    EXPECT_FALSE(QFile::exists(w.paths().fileAbort));
}

// A close while a progress span runs is refused; one that a document refuses keeps the window running;
// otherwise the sequence runs once.
TEST_F(MainWindowRefresh, CloseSequence)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = AddCanvas(w);
    ASSERT_TRUE(c->Canvas()->Data()->Undo()->PushUndoBG(c->Canvas()->Engine(), "edit"));

    w.Central()->progress->StartProcessing();
    EXPECT_FALSE(w.close());
    w.Central()->progress->EndProcessing();
    EXPECT_TRUE(w.Exists(c));

    modal.pressButton(QMessageBox::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.Exists(c));
    EXPECT_FALSE(AQ()->closing);
    EXPECT_NE(w.settings(), nullptr);

    modal.pressButton(QMessageBox::No);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(AQ()->closing);
    EXPECT_EQ(w.settings(), nullptr);
}

namespace {

// Each read moves on by the step: the ants take exactly one step of time.
struct SteppingClock
{
    static inline uint64_t now = 1000000, step = 0;
    static uint64_t Read() { return now += step; }
};

} // namespace

// The time the ants took spaces the next run: 100 ms -> 150, 200 -> 500, 300 -> 1000, 301 -> 1500.
TEST_F(MainWindowRefresh, AntsSpaceThemselvesByTheirCost)
{
    MainWindow w;
    w.show();
    WidgetCanvas* c = AddCanvas(w);
    ASSERT_EQ(w.AC(), c);
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidSelect* s = e->CurrentSelect();
    ASSERT_NE(s, nullptr);
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 40; ++x)
            s->img.PixelSet(x, y, 255);
    s->OnUpdate();
    CDovidSystem* sys = AM()->System();
    sys->selectMode = 1;
    sys->antsShown = 1;
    sys->antsPause = 0;
    MainWindow::setTickSource(&SteppingClock::Read);
    const struct
    {
        uint64_t cost, interval;
    } cases[] = {{100, 150}, {200, 500}, {300, 1000}, {301, 1500}, {50, 150}};
    for (const auto& k : cases) {
        SteppingClock::step = k.cost;
        SteppingClock::now += 10000; // past any spacing
        w.timerAnts();
        EXPECT_EQ(w.antsInterval(), k.interval) << k.cost;
    }
}
