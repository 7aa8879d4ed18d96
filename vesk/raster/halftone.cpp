/*
 * Builds repeating halftone cells for 256 densities and answers whether, or how strongly, a pixel
 * is inked at a given density. CHalftoneData::Create draws the one-bit and grey cells,
 * InterporateCells notes how to mix neighbouring densities, IndexCells collects row pointers, and
 * TabulateScreen condenses everything into lookup tables for small cells. The row methods use
 * those tables when they exist and otherwise fall back to the cells, giving the values of the
 * single-pixel methods. CDither chooses between such a screen, a fixed threshold and a small
 * matrix, while CDitherTable holds a shared plane of random bytes.
 */
#include "vesk/raster/halftone.h"

#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/numbers.h"
#include "vesk/core/simd.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vesk {

namespace {

// Read as [row * 8 + column], each value 0 ... 63 occurring once. A mix fraction f passes the test
// f >= m for f + 1 of the 64 entries, so f sets the share of cells that show the denser pattern.
const int kOrdered8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

// Half away from zero, by comparing the fractional part with 0.5.
int RoundHalfAway(double v)
{
    // For -2.5, t is -2 and f is 0.5, giving -3. Testing the fraction instead of adding 0.5 first
    // keeps a value just below a half from being rounded up by the addition.
    double t = std::trunc(v);
    double f = std::fabs(v - t);
    if (f < 0.5) return int(t);
    return int(v < 0 ? t - 1 : t + 1);
}

int CountInk(const CImage1& img)
{
    int n = 0;
    for (int y = 0; y < img.Height(); y++)
        for (int x = 0; x < img.Width(); x++)
            if (img.PixelGet(x, y) & 1) n++;
    return n;
}

// Cells of at most this many pixels are tabulated for the row forms: the tables then stay within a few
// hundred kilobytes and take a few milliseconds to build.
constexpr int64_t kTabulatedCellArea = 32 * 32;

// Bit k of out[k / 8] (least significant first) is density[k] >= threshold[k], for count <= 128 pixels; the
// bits of the last byte beyond count become 0.
void ThresholdBits(const uint8_t* density, const uint8_t* threshold, int count, uint8_t* out)
{
    // One byte of 0 or 1 per pixel first, then eight of them packed at a time; the buffer is what
    // limits count to 128.
    uint8_t on[128];
    for (int k = 0; k < count; ++k)
        on[k] = density[k] >= threshold[k];
    const int whole = count >> 3;
    for (int b = 0; b < whole; ++b) {
        uint64_t v = 0;
        // The multiplication below needs pixel k in byte k of v. A plain copy gives that on
        // little-endian machines only; the other branch assembles the same value by shifts.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, on + b * 8, 8);
        } else {
            for (int k = 0; k < 8; ++k)
                v |= uint64_t(on[b * 8 + k]) << (8 * k);
        }
        // Moves the low bit of byte k to bit 56 + k; no two products share a bit, so nothing carries.
        out[b] = uint8_t((v * 0x0102040810204080ull) >> 56);
    }
    // The last 1 ... 7 pixels. Only their bits are set in acc, which is why the rest of the byte
    // ends up 0.
    if (count & 7) {
        unsigned acc = 0;
        for (int k = whole * 8; k < count; ++k)
            acc |= unsigned(on[k]) << (k & 7);
        out[whole] = uint8_t(acc);
    }
}

// count grey values row[offset[k] + density[k]].
void GreyGather(const uint8_t* row, const uint32_t* offset, const uint8_t* density, int count, uint8_t* out)
{
    int k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four look-ups to one store: the loop is bound by its loads and stores, not the arithmetic.
        for (; k + 4 <= count; k += 4) {
            // offset[k] selects the 256-byte run of one cell pixel and density[k] the entry within
            // it. Pixel k must land in the lowest byte, since the word is stored little-endian.
            const uint32_t v = uint32_t(row[offset[k] + density[k]]) |
                               uint32_t(row[offset[k + 1] + density[k + 1]]) << 8 |
                               uint32_t(row[offset[k + 2] + density[k + 2]]) << 16 |
                               uint32_t(row[offset[k + 3] + density[k + 3]]) << 24;
            std::memcpy(out + k, &v, 4);
        }
    }
    // Takes the last 0 ... 3 pixels, or the whole run on a big-endian machine.
    for (; k < count; ++k)
        out[k] = row[offset[k] + density[k]];
}

// GreyGather times 257 into 16-bit values.
void GreyGather16(const uint8_t* row, const uint32_t* offset, const uint8_t* density, int count,
                  uint16_t* out)
{
    int k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 4 <= count; k += 4) {
            uint64_t v = uint64_t(row[offset[k] + density[k]]) |
                         uint64_t(row[offset[k + 1] + density[k + 1]]) << 16 |
                         uint64_t(row[offset[k + 2] + density[k + 2]]) << 32 |
                         uint64_t(row[offset[k + 3] + density[k + 3]]) << 48;
            v |= v << 8; // every 16-bit lane held a byte: times 257
            std::memcpy(out + k, &v, 8);
        }
    }
    for (; k < count; ++k)
        out[k] = uint16_t(row[offset[k] + density[k]] * 257u);
}

#if VESK_SIMD_AVX2
VESK_AVX2 void ThresholdBitsAvx2(const uint8_t* density, const uint8_t* threshold, int count, uint8_t* out)
{
    int k = 0;
    for (; k + 32 <= count; k += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(density + k));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(threshold + k));
        // AVX2 has no unsigned byte comparison, but max(d, t) == d holds exactly when d >= t. The
        // mask has byte k's result in bit k, the same least-significant-first order as
        // ThresholdBits.
        const uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(d, t), d)));
        std::memcpy(out + k / 8, &bits, 4);
    }
    // k is a multiple of 32 here, so k / 8 is a whole byte position and the remainder, below 32
    // pixels, fits the plain form.
    if (k < count) ThresholdBits(density + k, threshold + k, count - k, out + k / 8);
}
#endif

