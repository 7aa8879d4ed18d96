/*
 * Keeps a response curve as control points, samples it into lookup tables, and maps slider
 * positions to values and back. The functions that change control points, ForcePoints aside,
 * finish with Rebuild, which first decides whether the curve is the identity and then resamples
 * the smooth curve that LineDistance and GetCurve read. Code that writes points directly has to
 * call Edit afterwards, or the flag and the samples still describe the old points. The slider map
 * keeps no derived state and searches its pairs on each call.
 */
#include "vesk/geometry/curve.h"

#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/nearest_point.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// Clamps to [0, 1]; NaN becomes 0, so that no control point can carry it into a table index.
double Clamp01(double v)
{
    if (v >= 1) return 1;
    if (v > 0) return v;
    return 0;
}

// A table index from a scaled coordinate, truncated and clamped to 0 ... s.
int TableIndex(double v, int s)
{
    // The range tests come before the cast, because converting a double that does not fit an int
    // is undefined.
    if (v >= s) return s;
    if (v > 0) return static_cast<int>(v);
    return 0;
}

// Linear interpolation between two entries of the lists, or the lower end of a zero-width segment.
double Lerp(double from0, double from1, double to0, double to1, double v)
{
    if (from1 == from0) return to0;
    return to0 + (to1 - to0) * (v - from0) / (from1 - from0);
}

} // namespace

void CInputOutputCurve::Clear()
{
    points = {TPoint(0, 0), TPoint(1, 1)};
    Rebuild();
}

void CInputOutputCurve::Clear(const std::vector<CVector2<double>>& list)
{
    if (list.size() < 2) {
        Clear();
        return;
    }
    points = list;
    ForcePoints();
    Rebuild();
}

void CInputOutputCurve::Edit()
{
    Rebuild();
}

void CInputOutputCurve::ForcePoints()
{
    for (TPoint& p : points)
        p = TPoint(Clamp01(p.x), Clamp01(p.y));
}

void CInputOutputCurve::Invert()
{
    // The identity becomes (0, 1), (1, 0), the pair UpdateP2 keeps ready; a second call restores
    // it exactly, so linear turns true again.
    for (TPoint& p : points)
        p.y = 1 - p.y;
    Rebuild();
}

void CInputOutputCurve::UpdateP2()
{
    // The flag is read here, not recomputed, so Rebuild has to set it first.
    if (linear) {
        curve = {TPoint(0, 0), TPoint(1, 1)};
        return;
    }
    // Every brush record starts with a dozen reversed controls (texture effect, watercolour amounts), and
    // brush lists make hundreds of records: that one curve is made once.
    if (points.size() == 2 && points[0] == TPoint(0, 1) && points[1] == TPoint(1, 0)) {
        static const std::vector<TPoint> reversed = [] {
            std::vector<TPoint> out;
            CCatmullRom::CreateStroke({TPoint(0, 1), TPoint(1, 0)}, out, 1.0 / 256, false);
            return out;
        }();
        curve = reversed;
        return;
    }
    CCatmullRom::CreateStroke(points, curve, 1.0 / 256, false);
}

void CInputOutputCurve::Rebuild()
{
    linear = points.size() == 2 && points[0] == TPoint(0, 0) && points[1] == TPoint(1, 1);
    UpdateP2();
}

bool CInputOutputCurve::Set(double x, double y, int i)
{
    if (i < 0 || i >= static_cast<int>(points.size())) return false;
    points[i] = TPoint(Clamp01(x), Clamp01(y));
    Rebuild();
    return true;
}

bool CInputOutputCurve::Add(double x, double y, int i)
{
    if (i < 0 || i > static_cast<int>(points.size())) return false;
    points.insert(points.begin() + i, TPoint(Clamp01(x), Clamp01(y)));
    Rebuild();
    return true;
}

bool CInputOutputCurve::CanRemove(int i) const
{
    return i > 0 && i < static_cast<int>(points.size()) - 1;
}

