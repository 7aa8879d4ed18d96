// Where the frames of an animation fall in a file that shows one picture per step of a fixed rate: the
// frames of a video, the centiseconds of a GIF. The animation is an APNG's frames of their own delays, or a
// document's frames, each held a number of ticks of the export's rate (a delay of hold / fps).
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
#include <optional>
#include <vector>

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

// Which frames the file shows, and over which steps, given the end step of each frame in order (from the
// timeline). A frame that would get fewer than least steps is merged into the next one, which then starts
// where the last shown frame ended, so the running time is kept. The last frame ends the result even when
// it is too short: it takes the last least steps of the frame before it (or all of that frame's steps, when
// that would leave it too few), so a shown frame is final only once the next one has been placed. An
// animation that lasts no time shows its last frame for least steps.
class CFramePlacer
{
public:
    struct TShown
    {
        int64_t frame = 0; // the number given to Add
        int64_t first = 0; // the steps [first, end)
        int64_t end = 0;
    };
    explicit CFramePlacer(int64_t least);
    // Frame number frame ends at step end (no earlier than the frame before). Whether it is shown so far, so
    // that its picture must be kept; the frame shown before it is then final and given in *done.
    bool Add(int64_t frame, int64_t end, std::optional<TShown>* done);
    // After the last frame, ending the whole at step end: the frames still to show, in order.
    std::vector<TShown> Finish(int64_t end) const;

private:
    int64_t least;
    std::optional<TShown> held;
    // The latest frame when it got no steps of its own.
    std::optional<int64_t> unshown;
};

// The shortest delay a GIF frame gets: browsers and many viewers play a shorter one as a tenth of a second.
constexpr int64_t kGifLeastDelay = 2;
// The longest delay a GIF frame holds.
constexpr int64_t kGifMostDelay = 65535;
// The delays of the GIF frames that show one picture for centiseconds (at least kGifLeastDelay): one, or
// where that is longer than a frame holds, several, the last no shorter than kGifLeastDelay.
std::vector<int> NGifDelays(int64_t centiseconds);