// Remainder in 0 ... m - 1 for any a (m > 0).
int PosMod(int a, int m)
{
    // The C++ remainder takes the sign of a: -1 % 112 is -1, which becomes 111.
    int r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

// Sets the pixels that are more than half covered and leaves the others untouched, so the caller
// clears the image first if it wants the disc alone. Pixels well inside or outside are settled by
// cheap distance tests; only those on the rim, or all of them for a radius up to 3, are sampled.
void FillCircle1(const CCircleInfo<TBpp1>* info, CImage1* image, const CCirclePos& pos)
{
    if (!info || !image) return;
    const double cx = pos.x, cy = pos.y, r = pos.radius;
    // Written as !(r > 0) so that a NaN radius is refused too.
    if (!(r > 0) || !std::isfinite(cx) || !std::isfinite(cy) || r > kCircleMaxRadius) return;
    const double x0d = std::floor(cx - r), y0d = std::floor(cy - r);
    const double x1d = std::ceil(cx + r), y1d = std::ceil(cy + r);
    // Compared as doubles before any conversion: a box far from the image might not fit an int.
    // After this test and the clamping below, each bound lies within 0 ... width or height.
    if (x1d <= 0 || y1d <= 0 || x0d >= image->Width() || y0d >= image->Height()) return;
    const int bx0 = x0d < 0 ? 0 : int(x0d), by0 = y0d < 0 ? 0 : int(y0d);
    const int bx1 = x1d > image->Width() ? image->Width() : int(x1d);
    const int by1 = y1d > image->Height() ? image->Height() : int(y1d);
    if (bx1 <= bx0 || by1 <= by0) return;

    // Fixed point in eighths of a pixel for the quick tests, so one pixel is 8 units wide. S, Cx
    // and Cy below are the same quantities on the finer sampling grid of g steps per pixel.
    const int64_t X = int64_t(cx * 8), Y = int64_t(cy * 8), R = int64_t(r * 8);
    const int64_t T = int64_t((r - 2) * 8);
    int g = info->oversample < 1 ? 1 : info->oversample;
    if (g > kCircleMaxOversample) g = kCircleMaxOversample;
    const int sx = info->stepX < 1 ? 1 : info->stepX, sy = info->stepY < 1 ? 1 : info->stepY;
    const int64_t S = int64_t(r * g), Cx = int64_t(cx * g), Cy = int64_t(cy * g);

    for (int py = by0; py < by1; py++) {
        for (int px = bx0; px < bx1; px++) {
            if (info->dither) (void)CDitherTable::Get(px, py);
            const int64_t u = int64_t(py) * 8 - Y, v = int64_t(px) * 8 - X;
            bool sample = r <= 3;
            if (!sample) {
                // A top-left corner within r - 2 of the centre puts the farthest corner, about
                // 1.42 pixels further, still inside the radius, with room left for the truncated
                // eighths.
                if (r - 2 > 0 && v * v + u * u < T * T) {
                    image->PixelSet(px, py, info->color);
                    continue;
                }
                // A disc is convex, so four corners inside mean the whole pixel is inside. With
                // none inside, a disc of radius above 3 can only bulge over an edge by a thin
                // sliver, far from the half needed to set the pixel.
                int corners = 0;
                for (int k = 0; k < 4; k++) {
                    int64_t a = v + ((k & 1) ? 8 : 0), b = u + ((k & 2) ? 8 : 0);
                    if (a * a + b * b < R * R) corners++;
                }
                if (corners == 0) continue;
                if (corners == 4) {
                    image->PixelSet(px, py, info->color);
                    continue;
                }
            }
            int64_t inside = 0, points = 0;
            for (int b = 0; b < g; b += sy) {
                for (int a = 0; a < g; a += sx) {
                    int64_t qx = int64_t(g) * px - Cx + a, qy = int64_t(g) * py - Cy + b;
                    points++;
                    if (qx * qx + qy * qy < S * S) inside++;
                }
            }
            // Needs slightly more than half: 2 of 4 samples give 127 and leave the pixel alone, 13
            // of 25 give 132 and set it.
            if (points > 0 && inside * 255 / points >= 128) image->PixelSet(px, py, info->color);
        }
    }
}

CHalftoneData::CHalftoneData()
{
    Init();
}

CHalftoneData::~CHalftoneData()
{
    Clear();
}

// Sets the scalar state and the index arrays only; bitmaps and tables are Clear's business. Until
// Create has run there are no cells, and densities 1 ... 254 come out as no ink.
void CHalftoneData::Init()
{
    for (int i = 0; i < 64; i++)
        ordered[i] = kOrdered8[i];
    for (int i = 0; i < 256; i++) {
        lower[i] = 0;
        upper[i] = 0;
        // A negative fraction marks a density that is shown by its own cell, without mixing.
        fraction[i] = -1;
    }
    cellWidth = 1;
    cellHeight = 1;
    type = 0;
    lines = 60;
    dpi = 600;
}

// Swapping with an empty vector gives the memory back, which clear() alone would not. cellBits and
// greyBits point into the pixels of cells and cells8, so they must never outlive them.
void CHalftoneData::Clear()
{
    cellBits.clear();
    greyBits.clear();
    std::vector<uint8_t>().swap(thresholds);
    std::vector<uint8_t>().swap(greyTable);
    std::vector<uint32_t>().swap(greyOffsets);
    periodX = periodY = 0;
    thresholdStride = 0;
    std::vector<CImage1>().swap(grow);
    std::vector<CImage1>().swap(cells);
    std::vector<CImage8>().swap(cells8);
}

// Gives each list 256 unsized images, indexed by density; the Create... methods size and draw them
// afterwards.
void CHalftoneData::Alloc()
{
    grow = std::vector<CImage1>(256);
    cells = std::vector<CImage1>(256);
    cells8 = std::vector<CImage8>(256);
}

// The order matters: the cells must be drawn before their size is read, IndexCells checks each
// cell against that size, and TabulateScreen reads both the index and the fractions left by
// InterporateCells.
void CHalftoneData::Create(THalftoneType t, double ln, int d)
{
    type = t;
    lines = int(ln);
    dpi = d;
    Clear();
    Alloc();
    // Cell size in pixels: 600 dpi at 60 lines gives 10. The dot screen is a checkerboard whose
    // like cells meet diagonally, so its side is 10 / sqrt(2), rounded to 7, and like cells lie 7
    // x sqrt(2) = 9.9 pixels apart. Zero lines give 0, which the cell builders raise to 2.
    const double c = ln != 0 ? double(d) / ln : 0.0;
    const double c2 = std::isfinite(c) ? c : 0.0;
    if (t == 1)
        CreateCircle(RoundHalfAway(c2 / std::sqrt(2.0)));
    else if (t == 2)
        CreateXLine(RoundHalfAway(c2));
    else if (t == 3)
        CreateYLine(RoundHalfAway(c2));
    cellWidth = cells[0].Width();
    cellHeight = cells[0].Height();
    IndexCells();
    TabulateScreen();
}

// All or nothing: one cell of another size or without pixels leaves both lists empty, and the row
// methods then work pixel by pixel. The lists are therefore built aside and moved in together at
// the end.
void CHalftoneData::IndexCells()
{
    cellBits.clear();
    greyBits.clear();
    cellStride = cells.empty() ? 0 : cells[0].RowBytes();
    std::vector<const uint8_t*> bits, grey;
    for (const CImage1& c : cells) {
        if (c.Width() != cellWidth || c.Height() != cellHeight || !c.HasPixels()) return;
        bits.push_back(&c.Pixels()->v);
    }
    // The dot screen mirrors its lower grey cells for the upper half and leaves those empty.
    const size_t greyCount = type == 1 ? 128 : 256;
    for (size_t k = 0; k < cells8.size(); ++k) {
        const CImage8& c = cells8[k];
        if (k < greyCount && (c.Width() != cellWidth || c.Height() != cellHeight || !c.HasPixels())) return;
        // The null entries are never read: for densities above 127 the dot screen looks up 255 -
        // density, which is at most 127.
        grey.push_back(k < greyCount ? c.Pixels() : nullptr);
    }
    cellBits = std::move(bits);
    greyBits = std::move(grey);
}

// Replaces the per-pixel decisions with lookups. The grey table holds 256 results for each cell
// pixel and parity; the threshold plane holds, for each pixel of one full period, the lowest
// density that inks it. Either may stay empty, and each row method tests for its own.
void CHalftoneData::TabulateScreen()
{
    thresholds.clear();
    greyTable.clear();
    greyOffsets.clear();
    periodX = periodY = 0;
    thresholdStride = 0;
    const int w = cellWidth, h = cellHeight;
    // Larger cells keep no tables, so DitherRow and the grey rows read the cells directly.
    if (int64_t(w) * h > kTabulatedCellArea) return;
    const bool dots = type == 1;
    const int parities = dots ? 2 : 1;
    const size_t cellArea = size_t(w) * size_t(h);

    if (greyBits.size() == 256) {
        std::vector<uint8_t> grey(size_t(parities) * cellArea * 256);
        uint8_t* g = grey.data();
        for (int odd = 0; odd < parities; ++odd)
            for (size_t p = 0; p < cellArea; ++p, g += 256) {
                g[0] = 0;
                g[255] = 255;
                for (int d = 1; d < 255; ++d) {
                    // The same choice as in Pixel8. In an odd cell density 200 gives 255 minus the
                    // grey of cell 55, while an even cell is already full at 255. Index p runs
                    // straight through the cell, which relies on its grey rows being cellWidth
                    // bytes apart.
                    if (!dots)
                        g[d] = greyBits[size_t(d)][p];
                    else if (odd)
                        g[d] = d <= 127 ? 0 : uint8_t(255 - greyBits[size_t(255 - d)][p]);
                    else
                        g[d] = d > 127 ? 255 : greyBits[size_t(d)][p];
                }
            }
        const int pw = (dots ? 2 : 1) * w;
        // The extra kThresholdSpan - 1 entries let a full span start at any phase without wrapping
        // inside the gather loop.
        std::vector<uint32_t> offsets(size_t(pw + kThresholdSpan - 1));
        for (size_t x = 0; x < offsets.size(); ++x) {
            const size_t xx = x % size_t(pw);
            // Start of the 256-byte run for a column, without the row. For a 7 x 7 dot cell, x = 9
            // is column 2 of the second cell: (49 + 2) x 256 = 13056. Pixel8Row adds the row part
            // to its base pointer.
            offsets[x] = uint32_t(((xx / size_t(w)) * cellArea + xx % size_t(w)) * 256);
        }
        greyTable = std::move(grey);
        greyOffsets = std::move(offsets);
    }

    if (cellBits.size() != 256) return;
    // The threshold of every pixel of a cell, for each parity and ordered threshold m of the cell. Between
    // densities 1 and 254 a pixel shows one cell's bit while m <= f and another's above it (the same one when
    // the density is no mix of two cells); a screen whose pixels do not ink from one density upwards is not
    // tabulated.
    std::vector<uint8_t> cellThreshold(size_t(parities) * 64 * cellArea);
    uint8_t hi[256], lo[256];
    int fr[256];
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            auto bit = [&](int index) {
                return uint8_t((cellBits[size_t(index)][py * cellStride + (px >> 3)] >> (px & 7)) & 1);
            };
            for (int odd = 0; odd < parities; ++odd) {
                for (int d = 1; d < 255; ++d) {
                    // No ordered threshold exceeds 63, so this value makes the test m <= fr[d]
                    // below choose hi in every cell.
                    fr[d] = 63;
                    // Half of the checkerboard is constant at any density: odd cells stay blank
                    // below 128 and even cells are solid from 128 on.
                    if (dots && (odd ? d < 128 : d >= 128)) {
                        hi[d] = lo[d] = d >= 128;
                        continue;
                    }
                    const int f = fraction[d];
                    if (f < 1) {
                        hi[d] = lo[d] = bit(d);
                        continue;
                    }
                    fr[d] = f;
                    lo[d] = bit(lower[d]);
                    // Cells 128 and up belong to the odd squares. An even cell whose next step is
                    // 128 therefore mixes with solid ink, not with the pattern of cell 128; a next
                    // step of 255 means solid ink as well.
                    hi[d] = dots && (upper[d] == 255 || upper[d] == 128) ? 1 : bit(upper[d]);
                }
                for (int m = 0; m < 64; ++m) {
                    // Stays 255 for a pixel that no density below 255 inks. As t is at least 1,
                    // the test density >= t also gives the right answer at both ends: 0 never inks
                    // and 255 always does.
                    int t = 255;
                    for (int d = 1; d < 255; ++d) {
                        const bool on = (m <= fr[d] ? hi[d] : lo[d]) != 0;
                        // Ink that disappears again at a higher density cannot be expressed by one
                        // threshold. The whole plane is then given up, with thresholds still
                        // empty, and DitherRow evaluates the cells instead.
                        if (on && t == 255)
                            t = d;
                        else if (!on && t != 255)
                            return;
                    }
                    cellThreshold[((size_t(odd) * 64 + size_t(m)) * size_t(h) + size_t(py)) * size_t(w) +
                                  size_t(px)] = uint8_t(t);
                }
            }
        }

    // Parity and ordered threshold repeat every 16 cells of the dot screen and every 8 of the line screens.
    const int cellsPerPeriod = dots ? 16 : 8;
    const int pw = cellsPerPeriod * w, ph = cellsPerPeriod * h;
    const int64_t stride = pw + kThresholdSpan - 1;
    std::vector<uint8_t> plane(size_t(ph) * size_t(stride));
    for (int y = 0; y < ph; ++y) {
        const int cy = y / h, py = y % h;
        uint8_t* row = plane.data() + size_t(y) * size_t(stride);
        for (int x = 0; x < stride; ++x) {
            const int xx = x % pw, cx = xx / w, px = xx % w;
            int odd = 0, m;
            if (dots) {
                const int s = cx + cy;
                const int g = s / 2 + cx;
                odd = s & 1;
                m = ordered[((cy - g) & 7) * 8 + (g & 7)];
            } else {
                m = ordered[(cy & 7) * 8 + (cx & 7)];
            }
            row[x] = cellThreshold[((size_t(odd) * 64 + size_t(m)) * size_t(h) + size_t(py)) * size_t(w) +
                                   size_t(px)];
        }
    }
    // Stored only once complete, so a non-empty plane implies valid periods and a valid stride.
    thresholds = std::move(plane);
    periodX = pw;
    periodY = ph;
    thresholdStride = stride;
}

