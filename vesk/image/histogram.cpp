/*
 * Counts pixel levels into caller-owned counters and draws such counters as bar charts. The public
 * counting functions check for null and hand the image to one of two walkers, one for plain images
 * and one for tiled ones, which hold the pixel lock and pass each pixel value with a repeat count
 * to a small functor that decides which counters grow. The drawing functions only read the
 * counters: they find the largest, scale each bin to a bar height and paint column by column.
 */
#include "vesk/image/histogram.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// How one pixel adds to the histograms, with n the number of pixels of that value.
struct TCombined
{
    uint64_t* hist;
    void operator()(TBpp8 v, uint64_t n) const { hist[v] += n; }
    void operator()(const TBpp32& p, uint64_t n) const
    {
        if (p.a == 0) return;
        // A colour pixel adds 3n in total, so the counters sum to three times the pixels counted.
        hist[p.r] += n;
        hist[p.g] += n;
        hist[p.b] += n;
    }
    void operator()(const TBpp64& p, uint64_t n) const
    {
        if (p.a == 0) return;
        hist[p.r >> 8] += n;
        hist[p.g >> 8] += n;
        hist[p.b >> 8] += n;
    }
};

// Has no overload for 8-bit pixels, so a channel count of such an image does not compile.
struct TChannels
{
    uint64_t *red, *green, *blue;
    void operator()(const TBpp32& p, uint64_t n) const
    {
        if (p.a == 0) return;
        red[p.r] += n;
        green[p.g] += n;
        blue[p.b] += n;
    }
    void operator()(const TBpp64& p, uint64_t n) const
    {
        if (p.a == 0) return;
        red[p.r >> 8] += n;
        green[p.g >> 8] += n;
        blue[p.b >> 8] += n;
    }
};

const TBpp32* RowOf(const CImage32* image, int y)
{
    return image->PixelAddressNC(0, y);
}
const TBpp64* RowOf(const CImage64* image, int y)
{
    return image->PixelAddressNC(0, y);
}
const TBpp8* RowOf(const CImage8* image, int y)
{
    // Rows follow each other without padding, Width() bytes apart; the 64-bit product keeps the
    // offset from overflowing in large images.
    return image->HasPixels() ? image->Pixels() + int64_t(y) * image->Width() : nullptr;
}

template <class TImage, class TCount> void CountPlain(const TImage* image, TCount count)
{
    CImageLockPixelGuard<const TImage> guard(image);
    for (int y = 0; y < image->Height(); ++y) {
        const auto* row = RowOf(image, y);
        // A null row ends the whole count; the guard still releases the lock on the way out.
        if (!row) return;
        for (int x = 0; x < image->Width(); ++x)
            count(row[x], 1);
    }
}

// Absent tiles count their uniform value once per covered pixel without touching memory.
template <class T, class TCount> void CountTiles(const CImageTile<T>* image, TCount count)
{
    constexpr int K = CImageTile<T>::kTile;
    CImageLockPixelGuard<const CImageTile<T>> guard(image);
    for (int r = 0; r < image->rows; ++r) {
        // Tiles in the last row and column may reach past the image, so only the covered part
        // counts: if 10 pixels remain there, h or w is 10.
        const int h = std::min(K, image->height - r * K);
        for (int c = 0; c < image->cols; ++c) {
            const int w = std::min(K, image->width - c * K);
            if (w <= 0 || h <= 0) continue;
            typename CImageTile<T>::P uniform{};
            const T* tile = image->GetTile(c, r, &uniform);
            if (!tile) {
                // The functor's alpha test applies here too, so a transparent uniform value adds
                // nothing.
                count(uniform, uint64_t(w) * uint64_t(h));
                continue;
            }
            for (int y = 0; y < h; ++y) {
                const auto* row = RowOf(tile, y);
                // Gives up on this tile only; the others are still counted.
                if (!row) break;
                for (int x = 0; x < w; ++x)
                    count(row[x], 1);
            }
        }
    }
}

template <class TImage> void Combined(uint64_t* hist, const TImage* image)
{
    if (hist && image) CountPlain(image, TCombined{hist});
}
template <class TImage> void Channels(uint64_t* r, uint64_t* g, uint64_t* b, const TImage* image)
{
    if (r && g && b && image) CountPlain(image, TChannels{r, g, b});
}
template <class T> void CombinedTiles(uint64_t* hist, const CImageTile<T>* image)
{
    if (hist && image) CountTiles(image, TCombined{hist});
}
template <class T> void ChannelTiles(uint64_t* r, uint64_t* g, uint64_t* b, const CImageTile<T>* image)
{
    if (r && g && b && image) CountTiles(image, TChannels{r, g, b});
}

// Column x of a display `width` wide shows this bin.
int BinOf(int x, int width)
{
    // At width 100, column 50 shows bin 128 and column 99 bin 253, so a narrow display skips bins
    // and a wide one repeats them. The min keeps the index inside the histogram.
    return std::min(kHistogramBins - 1, int(double(x) / double(width) * 256.0));
}

// A bar height in pixels, limited to the display (a NaN or negative product gives 0).
int Height(double v, int height)
{
    // Written as a negation because a NaN fails every comparison. The limit is tested before the
    // cast, so a huge v never reaches int.
    if (!(v > 0.0)) return 0;
    return v >= double(height) ? height : int(v);
}

void Dim(CImage32* image, int x, int bin, int lo, int hi)
{
    // Blended over what the column already shows, so it has to come after the bar. If lo is
    // greater than hi, every column is dimmed.
    if (bin < lo || bin > hi) image->DrawYLine(x, 0, image->Height(), TBpp32::FromWord(0xFFA0A0A0), 64);
}

} // namespace

