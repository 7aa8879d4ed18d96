// The reference window's shrink of a picture or a document larger than it shows: the source is fed one row
// at a time (a tile row of a picture, a composited slice of a document), so nothing is ever held flat at
// the source's own size, however large a file declares it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/image_bands.h"
#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/image/image32.h"

namespace vesk {
class CDovidEngine;
class CImage32;
} // namespace vesk

// A box average of a w x h source into a target of tw x th (each at most the source's size), fed the
// source's lines in the order given (rows top first, as a document's slices come, or bottom first, or
// columns from either side, as a file stores them); colours are weighted by their alpha, as the straight
// pixels show them. The boxes are the same whatever the order: a target pixel averages the source pixels
// that map to it.
class CRowShrink
{
public:
    // False when the target could not be sized or the sizes are unusable.
    bool Begin(int w, int h, int tw, int th, vesk::TBandOrder order = vesk::TBandOrder::kTopDown);
    // The next source row, w pixels.
    void Row(const vesk::TBpp32* row) { Line(row, 1); }
    // The next source line in the order given: a row of w pixels or a column of h, pixel i at line[i x step].
    void Line(const vesk::TBpp32* line, size_t step);
    // The target, complete once every source line was given.
    vesk::CImage32& Result() { return target; }

private:
    void Emit();

    vesk::TBandOrder order = vesk::TBandOrder::kTopDown;
    int lines = 0, length = 0;         // the source's lines and the pixels of each
    int targetLines = 0, received = 0; // the target's lines, and the source lines given so far
    int targetLine = 0;                // the target line the sums belong to
    std::vector<int> along;            // target pixel of each pixel of a line
    std::vector<uint64_t> sum; // per target pixel of a line: alpha, alpha-weighted b, g, r, pixel count
    vesk::CImage32 target;
};

// A picture given as rows (vesk::TBandRows), shrunk to limit x limit keeping its aspect when it is larger,
// else kept as it is.
class CPictureShrink
{
public:
    explicit CPictureShrink(int limit);
    const vesk::TBandRows& Rows() const;
    // The result, once every row was given.
    vesk::CImage32& Result() { return copy ? whole : shrink.Result(); }

private:
    bool Begin(int w, int h, vesk::TBandOrder order);
    void Row(const vesk::TBpp32* line, size_t step);

    int limit;
    bool copy = false;
    vesk::TBandOrder order = vesk::TBandOrder::kTopDown;
    int received = 0;
    CRowShrink shrink;
    vesk::CImage32 whole;
    std::unique_ptr<vesk::TBandRows> rows;
};

// The document's composite into out at most limit a side, 128-row slices composited a few at a time on the
// task runner and shrunk in order; progress (may be null) is told after each few. False when refused, or
// (with *canceled set) when progress asked to stop.
bool NShrinkDocument(vesk::CDovidEngine& engine, int limit, vesk::CImage32& out,
                     vesk::TProgressCallback progress = nullptr, bool* canceled = nullptr);
