// Halftone screens (printed-screentone dots and lines), threshold and ordered dithers, and the process-wide
// table of random thresholds used to dither dab coverage.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/image/image1.h"
#include "vesk/image/image8.h"
#include "vesk/raster/disc_fill.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

using THalftoneType = int; // 0 none, 1 dots on a 45-degree screen, 2 horizontal lines, 3 vertical lines

// Inks a disc into a 1-bit image; reads color, oversample, stepX, stepY (and dither, whose value is unused).
void FillCircle1(const CCircleInfo<TBpp1>* info, CImage1* image, const CCirclePos& pos);

class CHalftoneData
{
public:
    CHalftoneData();
    ~CHalftoneData();
    CHalftoneData(const CHalftoneData&) = delete;
    CHalftoneData& operator=(const CHalftoneData&) = delete;

    void Init();
    void Clear();
    void Alloc();
    void Create(THalftoneType type, double lines, int dpi);
    void Copy(const CHalftoneData& src);

    // Callers keep x and y non-negative (shift by whole screen periods first).
    TBpp1 DitherPixel(int x, int y, int density) const;
    void DitherPixelCircle(int x, int y, int density, TBpp1& out) const;
    void DitherPixelOther(int x, int y, int density, TBpp1& out) const;
    TBpp1 Pixel(int x, int y, int density) const;
    uint8_t Pixel8(int x, int y, int density) const;
    // DitherPixel and Pixel8 of count pixels from (x, y) along a row, with the same results; the bits go
    // least significant first into whole bytes of out (bits of the last byte beyond count become 0).
    void DitherRow(int x, int y, const uint8_t* density, int count, uint8_t* out) const;
    void Pixel8Row(int x, int y, const uint8_t* density, int count, uint8_t* out) const;
    // Pixel8Row widened to 16 bits (each value times 257).
    void Pixel16Row(int x, int y, const uint8_t* density, int count, uint16_t* out) const;
    size_t SizeActual() const;

    THalftoneType Type() const { return type; }
    int Lines() const { return lines; }
    int Dpi() const { return dpi; }
    int CellWidth() const { return cellWidth; }
    int CellHeight() const { return cellHeight; }
    bool HasCells() const { return !cells.empty(); }
    const CImage1* Cell(int density) const;
    const CImage8* Cell8(int density) const;
    int Lower(int density) const { return lower[density & 255]; }
    int Upper(int density) const { return upper[density & 255]; }
    int Fraction(int density) const { return fraction[density & 255]; }

private:
    void SetGrowBaseCircle(std::vector<CImage1>& seq, int w, int h);
    void SetGrowBaseCircle2(std::vector<CImage1>& seq, int w, int h);
    void CreateCircle1_Small(int n);
    void CreateCircle1_Large(int n);
    void CreateCircle8(int n);
    void CreateCircle(int n);
    void CreateXLine(int n);
    void CreateYLine(int n);
    void CreateLines(int n, bool rows);
    void InterporateCells();
    TBpp1 CellPixel(int index, int x, int y) const;
    // The first pixel byte of every cell and grey cell, for the row forms; empty when a cell is missing.
    void IndexCells();
    // The screen as one density threshold per pixel over a whole period, and the grey screen as a value per
    // pixel and density; left empty for cells too large to tabulate (the row forms then read the cells).
    void TabulateScreen();

    std::vector<const uint8_t*> cellBits;
    std::vector<const uint8_t*> greyBits;
    int64_t cellStride = 0;
    // Row r of the period holds periodX + kThresholdSpan - 1 thresholds (the period repeated), so that any
    // span of up to kThresholdSpan pixels reads them from one phase on; a pixel inks when density >= it.
    static constexpr int kThresholdSpan = 128;
    std::vector<uint8_t> thresholds;
    int periodX = 0;
    int periodY = 0;
    int64_t thresholdStride = 0;
    // [parity][cell row][cell column][density] of the grey screen, and the offset into a row of it of every
    // pixel across two cells (both parities) and kThresholdSpan - 1 more.
    std::vector<uint8_t> greyTable;
    std::vector<uint32_t> greyOffsets;

    int ordered[64];
    int lower[256];
    int upper[256];
    int fraction[256];
    std::vector<CImage1> grow;
    std::vector<CImage1> cells;
    std::vector<CImage8> cells8;
    int cellWidth = 1;
    int cellHeight = 1;
    THalftoneType type = 0;
    int lines = 60;
    int dpi = 600;
};

using TDither = int; // 0 halftone screen, 1 threshold 128, 2 4x4 ordered, 3 4x4 row order, 4 4x4 column order

class CDither
{
public:
    CDither();

    void SetType(TDither t);
    void SetSize(int n);
    void Set(int x, int y, uint8_t v);
    void Clear();
    void SetHalftoneInfo(int lines, int dpi);
    // Any coordinates, negative ones included: the pattern repeats seamlessly across 0.
    bool Exists(int x, int y, uint8_t level) const;

    TDither Type() const { return type; }
    int Size() const { return size; }
    const std::vector<int>& Matrix() const { return matrix; }
    const CHalftoneData& Halftone() const { return halftone; }

private:
    int size = 0;
    TDither type = 0;
    std::vector<int> matrix;
    CHalftoneData halftone;
    int lines = 60;
    int dpi = 600;
};

extern CImage8 g_ditherTable;

class CDitherTable
{
public:
    // Draws a new table; call only while no reader runs.
    static void Update();
    // Safe from several threads: the first call builds the table exactly once.
    static uint8_t Get(int x, int y);
};

} // namespace vesk