bool CInputOutputCurve::Remove(int i)
{
    if (!CanRemove(i)) return false;
    points.erase(points.begin() + i);
    Rebuild();
    return true;
}

double CInputOutputCurve::VertexDistance(double x, double y, int* i) const
{
    return NearestVertex(points, x, y, i);
}

// The index counts segments of the resampled curve, not control points. Index -1 comes with
// distance 0, so the index has to be checked before the distance is used.
double CInputOutputCurve::LineDistance(double x, double y, int* i) const
{
    double fx = 0;
    double fy = 0;
    return NearestPos(curve, false, x, y, i, &fx, &fy);
}

void CInputOutputCurve::GetCurve8(std::vector<double>& table) const
{
    GetCurve(table, 256);
}

void CInputOutputCurve::GetCurve16(std::vector<double>& table) const
{
    GetCurve(table, 65536);
}

void CInputOutputCurve::GetCurve(std::vector<double>& table, int n) const
{
    const int s = n - 1;
    table.assign(n, 0.0);
    if (linear) {
        for (int i = 0; i < n; ++i)
            table[i] = i;
        return;
    }
    if (!points.empty()) {
        // Control points may have been edited directly: every index is clamped into the table.
        const TPoint& first = points.front();
        // Entries up to the first point hold its height: with 256 entries and a first point of
        // (0.25, 0.5), c is 63 and entries 0 to 63 get 127. The curve takes over at entry 64.
        const int c = TableIndex(first.x * s, s);
        const double fy = std::trunc(Clamp01(first.y) * s);
        for (int i = 0; i <= c; ++i)
            table[i] = fy;
        const TPoint& last = points.back();
        const int e = TableIndex(last.x * s, s);
        const double ly = std::trunc(Clamp01(last.y) * s);
        for (int i = e; i <= s; ++i)
            table[i] = ly;
    }
    std::vector<TPoint> scaled = curve;
    for (TPoint& p : scaled)
        p = TPoint(p.x * s, p.y * s);
    // Where the curve shares an entry with a flat end, the larger value stays. Segments that do
    // not run left to right write nothing.
    MappingEdgeY(scaled, table.data(), n, true);
    // The smooth curve can rise above its control points, so the heights are limited to s again.
    for (double& v : table)
        v = v >= s ? s : v > 0 ? v : 0.0;
}

void CLinearMapper::Clear()
{
    positions.clear();
    values.clear();
}

void CLinearMapper::Add(double position, double value)
{
    positions.push_back(position);
    values.push_back(value);
}

double CLinearMapper::GetValue(double x, int range) const
{
    // Both lists are public and may differ in length; only complete pairs count.
    const size_t n = std::min(positions.size(), values.size());
    if (n == 0) return x;
    const double p = x / range;
    if (p >= positions[n - 1]) return values[n - 1];
    if (p < positions[0]) return values[0];
    // With positions 0, 0.5, 1 and values 0, 10, 100, x = 75 in a range of 100 gives p = 0.75,
    // which lies in the upper segment: 10 + 90 * 0.25 / 0.5 = 55.
    for (size_t i = n - 1; i >= 1; --i) {
        if (p >= positions[i - 1]) return Lerp(positions[i - 1], positions[i], values[i - 1], values[i], p);
    }
    return values[0]; // p is not a number
}

double CLinearMapper::GetPos(double v, int range) const
{
    const size_t n = std::min(positions.size(), values.size());
    if (n == 0) return v;
    if (v >= values[n - 1]) return range * positions[n - 1];
    if (v < values[0]) return range * positions[0];
    // The same search with the lists exchanged, so the values have to ascend too; 55 in that
    // example leads back to 75.
    for (size_t i = n - 1; i >= 1; --i) {
        if (v >= values[i - 1])
            return range * Lerp(values[i - 1], values[i], positions[i - 1], positions[i], v);
    }
    return range * positions[0];
}

} // namespace vesk