// Rebuilds the screen from its parameters instead of copying members, because the pointer lists of
// src refer to the pixels of src. The self test comes first, since Clear would wipe the source. A
// source of type 0 leaves this object in its initial state.
void CHalftoneData::Copy(const CHalftoneData& src)
{
    if (&src == this) return;
    Clear();
    Init();
    if (src.type != 0) Create(src.type, src.lines, src.dpi);
}

const CImage1* CHalftoneData::Cell(int density) const
{
    // The unsigned comparison rejects negative densities along with those above 255. The returned
    // pointer holds until the next Clear, Create or Copy.
    if (cells.empty() || unsigned(density) > 255) return nullptr;
    return &cells[density];
}

const CImage8* CHalftoneData::Cell8(int density) const
{
    if (cells8.empty() || unsigned(density) > 255) return nullptr;
    return &cells8[density];
}

// The remainder keeps the sign of its operand, so x and y should not be negative; CDither::Exists
// shifts them into range before it gets here.
TBpp1 CHalftoneData::CellPixel(int index, int x, int y) const
{
    if (cells.empty() || unsigned(index) > 255) return TBpp1(0);
    return cells[index].PixelGet(x % cellWidth, y % cellHeight);
}

// Grows one pixel at a time by distance from the cell centre; nearest-first when nearest is true.
static void GrowSequence(std::vector<CImage1>& seq, int w, int h, bool nearest)
{
    // seq[j] shows the cell with j pixels inked, hence count + 1 images. Each step rescans all
    // pixels, which stays cheap because only cells of at most 15 x 15 come this way.
    const int count = w * h;
    seq = std::vector<CImage1>(static_cast<size_t>(count) + 1);
    std::vector<double> dist(static_cast<size_t>(count));
    std::vector<bool> inked(static_cast<size_t>(count), false);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            dist[size_t(y) * w + x] = dx * dx + dy * dy;
        }
    seq[0].Resize(w, h);
    seq[0].Fill(false);
    for (int j = 1; j <= count; j++) {
        seq[j].Copy(seq[j - 1]);
        double best = nearest ? 999999995904.0 : 0.0;
        int pick = -1;
        for (int i = 0; i < count; i++) {
            if (inked[size_t(i)]) continue;
            // The strict comparison gives ties to the first pixel in row order. All four pixels of
            // a 2 x 2 cell are equally far from the centre and are inked as 0, 1, 2, 3.
            if (nearest ? dist[size_t(i)] < best : dist[size_t(i)] > best) {
                best = dist[size_t(i)];
                pick = i;
            }
        }
        // Farthest first, the middle pixel of an odd-sized cell has distance 0 and never beats the
        // starting 0, so the last image repeats the one before. CreateCircle1_Small never asks for
        // that last image.
        if (pick < 0) continue;
        inked[size_t(pick)] = true;
        seq[j].PixelSet(pick % w, pick / w, TBpp1(1));
    }
}

