// The mutex that serialises the work on one document (its drawing lock).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace vesk {

// A recursive mutex that knows which thread holds it, so that code which must run under a document's lock
// (the operation-log hooks) can check that it does. Usable with std::lock_guard and std::unique_lock.
class CDrawMutex
{
public:
    void lock()
    {
        mutex.lock();
        Entered();
    }
    bool try_lock()
    {
        if (!mutex.try_lock()) return false;
        Entered();
        return true;
    }
    void unlock()
    {
        // The holder is forgotten before the mutex is let go, so no other thread can ever read itself
        // as the holder.
        if (--depth == 0) holder.store(std::thread::id(), std::memory_order_relaxed);
        mutex.unlock();
    }
    // True on the thread that holds the mutex, at any depth.
    bool HeldByThisThread() const
    {
        return holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    void Entered()
    {
        if (depth++ == 0) holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    std::recursive_mutex mutex;
    int depth = 0; // touched only by the holder
    std::atomic<std::thread::id> holder{};
};

} // namespace vesk
