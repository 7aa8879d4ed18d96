// Settings of a polygon fill and the edge list the scan-line fills work on.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/geometry/vector2.h"

namespace vesk {

class CAirBrushTable;
class CImage8;
template <class T, int kTileSize> class CImageTile;

// Filled in by the caller before a polygon fill and only read by the fill.
struct CPolygonInfo
{
    int osaaMag = 1;        // 1..4; the oversampled fills use 4 x osaaMag sub-rows per pixel row
    uint8_t fill = 1;       // spans are drawn only while this is 1
    int rule = 0;           // 0 even-odd, 1 non-zero winding
    uint8_t aa = 0;         // span ends drawn with fractional coverage
    uint8_t osaa = 0;       // coverage accumulated from sub-rows
    uint8_t binarise = 0;   // final alpha 0 below 128, 255 from 128 up
    uint8_t keepLarger = 0; // pixels change only where the new alpha is larger
    uint8_t mix = 0;        // pixels written with the target's PixelSetMix
    uint8_t mixOption = 0;  // stored for the brush renderer; no fill reads it
    const CAirBrushTable* density = nullptr;
    const CImageTile<CImage8, 128>* mask = nullptr; // pixels outside it get alpha 0
    int maskX = 0;
    int maskY = 0;
    const CImage8* texture = nullptr; // tiled over the target
    int textureMode = 1;              // 0 blend, 1 subtract, 2 multiply
    int textureStrength = 255;        // 0..255
    int textureX = 0;
    int textureY = 0;
    // Asked between the scan lines of a fill once it has worked out about kPollWork edge crossings since it
    // last asked, with the share of its rows done (0..1): a fill of very many edges takes long even over a
    // few rows, and this lets its caller report and stop it. False stops the fill, which then answers false.
    // Null: never asked.
    bool (*poll)(void* context, double done) = nullptr;
    void* pollContext = nullptr;
    static constexpr uint64_t kPollWork = uint64_t(1) << 16;

    CPolygonInfo() = default;
    explicit CPolygonInfo(bool antialias) { SetAA(antialias); }

    // Mask and texture are left as they are.
    void Init();
    void SetAA(bool antialias) { aa = osaa = antialias ? 1 : 0; }
    int OSAA_Mag() const { return osaaMag; }
    void SetOSAA_Mag(int m) { osaaMag = m < 1 ? 1 : (m > 4 ? 4 : m); }
    void SetEvenOdd() { rule = 0; }
    void SetNonZero() { rule = 1; }
    // Whether whole spans can be written at once: nothing needs a per-pixel alpha.
    bool CanFillFast() const { return !mask && !texture && !osaa && !keepLarger; }
};

// One edge; the points belong to the caller.
struct TPolySide
{
    CVector2<double>* p1 = nullptr;
    CVector2<double>* p2 = nullptr;
    double slope = 0;    // dx / dy, 0 for a horizontal edge
    uint8_t xIsLong = 0; // |dx| > |dy|
    uint8_t upper = 0;   // p1.y < p2.y; the direction counted by the non-zero rule
};

// The edges of one or more closed polygons, in insertion order. The point arrays must stay alive and
// unchanged while the list is used. Indices must be below Num(); they are not checked.
class CPolySides
{
public:
    CPolySides() = default;

    void Clear() { sides.clear(); }
    // False only when memory was refused; the list is then unchanged.
    bool Add(CVector2<double>* p1, CVector2<double>* p2);
    void CalcSideInfo();
    // Appends every edge whose y extent meets the closed band [y, y + h], touching edges included. The new
    // records carry only their points: out needs its own CalcSideInfo.
    void AddInside(CPolySides& out, double y, double h) const;
    // Whether edge i crosses the scan line y, and at which x. The line is sampled slightly below y so that
    // scan lines at whole or evenly divided positions do not pass exactly through vertices. xLong is set
    // (never cleared) when a non-horizontal edge asked is more horizontal than vertical.
    bool FindIntersection(int i, double y, double* x, bool& xLong) const;
    void Get(int i, CVector2<double>** p1, CVector2<double>** p2, double* slope) const;
    void Get(int i, CVector2<double>** p1, CVector2<double>** p2, bool* upper) const;
    bool Upper(int i) const { return sides[size_t(i)].upper != 0; }
    bool XIsLong(int i) const { return sides[size_t(i)].xIsLong != 0; }
    int Num() const { return int(sides.size()); }

    static constexpr double kScanOffset = 0.00123456789;

private:
    std::vector<TPolySide> sides;
};

} // namespace vesk