// The wrappers from here on differ only in image type, which selects the row access and the
// functor overload at compile time.
void GetHistBuf(uint64_t* hist, const CImage64* image)
{
    Combined(hist, image);
}
void GetHistBuf(uint64_t* hist, const CImage32* image)
{
    Combined(hist, image);
}
void GetHistBuf(uint64_t* hist, const CImage8* image)
{
    Combined(hist, image);
}
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImage64* image)
{
    Channels(red, green, blue, image);
}
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImage32* image)
{
    Channels(red, green, blue, image);
}
void GetHistBuf(uint64_t* hist, const CImageTile64* image)
{
    CombinedTiles(hist, image);
}
void GetHistBuf(uint64_t* hist, const CImageTile32* image)
{
    CombinedTiles(hist, image);
}
void GetHistBuf(uint64_t* hist, const CImageTile8* image)
{
    CombinedTiles(hist, image);
}
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImageTile64* image)
{
    ChannelTiles(red, green, blue, image);
}
void GetHistBuf(uint64_t* red, uint64_t* green, uint64_t* blue, const CImageTile32* image)
{
    ChannelTiles(red, green, blue, image);
}

void GetHistogramAll(const CImage32* image, uint64_t* all, uint64_t* red, uint64_t* green, uint64_t* blue,
                     double* mean)
{
    if (!image || !all || !red || !green || !blue) return;
    std::fill(all, all + kHistogramBins, uint64_t(0));
    uint64_t sum = 0;
    uint64_t pixels = 0;
    // TCombined would skip pixels with alpha 0, so a lambda does the counting. It ignores the
    // repeat count, which CountPlain passes as 1, and captures by reference, so sum and pixels
    // survive being passed by value.
    CountPlain(image, [&](const TBpp32& p, uint64_t) {
        ++all[p.r];
        ++all[p.g];
        ++all[p.b];
        ++red[p.r];
        ++green[p.g];
        ++blue[p.b];
        sum += uint64_t(p.r) + p.g + p.b;
        ++pixels;
    });
    // A single pixel of (30, 60, 90) gives 180 / 3 / 1 = 60; an image without pixels gives 0
    // rather than a division by zero.
    if (mean) *mean = pixels ? double(sum) / 3.0 / double(pixels) : 0.0;
}

void DrawHistogram(const uint64_t* hist, CImage32* image, double scale, TBpp32 bar, TBpp32 back, int lo,
                   int hi)
{
    if (!hist || !image) return;
    const uint64_t top = *std::max_element(hist, hist + kHistogramBins);
    const double max = double(top);
    const int width = image->Width();
    const int height = image->Height();
    image->Fill(back);
    for (int x = 0; x < width; ++x) {
        const int bin = BinOf(x, width);
        if (top != 0) {
            // With height 100, a bin of 50 against a top of 200 at scale 2 gives 50 pixels. An
            // empty histogram skips this and shows only background and dimming.
            const int h = Height(double(height) * (double(hist[bin]) / max) * scale, height);
            image->DrawYLine(x, height - 1, height - 1 - h, bar, 255);
        }
        Dim(image, x, bin, lo, hi);
    }
}

void DrawHistogram(const uint64_t* red, const uint64_t* green, const uint64_t* blue, CImage32* image,
                   double scale, int lo, int hi)
{
    if (!red || !green || !blue || !image) return;
    const uint64_t* channels[3] = {red, green, blue};
    const TBpp32 colours[3] = {TBpp32::FromWord(0xFFFF0000), TBpp32::FromWord(0xFF00FF00),
                               TBpp32::FromWord(0xFF0000FF)};
    // One maximum for all three channels keeps their bars comparable with each other.
    uint64_t top = 0;
    for (const uint64_t* c : channels)
        top = std::max(top, *std::max_element(c, c + kHistogramBins));
    const double max = double(top);
    const int width = image->Width();
    const int height = image->Height();
    image->Fill(TBpp32::FromWord(0xFF404040));
    for (int x = 0; x < width; ++x) {
        const int bin = BinOf(x, width);
        if (top != 0) {
            for (int k = 0; k < 3; ++k) {
                const int n = Height(double(channels[k][bin]) / max * double(height) * scale, height);
                // Draws exactly n pixels, so an empty bin shows nothing here; where bars overlap,
                // their colours add up.
                for (int y = height - 1; y >= height - n; --y)
                    image->PixelSetAdd(x, y, colours[k], 162);
            }
        }
        Dim(image, x, bin, lo, hi);
    }
}

void DrawHistogram(const uint64_t* hist, int n, CImage32* image, TBpp32 colour, uint8_t opacity, int mode)
{
    if (!hist || !image || n <= 0) return;
    const uint64_t top = *std::max_element(hist, hist + n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(hist[i]);
    const double average = sum / double(n);
    if (average == 0.0 || top == 0) return;
    const double max = double(top);
    const int height = image->Height();
    for (int i = 0; i < n && i < image->Width(); ++i) {
        if (hist[i] == 0) continue;
        int k = 0;
        // For counts 10 and 30 at height 100 the average is 20, so mode 0 gives 25 and 75, while
        // mode 1 gives 26 and 80. Mode 0 reaches the full height at twice the average.
        if (mode == 0)
            k = Height(double(hist[i]) / average * double(height) * 0.5, height);
        else if (mode == 1)
            k = Height(double(hist[i]) / max * double(height) * 0.8, height);
        for (int y = height - 1; y >= height - 1 - k; --y)
            image->PixelSet(i, y, colour, opacity);
    }
}

} // namespace vesk
