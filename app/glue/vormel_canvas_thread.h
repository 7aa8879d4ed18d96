// The input thread of one canvas window: while the engine-wide switch (CDovidSystem::eventThread) is on,
// pen and mouse presses, moves, releases, undo and redo are queued by the canvas widget and run in order
// on this thread against the canvas controller, so that the stroke engine draws while the UI thread keeps
// painting and polling; while it is off every call passes straight through on the caller's thread.
//
// A gesture runs as a burst: the press resets the update flags, later events add theirs, and when the
// last queued event has run with no button down the queue is emptied and done is set for the canvas
// widget's timer to pick up. Runs of moves are thinned to their first and last while no stroke is drawn.
//
// Threads: the UI thread calls the entry points, queries and Push; this thread runs the events. The queue
// and its read position change only under the queue lock, never held while an event runs; the events run
// under the document's drawing lock (taken by the controller's members). The flags read across threads are
// atomics.
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/glue/vormel_canvas.h"

namespace vesk {

class VormelCanvasThread : public QThread
{
public:
    enum EventType : int32_t {
        EventPress = 0,
        EventMove = 1,
        EventRelease = 2,
        EventUndo = 3,
        EventRedo = 4,
    };
    struct Event
    {
        EventType type = EventPress;
        double x = 0, y = 0; // client device pixels
        CStylusParam pen{0.0};
        int32_t id = -1; // -1: the mouse, the tablet path, undo and redo
        VormelCanvas::TouchType touchType = VormelCanvas::TouchMouseLeft;
    };

    VormelCanvasThread() = default;
    // Stops the run loop (waiting for the event in progress) before the queued events are freed.
    ~VormelCanvasThread() override;
    VormelCanvasThread(const VormelCanvasThread&) = delete;
    VormelCanvasThread& operator=(const VormelCanvasThread&) = delete;

    // The canvas back to none and every flag, counter and position to its default; queued events stay.
    void Init();
    void Set(VormelCanvas* c) { canvas.store(c); }
    VormelCanvas* Canvas() const { return canvas.load(); }
    void StartThread();

    // Entry points of the canvas widget: the flags of what ran on the caller's thread, 0 when queued.
    int32_t OnTouchPress(double x, double y, const CStylusParam& pen, int32_t id,
                         VormelCanvas::TouchType type);
    int32_t OnTouchMove(double x, double y, const CStylusParam& pen, int32_t id,
                        VormelCanvas::TouchType type);
    int32_t OnTouchRelease(double x, double y, const CStylusParam& pen, int32_t id,
                           VormelCanvas::TouchType type);
    // Nothing (0) while a touch is down; queued behind pending events; else run at once.
    int32_t OnUndo();
    int32_t OnRedo();

    // Queues an event, starting the thread on first use. A move while nothing is queued and no button is
    // down (a hover) runs at once instead, and its flags are returned.
    int32_t Push(EventType type, double x, double y, const CStylusParam& pen, int32_t id,
                 VormelCanvas::TouchType touchType);
    int32_t Push(EventType type);

    void Lock() { queueMutex.lock(); }
    void Unlock() { queueMutex.unlock(); }
    void SetPause(bool on) { pause.store(on); }
    bool Pause() const { return pause.load(); }
    void SetDone(bool on) { done.store(on); }
    bool Done() const { return done.load(); }

    // The engine-wide switch of the canvas's manager, read on every call.
    bool Enabled() const;
    bool Processing() const { return Enabled() && QueueSize() != 0; }
    bool CanPush() const { return Enabled() && canBeginBrush.load(); }
    bool CanBeginBrush() const { return canBeginBrush.load(); }
    void CanBeginBrushUpdate();
    bool MouseDown() const;
    uint64_t QueueIndex() const;
    uint64_t QueueSize() const;
    uint64_t Count() const { return loopCount.load(); }
    int32_t DovidUpdate() const { return updateFlags.load(); }
    bool Stroked() const { return stroked.load(); }
    bool Brushing() const { return brushing.load(); }
    bool TouchDown() const { return touchDown.load(); }

protected:
    void run() override;

private:
    // Runs the event at the read position, then empties the queue when the burst is over.
    void Step();
    void RunEvent(const Event& e);
    bool QueueEmpty() const;

    std::atomic<VormelCanvas*> canvas{nullptr};
    bool notStarted = true;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> loopCount{0};
    std::atomic<bool> pause{false};
    std::atomic<int32_t> updateFlags{0};
    std::atomic<bool> stroked{false};
    std::atomic<bool> brushing{false};
    std::atomic<bool> canBeginBrush{true};
    std::atomic<bool> touchDown{false};
    std::atomic<bool> stopping{false};
    mutable std::mutex queueMutex;
    std::condition_variable wake;
    std::vector<Event> queue;
    uint64_t readPos = 0;
};

} // namespace vesk
