#include "app/commands/apng_timeline.h"

#include <algorithm>
#include <numeric>

namespace {

// Past this many units per second (only a file that mixes many unusual denominators gets there) the unit
// stays at this size and each delay is rounded to it: far less than a millisecond over the longest file.
constexpr int64_t kMaxUnit = int64_t(1) << 40;

int Denominator(int den)
{
    return den == 0 ? 100 : den;
}

// a >= 0, b > 0.
__int128 CeilDiv(__int128 a, __int128 b)
{
    return (a + b - 1) / b;
}

} // namespace

void CApngTimeline::Count(int num, int den)
{
    if (num > 0 && den >= 0) sums[Denominator(den)] += uint64_t(num);
}

void CApngTimeline::Measure(int64_t* units, TWide* length) const
{
    int64_t u = 1;
    for (const auto& entry : sums) {
        const int64_t next = std::lcm(u, int64_t(entry.first));
        if (next > kMaxUnit) {
            u = kMaxUnit;
            break;
        }
        u = next;
    }
    *units = u;
    TWide sum = 0;
    for (const auto& entry : sums)
        sum += Units(u, int64_t(entry.second), entry.first);
    *length = sum;
}

CApngTimeline::TWide CApngTimeline::Units(int64_t units, int64_t num, int den)
{
    if (num <= 0 || den < 0) return 0;
    den = Denominator(den);
    if (units % den == 0) return TWide(num) * (units / den);
    return (TWide(2) * num * units + den) / (TWide(2) * den);
}

void CApngTimeline::Begin(int seconds, uint32_t stepsPerSecond)
{
    Measure(&unit, &total);
    rate = std::max<int64_t>(1, stepsPerSecond);
    limit = seconds > 0 && TWide(seconds) * unit < total ? seconds : 0;
    elapsed = 0;
    end = 0;
    steps = limit > 0 ? rate * limit : int64_t(CeilDiv(total * rate, unit));
}

int64_t CApngTimeline::Next(int num, int den)
{
    elapsed += Units(unit, num, den);
    TWide at = limit > 0 ? CeilDiv(elapsed * rate * limit, total) : CeilDiv(elapsed * rate, unit);
    if (limit > 0) at = std::min<TWide>(at, steps);
    end = std::max(end, int64_t(at));
    return end;
}

CFramePlacer::CFramePlacer(int64_t least) : least(std::max<int64_t>(1, least)) {}

bool CFramePlacer::Add(int64_t frame, int64_t end, std::optional<TShown>* done)
{
    done->reset();
    const int64_t first = held ? held->end : 0;
    if (end - first < least) {
        unshown = frame;
        return false;
    }
    *done = held;
    held = TShown{frame, first, end};
    unshown.reset();
    return true;
}

std::vector<CFramePlacer::TShown> CFramePlacer::Finish(int64_t end) const
{
    if (!held) {
        if (!unshown) return {};
        return {TShown{*unshown, 0, std::max(end, least)}};
    }
    if (!unshown) return {*held};
    const int64_t last = std::max(held->first, end - least);
    if (last - held->first < least) return {TShown{*unshown, held->first, end}};
    return {TShown{held->frame, held->first, last}, TShown{*unshown, last, end}};
}

std::vector<int> NGifDelays(int64_t centiseconds)
{
    std::vector<int> delays;
    for (int64_t left = centiseconds, delay = 0; left > 0; left -= delay) {
        // A long delay is split so that its last part is no shorter than the others may be.
        delay = left <= kGifMostDelay ? left : std::min(kGifMostDelay, left - kGifLeastDelay);
        delays.push_back(int(delay));
    }
    return delays;
}
