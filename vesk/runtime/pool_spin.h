// The wait of a pool worker between tasks, shared with whatever must wait as the pool's workers do.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace vesk {

// A worker that has just finished a task watches 'queued' (the count of tasks waiting for a thread) for up
// to 'spin', offering its processor between looks, and returns as soon as a task is queued or the time is
// over; then it sleeps.
void NSpinForQueued(const std::atomic<size_t>& queued, std::chrono::microseconds spin);

} // namespace vesk
