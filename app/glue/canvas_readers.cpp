#include "app/glue/canvas_readers.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/input/event.h"

namespace NCanvasReaders {

namespace {

struct TWaiting
{
    const vesk::CDovidEvent* event;
    QPointer<QObject> reader;
    std::function<void()> catchUp;
};

// The waiting readers and the timer that watches their canvases. A command ends on whichever thread ran
// it, so the end is seen here, on the UI thread, by looking: nothing is posted from the command's threads.
class CWaitList : public QObject
{
public:
    explicit CWaitList(QObject* parent) : QObject(parent)
    {
        // About a frame: a reader that skipped catches up as soon as the eye could tell.
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { CatchUp(); });
    }

    void Add(const vesk::CDovidEvent* event, QObject* reader, std::function<void()> catchUp)
    {
        for (TWaiting& w : waiting)
            if (w.event == event && w.reader == reader) {
                w.catchUp = std::move(catchUp);
                return;
            }
        waiting.push_back({event, reader, std::move(catchUp)});
        if (!timer.isActive()) timer.start();
    }

    void Forget(const vesk::CDovidEvent* event)
    {
        std::erase_if(waiting, [event](const TWaiting& w) { return w.event == event; });
    }

private:
    void CatchUp()
    {
        // Taken out first: a catch-up may skip again (another command began) and wait anew.
        std::vector<TWaiting> ready;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (!it->reader) {
                it = waiting.erase(it);
            } else if (!Held(it->event)) {
                ready.push_back(std::move(*it));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        if (waiting.empty()) timer.stop();
        for (TWaiting& w : ready)
            if (w.reader && w.catchUp) w.catchUp();
    }

    QTimer timer;
    std::vector<TWaiting> waiting;
};

// Depth of the progress spans on the UI thread (a report's events may run another command's report).
int gProgressDepth = 0;

CWaitList* List()
{
    // One list per application object, made on its thread and gone with it.
    static QPointer<CWaitList> list;
    if (!list && QCoreApplication::instance()) list = new CWaitList(QCoreApplication::instance());
    return list.data();
}

} // namespace

bool Held(const vesk::CDovidEvent* event)
{
    if (!event) return false;
    if (gProgressDepth > 0) return true;
    const vesk::CDovidEngine* e = event->Core();
    return event->Busy() || (e && e->Working());
}

bool MayRead(const vesk::CDovidEvent* event, QObject* reader, std::function<void()> catchUp)
{
    if (!Held(event)) return true;
    if (CWaitList* list = List()) list->Add(event, reader, std::move(catchUp));
    return false;
}

CProgressEvents::CProgressEvents()
{
    ++gProgressDepth;
}

CProgressEvents::~CProgressEvents()
{
    --gProgressDepth;
}

void Forget(const vesk::CDovidEvent* event)
{
    if (CWaitList* list = List()) list->Forget(event);
}

} // namespace NCanvasReaders
