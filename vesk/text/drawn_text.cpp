#include "vesk/text/drawn_text.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace vesk {

namespace {

std::atomic<bool> gWatched{false};

std::mutex& WatcherLock()
{
    static std::mutex lock;
    return lock;
}

TDrawnTextWatcher& Watcher()
{
    static TDrawnTextWatcher watcher;
    return watcher;
}

} // namespace

void NSetDrawnTextWatcher(TDrawnTextWatcher watcher)
{
    const std::lock_guard<std::mutex> hold(WatcherLock());
    gWatched.store(static_cast<bool>(watcher), std::memory_order_relaxed);
    Watcher() = std::move(watcher);
}

void NNoteDrawnText(const nstring& text)
{
    if (!gWatched.load(std::memory_order_relaxed)) return;
    // Rows are drawn on the panels' worker threads too: the watcher hears one note at a time.
    const std::lock_guard<std::mutex> hold(WatcherLock());
    if (Watcher()) Watcher()(text);
}

} // namespace vesk
