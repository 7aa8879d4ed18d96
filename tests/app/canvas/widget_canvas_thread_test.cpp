#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>

#include "app/glue/vormel_canvas_thread.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "tests/app/canvas/canvas_widget_fixture.h"
#include "vesk/image/image_view.h"

using namespace vesk;

using WidgetCanvasThread = vesk::test::CanvasWidgetTest;

namespace {

uint64_t LayerHash(CDovidEngine& e)
{
    const CImageTile32& img = e.ActiveLayer()->Img32();
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            h = (h ^ img.PixelGet(x, y).Word()) * 1099511628211ull;
    return h;
}

// Every read moves on by 10 ms, as a pointer's samples come apart.
std::atomic<uint64_t> gNow{100000};
uint64_t TickingClock()
{
    return gNow.fetch_add(10) + 10;
}

} // namespace

// With the input thread switched on, a stroke queued on it is drawn while the widget's 20 ms tick polls
// the thread and the window paints; the tick hands the
// finished work on and resets the thread's done flag.
TEST_F(WidgetCanvasThread, QueuedStrokeWhileTheTickAndPaintsRun)
{
    CDovidSystem* s = AM()->System();
    s->eventThread = 1;
    CDovidControl* control = AM()->Control();
    CBrushInfo& b = *control->PenBrush();
    b.SetType(kBrushPen);
    b.SetSize(8, true);
    control->SetBrushInfo(&b);
    control->SetColor(TBpp32::FromWord(0xFF000000));
    control->brushCorrection = 0;
    AM()->Tool()->SetBrushPen();
    VormelManager::SetMoveClock(&TickingClock);
    {
        auto w = NewCanvas(false);
        w->Canvas()->Event()->SetClock(&TickingClock);
        w->show();
        w->mReady = true;
        QApplication::processEvents();
        CDovidViewInfo* info = w->Canvas()->View()->Info();
        info->SetZoom(1.0);
        info->SetRot(0);
        info->SetView(0, 0);
        VormelCanvasThread* t = w->Thread();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->Enabled());
        const uint64_t before = LayerHash(*w->Canvas()->Engine());

        CStylusParam pen{1.0};
        // Client positions of a line across the document, clear of the overlay buttons.
        auto at = [&](double x, double y) {
            double cx, cy;
            w->Canvas()->ImageToClient(x, y, cx, cy);
            return std::pair<double, double>(cx, cy);
        };
        t->OnTouchPress(at(10, 40).first, at(10, 40).second, pen, -1, VormelCanvas::TouchMouseLeft);
        for (int i = 1; i <= 20; ++i) {
            t->OnTouchMove(at(10 + i * 2, 40 + i / 2).first, at(10 + i * 2, 40 + i / 2).second, pen, -1,
                           VormelCanvas::TouchMouseLeft);
            QApplication::processEvents();
        }
        t->OnTouchRelease(at(50, 50).first, at(50, 50).second, pen, -1, VormelCanvas::TouchMouseLeft);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((t->QueueSize() != 0 || t->Done()) && std::chrono::steady_clock::now() < end)
            QTest::qWait(5);
        QTest::qWait(60); // a few more ticks and paints after the queue ran dry
        EXPECT_EQ(t->QueueSize(), 0u);
        EXPECT_FALSE(t->Done()) << "the 20 ms tick takes the finished work";
        EXPECT_NE(LayerHash(*w->Canvas()->Engine()), before);
    }
    s->eventThread = 0;
    VormelManager::SetMoveClock(nullptr);
}
