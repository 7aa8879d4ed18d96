// Where the frames of an animation fall in a converted file that shows one picture per step of a fixed
// rate: the frames of a video, the centiseconds of a GIF.
//
// Step k shows the frame that is on screen at k / rate seconds of the source, so a frame ending at source
// time t ends at step ceil(t x rate), and a frame shorter than a step can fall between two steps and get
// none. Source time is counted in exact integer units (the least common multiple of the file's delay
// denominators), so neither a long run of frames nor a tie on a step boundary drifts: the result lasts as
// long as the source to within one step. With a limit shorter than the source, source time is compressed
// by limit / play time, so the result ends at the limit exactly; frames are dropped whole, never blended.
#pragma once

#include <cstdint>
#include <map>

class CApngTimeline
{
public:
    // Before Begin: every delay of the file, in seconds num / den (a denominator of 0 counts as 100).
    void Count(int num, int den);
    // Starts placing frames on steps of rate per second within the limit of seconds. The limit only ever
    // compresses: 0, or one at or above the counted play time, keeps the source's time.
    void Begin(int seconds, uint32_t rate);

    // The end step of the next frame that the decoder produced, of delay num / den; the frame covers the
    // steps from the previous end to this one (none when they are equal). Within a limit no end passes
    // the limit.
    int64_t Next(int num, int den);
    // The step at which the frames so far end.
    int64_t End() const { return end; }
    // The steps of the whole counted play time (the limit's when shortened).
    int64_t Steps() const { return steps; }
    bool Shortened() const { return limit > 0; }

private:
    using TWide = __int128;
    // The unit that the counted denominators share and the counted play time in it.
    void Measure(int64_t* units, TWide* length) const;
    // num / den seconds in the unit, exact where den divides it.
    static TWide Units(int64_t units, int64_t num, int den);

    // The sum of the numerators of each denominator.
    std::map<int, uint64_t> sums;
    int64_t unit = 1;  // units per second
    TWide total = 0;   // the counted play time in units
    TWide elapsed = 0; // the placed frames' time in units
    int64_t limit = 0; // seconds, 0 none
    int64_t rate = 1;
    int64_t end = 0;
    int64_t steps = 0;
};
