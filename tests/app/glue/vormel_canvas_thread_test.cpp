#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

#include "app/glue/vormel_canvas_thread.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/tool_state.h"
#include "formats/oplog/oplog.h"
#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

namespace {

// Each read moves on by 10 ms, so that events that run one after another on the input thread are as far
// apart as a pointer's samples.
uint64_t TickingClock()
{
    return vesk::test::GlueClock::now.fetch_add(10) + 10;
}

class VormelInputThread : public CanvasFixture
{
public:
    std::unique_ptr<VormelCanvasThread> thread;

    VormelInputThread()
    {
        manager->System()->eventThread = 1;
        thread = std::make_unique<VormelCanvasThread>();
        thread->Set(canvas.get());
        canvas->Event()->SetClock(&TickingClock);
    }
    ~VormelInputThread() override
    {
        thread.reset();
        manager->System()->eventThread = 0;
    }

    bool WaitDone()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!thread->Done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static constexpr std::pair<double, double> kStart{100, 100};
    static constexpr std::pair<double, double> kSquare[4] = {{300, 100}, {300, 300}, {100, 300}, {100, 110}};

    // The gesture run straight on the controller with the given moves; the pixels it left, then undone.
    uint64_t DirectHash(std::initializer_list<std::pair<double, double>> moves)
    {
        canvas->OnTouchPress(kStart.first, kStart.second, pen, -1, T::TouchMouseLeft, 0);
        for (const auto& p : moves)
            canvas->OnTouchMove(p.first, p.second, pen, -1, T::TouchMouseLeft);
        canvas->OnTouchRelease(kSquare[3].first, kSquare[3].second, pen, -1, T::TouchMouseLeft);
        const uint64_t h = PixelHash();
        canvas->OnUndo();
        return h;
    }

    int StrokePoints() { return canvas->View()->Stroke(0).stroke.Num(); }

    // Press, four moves round three corners of a square, release: every move must run for the path to
    // pass (300, 300); the first and last alone go from (300, 100) straight back to (100, 110).
    void QueueSquare(T type = T::TouchMouseLeft)
    {
        EXPECT_EQ(thread->OnTouchPress(kStart.first, kStart.second, pen, -1, type), 0);
        for (const auto& p : kSquare)
            EXPECT_EQ(thread->OnTouchMove(p.first, p.second, pen, -1, type), 0);
        EXPECT_EQ(thread->OnTouchRelease(kSquare[3].first, kSquare[3].second, pen, -1, type), 0);
    }
};

} // namespace

// Press and moves arrive while the thread holds still, so that the whole gesture is queued before the
// first event runs. What the queue draws is compared with the same events run directly.
TEST_F(VormelInputThread, MovesAreThinnedToFirstAndLastWhileNothingIsDrawn)
{
    // The lasso fill draws no stroke, so its moves are thinned.
    manager->Tool()->SetFillLasso();
    const uint64_t thinned = DirectHash({kSquare[0], kSquare[3]});
    const uint64_t full = DirectHash({kSquare[0], kSquare[1], kSquare[2], kSquare[3]});
    ASSERT_NE(thinned, full);

    // The press must be queued: the cached answer is taken while a brush could begin.
    manager->Tool()->SetBrushPen();
    thread->SetPause(true);
    ASSERT_EQ(thread->OnTouchPress(kStart.first, kStart.second, pen, -1, T::TouchMouseLeft), 0);
    manager->Tool()->SetFillLasso();
    for (const auto& p : kSquare)
        thread->OnTouchMove(p.first, p.second, pen, -1, T::TouchMouseLeft);
    thread->OnTouchRelease(kSquare[3].first, kSquare[3].second, pen, -1, T::TouchMouseLeft);
    EXPECT_EQ(thread->QueueSize(), 6u);
    EXPECT_TRUE(thread->Processing());
    thread->SetPause(false);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(thread->QueueSize(), 0u);
    EXPECT_EQ(thread->QueueIndex(), 0u);
    EXPECT_FALSE(thread->Processing());
    EXPECT_FALSE(thread->Stroked());
    EXPECT_EQ(PixelHash(), thinned);
    EXPECT_NE(thread->DovidUpdate(), 0);
}