void CHalftoneData::SetGrowBaseCircle(std::vector<CImage1>& seq, int w, int h)
{
    GrowSequence(seq, w, h, true);
}

void CHalftoneData::SetGrowBaseCircle2(std::vector<CImage1>& seq, int w, int h)
{
    GrowSequence(seq, w, h, false);
}

// The factor is 1 / 128, so step k takes the image with k x n² / 128 pixels: for n = 7, k = 64
// gives 24. The first half grows from the centre for even cells; the second starts blank again at
// 128 and closes in from the corners for odd cells.
void CHalftoneData::CreateCircle1_Small(int n)
{
    const int n2 = n * n;
    std::vector<CImage1> seq;
    SetGrowBaseCircle(seq, n, n);
    for (int k = 0; k < 128; k++)
        grow[k].Copy(seq[size_t(int(k * 0.0078125 * n2))]);
    SetGrowBaseCircle2(seq, n, n);
    for (int k = 0; k < 128; k++)
        grow[128 + k].Copy(seq[size_t(int(k * 0.0078125 * n2))]);
}

// Draws discs of 1024 growing radii, measures the inked share of each and gives every density the
// disc nearest to k / 127. Only grow[0 ... 127] is filled; CreateCircle derives the upper half by
// inversion.
void CHalftoneData::CreateCircle1_Large(int n)
{
    const int kTrials = 1024;
    const double n2 = double(n) * n;
    CCircleInfo<TBpp1> info;
    info.color = TBpp1(1);
    info.oversample = 20;
    info.stepX = info.stepY = 1;
    auto trial = [&](int i, CImage1& img) {
        img.Resize(n, n);
        img.Fill(false);
        CCirclePos pos;
        // Off the exact middle, mirrored pixels lie at different distances and switch on at
        // different radii, so the coverage rises in finer steps.
        pos.x = n / 2.0 + 0.25;
        pos.y = n / 2.0 + 1.0 / 6.0;
        // Ends 10% beyond half the diagonal, so that the largest trial fills the cell in spite of
        // the shifted centre. Trial 0 has radius 0, which FillCircle1 ignores, leaving the blank
        // cell that density 0 needs.
        pos.radius = i / 1023.0 * 0.5 * std::sqrt(2.0) * 1.1 * n;
        FillCircle1(&info, &img, pos);
    };
    std::vector<double> coverage(kTrials);
    CImage1 img;
    for (int i = 0; i < kTrials; i++) {
        trial(i, img);
        coverage[size_t(i)] = CountInk(img) / n2;
    }
    for (int k = 0; k < 128; k++) {
        double best = 9999999.0;
        int pick = 0;
        for (int i = 0; i < kTrials; i++) {
            double diff = std::fabs(coverage[size_t(i)] - k / 127.0);
            // Many neighbouring radii ink the same pixels; the strict test keeps the smallest of
            // them.
            if (diff < best) {
                best = diff;
                pick = i;
            }
        }
        trial(pick, grow[k]);
    }
}

