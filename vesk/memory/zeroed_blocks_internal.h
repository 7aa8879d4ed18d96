// Tile stores that start as zeros without being cleared by the thread that paints.
//
// A stroke that enters new ground allocates a coverage tile (16 or 32 KiB) and a layer tile (up to 128 KiB)
// at each tile it reaches, and each is cleared before the dab is drawn: tens of microseconds that arrive a
// tile at a time, on the painting thread, in the middle of a stroke. Here freed blocks of the tile sizes are
// taken in instead and cleared by a background thread of their own, up to a limit per size, so that the next
// tile that starts as zeros finds its block already cleared. When none is ready the caller clears its block
// itself, as before; nothing waits for the background thread.
//
// A long stroke over new ground takes more tiles than were freed before it. Where the owner gives a source of
// fresh blocks, a take that leaves fewer than the refill mark of its size ready has the background thread
// take blocks from that source and clear them too, up to the mark, so that the next tiles still find
// theirs cleared. Nothing is refilled before a block of that size is taken, and a drain stops the refill.
//
// Any thread may keep and take blocks; the lists are guarded by one lock that is never held while a block
// is cleared.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

class CZeroedBlocks
{
public:
    static constexpr int kClasses = 4;

    // Fresh memory for the refill: a block of `size` bytes of any content, or null when none can be had.
    // It goes back through the release a drain is given, as kept blocks do.
    using TSource = void* (*)(size_t size);

    // limit: bytes held per size, cleared or waiting to be. refill: the bytes per size the background thread
    // keeps cleared from `source` once blocks of that size are taken (no more than the limit); none without
    // a source.
    explicit CZeroedBlocks(int64_t limit, TSource source = nullptr, int64_t refill = 0);
    // Stops and joins the background thread; blocks still held are not freed (the owner drains first).
    ~CZeroedBlocks();
    CZeroedBlocks(const CZeroedBlocks&) = delete;
    CZeroedBlocks& operator=(const CZeroedBlocks&) = delete;

    // Whether blocks of this many bytes are taken in at all.
    static bool Serves(size_t size) { return Class(size) >= 0; }
    // A cleared block of exactly `size` bytes, or null when none is ready.
    void* Take(size_t size);
    // Any block of exactly `size` bytes held, one still waiting to be cleared first, or null: for a caller
    // that writes every byte itself, so that the blocks held here are reused before new memory is taken
    // (refilled ones too: no more memory is held for them).
    void* TakeAny(size_t size);
    // Takes in a freed block of `size` bytes to clear; false when its size is not served or its size
    // already holds the limit, and the caller frees it its usual way.
    bool Keep(void* p, size_t size);
    // Hands every block held, cleared or not, to release(p, size) and returns how many; blocks being
    // cleared at that moment stay and are handed out later. A refill under way stops.
    size_t Drain(void (*release)(void*, size_t));
    // Until nothing is waiting to be cleared or refilled (or the background thread could not be started).
    void WaitCleared();

    int64_t ReadyBytes(size_t size) const;
    int64_t Limit() const { return limit_; }

private:
    static int Class(size_t size);
    void Run();
    // One block of a wanted size taken from the source and cleared, the lock let go meanwhile; false when
    // no size wants one (those that reached their mark or the limit are no longer wanted).
    bool Refill(std::unique_lock<std::mutex>& lock);
    // Starts the background thread on the first call; false when it could not be started. Under the lock.
    bool StartLocked();
    // After a take from class c, under the lock: asks for a refill where fewer than the mark are ready.
    void WantLocked(int c);

    const int64_t limit_;
    const TSource source_;
    const int64_t refill_;
    bool wanted_[kClasses] = {}; // under the lock
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable cleared_;
    std::vector<void*> dirty_[kClasses];
    std::vector<void*> ready_[kClasses];
    std::atomic<int64_t> held_[kClasses] = {};
    int clearing_ = 0; // blocks the background thread holds while it clears them
    bool started_ = false;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vesk
