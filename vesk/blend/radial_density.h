// Falloff curves of soft round dabs and their precomputed tables. A table built for radius r is indexed by
// 4·d²/r for a pixel at distance d from the dab's centre, and runs 20 entries past 4r so that rounded
// indices stay inside.
#pragma once

#include <cstdint>

namespace vesk {

class CDistanceTable
{
public:
    // Kind 0 (narrow) and kind 1 (wide) falloff of one normalised distance x (0 centre, 1 rim), neither
    // the result nor the power clamped; beyond the rim the value is negative.
    static double Gauss(double x, double power);
    static double Gauss2(double x, double power);
    // A new table of trunc((max(0.25, radius) + 5) × 4) entries, each trunc(falloff × scale), with the
    // power clamped to 1..100; any kind other than 0 or 1 is the linear ramp min(1, x). Freed with free();
    // null when it cannot be allocated.
    static uint64_t* CreateGaussTable(double radius, int scale, int kind, double power);
};

// One dab's density table with its radius and centre.
class CAirBrushTable
{
public:
    double centerX = 0;
    double centerY = 0;
    int32_t intCenterX = 0; // centre truncated toward zero
    int32_t intCenterY = 0;
    double radius = 1;          // max(1, requested radius)
    int32_t intRadius = 1;      // radius truncated
    int32_t squaredRadius = 1;  // intRadius²
    uint64_t* values = nullptr; // owned, from the C allocator
    int32_t indexRange = 0;     // trunc(4 × requested radius)
    double power = 1;           // as requested, not clamped

    CAirBrushTable() = default;
    ~CAirBrushTable();
    CAirBrushTable(const CAirBrushTable&) = delete;
    CAirBrushTable& operator=(const CAirBrushTable&) = delete;

    // Replaces the table; false (with no values) when it could not be allocated.
    bool Create(double radius, int scale, int kind, double power);
    void SetCenter(double x, double y);
    void Clear();
};

} // namespace vesk