// The same search as for the large one-bit cells, with the anti-aliased fill, a centred disc and
// the mean grey as its measure. Only densities 0 ... 127 are drawn, as the upper ones are read as
// complements.
void CHalftoneData::CreateCircle8(int n)
{
    const int kTrials = 1024;
    CCircleInfo<TBpp8> info;
    info.color = 255;
    info.alpha = 255;
    info.antiAlias = true;
    info.oversample = 20;
    info.stepX = info.stepY = 1;
    info.blendDA = true;
    auto trial = [&](int i, CImage8& img) {
        img.Resize(n, n);
        img.Fill(TBpp8(0));
        CCirclePos pos;
        pos.x = n / 2.0;
        pos.y = n / 2.0;
        pos.radius = i / 1023.0 * 0.5 * std::sqrt(2.0) * 1.1 * n;
        FillCircle8(&info, &img, pos);
    };
    std::vector<double> coverage(kTrials);
    CImage8 img;
    for (int i = 0; i < kTrials; i++) {
        trial(i, img);
        coverage[size_t(i)] = double(img.SumDensity()) / double(img.SumDensityMax());
    }
    for (int k = 0; k < 128; k++) {
        double best = 9999999.0;
        int pick = 0;
        for (int i = 0; i < kTrials; i++) {
            double diff = std::fabs(coverage[size_t(i)] - k / 127.0);
            if (diff < best) {
                best = diff;
                pick = i;
            }
        }
        trial(pick, cells8[size_t(k)]);
    }
}

void CHalftoneData::CreateCircle(int n)
{
    if (n < 3) n = 2;
    // Sides up to 15 (225 pixels) are grown pixel by pixel; from 16 (256 pixels) on, discs are
    // fitted.
    if (n * n <= 255) {
        CreateCircle1_Small(n);
        for (int k = 0; k < 256; k++) {
            cells[k].Resize(n, n);
            cells[k].Fill(false);
            cells[k].Blt(0, 0, &grow[k]);
        }
    } else {
        CreateCircle1_Large(n);
        for (int k = 0; k < 128; k++)
            cells[k].Copy(grow[k]);
        for (int k = 128; k < 256; k++) {
            // The upper half is the negative of the lower one in reverse: density 200 is the
            // inverse of cell 55, so the white dot shrinks as the density rises.
            const CImage1& g = grow[255 - k];
            cells[k].Resize(n, n);
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++)
                    cells[k].PixelSet(x, y, TBpp1((g.PixelGet(x, y) & 1) ? 0 : 1));
        }
    }
    // Has to follow the last change to the one-bit cells, because it compares their ink counts.
    InterporateCells();
    CreateCircle8(n);
}

