// What reads a canvas's document from an event while a long command may own it.
//
// A long command of a canvas (a resize, a turn, a trim, a filter) holds the controller's busy flag, or the
// engine its working mark, while its progress lets events run on the UI thread and its pool tasks rewrite
// the layers. Whatever reads the document from an event (the canvas's painting and tick, the layer list,
// the navigator, the window's timers) asks here first. A reader that finds the canvas held leaves the
// document alone and names how it catches up; once the canvas is free again, every reader that skipped
// catches up on the UI thread, each once, however often it skipped. The UI thread only.
#pragma once

#include <functional>

class QObject;

namespace vesk {
class CDovidEvent;
}

namespace NCanvasReaders {

// True while a command holds the canvas of 'event' (a null event is never held), and for every canvas
// while a long command's progress lets events run.
bool Held(const vesk::CDovidEvent* event);

// The span in which a long command's progress runs the event loop on the UI thread. Whatever command it is
// (a transform's commit, a filter, a resample, a fill, an open), its pool tasks may be writing layers,
// tiles and levels meanwhile, and it need not hold its canvas for its whole run: inside the span every
// canvas counts as held, so a paint or a tick that comes in shows what it showed before and catches up
// once the command has ended.
class CProgressEvents
{
public:
    CProgressEvents();
    ~CProgressEvents();
    CProgressEvents(const CProgressEvents&) = delete;
    CProgressEvents& operator=(const CProgressEvents&) = delete;
};

// True when 'reader' may read the document of 'event' now. Otherwise 'catchUp' is kept for the reader (a
// later one replaces it) and runs once the canvas is free; it is dropped with the reader.
bool MayRead(const vesk::CDovidEvent* event, QObject* reader, std::function<void()> catchUp);

// The canvas of 'event' goes: whatever waits for it is dropped.
void Forget(const vesk::CDovidEvent* event);

} // namespace NCanvasReaders
