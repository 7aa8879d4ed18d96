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
// source's rows top first; colours are weighted by their alpha, as the straight pixels show them.
class CRowShrink
{
public:
    // False when the target could not be sized or the sizes are unusable.
    bool Begin(int w, int h, int tw, int th);
    // The next source row, w pixels.
    void Row(const vesk::TBpp32* row);
    // The target, complete once every source row was given.
    vesk::CImage32& Result() { return target; }

private:
    void Emit();

    int width = 0, height = 0, y = 0, targetRow = 0;
    std::vector<int> column;   // target column of each source column
    std::vector<uint64_t> sum; // per target column: alpha, alpha-weighted b, g, r, pixel count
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
    bool Begin(int w, int h);
    void Row(const vesk::TBpp32* row);

    int limit;
    bool copy = false;
    int y = 0;
    CRowShrink shrink;
    vesk::CImage32 whole;
    std::unique_ptr<vesk::TBandRows> rows;
};

// The document's composite into out at most limit a side, 128-row slices composited a few at a time on the
// task runner and shrunk in order; progress (may be null) is told after each few. False when refused, or
// (with *canceled set) when progress asked to stop.
bool NShrinkDocument(vesk::CDovidEngine& engine, int limit, vesk::CImage32& out,
                     vesk::TProgressCallback progress = nullptr, bool* canceled = nullptr);
