// Lens blur: every pixel of the request's rectangle becomes the power mean (exponent p, "brightness") of
// the pixels of a disc around it, colour weighted by alpha, so that bright spots spread into bright discs.
// A resumable object: Init copies the layer, and each Process or ProcessMT call works through as many rows
// as fit into a time budget (at least one row, or one batch of 16 rows on the task runner), so that a
// dialog timer can show the picture being blurred; rows not yet reached hold the unchanged copy.
//
// The disc's running sums equal a direct summation over it: exact integer sums for p = 2, compensated
// sums otherwise, so dark pixels after bright ones keep their value. Border pixels repeat outward and the
// disc samples outside the rectangle. With a mask each pixel mixes with its source value; mask 0 and
// pixels outside the mask keep the copy. A negative radius counts as 0; an exponent that is not a finite
// positive number leaves the object done with nothing processed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/filter/filter_request.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// One row of the disc as a sliding window of sample terms: alpha, and each colour to the power p times
// alpha.
class CLensBlurRingBuffer
{
public:
    // Terms of the pixels (x + i, y) for i below length, every position clamped into the image.
    template <class TTile> bool Init(const TTile* image, int x, int y, int length, double exponent);
    // Replaces the oldest terms by the new ones; the replaced terms come back in old[0..3].
    void Push(const double* terms, double* old);
    const double* TermsAt(int i) const { return &terms[size_t(i) * 4]; }
    int Length() const { return length; }

private:
    std::vector<double> terms;
    int32_t length = 0;
    int32_t position = 0;
};

// The disc while one row is swept, with the sums of its terms.
class CLensBlurSampler
{
public:
    void InitEdge(int radius);
    // The disc centred on (x, y): reads every pixel of it; the number of pixels.
    template <class TTile> unsigned InitCue(const TTile* image, int x, int y, double exponent);
    // Moves the disc from (x - 1, y) to (x, y): one new pixel per disc row.
    template <class TTile> void Next(const TTile* image, int x, int y, double exponent);
    // Alpha, red, green and blue sums.
    void Sum(double* a, double* r, double* g, double* b) const;
    void FreeLines() { lines.clear(); }

    std::vector<NPOS> edges;

private:
    void Add(const double* t);
    void Sub(const double* t);

    std::vector<CLensBlurRingBuffer> lines;
    bool exact = false;
    // Exact sums of integer terms (p = 2), and compensated double sums (value, compensation) otherwise.
    __int128 exactSum[4] = {0, 0, 0, 0};
    double sum[4] = {0, 0, 0, 0}, comp[4] = {0, 0, 0, 0};
};

class CLensBlur
{
public:
    CLensBlur() = default;
    ~CLensBlur() = default;
    CLensBlur(const CLensBlur&) = delete;
    CLensBlur& operator=(const CLensBlur&) = delete;

    // Starts over on a copy of the image. False when the copies could not be made (the object is then
    // done, with nothing processed); the caller's image is never changed.
    bool Init(const CFilterInfo* info, const CImageTile32& image, int radius, double exponent);
    bool Init(const CFilterInfo* info, const CImageTile64& image, int radius, double exponent);
    // Rows on the calling thread until the budget in milliseconds is used, the last row is done or the
    // progress callback refuses (cancelled is then set and the row is not counted).
    void Process(unsigned long budget);
    // The same in batches of 16 rows on the task runner.
    void ProcessMT(unsigned long budget);
    // Drops the images' memory; the flags stay.
    void Clear();

    CFilterInfo request;
    CImageTile32 source32, result32;
    CImageTile64 source64, result64;
    int32_t depth = -1;
    int32_t radius = 1;
    double exponent = 2.0;
    int32_t currentRow = 0;
    NRECT rect;
    bool done = true;
    bool cancelled = false;

private:
    template <class TTile>
    bool Start(const CFilterInfo* info, const TTile& image, TTile& src, TTile& dst, int r, double p);
    // Advances the counts of the result tiles that rows [y0, y1) of the rectangle touch.
    void Touch(int y0, int y1);
};

// One row of a ProcessMT batch.
struct CLensBlurThread
{
    int32_t depth = 32;
    const CImageTile32* source32 = nullptr;
    CImageTile32* result32 = nullptr;
    const CImageTile64* source64 = nullptr;
    CImageTile64* result64 = nullptr;
    std::unique_ptr<CLensBlurSampler> sampler;
    double exponent = 2.0;
    int32_t y = 0;
    int32_t x = 0;
    int32_t width = 0;
    const CImageTile8* mask = nullptr;
    int32_t maskOfsX = 0;
    int32_t maskOfsY = 0;

    static void Func(void* task);
};

} // namespace vesk