TEST_F(VormelInputThread, EveryMoveRunsDuringAStroke)
{
    // The stroke's own record of samples tells how many moves reached it.
    DirectHash({kSquare[0], kSquare[3]});
    const int thinned = StrokePoints();
    DirectHash({kSquare[0], kSquare[1], kSquare[2], kSquare[3]});
    const int full = StrokePoints();
    ASSERT_NE(thinned, full);
    thread->SetPause(true);
    QueueSquare();
    EXPECT_EQ(thread->QueueSize(), 6u);
    thread->SetPause(false);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(thread->Stroked());
    EXPECT_FALSE(thread->Brushing());
    EXPECT_EQ(StrokePoints(), full);
    EXPECT_EQ(Undo().Count(), 1);
    EXPECT_GT(thread->Count(), 0u);
}

TEST_F(VormelInputThread, UndoDuringATouchIsRefusedAndBehindQueuedEventsRunsAfterThem)
{
    const uint64_t blank = PixelHash();
    thread->SetPause(true);
    thread->OnTouchPress(100, 100, pen, -1, T::TouchMouseLeft);
    EXPECT_EQ(thread->OnUndo(), 0);
    EXPECT_EQ(thread->OnRedo(), 0);
    EXPECT_EQ(thread->QueueSize(), 1u);
    thread->OnTouchMove(300, 300, pen, -1, T::TouchMouseLeft);
    thread->OnTouchRelease(300, 300, pen, -1, T::TouchMouseLeft);
    EXPECT_EQ(thread->OnUndo(), 0); // queued behind the stroke
    EXPECT_EQ(thread->QueueSize(), 4u);
    thread->SetPause(false);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(PixelHash(), blank);
    EXPECT_TRUE(canvas->CanRedo());

    // Nothing queued: undo and redo run at once and give their flags.
    EXPECT_NE(thread->OnRedo(), 0);
    EXPECT_NE(PixelHash(), blank);
    EXPECT_EQ(thread->QueueSize(), 0u);
}

TEST_F(VormelInputThread, HoverRunsAtOnceAndTouchTypesAreKept)
{
    EXPECT_FALSE(canvas->PenHovering());
    thread->OnTouchMove(50, 50, pen, -1, T::TouchPen);
    EXPECT_EQ(thread->QueueSize(), 0u);
    EXPECT_TRUE(canvas->PenHovering());

    // A queued pen stroke: its moves stay pen moves and its release ends the hovering.
    thread->SetPause(true);
    QueueSquare(T::TouchPen);
    thread->SetPause(false);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(canvas->PenHovering());
    EXPECT_EQ(Undo().Count(), 1);
}

TEST_F(VormelInputThread, SwitchedOffEveryCallPassesStraightThrough)
{
    manager->System()->eventThread = 0;
    EXPECT_FALSE(thread->Enabled());
    EXPECT_FALSE(thread->CanPush());
    const uint64_t blank = PixelHash();
    thread->OnTouchPress(100, 100, pen, -1, T::TouchPen);
    EXPECT_TRUE(canvas->Brushing());
    EXPECT_EQ(thread->OnUndo(), 0); // a touch is down
    thread->OnTouchMove(300, 300, pen, -1, T::TouchPen);
    EXPECT_TRUE(canvas->PenHovering());
    thread->OnTouchRelease(300, 300, pen, -1, T::TouchPen);
    EXPECT_FALSE(canvas->PenHovering()); // the pen's own type reached the release
    EXPECT_FALSE(thread->Processing());
    EXPECT_EQ(thread->QueueSize(), 0u);
    EXPECT_NE(Pixel(200, 200), 0u);
    EXPECT_NE(thread->OnUndo(), 0);
    EXPECT_EQ(PixelHash(), blank);
}

