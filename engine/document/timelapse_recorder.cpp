#include "engine/document/timelapse_recorder.h"

#include <atomic>
#include <new>

namespace vesk {

namespace {

// Read by every engine constructor, possibly on another thread than the one that set it.
std::atomic<TTimelapseLogFactory> g_logFactory{nullptr};

} // namespace

void NSetTimelapseLogFactory(TTimelapseLogFactory factory)
{
    g_logFactory.store(factory, std::memory_order_release);
}

TTimelapseLogFactory NTimelapseLogFactory()
{
    return g_logFactory.load(std::memory_order_acquire);
}

TimelapseRecorder::TimelapseRecorder()
{
    TTimelapseLogFactory factory = NTimelapseLogFactory();
    if (!factory) return;
    // A document without its log still works: recording is only ever dropped, never fatal.
    try {
        owned = factory();
    } catch (const std::bad_alloc&) {
        owned.reset();
    }
    log = owned.get();
    recording = log != nullptr;
}

TimelapseRecorder::~TimelapseRecorder() = default;

namespace {
std::atomic<uint64_t> g_unlockedLogHooks{0};
} // namespace

void NCountUnlockedLogHook()
{
    g_unlockedLogHooks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t NUnlockedLogHooks()
{
    return g_unlockedLogHooks.load(std::memory_order_relaxed);
}

} // namespace vesk