void CHalftoneData::CreateLines(int n, bool rows)
{
    if (n < 3) n = 2;
    const int n2 = n * n;
    for (int i = 0; i < 256; i++) {
        CImage1& c = cells[i];
        c.Resize(n, n);
        c.Fill(false);
        if (i >= 1) {
            const int p = i * 100 / 256;
            int b = 0;
            for (int outer = 0; outer < n; outer++)
                for (int inner = 0; inner < n; inner++) {
                    // b counts the pixels inked so far. With n = 10 and i = 128, p is 50 and
                    // pixels 0 ... 50 are inked: five full lines and one pixel. Once the test
                    // fails b stops growing, so the rest of the cell stays blank. Density 1
                    // already inks one pixel.
                    if (b * 100 / n2 > p) continue;
                    if (rows)
                        c.PixelSet(inner, outer, TBpp1(1));
                    else
                        c.PixelSet(outer, inner, TBpp1(1));
                    b++;
                }
        }
    }
    cells[255].Fill(true);
    InterporateCells();
    for (int i = 0; i < 256; i++) {
        CImage8& c = cells8[i];
        c.Resize(n, n);
        c.Fill(TBpp8(0));
        if (i < 1) continue;
        // Whole bands plus one partly grey band: n = 10 and i = 100 give t = 3.906, so bands 0 ...
        // 2 are 255 and band 3 is 231.
        const double t = i / 256.0 * n;
        const int b = int(t);
        const int f = int((t - b) * 255);
        const int last = b < n - 1 ? b : n - 1;
        for (int band = 0; band <= last; band++) {
            const TBpp8 v = TBpp8(band == b ? f : 255);
            for (int k = 0; k < n; k++) {
                if (rows)
                    c.PixelSet(k, band, v);
                else
                    c.PixelSet(band, k, v);
            }
        }
    }
}

void CHalftoneData::CreateXLine(int n)
{
    CreateLines(n, true);
}

void CHalftoneData::CreateYLine(int n)
{
    CreateLines(n, false);
}

// Small cells have fewer patterns than densities, so runs of densities share an ink count. lower
// is the first density of the run, upper the first of the next run, and fraction the position
// between them in 64ths, by which whole cells are later divided between the two patterns.
void CHalftoneData::InterporateCells()
{
    int count[256];
    for (int i = 0; i < 256; i++)
        count[i] = CountInk(cells[i]);
    int s = 0;
    for (int i = 0; i < 256; i++) {
        if (count[i] != count[s]) s = i;
        lower[i] = s;
    }
    s = 0;
    while (s <= 254) {
        int e = s + 1;
        while (e < 256 && count[e] == count[s])
            e++;
        for (int j = s; j < e; j++)
            upper[j] = e < 255 ? e : 255;
        s = e;
    }
    for (int i = 0; i < 256; i++) {
        const int d = upper[i] - lower[i];
        // In a 7 x 7 dot cell densities 63 ... 65 all have 24 pixels and the next run starts at
        // 66. Density 64 gets 1 x 64 / 3 = 21, so the 22 ordered thresholds 0 ... 21 select the
        // denser cell. A run of one density needs no mixing and gets -1.
        fraction[i] = d > 1 ? ((i - lower[i]) * 64) / d : -1;
    }
}

TBpp1 CHalftoneData::DitherPixel(int x, int y, int density) const
{
    if (density <= 0) return TBpp1(0);
    if (density >= 255) return TBpp1(255);
    TBpp1 out(0);
    if (cells.empty()) return out;
    if (type == 1)
        DitherPixelCircle(x, y, density, out);
    else
        DitherPixelOther(x, y, density, out);
    return out;
}

// Expects the cleared out that DitherPixel passes in, as a blank odd cell simply returns.
void CHalftoneData::DitherPixelCircle(int x, int y, int density, TBpp1& out) const
{
    if (cells.empty() || unsigned(density) > 255) return;
    const int cx = x / cellWidth, cy = y / cellHeight, s = cx + cy;
    if (s & 1) {
        if (density < 128) return;
    } else if (density >= 128) {
        out = TBpp1(out | 1);
        return;
    }
    const int f = fraction[density];
    // Either the density has a pattern of its own or it is the first of its run, where its cell
    // equals the lower one.
    if (f <= 0) {
        out = CellPixel(density, x, y);
        return;
    }
    const int g = s / 2 + cx;
    // One threshold for the whole cell, so a dot is never split between two patterns. Cell (3, 1)
    // has s = 4 and g = 5; cy - g = -4 becomes 4 under the mask, and row 4, column 5 gives m = 33.
    const int m = ordered[((cy - g) & 7) * 8 + (g & 7)];
    if (upper[density] == 255 || upper[density] == 128) {
        if (f >= m)
            out = TBpp1(out | 1);
        else
            out = CellPixel(lower[density], x, y);
    } else
        out = CellPixel(f >= m ? upper[density] : lower[density], x, y);
}

// Line screens have no parity: each cell follows the density, and the ordered table is indexed by
// the plain cell position.
void CHalftoneData::DitherPixelOther(int x, int y, int density, TBpp1& out) const
{
    if (cells.empty() || unsigned(density) > 255) return;
    const int f = fraction[density];
    if (f < 1) {
        out = CellPixel(density, x, y);
        return;
    }
    const int m = ordered[((y / cellHeight) & 7) * 8 + ((x / cellWidth) & 7)];
    out = CellPixel(f >= m ? upper[density] : lower[density], x, y);
}

// Shows the density's own cell everywhere, with neither mixing between cells nor the checkerboard
// of the dot screen.
TBpp1 CHalftoneData::Pixel(int x, int y, int density) const
{
    if (density <= 0) return TBpp1(0);
    if (density >= 255) return TBpp1(1);
    return CellPixel(density, x, y);
}

