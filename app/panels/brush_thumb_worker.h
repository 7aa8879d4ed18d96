// The brush lists' asynchronous thumbnail service: a worker object on a thread of its own renders a brush's
// list thumbnail into an image the caller owns, and a process-wide list records the requests that have not
// finished, which the brush panels read before they delete a brush.
//
// Threads: requests come from the UI thread; the render and the caller's completion run on the worker's
// thread (or the sequential pool's thread for the form without a worker), never on the UI thread, so a
// completion that touches widgets posts back to the UI thread itself. The caller keeps the brush alive and
// unchanged, and the image alive, until its completion has run.
#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <mutex>
#include <vector>

#include "engine/brush/brush_info.h"
#include "vesk/image/image32.h"

class QThread;

namespace vesk {

struct BrushThumbTask
{
    std::function<QVariant()> work;     // the render step; every task has one
    std::function<void(QVariant)> done; // may be empty
    QVariant data;                      // travels with the task, never read
};

// One entry per request that has not completed, in request order. Guarded by gBrushThumbAsyncMutex: the
// requesting thread appends, the render threads remove.
extern std::vector<const CBrushInfo*> gBrushThumbAsync;
extern std::mutex gBrushThumbAsyncMutex;
// Held while a thumbnail renders: the renderer loads brush files into shared state and seeds the C
// library's generator, so no two previews may run at once.
extern std::mutex gBrushThumbMutex;

class BrushThumbWorker : public QObject
{
    Q_OBJECT

public:
    explicit BrushThumbWorker(QObject* parent = nullptr);
    ~BrushThumbWorker() override;

    // Quits the thread and waits for it; tasks still queued never run and leave the pending list. A second
    // call does nothing.
    void requestStop();
    bool Stopped() const { return thread == nullptr; }

    // Queues a task: false (and nothing recorded) on a stopped worker.
    bool Queue(const CBrushInfo* brush, BrushThumbTask task);

    Q_INVOKABLE void processTask(vesk::BrushThumbTask task);

protected:
    bool event(QEvent* e) override;

private:
    QThread* thread = nullptr;
    // The brushes of the tasks queued and not yet started, guarded by gBrushThumbAsyncMutex.
    std::vector<const CBrushInfo*> queued;
};

void GetBrushThumbAsync(BrushThumbWorker* worker, const CBrushInfo* brush, CImage32* image, int seed,
                        std::function<void()> completion);
void GetBrushThumbAsync(const CBrushInfo* brush, CImage32* image, int seed, std::function<void()> completion);
int BrushThumbAsyncCount();

} // namespace vesk

Q_DECLARE_METATYPE(vesk::BrushThumbTask)
