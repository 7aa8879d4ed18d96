#include "app/panels/brush_thumb_worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaType>
#include <QThread>

#include <algorithm>
#include <memory>

#include "engine/stroke/brush_preview.h"
#include "vesk/runtime/executor.h"

namespace vesk {

std::vector<const CBrushInfo*> gBrushThumbAsync;
std::mutex gBrushThumbAsyncMutex;
std::mutex gBrushThumbMutex;

namespace {

void AddPending(const CBrushInfo* brush)
{
    std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
    gBrushThumbAsync.push_back(brush);
}

// The first entry of the brush; the later ones keep their order.
void RemovePendingLocked(const CBrushInfo* brush)
{
    auto it = std::find(gBrushThumbAsync.begin(), gBrushThumbAsync.end(), brush);
    if (it != gBrushThumbAsync.end()) gBrushThumbAsync.erase(it);
}

void RemovePending(const CBrushInfo* brush)
{
    std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
    RemovePendingLocked(brush);
}

void Render(const CBrushInfo* brush, CImage32* image, int seed)
{
    std::lock_guard<std::mutex> lock(gBrushThumbMutex);
    CBrushPreview preview(1.0);
    (void)preview.DrawForList(brush, image, seed);
}

} // namespace

BrushThumbWorker::BrushThumbWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<BrushThumbTask>("BrushThumbTask");
    qRegisterMetaType<BrushThumbTask*>("BrushThumbTask*");
    // The queued call names the argument by its full name.
    qRegisterMetaType<BrushThumbTask>("vesk::BrushThumbTask");
    thread = new QThread();
    moveToThread(thread);
    connect(thread, &QThread::started, this, [] { qDebug() << "Worker thread started."; });
    thread->start(QThread::InheritPriority);
}

BrushThumbWorker::~BrushThumbWorker()
{
    requestStop();
}

bool BrushThumbWorker::Queue(const CBrushInfo* brush, BrushThumbTask task)
{
    {
        std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
        // A stopped worker never runs the task, so nothing is recorded as pending.
        if (thread == nullptr) return false;
        gBrushThumbAsync.push_back(brush);
        queued.push_back(brush);
        // Posted under the lock that event() takes before the call runs (see there).
        QMetaObject::invokeMethod(this, "processTask", Qt::QueuedConnection,
                                  Q_ARG(vesk::BrushThumbTask, task));
    }
    return true;
}

bool BrushThumbWorker::event(QEvent* e)
{
    // Qt passes a queued call's copied arguments to this thread under locks of its own, made of atomics in
    // its uninstrumented libraries; the thread checker cannot see them and takes every read of the task
    // here for a race with its copy on the requesting thread. Queue posts while it holds this lock, so
    // taking it once before the call runs states the same order in a form the checker sees. It costs one
    // uncontended lock per task.
    {
        std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
    }
    return QObject::event(e);
}

void BrushThumbWorker::requestStop()
{
    if (thread == nullptr) return;
    if (thread->isRunning()) {
        thread->quit();
        thread->wait();
        qDebug() << "Thread has quit and waited.";
    }
    // What the loop left queued will never run: drop it and its pending entries.
    QCoreApplication::removePostedEvents(this);
    {
        std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
        for (const CBrushInfo* brush : queued)
            RemovePendingLocked(brush);
        queued.clear();
        delete thread;
        thread = nullptr;
    }
    qDebug() << "Worker destroyed.";
}

void BrushThumbWorker::processTask(BrushThumbTask task)
{
    {
        std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
        if (!queued.empty()) queued.erase(queued.begin());
    }
    qDebug() << "Processing task in worker thread...";
    QVariant result;
    if (task.work) result = task.work();
    if (task.done) task.done(result);
    qDebug() << "Task finished and callback emitted.";
}

void GetBrushThumbAsync(BrushThumbWorker* worker, const CBrushInfo* brush, CImage32* image, int seed,
                        std::function<void()> completion)
{
    if (worker == nullptr) return;
    BrushThumbTask task;
    task.work = [brush, image, seed] {
        Render(brush, image, seed);
        return QVariant(QStringLiteral("Task completed successfully!"));
    };
    // The entry leaves whether or not there is a completion, so the count never stays raised.
    task.done = [brush, completion = std::move(completion)](QVariant) {
        RemovePending(brush);
        if (completion) completion();
    };
    task.data = QVariant(QStringLiteral("Some input data if needed"));
    worker->Queue(brush, std::move(task));
}

void GetBrushThumbAsync(const CBrushInfo* brush, CImage32* image, int seed, std::function<void()> completion)
{
    AddPending(brush);
    // The entry leaves with the task, whether it runs or the pool destroys it unrun (no thread to be had, or
    // at exit): the brush list waits for the count to fall to zero. The task holds the only reference.
    std::shared_ptr<void> entry(nullptr, [brush](void*) { RemovePending(brush); });
    NSequentialExecutor_Post(
        [entry = std::move(entry), brush, image, seed, completion = std::move(completion)]() mutable {
            Render(brush, image, seed);
            entry.reset();
            if (completion) completion();
        });
}

int BrushThumbAsyncCount()
{
    std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
    return int(gBrushThumbAsync.size());
}

} // namespace vesk