uint8_t CHalftoneData::Pixel8(int x, int y, int density) const
{
    if (density <= 0) return 0;
    if (density >= 255) return 255;
    if (cells8.empty()) return 0;
    const int px = x % cellWidth, py = y % cellHeight;
    if (type != 1) return cells8[size_t(density)].PixelGet(px, py);
    if ((x / cellWidth + y / cellHeight) & 1) {
        if (density <= 127) return 0;
        // Density 200 reads cell 55 and inverts it, which gives a white dot in the odd cells while
        // the even ones are full.
        return uint8_t(255 - cells8[size_t(255 - density)].PixelGet(px, py));
    }
    if (density > 127) return 255;
    return cells8[size_t(density)].PixelGet(px, py);
}

void CHalftoneData::DitherRow(int x, int y, const uint8_t* density, int count, uint8_t* out) const
{
    if (count <= 0) return;
    // Negative coordinates would make the remainders below negative and index in front of the
    // plane.
    if (!thresholds.empty() && x >= 0 && y >= 0) {
        const uint8_t* row = thresholds.data() + int64_t(y % periodY) * thresholdStride;
        int phase = x % periodX;
        // Works in spans because the plane has only kThresholdSpan - 1 columns of padding after
        // the period. The span has to be a multiple of 8, or out + j / 8 would not start at a
        // whole byte.
        for (int j = 0; j < count; j += kThresholdSpan) {
            const int n = std::min(kThresholdSpan, count - j);
#if VESK_SIMD_AVX2
            if (NSimdAvx2())
                ThresholdBitsAvx2(density + j, row + phase, n, out + j / 8);
            else
#endif
                ThresholdBits(density + j, row + phase, n, out + j / 8);
            phase = (phase + kThresholdSpan) % periodX;
        }
        return;
    }
    if (cellBits.size() != 256) {
        // The loop below only ORs bits in, so the bytes must be cleared first.
        std::fill(out, out + (count + 7) / 8, uint8_t(0));
        for (int j = 0; j < count; ++j)
            if (DitherPixel(x + j, y, density[j]).v & 1) out[j >> 3] = uint8_t(out[j >> 3] | (1u << (j & 7)));
        return;
    }
    // The cell column and the position inside the cell advance along the row instead of being divided
    // out for every pixel; what depends on the cell alone (its parity and ordered threshold) is set once
    // per cell.
    const int cy = y / cellHeight, py = y % cellHeight;
    int cx = x / cellWidth, px = x % cellWidth;
    const uint8_t* const* base = cellBits.data();
    const int64_t rowOffset = py * cellStride;
    const bool dots = type == 1;
    int odd = 0, m = 0;
    auto enterCell = [&] {
        if (dots) {
            const int s = cx + cy;
            const int g = s / 2 + cx;
            odd = s & 1;
            m = ordered[((cy - g) & 7) * 8 + (g & 7)];
        } else {
            m = ordered[(cy & 7) * 8 + (cx & 7)];
        }
    };
    enterCell();
    auto bit = [&](int index) { return int(base[index][rowOffset + (px >> 3)] >> (px & 7)) & 1; };
    uint32_t acc = 0;
    for (int j = 0; j < count; ++j) {
        const int d = density[j];
        int on;
        if (d == 0)
            on = 0;
        else if (d == 255)
            on = 1;
        else if (dots) {
            // As DitherPixelCircle: alternate cells show the negative of the grey's complement.
            const int f = fraction[d];
            if (odd ? d < 128 : d >= 128)
                on = d >= 128;
            else if (f <= 0)
                on = bit(d);
            else if (upper[d] == 255 || upper[d] == 128)
                on = f >= m || bit(lower[d]);
            else
                on = bit(f >= m ? upper[d] : lower[d]);
        } else {
            const int f = fraction[d];
            on = f < 1 ? bit(d) : bit(f >= m ? upper[d] : lower[d]);
        }
        acc |= uint32_t(on) << (j & 7);
        if ((j & 7) == 7) {
            out[j >> 3] = uint8_t(acc);
            acc = 0;
        }
        if (++px == cellWidth) {
            px = 0;
            ++cx;
            enterCell();
        }
    }
    // A last group of fewer than 8 pixels has not been stored yet: for count = 10, two bits go
    // into out[1]. A multiple of 8 leaves nothing to write.
    if (count & 7) out[(count - 1) >> 3] = uint8_t(acc);
}

void CHalftoneData::Pixel8Row(int x, int y, const uint8_t* density, int count, uint8_t* out) const
{
    if (!greyTable.empty() && x >= 0 && y >= 0) {
        // The dot screen alternates the parity every cell: an odd cell row starts one cell into the offsets.
        const int pw = (type == 1 ? 2 : 1) * cellWidth;
        const uint8_t* row = greyTable.data() + size_t(y % cellHeight) * size_t(cellWidth) * 256;
        // In cells of 7 pixels, x = 3 in an odd cell row starts at phase 10, inside the odd half
        // of the offsets. The sum is taken in 64 bits so that an x near the int limit does not
        // overflow.
        int phase = int((int64_t(x) + (type == 1 && (y / cellHeight) & 1 ? cellWidth : 0)) % pw);
        for (int j = 0; j < count; j += kThresholdSpan) {
            const int n = std::min(kThresholdSpan, count - j);
            const uint32_t* offset = greyOffsets.data() + phase;
            const uint8_t* d = density + j;
            uint8_t* o = out + j;
            GreyGather(row, offset, d, n, o);
            phase = (phase + kThresholdSpan) % pw;
        }
        return;
    }
    if (greyBits.size() != 256) {
        for (int j = 0; j < count; ++j)
            out[j] = Pixel8(x + j, y, density[j]);
        return;
    }
    const int cy = y / cellHeight, py = y % cellHeight;
    int cx = x / cellWidth, px = x % cellWidth;
    const uint8_t* const* base = greyBits.data();
    const int64_t rowOffset = int64_t(py) * cellWidth;
    for (int j = 0; j < count; ++j) {
        const int d = density[j];
        uint8_t v;
        if (d <= 0)
            v = 0;
        else if (d >= 255)
            v = 255;
        else if (type != 1)
            v = base[d][rowOffset + px];
        else if ((cx + cy) & 1)
            v = d <= 127 ? 0 : uint8_t(255 - base[255 - d][rowOffset + px]);
        else
            v = d > 127 ? 255 : base[d][rowOffset + px];
        out[j] = v;
        if (++px == cellWidth) {
            px = 0;
            ++cx;
        }
    }
}

