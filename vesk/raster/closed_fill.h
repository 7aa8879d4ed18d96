// The closed-area fill: finds the areas that line art encloses inside a region, closing small gaps and
// bridging open line ends first, and writes them into a byte mask. Also the seed-stack helpers of the
// bucket floods.
//
// Pixel indices are 64-bit, so any image that fits in memory is handled. Working memory peaks at about
// 8 bytes per pixel for usual line art (pixel lists included; more when most pixels are line pixels);
// running out of it, or a cancel from the progress callback, makes ClosedFill return false with the output
// cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"

namespace vesk {

struct CClosedFillParams
{
    int32_t gapLevel = 0;    // 0 or less: no gap closing and no line-end bridging
    bool connectEnds = true; // bridge open line ends (only with gapLevel > 0)
    uint32_t lineMode = 0;   // 0 line pixels stay unfilled; 1 split between the sides; 2 also up to the
                             // typical line depth; other values act as 1
    bool skipSmall = false;  // leave areas of at most smallSize pixels unfilled
    int32_t smallSize = 4;
    std::vector<NPOS> excludes; // areas within 2 pixels of one of these stay unfilled
};

// Counters are 64-bit: an image of more than 2^32 pixels can fill more than 2^32 of them.
struct CClosedFillResult
{
    uint64_t filledPixels = 0;
    uint64_t filledAreas = 0;
    uint64_t excludedAreas = 0;
};

// lines and region: width × height bytes, non-zero = set. out: width × height bytes, 255 filled, 0 not.
// false without touching out or result for a size below 1 or a null image; false with out all 0 and
// result untouched when working memory runs out or the callback cancels.
bool ClosedFill(const uint8_t* lines, const uint8_t* region, int32_t width, int32_t height,
                const CClosedFillParams& params, uint8_t* out, CClosedFillResult* result,
                TProgressCallback callback = nullptr);

void BucketPushSeed(std::vector<NPOS>& seeds, int32_t x, int32_t y);
// Keeps seeds and leaks the same length.
void BucketPushSeedLeak(std::vector<NPOS>& seeds, int32_t x, int32_t y, std::vector<bool>& leaks, bool leak);

// In-place 3-4 chamfer distance transform: 0 pixels are sources, every other pixel ends as the smaller of
// its value and its distance to the nearest source.
void ClosedFillChamfer(uint16_t* map, int32_t width, int32_t height);

// Breadth-first step counts through line pixels (state 1) and small-area pixels (state 9), 8-connected,
// from the pixels already in list (their steps set); unreached pixels keep 65535, counts saturate at 65534.
void ClosedFillLineSteps(uint16_t* steps, std::vector<int64_t>& list, const uint8_t* state, int32_t width,
                         int32_t height);

// Draws bridges (state 8) over free (0) and gap (2) pixels of the state map from open line ends to facing
// line ends and to lines ahead of them. depth: on line pixels the chamfer distance to the nearest non-line
// pixel. Throws std::bad_alloc when its working memory cannot be had.
void ClosedFillBridgeEnds(uint8_t* state, const uint8_t* lines, const uint16_t* depth, int32_t width,
                          int32_t height, int32_t gapLevel);

// Measurement hook for tests and benchmarks, kept per thread: the working memory of the fills run on the
// calling thread (bytes in use, the most in use at once since the reset) with an optional ceiling past
// which an allocation is refused like a failed one, and the time spent in each phase of the last call.
enum TClosedFillPhase : int32_t {
    ClosedFillPhaseSetup,  // state map and depth map
    ClosedFillPhaseGap,    // gap-closing distance maps
    ClosedFillPhaseThin,   // thinning of the lines
    ClosedFillPhaseBridge, // end points, directions and bridges
    ClosedFillPhaseLeak,   // flood from the outside
    ClosedFillPhaseAreas,  // area floods and the gap and bridge pixels next to them
    ClosedFillPhaseLines,  // line split
    ClosedFillPhaseCount
};

struct CClosedFillStats
{
    int64_t bytesInUse = 0;
    int64_t bytesPeak = 0;
    int64_t bytesLimit = -1; // -1: no ceiling
    double phaseSeconds[ClosedFillPhaseCount] = {};
};

void ClosedFillStatsReset(int64_t bytesLimit = -1);
const CClosedFillStats& ClosedFillStatsGet();

} // namespace vesk
