/*
 * Decides for each press, move, release, undo or redo whether it runs on the caller's thread or
 * waits in a queue for the worker. Push appends under the queue lock and wakes run, whose loop
 * calls Step to copy the event at the read position, run it through RunEvent and then advance.
 * Results of queued events come back through atomics that other threads poll, not through return
 * values. A canvas has to be set before the entry points are called, because their direct paths
 * call straight into it.
 */
#include "app/glue/vormel_canvas_thread.h"

#include <chrono>

#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/draw_lock.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"

namespace vesk {

namespace {

// The longest a queued event waits for an idle thread; a push wakes it at once.
constexpr auto kIdleWait = std::chrono::milliseconds(5);

} // namespace

VormelCanvasThread::~VormelCanvasThread()
{
    requestInterruption();
    {
        // Setting the flag under the queue lock keeps it from slipping in between the worker's
        // check of its wait condition and its going to sleep. The queue is freed only after wait()
        // has joined the thread.
        std::lock_guard<std::mutex> g(queueMutex);
        stopping.store(true);
    }
    wake.notify_all();
    wait();
    std::lock_guard<std::mutex> g(queueMutex);
    queue.clear();
    readPos = 0;
}

// Leaves notStarted alone, so a thread that already runs is not started again by the next Push.
// With the canvas null, run idles until Set binds one.
void VormelCanvasThread::Init()
{
    canvas.store(nullptr);
    done.store(false);
    loopCount.store(0);
    pause.store(false);
    updateFlags.store(0);
    stroked.store(false);
    brushing.store(false);
    canBeginBrush.store(true);
    touchDown.store(false);
    std::lock_guard<std::mutex> g(queueMutex);
    readPos = 0;
}

void VormelCanvasThread::StartThread()
{
    notStarted = false;
    start(QThread::InheritPriority);
}

bool VormelCanvasThread::Enabled() const
{
    const CDovidSystem* system = canvas ? canvas.load()->Manager()->System() : nullptr;
    return system && system->eventThread != 0;
}

void VormelCanvasThread::CanBeginBrushUpdate()
{
    if (!canvas || (Enabled() && !QueueEmpty())) return;
    auto lock = LockDrawing(canvas.load()->Engine());
    canBeginBrush.store(canvas.load()->Event()->Brush()->CanBeginBrush());
}

bool VormelCanvasThread::MouseDown() const
{
    if (!canvas) return false;
    auto lock = LockDrawing(canvas.load()->Engine());
    return canvas.load()->MouseDown();
}

uint64_t VormelCanvasThread::QueueIndex() const
{
    std::lock_guard<std::mutex> g(queueMutex);
    return readPos;
}

uint64_t VormelCanvasThread::QueueSize() const
{
    std::lock_guard<std::mutex> g(queueMutex);
    return queue.size();
}

bool VormelCanvasThread::QueueEmpty() const
{
    std::lock_guard<std::mutex> g(queueMutex);
    return queue.empty();
}

int32_t VormelCanvasThread::OnTouchPress(double x, double y, const CStylusParam& pen, int32_t id,
                                         VormelCanvas::TouchType type)
{
    touchDown.store(true);
    const bool enabled = Enabled();
    if (!enabled || QueueEmpty()) CanBeginBrushUpdate();
    // Moves and the release test the same two conditions, so they follow the press on its path as
    // long as neither changes during the gesture.
    if (!enabled || !canBeginBrush.load())
        return canvas.load()->OnTouchPress(x, y, pen, id, type, 0, nullptr);
    return Push(EventPress, x, y, pen, id, type);
}

int32_t VormelCanvasThread::OnTouchMove(double x, double y, const CStylusParam& pen, int32_t id,
                                        VormelCanvas::TouchType type)
{
    // The caller's touch type is kept on both paths: a pen's moves must stay pen moves.
    if (!Enabled() || !canBeginBrush.load()) return canvas.load()->OnTouchMove(x, y, pen, id, type);
    return Push(EventMove, x, y, pen, id, type);
}

int32_t VormelCanvasThread::OnTouchRelease(double x, double y, const CStylusParam& pen, int32_t id,
                                           VormelCanvas::TouchType type)
{
    touchDown.store(false);
    // The caller's touch type, so that a pen release ends pen hovering.
    if (!Enabled() || !canBeginBrush.load())
        return canvas.load()->OnTouchRelease(x, y, pen, id, type, nullptr);
    return Push(EventRelease, x, y, pen, id, type);
}

int32_t VormelCanvasThread::OnUndo()
{
    if (touchDown.load()) return 0;
    if (Enabled() && !QueueEmpty()) return Push(EventUndo);
    return canvas.load()->OnUndo();
}

int32_t VormelCanvasThread::OnRedo()
{
    if (touchDown.load()) return 0;
    if (Enabled() && !QueueEmpty()) return Push(EventRedo);
    return canvas.load()->OnRedo();
}

int32_t VormelCanvasThread::Push(EventType type)
{
    return Push(type, 0, 0, CStylusParam(0.0), -1, VormelCanvas::TouchMouseLeft);
}

int32_t VormelCanvasThread::Push(EventType type, double x, double y, const CStylusParam& pen, int32_t id,
                                 VormelCanvas::TouchType touchType)
{
    if (notStarted) StartThread();
    // Step removes events only after they have run, so an empty queue means this move overtakes
    // nothing. Testing the queue first also spares the caller MouseDown's wait for the drawing
    // lock while events are pending.
    if (type == EventMove && QueueEmpty() && !MouseDown())
        return canvas.load()->OnTouchMove(x, y, pen, id, touchType);
    {
        std::lock_guard<std::mutex> g(queueMutex);
        queue.push_back(Event{type, x, y, pen, id, touchType});
    }
    wake.notify_one();
    return 0;
}

void VormelCanvasThread::run()
{
    while (!isInterruptionRequested()) {
        loopCount.fetch_add(1);
        {
            std::unique_lock<std::mutex> g(queueMutex);
            // Idle while nothing is left to run, while paused and while no canvas is bound.
            if (readPos >= queue.size() || pause.load() || !canvas.load()) {
                // SetPause and Set do not notify, so the timeout bounds how long a resume or a
                // newly bound canvas goes unnoticed. The loop then starts over and tests
                // interruption, pause and canvas afresh.
                wake.wait_for(g, kIdleWait, [this] {
                    return stopping.load() || (readPos < queue.size() && !pause.load() && canvas.load());
                });
                continue;
            }
        }
        Step();
    }
}

void VormelCanvasThread::Step()
{
    if (pause.load() || !canvas) return;
    bool drawingBefore = false;
    {
        auto lock = LockDrawing(canvas.load()->Engine());
        drawingBefore = canvas.load()->Brushing();
    }
    Event e;
    {
        std::lock_guard<std::mutex> g(queueMutex);
        if (readPos >= queue.size()) return;
        // Copied, because a Push during the run may reallocate the vector.
        e = queue[size_t(readPos)];
        if (e.type == EventMove && !drawingBefore) {
            // Thin the unbroken run of moves to its first and last while nothing is drawn.
            size_t end = size_t(readPos);
            while (end < queue.size() && queue[end].type == EventMove)
                ++end;
            const uint64_t run = end - size_t(readPos);
            // With moves at 4 to 8, end is 9 and run is 5, so readPos becomes 7. The copied event
            // 4 still runs, and the increment below then lands on 8, the last move.
            if (run > 1) readPos += run - 2;
        }
    }
    RunEvent(e);
    bool down = false;
    {
        auto lock = LockDrawing(canvas.load()->Engine());
        const bool drawing = canvas.load()->Brushing();
        brushing.store(drawing);
        if (drawing) stroked.store(true);
        down = canvas.load()->MouseDown();
    }
    std::lock_guard<std::mutex> g(queueMutex);
    ++readPos;
    // While a button is held the finished events stay queued, so QueueEmpty stays false between
    // two moves of a stroke and later events keep going through the queue.
    if (down || readPos < queue.size()) return;
    queue.clear();
    readPos = 0;
    done.store(true);
}

void VormelCanvasThread::RunEvent(const Event& e)
{
    switch (e.type) {
    case EventPress:
        updateFlags.store(0);
        updateFlags.fetch_or(canvas.load()->OnTouchPress(e.x, e.y, e.pen, e.id, e.touchType, 0, nullptr));
        // Cleared after the press has run; Step sets it again right away if that press began a
        // stroke.
        stroked.store(false);
        break;
    case EventMove:
        updateFlags.fetch_or(canvas.load()->OnTouchMove(e.x, e.y, e.pen, e.id, e.touchType));
        break;
    case EventRelease:
        updateFlags.fetch_or(canvas.load()->OnTouchRelease(e.x, e.y, e.pen, e.id, e.touchType, nullptr));
        break;
    case EventUndo:
        updateFlags.fetch_or(canvas.load()->OnUndo());
        break;
    case EventRedo:
        updateFlags.fetch_or(canvas.load()->OnRedo());
        break;
    }
}

} // namespace vesk