void CHalftoneData::Pixel16Row(int x, int y, const uint8_t* density, int count, uint16_t* out) const
{
    if (!greyTable.empty() && x >= 0 && y >= 0) {
        const int pw = (type == 1 ? 2 : 1) * cellWidth;
        const uint8_t* row = greyTable.data() + size_t(y % cellHeight) * size_t(cellWidth) * 256;
        int phase = int((int64_t(x) + (type == 1 && (y / cellHeight) & 1 ? cellWidth : 0)) % pw);
        for (int j = 0; j < count; j += kThresholdSpan) {
            GreyGather16(row, greyOffsets.data() + phase, density + j, std::min(kThresholdSpan, count - j),
                         out + j);
            phase = (phase + kThresholdSpan) % pw;
        }
        return;
    }
    // Without a table the row goes through Pixel8Row in pieces that fit this buffer. Multiplying
    // by 257 maps 255 to exactly 65535.
    uint8_t grey[kThresholdSpan];
    for (int j = 0; j < count; j += kThresholdSpan) {
        const int n = std::min(kThresholdSpan, count - j);
        Pixel8Row(x + j, y, density + j, n, grey);
        for (int k = 0; k < n; ++k)
            out[j + k] = uint16_t(grey[k] * 257u);
    }
}

size_t CHalftoneData::SizeActual() const
{
    size_t total = sizeof(*this);
    for (const CImage1& c : grow)
        total += size_t(c.RowBytes()) * size_t(c.Height());
    for (const CImage1& c : cells)
        total += size_t(c.RowBytes()) * size_t(c.Height());
    for (const CImage8& c : cells8)
        total += size_t(c.RowBytes()) * size_t(c.Height());
    // Capacities, not sizes, because they are what the vectors really hold.
    total += thresholds.capacity() + greyTable.capacity() + greyOffsets.capacity() * sizeof(uint32_t);
    return total;
}

CDither::CDither()
{
    SetType(0);
}

// Type 0 builds a dot screen from the current lines and dpi, and 2 ... 4 load a 4 x 4 matrix.
// Other types change only the type, so an existing matrix or screen stays in place.
void CDither::SetType(TDither t)
{
    type = t;
    if (t == 0)
        halftone.Create(1, lines, dpi);
    else if (t >= 2 && t <= 4) {
        static const int kMatrix[3][16] = {
            {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
            {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
        };
        size = 4;
        matrix.assign(kMatrix[t - 2], kMatrix[t - 2] + 16);
    }
}

void CDither::SetSize(int n)
{
    // A negative size would make the matrix unusable; treat it as an empty matrix.
    size = n < 0 ? 0 : n;
    // Old values keep their linear positions, not their coordinates: growing from 4 to 5 moves the
    // entry at (0, 1) to (4, 0). Only added entries are set to 0.
    matrix.resize(size_t(size) * size_t(size), 0);
}

void CDither::Set(int x, int y, uint8_t v)
{
    if (x < 0 || y < 0 || x >= size || y >= size) return;
    matrix[size_t(y) * size + x] = v;
}

void CDither::Clear()
{
    for (int& v : matrix)
        v = 0;
}

// Only stores the values; the screen itself changes when SetType(0) builds it again.
void CDither::SetHalftoneInfo(int l, int d)
{
    lines = l;
    dpi = d;
}

bool CDither::Exists(int x, int y, uint8_t level) const
{
    if (type == 1) return level >= 128;
    if (type == 0) {
        // Dot and line screens repeat every 16 cells in both directions (cell parity and the 8x8
        // ordered table), so a shift into the non-negative range changes nothing.
        const int px = PosMod(x, 16 * halftone.CellWidth()), py = PosMod(y, 16 * halftone.CellHeight());
        return (halftone.DitherPixel(px, py, level) & 1) != 0;
    }
    // An empty matrix inks nothing. The test also keeps PosMod from dividing by zero.
    if (size <= 0 || matrix.size() < size_t(size) * size_t(size)) return false;
    const int64_t m = matrix[size_t(PosMod(y, size)) * size + PosMod(x, size)];
    // For a 4 x 4 matrix the test is 16 x m < level: level 100 inks the entries 0 ... 6, or 7 of
    // 16 pixels. Level 0 inks none and level 255 inks all, since 16 x 15 = 240.
    return int64_t(size) * size * m < int64_t(level);
}

CImage8 g_ditherTable;

namespace {
std::once_flag g_ditherTableOnce;
// Records that a table exists, so that the first Get after an explicit Update keeps those values
// instead of drawing new ones.
std::atomic<bool> g_ditherTableBuilt{false};

void DrawDitherTable()
{
    g_ditherTable.Resize(512, 512);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            g_ditherTable.PixelSet(x, y, TBpp8(NRand() & 0xff));
}
} // namespace

void CDitherTable::Update()
{
    DrawDitherTable();
    g_ditherTableBuilt.store(true, std::memory_order_release);
}

uint8_t CDitherTable::Get(int x, int y)
{
    // The first caller draws the table while other threads arriving here wait until it is
    // finished.
    std::call_once(g_ditherTableOnce, [] {
        if (!g_ditherTableBuilt.load(std::memory_order_acquire)) Update();
    });
    // The mask repeats the table every 512 pixels and works for negative coordinates too: -1 reads
    // column 511.
    return g_ditherTable.PixelGet(x & 511, y & 511);
}

} // namespace vesk
