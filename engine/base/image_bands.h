// A colour tile image built a band of 128 rows at a time, for the readers of pictures the user opens: a
// reader decodes one band into a small buffer and hands it over, and only the tiles that are not of one
// colour take memory. A picture that declares a huge size but holds little (a run-length bitmap that ends
// at once, a one-bit PNG of one colour) so costs what it holds, not what it declares. Every tile is taken
// from the open's memory budget before it is allocated, and every band reports progress, whose callback
// may cancel the open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class COpenBudget;

// The order in which a picture's lines reach a road that takes rows: its rows top first (the usual) or
// bottom first, or its columns left first or right first (a picture stored turned a quarter, whose file
// holds the columns as rows).
enum class TBandOrder : uint8_t { kTopDown, kBottomUp, kLeftFirst, kRightFirst };

inline bool NBandColumns(TBandOrder order)
{
    return order == TBandOrder::kLeftFirst || order == TBandOrder::kRightFirst;
}

// The lines of a picture, for a road that keeps only a shrunk copy: begin is told the size and the order the
// lines come in and answers whether the road could make room for it; row is given each line in that order,
// every one of them: a row of width pixels, or a column of height pixels, its pixel i at line[i x step],
// top first.
struct TBandRows
{
    std::function<bool(int width, int height, TBandOrder order)> begin;
    std::function<void(const TBpp32* line, size_t step)> row;
};

// Row y of a 32-bit tile image, a present tile's pixels or an absent one's colour, into row, which holds
// the image's columns of tiles (cols x 128 pixels). The caller holds the image's pixel lock.
void NTileImageRow(const CImageTile32& image, int y, TBpp32* row);

enum class TBandsStop : uint8_t {
    kNone,
    kMemory,   // the budget refused what the picture needs
    kCanceled, // the progress callback asked to stop
};

class CImageBands
{
public:
    static constexpr int kBand = 128;

    // The target, the budget and the callback (null: no reports) outlive the object.
    CImageBands(CImageTile32& target, COpenBudget& budget, TProgressCallback progress);

    // What Begin and the commits of every band take from the budget for a picture of this size whose tiles
    // all hold detail (none of one colour): its tiles' grid, the band buffer and every tile's pixels. A
    // refusal names it, known from the header, whatever room the read ran out in.
    static uint64_t BudgetOfDetail(int width, int height);
    // The pixel bytes of every tile of a picture of this size: what a copy of its tiles takes at the most.
    static uint64_t TileBytesOf(int width, int height);

    // Sizes the target (every tile transparent) and the band buffer, both taken from the budget. False when
    // the budget or the allocator refuses them (Stop() tells which), or for a size outside 1..32767. The
    // size is kept even when refused.
    bool Begin(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }
    int Bands() const { return (height + kBand - 1) / kBand; }
    // The first row of the band buffer; row k of a band is Band() + k x Width().
    TBpp32* Band() { return band.data(); }
    TBpp32* BandRow(int k) { return band.data() + size_t(k) * size_t(width); }
    // Every pixel of the band buffer becomes the value.
    void Clear(TBpp32 value);

    // Stores the band buffer as band b of the target: a tile of one colour stays absent with that colour,
    // any other is allocated from the budget and copied. Each band may be committed once, in any order.
    // False when the budget refused a tile or the callback cancelled (the target then holds the bands
    // before); Stop() tells which.
    bool Commit(int b);
    // Stores tile (c, r) of the target from pixels (row k at pixels + k x stride), as Commit stores a band's
    // tiles. Not for rows sent to a road; progress is the reader's Report.
    bool CommitTile(int c, int r, const TBpp32* pixels, size_t stride);
    // Stores column c of tiles (128 columns of the picture, every row; row k at pixels + k x stride), or
    // sends its columns to the road that asked for rows: for a reader whose rows arrive as the picture's
    // columns (a picture stored turned a quarter). Progress is the reader's Report.
    bool CommitColumns(int c, const TBpp32* pixels, size_t stride);

    // What a reader holds beside the bands (a decoder's coefficients, a frame's pixels), taken from the
    // open's budget first; false, with Stop() kMemory, when it refuses. Give returns it when freed.
    bool Take(uint64_t bytes);
    void Give(uint64_t bytes);
    // The most the reader held beside the bands at once, counting what it asked for when refused: the
    // part of a refused open's need that the picture's size alone does not tell (coefficients held whole,
    // a decoder's image of 16-bit samples).
    uint64_t HeldBesidePeak() const { return besidePeak; }
    // A report of work done before or between the bands (a decoder that reads every scan of a file before
    // its first row); false, with Stop() kCanceled, when the callback asks to stop.
    bool Report(double percent);

    // Set before Begin: each committed band's rows go to rows (which outlives the object) instead of into
    // the target, which stays empty; the bands (or columns of tiles) must then be committed in the order
    // given to SetOrder, and a band left out is given as transparent lines. Begin takes only the band buffer
    // from the budget.
    void SendRows(const TBandRows* to) { rows = to; }
    bool SendsRows() const { return rows != nullptr; }
    // Set before Begin by a reader whose lines come in another order than top first: bands from the bottom
    // up, or columns of tiles (CommitColumns) from one side.
    void SetOrder(TBandOrder to) { order = to; }
    // The lines after the last committed band or column, transparent: for a read that ended early.
    void FinishRows();

    TBandsStop Stop() const { return stop; }
    int Committed() const { return committed; }

private:
    // Tile (c, r) from pixels: absent with its colour when it is of one, else allocated and copied.
    bool StoreTile(int c, int r, const TBpp32* pixels, size_t stride);
    // The lines sent so far, and the lines of the picture in the order's direction.
    int Lines() const { return NBandColumns(order) ? width : height; }
    // Sends lines up to arrival position first (transparent), then count lines, the first of them at
    // pixels, each next one next apart; false when a line already sent would be sent again.
    bool SendLines(int first, int count, const TBpp32* pixels, ptrdiff_t next, size_t step);

    CImageTile32& target;
    COpenBudget& budget;
    TProgressCallback progress;
    const TBandRows* rows = nullptr;
    TBandOrder order = TBandOrder::kTopDown;
    int rowsSent = 0; // lines, in the order's direction
    std::vector<TBpp32> band;
    int width = 0;
    int height = 0;
    int committed = 0;
    uint64_t beside = 0;
    uint64_t besidePeak = 0;
    TBandsStop stop = TBandsStop::kNone;
};

} // namespace vesk