TEST_F(VormelInputThread, PressesRunDirectlyWhenNoBrushCanBegin)
{
    manager->Tool()->SetViewMove();
    thread->OnTouchPress(100, 100, pen, -1, T::TouchMouseLeft);
    EXPECT_FALSE(thread->CanBeginBrush());
    EXPECT_EQ(thread->QueueSize(), 0u);
    EXPECT_TRUE(canvas->MouseDown());
    thread->OnTouchMove(120, 100, pen, -1, T::TouchMouseLeft);
    thread->OnTouchRelease(120, 100, pen, -1, T::TouchMouseLeft);
    EXPECT_FALSE(canvas->MouseDown());
    EXPECT_EQ(thread->QueueSize(), 0u);
}

TEST_F(VormelInputThread, DestroyingWithQueuedEventsStopsTheLoopFirst)
{
    thread->SetPause(true);
    QueueSquare();
    thread->OnTouchPress(10, 10, pen, -1, T::TouchMouseLeft);
    EXPECT_EQ(thread->QueueSize(), 7u);
    EXPECT_TRUE(thread->isRunning());
    thread.reset();
    EXPECT_EQ(Undo().Count(), 0);
}

// The UI thread's ticks and repaints interleave with a stroke drawn on the input thread.
TEST_F(VormelInputThread, UiTicksAndRepaintsBesideAQueuedStroke)
{
    const uint64_t blank = PixelHash();
    QImage target(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    QWidget widget;
    widget.resize(kSide, kSide);
    thread->OnTouchPress(20, 20, pen, -1, T::TouchPen);
    for (int i = 1; i <= 60; ++i) {
        thread->OnTouchMove(20 + i * 7, 20 + i * 5, pen, -1, T::TouchPen);
        bool longHold = false, repaint = false;
        canvas->OnTimer(longHold, repaint);
        canvas->OnAnts(unsigned(i));
        canvas->QtCheckRepaint(&widget);
        QPainter painter(&target);
        canvas->QtRepaint(&painter, QRect(0, 0, kSide, kSide), false);
    }
    thread->OnTouchRelease(440, 320, pen, -1, T::TouchPen);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(thread->Stroked());
    EXPECT_NE(PixelHash(), blank);
    EXPECT_EQ(Undo().Count(), 1);
}

// Unbound, the thread holds its queue until a canvas is bound again.
TEST_F(VormelInputThread, QueuedEventsWaitForACanvas)
{
    thread->SetPause(true);
    thread->OnTouchPress(100, 100, pen, -1, T::TouchMouseLeft);
    thread->OnTouchRelease(100, 100, pen, -1, T::TouchMouseLeft);
    thread->Init(); // the pause is lifted too
    EXPECT_FALSE(thread->Pause());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(thread->QueueSize(), 2u);
    EXPECT_FALSE(thread->Done());
    thread->Set(canvas.get());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(thread->QueueSize(), 0u);
    EXPECT_EQ(Undo().Count(), 1);
}

// The operation log takes no lock of its own: every hook must run under the document's drawing lock. A
// recorded stroke queued on the input thread, then undo and redo through the controller, call their hooks
// only while the lock is held.
TEST_F(VormelInputThread, RecordedStrokeAndHistoryHooksRunUnderTheDrawingLock)
{
    auto* log = dynamic_cast<CTimelapseOpLog*>(canvas->Timelapse().Log());
    ASSERT_NE(log, nullptr);
    canvas->Timelapse().SetRecording(true);
    const uint64_t before = NUnlockedLogHooks();
    QueueSquare(T::TouchPen);
    ASSERT_TRUE(WaitDone());
    canvas->OnUndo();
    canvas->OnRedo();
    size_t strokes = 0, history = 0;
    for (const TimelapseEvent& ev : log->Events()) {
        strokes += ev.type == uint8_t(TimelapseEventType::BrushStroke);
        history +=
            ev.type == uint8_t(TimelapseEventType::Undo) || ev.type == uint8_t(TimelapseEventType::Redo);
    }
    EXPECT_EQ(strokes, 1u);
    EXPECT_EQ(history, 2u);
    EXPECT_EQ(NUnlockedLogHooks(), before);
}
