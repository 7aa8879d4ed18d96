// Editable response curves on the unit square (pen pressure and input responses, tone curves) sampled into
// lookup tables, and piecewise-linear maps between slider positions and values.
#pragma once

#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

class CInputOutputCurve
{
public:
    bool linear = true;                   // the control points are exactly (0, 0) and (1, 1): the identity
    std::vector<CVector2<double>> curve;  // the smooth curve through the control points, resampled
    std::vector<CVector2<double>> points; // control points by increasing x, within [0, 1]

    CInputOutputCurve() { Clear(); }

    void Clear();
    // Takes the points, each coordinate clamped to [0, 1]; fewer than 2 points give the identity.
    void Clear(const std::vector<CVector2<double>>& list);
    // Rebuild after points was changed directly.
    void Edit();
    void ForcePoints();
    void Invert();
    // Rebuilds curve from points keeping the present linear flag.
    void UpdateP2();

    // Replace the control point at i, or insert one before i (i = count appends); the point is clamped to
    // [0, 1]. False, with nothing changed, for an index outside the list.
    bool Set(double x, double y, int i);
    bool Add(double x, double y, int i);
    // Only inner control points can be removed; the ends stay.
    bool CanRemove(int i) const;
    bool Remove(int i);

    double VertexDistance(double x, double y, int* i) const;
    double LineDistance(double x, double y, int* i) const;

    // 256 entries in 0 ... 255, and 65536 entries in 0 ... 65535.
    void GetCurve8(std::vector<double>& table) const;
    void GetCurve16(std::vector<double>& table) const;

private:
    void Rebuild();
    void GetCurve(std::vector<double>& table, int n) const;
};

// Maps a slider position (a fraction of the slider's range) to a value along ascending pairs, and back.
class CLinearMapper
{
public:
    std::vector<double> positions;
    std::vector<double> values;

    CLinearMapper() = default;

    void Clear();
    void Add(double position, double value);
    double GetValue(double x, int range) const;
    double GetPos(double v, int range) const;
};

} // namespace vesk
