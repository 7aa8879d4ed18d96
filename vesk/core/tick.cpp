/*
 * Supplies the millisecond tick and a meter that averages the latest durations, reading either its
 * own clock or NTick.
 */
#include "vesk/core/tick.h"

#include "vesk/core/base.h"

#if VESK_QT
#include <QtCore/QElapsedTimer>
#else
#include <sys/time.h>
#endif

namespace vesk {

uint64_t NTick()
{
#if VESK_QT
    // Started by the first reader; static initialisation makes that happen exactly once.
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint64_t>(timer.elapsed());
#else
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Widened before multiplying, so the product is formed in 64 bits; 5 s and 250999 us give
    // 5250.
    return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
#endif
}

uint64_t NClockCount()
{
    return 0;
}

uint64_t NAvailPhys()
{
    return 0;
}

uint64_t CAverageTick::now() const
{
    return clock_ != nullptr ? clock_() : NTick();
}

void CAverageTick::begin()
{
    start_ = now();
}

// Pairs with the latest begin, as there is one start_; nested measurements would overwrite it.
void CAverageTick::end()
{
    samples_.push_back(now() - start_);
    // Drops the oldest sample.
    if (samples_.size() > 10) samples_.erase(samples_.begin());
}

uint64_t CAverageTick::ms() const
{
    if (samples_.empty()) return 0;
    uint64_t sum = 0;
    for (uint64_t s : samples_)
        sum += s;
    // Integer division: 3 and 4 average to 3.
    return sum / samples_.size();
}

} // namespace vesk
