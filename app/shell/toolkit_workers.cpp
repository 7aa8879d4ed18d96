#include "app/shell/toolkit_workers.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

void NKeepToolkitWorkers()
{
    static bool kept = false;
    if (kept) return;
    kept = true;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) return;
    // A worker that has run stays, waiting for the next part, instead of ending after its idle time.
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Each task holds its worker until all have started, so that each one is a worker of its own. The
    // semaphores are shared with the tasks, which may still be leaving them when this returns.
    struct TGate
    {
        QSemaphore started;
        QSemaphore go;
    };
    const auto gate = std::make_shared<TGate>();
    int made = 0;
    for (; made < count; ++made) {
        if (!pool->tryStart([gate] {
                gate->started.release();
                gate->go.acquire();
            }))
            break;
    }
    // A worker the system refuses leaves its task queued: the start-up goes on after a while without it,
    // and the permits let every task through whenever it runs.
    gate->started.tryAcquire(made, 10000);
    gate->go.release(made);
}
